// SQL templates: the templates folder's categories, descriptions, and the dialogs that add,
// edit and delete templates and categories.
#include "editor/dlgnew.h"
#include "editor/fraecsql.h"
#include "editor/frmcategory.h"
#include "editor/frmmanagetemplate.h"
#include "editor/umyreg.h"
#include "platform/store/programfolder.h"
#include "platform/store/registrystore.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include "support/cliptest.h"
#include "support/cliptest.h"
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ScriptedPrompter;
using qv::test::TempProgramFolders;
using qv::test::clippedTexts;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so nested paths such as "zeta/q.sql" or ".git/x.sql" can
    // be written. A failed open ends only this helper, because ASSERT_TRUE returns from the
    // function it is in, and the test goes on with a recorded failure.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as an empty array. Expectations that name real content
    // therefore fail on a missing file instead of crashing.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Computed on every call rather than cached, so it follows the program folder that programFolder()
// gives at that moment, including each loop pass's own TempProgramFolders.
QString root() { return programFolder() + "/templates"; }

// Row texts of the template list in display order. These are the templates of the tab shown, with
// their extensions already dropped by the dialog.
QStringList items(const TNewDialog &dlg)
{
    QStringList names;
    for (int i = 0; i < dlg.lvwTemplates->count(); ++i)
        names << dlg.lvwTemplates->item(i)->text();
    return names;
}

int errorDialogs(const ScriptedPrompter &prompter)
{
    int n = 0;
    // The comparison adds 0 or 1 per record. Only dialogs titled "Error Manager" count; message
    // boxes and other dialogs do not.
    for (const auto &r : prompter.records())
        n += r.kind == "dialog" && r.title == "Error Manager";
    return n;
}

// Shared by every test in this file. answerError overwrites it only when the dialog has a
// "TextLabel" child, so otherwise the previous test's text stays.
QString lastErrorText;
int answerError(QDialog &d)
{
    // Reads the label's "plainText" property rather than text(), then accepts the dialog so the
    // code under test continues.
    if (auto *text = d.findChild<QWidget *>("TextLabel"))
        lastErrorText = text->property("plainText").toString();
    return QDialog::Accepted;
}

} // namespace

TEST(Templates, ScanningTheFolderGivesTabsAndTemplates)
{
    const struct {
        const char *label;
        QStringList files;
        QStringList expectedTabs;
        QStringList expectedItems;   // of the tab shown first
    } cases[] = {
        {"files and folders", {"b.sql", "A.txt", "zeta/q.sql", "Alpha/one.sql", ".hidden.sql", ".git/x.sql"},
         {"General", "Alpha", "zeta"}, {"A", "b"}},
        {"only folders", {"beta/x.sql", "alpha/y.sql", "alpha/.z.sql"}, {"alpha", "beta"}, {"y"}},
        {"only files", {"one.sql", "two.sql"}, {}, {"one", "two"}},
        {"empty", {}, {}, {}},
    };
    for (const auto &c : cases) {
        // A fresh set of folders for each case, released at the end of the pass, so files from one
        // case never leak into the next.
        TempProgramFolders folders;
        QDir().mkpath(root());
        for (const QString &f : c.files)
            writeFile(root() + "/" + f, "select 1;\n");
        TNewDialog dlg;
        EXPECT_EQ(dlg.Categories(), c.expectedTabs) << c.label;
        EXPECT_EQ(items(dlg), c.expectedItems) << c.label;
    }
}

