// The "Formatter Options" dialog: its initial controls, the file OK writes, and
// reading that file back into every control and into the formatter.
#include "formatprofiles.h"
#include "formatter/frmformatoptions.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

template <typename T>
T *child(QWidget &w, const char *name)
{
    // findChild searches all descendants by object name; a missing widget records a failure that
    // names it, and the null pointer is still returned.
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

const char *const kCaseGroups[] = {"rbKeywords", "rbBuiltins", "rbPackages", "rbOthers", "rbExceptions"};
// Every combo box the tests handle together: each starts at index 0, and the OK test moves all of
// them to index 1.
const char *const kLists[] = {"selArgs", "selParams", "selFunParams", "selBoolStyle", "selBoolAlign",
                              "selSelectStyle", "selSelectAlign", "selOrderStyle", "selInsertStyle",
                              "selInsertAlign", "selIntoStyle", "selUpdateStyle", "selUpdateAlign",
                              "selDeleteStyle", "selDeleteAlign"};

TEST(TfrmFormatOptions, InitialControlsWithoutAFile)
{
    QTemporaryDir dir;
    // The file lies in a formatter folder that does not exist, so the dialog starts from its own
    // initial values.
    TfrmFormatOptions dlg(dir.path() + QStringLiteral("/formatter/conf-formatter.xml"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Formatter Options"));
    EXPECT_EQ(child<QSpinBox>(dlg, "eTabSize")->value(), 3);
    EXPECT_EQ(child<QSpinBox>(dlg, "eRightMargin")->value(), 78);
    EXPECT_EQ(child<QSpinBox>(dlg, "eCommentMargin")->value(), 78);
    EXPECT_EQ(child<QSpinBox>(dlg, "eIndentSize")->value(), 3);
    // Neither tab radio button is checked initially, so the choice between tabs and spaces starts
    // unset.
    EXPECT_FALSE(child<QRadioButton>(dlg, "rbUseSpaces")->isChecked());
    EXPECT_FALSE(child<QRadioButton>(dlg, "rbUseTabs")->isChecked());
    for (const char *box : {"cbThen", "cbLoop", "cbIsAs", "cbSpaceInside", "cbSpaceBefore"})
        EXPECT_FALSE(child<QCheckBox>(dlg, box)->isChecked()) << box;
    EXPECT_EQ(child<QCheckBox>(dlg, "cbThen")->text(), QStringLiteral("Position the THEN on the same line"));
    for (const char *group : kCaseGroups) {
        EXPECT_TRUE(child<QRadioButton>(dlg, (std::string(group) + "U").c_str())->isChecked()) << group;
        EXPECT_EQ(child<QRadioButton>(dlg, (std::string(group) + "I").c_str())->text(), QStringLiteral("Caps"));
    }
    for (const char *rb : {"rbVarsCompact", "rbArgsCompact", "rbParamsCompact", "rbAssignCompact", "rbCommaTrailing"})
        EXPECT_TRUE(child<QRadioButton>(dlg, rb)->isChecked()) << rb;
    EXPECT_EQ(child<QRadioButton>(dlg, "rbCommaLeadingCDM")->text(), QStringLiteral("Leading CDM Style"));
    for (const char *list : kLists)
        EXPECT_EQ(child<QComboBox>(dlg, list)->currentIndex(), 0) << list;
    // Item texts are compared exactly as the combo boxes hold them.
    EXPECT_EQ(child<QComboBox>(dlg, "selArgs")->itemText(1), QStringLiteral("Stacked"));
    EXPECT_EQ(child<QComboBox>(dlg, "selBoolAlign")->itemText(1), QStringLiteral("Rigt"));
    EXPECT_EQ(child<QPushButton>(dlg, "btnOk")->text(), QStringLiteral("&Ok"));
    EXPECT_EQ(child<QPushButton>(dlg, "btnCancel")->text(), QStringLiteral("&Cancel"));
    // Three top-level nodes, one for each page of pcOptions.
    EXPECT_EQ(child<QTreeWidget>(dlg, "tvOptions")->topLevelItemCount(), 3);
}

TEST(TfrmFormatOptions, TreeNodesShowTheirPages)
{
    QTemporaryDir dir;
    TfrmFormatOptions dlg(dir.path() + QStringLiteral("/f.xml"));
    auto *tree = child<QTreeWidget>(dlg, "tvOptions");
    auto *pages = child<QStackedWidget>(dlg, "pcOptions");
    const char *names[] = {"tsGeneral", "tsOperators", "tsStatements"};
    // Visiting the nodes out of order, 2 then 0 then 1, makes each selection change the page, so a
    // page shown only because it came first cannot pass.
    for (int i : {2, 0, 1}) {
        tree->setCurrentItem(tree->topLevelItem(i));
        EXPECT_EQ(pages->currentWidget()->objectName().toStdString(), names[i]);
    }
}

TEST(TfrmFormatOptions, OkWritesAFileThatReadsBackIntoEveryControlAndTheFormatter)
{
    QTemporaryDir dir;
    // The formatter folder does not exist yet, so OK must create it before writing.
    const QString path = dir.path() + QStringLiteral("/formatter/conf-formatter.xml");
    {
        TfrmFormatOptions dlg(path);
        child<QSpinBox>(dlg, "eTabSize")->setValue(4);
        child<QSpinBox>(dlg, "eRightMargin")->setValue(100);
        child<QSpinBox>(dlg, "eCommentMargin")->setValue(60);
        child<QSpinBox>(dlg, "eIndentSize")->setValue(2);
        child<QRadioButton>(dlg, "rbUseSpaces")->setChecked(true);
        child<QCheckBox>(dlg, "cbThen")->setChecked(true);
        child<QCheckBox>(dlg, "cbIsAs")->setChecked(true);
        child<QCheckBox>(dlg, "cbSpaceBefore")->setChecked(true);
        child<QRadioButton>(dlg, "rbKeywordsL")->setChecked(true);
        child<QRadioButton>(dlg, "rbBuiltinsI")->setChecked(true);
        child<QRadioButton>(dlg, "rbPackagesN")->setChecked(true);
        child<QRadioButton>(dlg, "rbOthersL")->setChecked(true);
        child<QRadioButton>(dlg, "rbExceptionsI")->setChecked(true);
        child<QRadioButton>(dlg, "rbVarsFixed")->setChecked(true);
        child<QRadioButton>(dlg, "rbArgsFixed")->setChecked(true);
        child<QRadioButton>(dlg, "rbCommaLeadingCDM")->setChecked(true);
        child<QRadioButton>(dlg, "rbAssignFixed")->setChecked(true);
        // Every list goes to index 1 and then selBoolStyle goes back to 0, so the read-back below
        // covers both indexes.
        for (const char *list : kLists)
            child<QComboBox>(dlg, list)->setCurrentIndex(1);
        child<QComboBox>(dlg, "selBoolStyle")->setCurrentIndex(0);
        // The values are taken before OK so they can be compared with what a second dialog reads
        // from the written file.
        const FormatFileValues chosen = dlg.currentValues();
        child<QPushButton>(dlg, "btnOk")->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        ASSERT_TRUE(QFile::exists(path));
        const QString text = readText(path);
        // The file is written as a single line, starting with the XML declaration and the tabs
        // element whose space attribute records rbUseSpaces.
        EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\"?><formatter><general><tabs space=\"1\">4</tabs>")));
        EXPECT_FALSE(text.contains(QLatin1Char('\n')));

        TfrmFormatOptions again(path);
        const FormatFileValues read = again.currentValues();
        // Comparing the documents the two value sets produce checks every control at once instead
        // of one by one.
        EXPECT_EQ(formatOptionsDocument(read), formatOptionsDocument(chosen));
    }
    TPLSQLFormatter f;
    f.applyMainWindowDefaults();
    // The formatter reads the same file over the main-window defaults; the checks below show how
    // each control maps to an option.
    f.setAttributes(path);
    const FormatOptions &o = f.options();
    EXPECT_EQ(o.TabSize, 4);
    EXPECT_FALSE(o.UseTabs);
    EXPECT_EQ(o.RightMargin, 100);
    EXPECT_EQ(o.CommentsMargin, 60);
    EXPECT_EQ(o.IndentSize, 2);
    // cbThen and cbIsAs keep THEN and IS/AS on the same line, so checking them turns
    // NewLineForThen and NewLineForIsAs off. The unchecked cbLoop leaves NewLineForLoop on.
    EXPECT_FALSE(o.NewLineForThen);
    EXPECT_TRUE(o.NewLineForLoop);
    EXPECT_FALSE(o.NewLineForIsAs);
    EXPECT_TRUE(o.SpaceBeforeParens);
    EXPECT_FALSE(o.SpaceInsideParens);
    EXPECT_EQ(o.CaseForKeywords, ycLower);
    EXPECT_EQ(o.CaseForBuiltins, ycInits);
    EXPECT_EQ(o.CaseForPackages, ycFixed);
    EXPECT_EQ(o.CaseForOthers, ycLower);
    EXPECT_EQ(o.CaseForExceptions, ycInits);
    EXPECT_TRUE(o.VarsFixed && o.ArgsFixed && o.AssignmentsFixed);
    // rbParamsCompact was left as it was, so ParamsFixed stays off while the three Fixed buttons
    // turned their options on.
    EXPECT_FALSE(o.ParamsFixed);
    EXPECT_TRUE(o.CommaCDMLeading);
    EXPECT_FALSE(o.CommaTrailing || o.CommaLeading);
    EXPECT_TRUE(o.ArgsStacked && o.ParamsStacked && o.FunParamsStacked);
    // selBoolStyle at index 0 gives BoolWrapped, and selBoolAlign at index 1 gives right
    // alignment.
    EXPECT_TRUE(o.BoolWrapped);
    EXPECT_TRUE(o.BoolAlignmentRight);
    EXPECT_TRUE(o.SelectStacked && o.OrderStacked && o.InsertStacked && o.IntoStacked);
    EXPECT_TRUE(o.UpdateStacked && o.DeleteStacked);
    // Index 1 of the style lists means stacked, and index 1 of the align lists turns left
    // alignment off.
    EXPECT_FALSE(o.SelectAlignLeft || o.InsertAlignLeft || o.UpdateAlignLeft || o.DeleteAlignLeft);
}

