/*
 * Tests the editor's handling of macro parameter values. FormatParamValue turns a typed value and
 * a type name into an SQL literal, or throws EParamValueError. TMyParams keeps name, value and
 * type rows in a file. TformParamsManager is the dialog that asks for a value and can reuse or
 * save it. Tests that use the fixture expect an empty store at the start, answer message boxes
 * through the scripted prompter, and check what was saved by reading the file with a new
 * TMyParams.
 */
#include "editor/frmparamsmanager.h"
#include "editor/myparamssql.h"

#include "catalog/querytier.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgerror.h"
#include "platform/db/pgquery.h"
#include "platform/store/appxmlstorage.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"
#include "support/pgtestdb.h"

#include <QCheckBox>
#include <QAction>
#include <QComboBox>
#include <QTableView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace qv;

namespace {


// Members are built in declaration order and destroyed in reverse, so the temporary folders exist
// before the main-window object is made and outlive it.
struct ParamsFixture : ::testing::Test {
    test::TempProgramFolders folders;
    test::ScriptedPrompter prompter;
    IFormPpal main;
    // The global formppal points at this fixture's object only for the test's length; clearing it
    // in TearDown keeps a later test from reaching the destroyed object.
    void SetUp() override { formppal = &main; }
    void TearDown() override { formppal = nullptr; }

    // Fills the dialog and presses "&Ok"; returns the dialog's value.
    static void answer(TformParamsManager &d, const QString &value, const QString &type, bool save, bool useOld)
    {
        // The check boxes and the type are set before Ok is clicked, so the dialog checks the
        // whole answer at once. A null value leaves edValue as it stands, which lets a test supply
        // no text of its own.
        d.chkOldParam->setChecked(useOld);
        d.chkSaveValue->setChecked(save);
        if (!value.isNull())
            d.edValue->setText(value);
        d.coboTypes->setCurrentText(type);
        d.btnOk->click();
    }
};

// ---- literals ----

TEST(ParamLiterals, EachTypeGivesItsLiteral)
{
    // Worked rules from the table: a quote inside a String is doubled, and a backslash in a Char
    // gives an E'' literal with the backslash doubled. An Integer is trimmed and loses its plus
    // sign, and a negative number is wrapped in parentheses. A Float takes a comma as its decimal
    // point but refuses a thousands separator. A Blob yields an empty string.
    struct Case {
        const char *type, *value, *literal;   // literal nullptr: refused
    } cases[] = {
        {"String", "O'Brien", "'O''Brien'"},
        {"Char", "a\\b", "E'a\\\\b'"},
        {"Date", "2024-01-31", "'2024-01-31'"},
        {"DateTime", "", "''"},
        {"Integer", "42", "42"},
        {"Integer", " +42 ", "42"},
        {"Integer", "-5", "(-5)"},
        {"Integer", "1; drop table t", nullptr},
        {"Integer", "", nullptr},
        {"Integer", "4.5", nullptr},
        {"Float", "2.75", "2.75"},
        {"Float", "2,75", "2.75"},
        {"Float", "-1e3", "(-1e3)"},
        {"Float", "1,000.5", nullptr},
        {"Float", "2.75)", nullptr},
        {"Blob", "x", ""},
    };
    // The type and value are streamed into each expectation, so a failure names its row.
    for (const Case &c : cases) {
        const QString type = QString::fromUtf8(c.type), value = QString::fromUtf8(c.value);
        if (!c.literal) {
            EXPECT_THROW(FormatParamValue(type, value, nullptr), EParamValueError) << c.type << " " << c.value;
            continue;
        }
        EXPECT_EQ(FormatParamValue(type, value, nullptr), QString::fromUtf8(c.literal)) << c.type << " " << c.value;
    }
}

TEST(ParamLiterals, NumbersUseAPointInACommaLocale)
{
    // The process-wide default locale is changed and then restored. EXPECT_EQ does not return on
    // failure, so the restore always runs.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FormatParamValue(QStringLiteral("Float"), QStringLiteral("2,75"), nullptr), QStringLiteral("2.75"));
    EXPECT_EQ(FormatParamValue(QStringLiteral("Float"), QStringLiteral("2.75"), nullptr), QStringLiteral("2.75"));
    QLocale::setDefault(before);
}

// Every typed text comes back unchanged from the server, under both string settings.
TEST(ParamLiterals, ValuesRoundTripThroughTheServer)
{
    // This needs the live test server. Each value goes into a one-macro query, and the server must
    // return exactly the typed text under both settings of standard_conforming_strings, which
    // govern how backslashes in plain quoted literals are read. The null QString compares equal to
    // an empty result.
    auto connection = test::connectTo(test::pgServer().database);
    const QStringList values = {QStringLiteral("O'Brien"), QStringLiteral("back\\slash\\'"), QStringLiteral("naïve – ü €"),
                                QString(), QStringLiteral("'; drop table x; --"), QStringLiteral("$$ & :p")};
    for (const char *setting : {"on", "off"}) {
        connection->executeCommand(QStringLiteral("SET standard_conforming_strings = %1").arg(QLatin1String(setting)));
        for (const QString &value : values) {
            PgQuery query(connection.get());
            query.setTypedText(true);
            query.setParamCheck(false);
            query.setSQL(QStringLiteral("SELECT &v AS v"));
            // &v is the one macro scanned from the SQL; its value is pasted as literal text.
            ASSERT_EQ(query.macros().count(), 1);
            query.macros()[0].value = FormatParamValue(QStringLiteral("String"), value, connection.get());
            query.open();
            EXPECT_EQ(query.fieldText(0), value) << setting << " " << value.toStdString();
        }
    }
    // Worked example: -5 becomes (-5), so the SQL is 10-(-5), giving 15. Without the parentheses,
    // 10--5 would start an SQL comment. The value 1,25 becomes 1.25, and 1.25 * 2 comes back as
    // 2.50.
    PgQuery query(connection.get());
    query.setTypedText(true);
    query.setSQL(QStringLiteral("SELECT 10-&v, &f * 2"));
    query.macros()[0].value = FormatParamValue(QStringLiteral("Integer"), QStringLiteral("-5"), connection.get());
    query.macros()[1].value = FormatParamValue(QStringLiteral("Float"), QStringLiteral("1,25"), connection.get());
    query.open();
    EXPECT_EQ(query.fieldText(0), QStringLiteral("15"));
    EXPECT_EQ(query.fieldText(1), QStringLiteral("2.50"));
}

// ---- store ----

TEST_F(ParamsFixture, NewestThirtyKeptAndASavedNameMovesToTheEnd)
{
    // Thirty-one rows v0..v30 keep only the newest thirty, v1..v30. Saving "v5 " trims the name,
    // and the matching row moves to the end with value 55. That leaves v1..v4, v6..v30, v5: still
    // 30 rows, with v5 appearing once.
    TMyParams params;
    for (int i = 0; i < 31; ++i)
        params.addRecToParamas(QStringLiteral("v%1").arg(i), QString::number(i), QStringLiteral("Integer"));
    params.addRecToParamas(QStringLiteral("v5 "), QStringLiteral("55"), QStringLiteral("Integer"));
    // A second object loads the file, so the test checks what was written, not the memory of
    // params.
    TMyParams reader;
    reader.LoadFile();
    const auto &rows = reader.table().rows;
    ASSERT_EQ(rows.size(), 30);
    EXPECT_EQ(rows.front()[TMyParams::fVarName], QStringLiteral("v1"));
    EXPECT_EQ(rows.back(), QStringList({QStringLiteral("v5"), QStringLiteral("55"), QStringLiteral("Integer")}));
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const QStringList &r) { return r[0] == QLatin1String("v5"); }), 1);
}