TEST(Templates, ListImagesAndTheLastCategoryChosenIgnoringCase)
{
    TempProgramFolders folders;
    writeFile(root() + "/Queries/a.SQL", "x");
    writeFile(root() + "/Queries/b.txt", "x");
    writeFile(root() + "/Tables/t.sql", "x");
    // The stored "queries" differs in case from the folder "Queries", yet it still selects that
    // tab.
    RegistryStore::user().writeText(kSynMainKey, "LastTemplate", "queries");
    TNewDialog dlg;
    EXPECT_EQ(dlg.tabTemplates->tabText(dlg.tabTemplates->currentIndex()), "Queries");
    ASSERT_EQ(items(dlg), QStringList({"a", "b"}));
    // The role Qt::UserRole + 1 holds the image index: 1 for "a.SQL", whose extension matches .sql
    // in any case, and 0 for "b.txt".
    EXPECT_EQ(dlg.lvwTemplates->item(0)->data(Qt::UserRole + 1).toInt(), 1);
    EXPECT_EQ(dlg.lvwTemplates->item(1)->data(Qt::UserRole + 1).toInt(), 0);

    dlg.tabTemplates->setCurrentIndex(1);
    EXPECT_EQ(items(dlg), QStringList({"t"}));
    dlg.reject();
    // Rejecting still stores the tab shown, with the folder's own case ("Tables"), and the dialog
    // width.
    EXPECT_EQ(RegistryStore::user().readText(kSynMainKey, "LastTemplate"), std::optional<QString>("Tables"));
    EXPECT_TRUE(RegistryStore::user().readInteger(kSynMainKey, "NewWidth").has_value());
    TNewDialog again;
    EXPECT_EQ(again.tabTemplates->tabText(again.tabTemplates->currentIndex()), "Tables");
}

TEST(Templates, TheTemplateDirSettingNamesTheFolderWhenItExists)
{
    TempProgramFolders folders;
    const QString other = folders.programFolder() + "/elsewhere";
    // A TemplateDir naming a missing folder is ignored and the default root is used; once the
    // folder exists it wins.
    RegistryStore::user().writeText(kSynMainKey, "TemplateDir", other + "/missing");
    EXPECT_EQ(TemplatesRoot(), root());
    QDir().mkpath(other);
    RegistryStore::user().writeText(kSynMainKey, "TemplateDir", other);
    EXPECT_EQ(TemplatesRoot(), other);
}

TEST(Templates, TheShippedTemplatesAreCopiedInAndListedByCategory)
{
    TempProgramFolders folders;
    installShippedFiles();
    TNewDialog dlg;
    // installShippedFiles copies the shipped templates into the temporary program folder; they
    // form exactly these three category folders.
    EXPECT_EQ(dlg.Categories(), QStringList({"Functions", "Queries", "Tables"}));
    EXPECT_TRUE(items(dlg).contains("plpgsql_function"));
    dlg.lvwTemplates->item(items(dlg).indexOf("plpgsql_function"))->setSelected(true);
    EXPECT_EQ(dlg.lblDescription->text(), "A PL/pgSQL function with one parameter and a result");
}

TEST(Templates, DescriptionsComeFromTheFirstLineWithTheMarker)
{
    const struct {
        QStringList lines;
        const char *expected;
    } cases[] = {
        {{"select 1;", "-- Description: Orders of a customer|more", "-- Description: second"}, "Orders of a customer"},
        {{"-- Description: up to the end"}, "up to the end"},
        {{"-- a|b Description: hidden"}, ""},
        {{"select 1;"}, ""},
        {{"x Description: a | b | c"}, "a "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ReadTemplateDescription(QString(), "Description: ", &c.lines), c.expected) << c.lines.join("/").toStdString();

    TempProgramFolders folders;
    writeFile(root() + "/plain.sql", "select 1;\n");
    // The leading CRLF line and the '\r' must not end up in the description "The orders". A
    // template without the marker shows its own name instead.
    writeFile(root() + "/described.sql", "\r\n-- Description: The orders|\r\nselect 1;\r\n");
    TNewDialog dlg;
    for (int i = 0; i < dlg.lvwTemplates->count(); ++i) {
        dlg.lvwTemplates->clearSelection();
        dlg.lvwTemplates->item(i)->setSelected(true);
        EXPECT_EQ(dlg.lblDescription->text(), dlg.lvwTemplates->item(i)->text() == "plain" ? "plain" : "The orders");
    }
    dlg.lvwTemplates->clearSelection();
    EXPECT_EQ(dlg.lblDescription->text(), "");
}

TEST(Templates, NewTemplatesGoToTheirCategoryAndUnsafeNamesAreRefused)
{
    TempProgramFolders folders;
    ScriptedPrompter prompter;
    writeFile(root() + "/Reports/r.sql", "x");
    writeFile(root() + "/g.sql", "x");
    // Each call builds a new editor and returns its DOK flag. The category "General" writes into
    // the root itself; any other category writes into its subfolder.
    auto save = [&](const QString &name, const QString &category, const QString &text) {
        TformManageTemplates editor;
        editor.Categories = {"General", "Reports"};
        editor.TemplatePath = root();
        editor.FormShow();
        EXPECT_EQ(editor.windowTitle(), "New Template");
        editor.edTmpName->setText(name);
        editor.coboTmpCategory->setCurrentText(category);
        editor.fraSQL->SynecSQL->setText(text);
        editor.btnOk->click();
        return editor.DOK;
    };
    EXPECT_TRUE(save("orders", "General", "select * from orders;"));
    EXPECT_EQ(readFile(root() + "/orders.sql"), "select * from orders;");
    EXPECT_TRUE(save("orders", "Reports", "select 2;"));
    EXPECT_EQ(readFile(root() + "/Reports/orders.sql"), "select 2;");

    // Each refused name shows one error dialog, so an answer is queued before every save. The
    // names cover both path separators, dot names, a blank name and a tab character.
    for (const char *bad : {"../x", "a/b", "..", ".hidden", "  ", "a\\b", "tab\there"}) {
        prompter.answerDialog(&answerError);
        EXPECT_FALSE(save(bad, "General", "select 3;")) << bad;
        EXPECT_TRUE(lastErrorText.contains("cannot be used")) << bad;
    }
    // "../x" did not escape into the program folder, and the root holds no file from a refused
    // name.
    EXPECT_FALSE(QFile::exists(programFolder() + "/x.sql"));
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList({"g.sql", "orders.sql"}));

    // An existing template is replaced only when the user agrees.
    prompter.answerMessage(QMessageBox::No);
    EXPECT_FALSE(save("orders", "General", "changed"));
    EXPECT_EQ(readFile(root() + "/orders.sql"), "select * from orders;");
    prompter.answerMessage(QMessageBox::Yes);
    EXPECT_TRUE(save("orders", "General", "changed"));
    EXPECT_EQ(readFile(root() + "/orders.sql"), "changed");
    // Every queued answer was consumed, so each refusal and the overwrite question each showed a
    // prompt.
    EXPECT_TRUE(prompter.allAnswersUsed());
}

