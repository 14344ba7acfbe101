// The formatter's word lists: whole names, ASCII case ignored, packages first.

#include "formatter/wordlists.h"

#include <QString>

#include <gtest/gtest.h>

using namespace qv;

TEST(WordLists, HoldEveryName)
{
    // Exactly 20 exception names and 396 package names are held.
    EXPECT_EQ(exceptionNameCount(), 20);
    EXPECT_EQ(packageNameCount(), 396);
}

TEST(WordLists, ClassifyNamesIgnoringCase)
{
    struct Case {
        const char *name;
        YNameClass cls;
    };
    // Matching covers the whole name: a name one letter short or one letter longer is Other. Only
    // ASCII case is ignored, so a name with "ö" in it matches nothing, and the empty name is
    // Other.
    const Case cases[] = {
        {"dbms_output", YNameClass::Package},   {"Dbms_Output", YNameClass::Package},
        {"DBMS_OUTPUT", YNameClass::Package},   {"DBMSHSXP", YNameClass::Package},
        {"utl_xml", YNameClass::Package},       {"OTHERS", YNameClass::Exception},
        {"no_data_found", YNameClass::Exception}, {"ZERO_DIVIDE", YNameClass::Exception},
        {"access_into_null", YNameClass::Exception}, {"SQLERRM", YNameClass::Other},
        {"DBMS_OUTPUTX", YNameClass::Other},    {"DBMS_OUTPU", YNameClass::Other},
        {"", YNameClass::Other},                {"dbms_\xC3\xB6utput", YNameClass::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(classifyName(QString::fromUtf8(c.name)), c.cls) << c.name;
}