TEST(TfrmFormatOptions, MissingCaseElementLeavesItsGroupUncheckedAndWritesSame)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/conf-formatter.xml");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A hand-written file with tabs space 0 and only a keyword case element; every other setting
    // is absent.
    f.write("<?xml version=\"1.0\"?><formatter><general><tabs space=\"0\">5</tabs>"
            "<case><keyword>1</keyword></case></general></formatter>");
    f.close();
    TfrmFormatOptions dlg(path);
    EXPECT_EQ(child<QSpinBox>(dlg, "eTabSize")->value(), 5);
    // A space attribute of 0 selects tabs.
    EXPECT_TRUE(child<QRadioButton>(dlg, "rbUseTabs")->isChecked());
    EXPECT_TRUE(child<QRadioButton>(dlg, "rbKeywordsL")->isChecked());
    for (const char *suffix : {"U", "L", "I", "N"})
        EXPECT_FALSE(child<QRadioButton>(dlg, (std::string("rbBuiltins") + suffix).c_str())->isChecked());
    // With no builtin element, no button of that group is checked and the value read is -1, yet
    // the document written from these values still holds builtin 3.
    EXPECT_EQ(dlg.currentValues().caseBuiltin, -1);
    EXPECT_TRUE(formatOptionsDocument(dlg.currentValues()).contains("<builtin>3</builtin>"));
}