TEST(Templates, EditingWritesBackIntoTheTemplatesOwnFile)
{
    TempProgramFolders folders;
    ScriptedPrompter prompter;
    writeFile(root() + "/Reports/notes.txt", "-- Description: old|\nselect 1;");
    RegistryStore::user().writeText(kSynMainKey, "LastTemplate", "Reports");
    writeFile(root() + "/g.sql", "x");
    TNewDialog dlg;
    // Only "notes" is listed, because LastTemplate opens the "Reports" tab; "g.sql" sits in the
    // General tab.
    ASSERT_EQ(items(dlg), QStringList({"notes"}));
    dlg.lvwTemplates->item(0)->setSelected(true);
    prompter.answerDialog([](QDialog &d) {
        auto &editor = static_cast<TformManageTemplates &>(d);
        EXPECT_EQ(editor.windowTitle(), "Edit Template notes");
        EXPECT_FALSE(editor.edTmpName->isEnabled());
        EXPECT_EQ(editor.coboTmpCategory->currentText(), "Reports");
        EXPECT_EQ(editor.fraSQL->SynecSQL->text(), "-- Description: old|\nselect 1;");
        editor.fraSQL->SynecSQL->setText("-- Description: new|\nselect 2;");
        editor.btnOk->click();
        return editor.result();
    });
    dlg.sppEditTemplate->click();
    // The edit goes back into notes.txt, keeping its extension instead of creating notes.sql, and
    // the shown description is refreshed to "new".
    EXPECT_EQ(readFile(root() + "/Reports/notes.txt"), "-- Description: new|\nselect 2;");
    EXPECT_FALSE(QFile::exists(root() + "/Reports/notes.sql"));
    EXPECT_EQ(dlg.lblDescription->text(), "new");
}