// ---- dialog ----

TEST_F(ParamsFixture, SavedValueIsReusedByNameIgnoringCase)
{
    {
        // The inner block destroys the first dialog before the file is read back.
        TformParamsManager d;
        d.setDVarName(QStringLiteral("id"));
        d.setDFormatTypes(true);
        answer(d, QStringLiteral("42"), QStringLiteral("Integer"), true, false);
        EXPECT_EQ(d.DVarValue(), QStringLiteral("42"));
        EXPECT_FALSE(d.DAbort());
    }
    TMyParams reader;
    reader.LoadFile();
    ASSERT_EQ(reader.table().rows.size(), 1);
    EXPECT_EQ(reader.table().rows[0], QStringList({QStringLiteral("id"), QStringLiteral("42"), QStringLiteral("Integer")}));

    // A fresh dialog shows the first saved row before any name is given.
    TformParamsManager d;
    // The first saved row fills the value and the type.
    EXPECT_EQ(d.edValue->text(), QStringLiteral("42"));
    EXPECT_EQ(d.coboTypes->currentText(), QStringLiteral("Integer"));
    // "ID" differs from the saved "id" only in case. With use-old checked and an empty value, the
    // dialog still returns 42, although the type asked for is String.
    d.setDVarName(QStringLiteral("ID"));
    d.setDFormatTypes(true);
    d.edValue->clear();
    answer(d, QString(), QStringLiteral("String"), true, true);
    EXPECT_EQ(d.DVarValue(), QStringLiteral("42"));
    EXPECT_FALSE(d.DAbort());
}