TEST(TfrmFormatOptions, FailedWriteIsShownAndTheDialogStaysOpen)
{
    QTemporaryDir dir;
    // Creating the folder fails because a file of the same name is in the way, so OK cannot write.
    QFile blocker(dir.path() + QStringLiteral("/formatter"));   // a file where the folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString reported;
    // The third argument receives the failure message, which the test keeps to inspect.
    TfrmFormatOptions dlg(dir.path() + QStringLiteral("/formatter/conf-formatter.xml"), nullptr,
                          [&](const QString &message) { reported = message; });
    // The dialog is shown so that isVisible() can prove the failed OK did not close it.
    dlg.show();
    child<QPushButton>(dlg, "btnOk")->click();
    EXPECT_FALSE(reported.isEmpty());
    EXPECT_TRUE(reported.contains(QStringLiteral("formatter")));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
}

TEST(TfrmFormatOptions, CancelWritesNothing)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/formatter/conf-formatter.xml");
    TfrmFormatOptions dlg(path);
    child<QSpinBox>(dlg, "eTabSize")->setValue(7);
    // Cancel rejects without writing, so the changed tab size never reaches a file.
    child<QPushButton>(dlg, "btnCancel")->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(QFile::exists(path));
}

} // namespace
} // namespace qv::test