TEST(Templates, AddAndDeleteThroughTheDialog)
{
    TempProgramFolders folders;
    ScriptedPrompter prompter;
    writeFile(root() + "/Queries/q.sql", "x");
    TNewDialog dlg;
    prompter.answerDialog([](QDialog &d) {
        auto &editor = static_cast<TformManageTemplates &>(d);
        // The category is preset to the tab shown when Add was clicked.
        EXPECT_EQ(editor.coboTmpCategory->currentText(), "Queries");
        editor.edTmpName->setText("made");
        editor.fraSQL->SynecSQL->setText("select 42;");
        editor.btnOk->click();
        return editor.result();
    });
    dlg.sppAddTemplate->click();
    EXPECT_EQ(readFile(root() + "/Queries/made.sql"), "select 42;");
    // After adding, the list is rebuilt and sorted, so "made" comes before "q".
    ASSERT_EQ(items(dlg), QStringList({"made", "q"}));

    dlg.lvwTemplates->item(0)->setSelected(true);
    // Cancel on the confirmation keeps the file; only Ok deletes it.
    prompter.answerMessage(QMessageBox::Cancel);
    dlg.sppDeleteTemplate->click();
    EXPECT_TRUE(QFile::exists(root() + "/Queries/made.sql"));
    prompter.answerMessage(QMessageBox::Ok);
    dlg.sppDeleteTemplate->click();
    EXPECT_FALSE(QFile::exists(root() + "/Queries/made.sql"));
    EXPECT_EQ(items(dlg), QStringList({"q"}));
    const auto &asked = prompter.records();
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked.back().text, "Are you sure to delete the template made ?");

    // OK with nothing selected does nothing; with a selection it returns the file.
    dlg.lvwTemplates->clearSelection();
    dlg.btnOk->click();
    // With nothing selected, OK leaves the dialog unaccepted, with a result of 0, and no file
    // chosen.
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_TRUE(dlg.GetTemplateFile().isEmpty());
    dlg.lvwTemplates->item(0)->setSelected(true);
    // This radio button makes InsertInNewEditor() report true once OK is accepted.
    dlg.radiNedEditor->setChecked(true);
    dlg.btnOk->click();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.GetTemplateFile(), root() + "/Queries/q.sql");
    EXPECT_TRUE(dlg.InsertInNewEditor());
}

TEST(Templates, NewCategoriesAreFoldersAndAFailureGivesTheSystemsCode)
{
    TempProgramFolders folders;
    ScriptedPrompter prompter;
    writeFile(root() + "/Queries/q.sql", "x");
    TNewDialog dlg;
    prompter.answerDialog([](QDialog &d) {
        auto &category = static_cast<TformNewCategory &>(d);
        EXPECT_EQ(category.windowTitle(), "New Template Category");
        category.edCategory->setText("Reports");
        category.btnOk->click();
        return category.result();
    });
    dlg.sppAddCategory->click();
    EXPECT_TRUE(QFileInfo(root() + "/Reports").isDir());
    EXPECT_EQ(dlg.Categories(), QStringList({"Queries", "Reports"}));

    // A standalone dialog needs TemplatePath set by hand; the Add Category button in the previous
    // step supplied it.
    TformNewCategory again;
    again.TemplatePath = root();
    again.edCategory->setText("Reports");
    prompter.answerDialog(&answerError);
    again.btnOk->click();
    // Creating a folder that already exists reports the system's error code inside the message.
    EXPECT_EQ(lastErrorText, "Category Reports failed with error : 17");   // EEXIST
    EXPECT_FALSE(again.DOK);

    prompter.answerDialog(&answerError);
    again.edCategory->setText("../x");
    again.btnOk->click();
    EXPECT_FALSE(QFileInfo(programFolder() + "/x").exists());
    EXPECT_TRUE(lastErrorText.contains("cannot be used"));
    again.edCategory->setText("");
    again.btnOk->click();   // nothing happens
    EXPECT_FALSE(again.DOK);
    // Two error dialogs in total: the existing folder and "../x". The empty name showed none.
    EXPECT_EQ(errorDialogs(prompter), 2);
}

// The dialog is as wide as its option texts need, with and without a stored size.
TEST(Templates, NoTextIsCutOff)
{
    TempProgramFolders folders;
    writeFile(root() + "/Queries/a.sql", "x");
    // The first pass stores the dialog's size when it is rejected; the second builds the dialog
    // from those stored values.
    for (int pass = 0; pass < 2; ++pass) {   // the second one reads the stored values
        TNewDialog dlg;
        dlg.show();
        // clippedTexts lists widget texts that do not fit; an empty joined string means nothing is
        // cut off in that pass.
        EXPECT_EQ(clippedTexts(dlg).join(QStringLiteral("; ")).toStdString(), "") << pass;
        dlg.reject();
    }
}