TEST_F(ParamsFixture, UseOldParamWithoutASavedRowKeepsTheDialogOpen)
{
    TformParamsManager d;
    d.setDVarName(QStringLiteral("missing"));
    d.setDFormatTypes(true);
    // The not-found message needs one scripted answer. After it, DAbort is set and result() stays
    // 0, so the dialog was not accepted.
    prompter.answerMessage(QMessageBox::Ok);
    answer(d, QStringLiteral("1"), QStringLiteral("Integer"), true, true);
    ASSERT_EQ(prompter.records().size(), 1u);
    EXPECT_EQ(prompter.records()[0].text, TformParamsManager::kNotFound);
    EXPECT_TRUE(d.DAbort());
    EXPECT_EQ(d.result(), 0);
}

TEST_F(ParamsFixture, InvalidNumberKeepsTheDialogOpen)
{
    TformParamsManager d;
    d.setDVarName(QStringLiteral("n"));
    d.setDFormatTypes(true);
    prompter.answerMessage(QMessageBox::Ok);
    // "1 or 1=1" fails the Integer rules. The save box is checked, yet nothing reaches the store.
    answer(d, QStringLiteral("1 or 1=1"), QStringLiteral("Integer"), true, false);
    EXPECT_TRUE(d.DAbort());
    TMyParams reader;
    reader.LoadFile();
    EXPECT_TRUE(reader.table().rows.isEmpty());
}

TEST_F(ParamsFixture, CheckBoxesAreRememberedInTheSettingsFile)
{
    {
        TformParamsManager d;
        d.chkOldParam->setChecked(true);
        // The dialog is destroyed without Ok. The settings file must still hold the check box
        // states, and the next dialog starts with them.
        d.chkSaveValue->setChecked(false);
    }
    AppXmlStorage storage(programFolder() + QStringLiteral("/ide_settings.xml"));
    ASSERT_TRUE(storage.reload());
    EXPECT_TRUE(storage.readBoolean(QStringLiteral("ParamsManager\\chkOldParam.Checked"), false));
    TformParamsManager again;
    EXPECT_TRUE(again.chkOldParam->isChecked());
    EXPECT_FALSE(again.chkSaveValue->isChecked());
}

TEST_F(ParamsFixture, CancelledMacroAbortsTheRun)
{
    // Only one dialog answer is scripted for the two macros, and it must be used. The answer
    // clicks Cancel, and AskMacroValues must throw OperationAborted and set aborted.
    InstallParamsManager();
    prompter.answerDialog([](QDialog &dialog) {
        dialog.findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
        return int(QDialog::Rejected);
    });
    PgMacros macros;
    macros.scan(QStringLiteral("select &a, &b"));
    bool aborted = false;
    try {
        AskMacroValues(macros, aborted);
        // This is reached only if AskMacroValues returns normally.
        FAIL() << "no exception";
    } catch (const OperationAborted &e) {
        EXPECT_STREQ(e.what(), "Operation aborted");
    }
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(prompter.allAnswersUsed());
}

} // namespace

namespace {

TEST_F(ParamsFixture, NavigatorEditsAreWrittenWhenTheDialogCloses)
{
    TMyParams params;
    params.addRecToParamas(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("Integer"));
    params.addRecToParamas(QStringLiteral("b"), QStringLiteral("2"), QStringLiteral("Integer"));
    {
        TformParamsManager d;
        QAbstractItemModel *grid = d.cxdbgrData->model();
        EXPECT_EQ(d.edValue->text(), QStringLiteral("1"));   // the first saved row
        // The filter "B" still finds row b, so it ignores case, and edValue follows the current
        // row. Deleting that row leaves the filtered grid empty. Inserting clears the filter, so
        // rows a and the new one show.
        d.edFilter->setText(QStringLiteral("B"));
        ASSERT_EQ(grid->rowCount(), 1);
        EXPECT_EQ(d.edValue->text(), QStringLiteral("2"));   // the row left current by the filter
        d.cxdbgrData->setCurrentIndex(grid->index(0, 0));
        d.navDelete->trigger();
        EXPECT_EQ(grid->rowCount(), 0);
        d.navInsert->trigger();   // clears the filter and appends a row
        ASSERT_EQ(grid->rowCount(), 2);
        grid->setData(grid->index(1, 0), QStringLiteral("c"));
        grid->setData(grid->index(1, 1), QStringLiteral("'x'"));
        grid->setData(grid->index(1, 2), QStringLiteral("String"));
    }
    TMyParams reader;
    reader.LoadFile();
    ASSERT_EQ(reader.table().rows.size(), 2);
    EXPECT_EQ(reader.table().rows[0][TMyParams::fVarName], QStringLiteral("a"));
    // The value column keeps 'x' with its quotes, exactly as entered in the grid.
    EXPECT_EQ(reader.table().rows[1], QStringList({QStringLiteral("c"), QStringLiteral("'x'"), QStringLiteral("String")}));
}

} // namespace
