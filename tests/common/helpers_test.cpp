/*
 * Tests small helpers: the charset and file-format name tables, string utilities,
 * SubstituteVariables, the Qt grid and list helpers, and ControlFile. SubstituteVariables asks for
 * each &name through a ScriptedPrompter; the answers are queued in order and the recorded prompts
 * are checked afterwards. ControlFile keeps a project file with a [FILES] section in a temporary
 * directory. Before createFile its edits fail without creating anything, and a failed write shows
 * an error dialog.
 */
#include "common/ccontrolfile.h"
#include "common/charsets.h"
#include "common/listhelpers.h"
#include "support/scriptedprompter.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QPixmap>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ScriptedPrompter;

TEST(Charsets, NameTablesGiveTheirNumbers)
{
    const struct {
        QString name;
        int charset;
    } charsets[] = {
        {"Western", 0},   {"WESTERN", 0},   {"western", 0},      {"Baltic", 186},         {"", 1},
        {"Default", 1},   {"Russian", 204}, {"Hebrew", 177},     {"Arabic", 178},         {"Greek", 161},
        {"Turkish", 162}, {"Central Europe", 238}, {"Vietnamese", 163}, {"JOHAB", 130},  {"THAI", 222},
        {"GB2312", 134},  {"CHINESEBIG5", 136}, {"SHIFTJI", 128}, {"SHIFTJI  (Japanese shift-JIS characters)", 128},
        {"HANGEUL", 129}, {"MAC", 77},      {"OEM", 255},        {"Symbol", 2},           {"Klingon", 1},
    };
    // Matching ignores case. Empty and unknown names both give 1, the same as Default, and a name
    // followed by a description still gives 128.
    for (const auto &c : charsets)
        EXPECT_EQ(GetCharsetByName(c.name), c.charset) << c.name.toStdString();
    // Each listed name other than Default must map to something other than the fallback 1, so the
    // list and the table agree.
    for (const QString &listed : charsetListNames())
        EXPECT_TRUE(listed == "Default" || GetCharsetByName(listed) != 1) << listed.toStdString();

    for (int n : {0, 1, 2, 77, 255})
        EXPECT_FALSE(IsNationalCharset(n)) << n;
    // 3 counts as national even though no name in the table gives it.
    for (int n : {128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238, 3})
        EXPECT_TRUE(IsNationalCharset(n)) << n;

    const struct {
        QString name;
        int encoding, lineBreak;
    } formats[] = {
        {"ANSI", 0, 0}, {"Unicode", 1, 0}, {"Swapped Unicode", 2, 0}, {"UTF-8", 3, 0}, {"utf-8", 0, 0},
        {"Default", 0, 0}, {"Windows (CR/NL)", 0, 1}, {"Unix (CR)", 0, 2}, {"Macintosh (NL)", 0, 3},
        {"unix (cr)", 0, 0}, {"", 0, 0},
    };
    // Format names match case-sensitively: "utf-8" and "unix (cr)" both give 0. Each name sets
    // either the encoding or the line break, and the other index stays 0.
    for (const auto &f : formats) {
        EXPECT_EQ(GetEncodingIndex(f.name), f.encoding) << f.name.toStdString();
        EXPECT_EQ(GetLineBreakIndex(f.name), f.lineBreak) << f.name.toStdString();
    }
    // The characters follow the index, not the label: "Unix (CR)" gives "\n" and "Macintosh (NL)"
    // gives "\r".
    EXPECT_EQ(lineBreakChars(GetLineBreakIndex("Unix (CR)")), "\n");
    EXPECT_EQ(lineBreakChars(GetLineBreakIndex("Macintosh (NL)")), "\r");
    EXPECT_EQ(lineBreakChars(GetLineBreakIndex("Windows (CR/NL)")), "\r\n");
}

TEST(TextHelpers, SmallHelpers)
{
    const QStringList list{"alpha", "Beta", "beta"};
    // IndexOfText needs an exact case match, so "beta" is found at 2. IndexOfTextNoCase returns
    // the first case-insensitive match, 1.
    EXPECT_EQ(IndexOfText(list, "beta"), 2);
    EXPECT_EQ(IndexOfText(list, "BETA"), -1);
    EXPECT_EQ(IndexOfTextNoCase(list, "BETA"), 1);
    EXPECT_EQ(IndexOfTextNoCase(list, "gamma"), -1);
    EXPECT_TRUE(HasSection("[FILES]"));
    EXPECT_FALSE(HasSection("files"));
    // TextBefore cuts at the first dot; without one, the whole string comes back.
    EXPECT_EQ(TextBefore("id_rsa.key.pub", "."), "id_rsa");
    EXPECT_EQ(TextBefore("id_rsa", "."), "id_rsa");
    // A "/" is added only when missing, and an empty path becomes "/".
    EXPECT_EQ(IncludeBackslash("/home/u/keys"), "/home/u/keys/");
    EXPECT_EQ(IncludeBackslash("/home/u/keys/"), "/home/u/keys/");
    EXPECT_EQ(IncludeBackslash(""), "/");
    EXPECT_EQ(RepeatString(3, "ab"), "ababab");
    EXPECT_EQ(RepeatString(0, "ab"), "");
    // A negative count gives an empty string, just as zero does.
    EXPECT_EQ(RepeatString(-2, "ab"), "");
}

TEST(SubstituteVariables, AsksEachNameOnceIgnoringCase)
{
    ScriptedPrompter prompter;
    prompter.answerInput(QString("orders"));
    prompter.answerInput(QString("'A%'"));
    // &table and &TABLE are one variable, asked for once. '%x%' holds no ampersand and is left
    // alone, and answers are inserted verbatim.
    EXPECT_EQ(SubstituteVariables("select * from &table where name like '%x%' and t = &TABLE or n like &pattern")
                  .toStdString(),
              "select * from orders where name like '%x%' and t = orders or n like 'A%'");
    ASSERT_EQ(prompter.records().size(), 2u);
    EXPECT_EQ(prompter.records()[0].title, "Parameters ...");
    EXPECT_EQ(prompter.records()[0].text, "Value for &table");
    EXPECT_EQ(prompter.records()[1].text, "Value for &pattern");   // the last word, asked to the end
}

TEST(SubstituteVariables, NamesRunToTheNextBlankAndCancelGivesEmpty)
{
    ScriptedPrompter prompter;
    prompter.answerInput(std::nullopt);   // Cancel
    prompter.answerInput(QString("v"));
    // Cancel gives an empty value, so "&x,\n&y" vanishes and leaves the two spaces around it. The
    // later "&x," is a different name and is asked for separately.
    EXPECT_EQ(SubstituteVariables("a &x,\n&y b &x, c").toStdString(), "a  b v c");
    ASSERT_EQ(prompter.records().size(), 2u);
    EXPECT_EQ(prompter.records()[0].text, "Value for &x,\n&y");   // line breaks and punctuation belong to it
    EXPECT_EQ(prompter.records()[1].text, "Value for &x,");
}

TEST(SubstituteVariables, TextWithoutVariablesIsUnchangedAndAsksNothing)
{
    ScriptedPrompter prompter;
    // Without an ampersand, nothing is prompted and the text comes back unchanged.
    EXPECT_EQ(SubstituteVariables("select 1 where a like '%b%'\n"), "select 1 where a like '%b%'\n");
    EXPECT_TRUE(prompter.records().empty());
}

TEST(ListHelpers, GridComboCheckListAndListView)
{
    QTableView grid;
    // The grid starts with no model; AddGridColumn supplies one and returns the new column's
    // index.
    EXPECT_EQ(AddGridColumn(&grid, "Name", 120), 0);
    EXPECT_EQ(AddGridColumn(&grid, "Type", 80), 1);
    EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), "Type");
    EXPECT_EQ(grid.columnWidth(0), 120);

    QComboBox combo;
    combo.addItems({"public", "Sales", "sales"});
    // The search ignores case and returns the first match, "Sales" at 1.
    EXPECT_EQ(ComboIndexOf(&combo, "SALES"), 1);
    EXPECT_EQ(ComboIndexOf(&combo, "none"), -1);

    QListWidget checks;
    for (const char *t : {"a", "b", "c"}) {
        auto *item = new QListWidgetItem(t, &checks);
        item->setCheckState(Qt::Unchecked);
    }
    EXPECT_EQ(CountChecked(&checks), 0);
    CheckAllItems(&checks, true);
    EXPECT_EQ(CountChecked(&checks), 3);
    checks.item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(CountChecked(&checks), 2);
    CheckAllItems(&checks, false);
    EXPECT_EQ(CountChecked(&checks), 0);

    QTreeWidget view;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // Icons come from this property on the view: image index 1 picks the red icon, while 7 lies
    // past the list and is only stored in kImageIndexRole.
    view.setProperty(kListViewImagesProperty, QVariant::fromValue(QList<QIcon>{QIcon(), QIcon(red)}));
    AddListViewColumn(&view, "Available tables", 200);
    EXPECT_EQ(view.columnCount(), 1);
    EXPECT_EQ(view.headerItem()->text(0), "Available tables");
    AddListViewColumn(&view, "Rows", 50);
    EXPECT_EQ(view.columnCount(), 2);
    EXPECT_EQ(view.columnWidth(0), 200);
    AddListViewItem(&view, "customers", 1);
    AddListViewItem(&view, "orders", 7);
    ASSERT_EQ(view.topLevelItemCount(), 2);
    EXPECT_EQ(view.topLevelItem(0)->text(0), "customers");
    EXPECT_FALSE(view.topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(view.topLevelItem(1)->data(0, kImageIndexRole).toInt(), 7);
    // The helpers leave updates enabled after adding items.
    EXPECT_TRUE(view.updatesEnabled());
}

TEST(ControlFileTest, ProjectFileOperations)
{
    QTemporaryDir dir;
    ControlFile project;
    project.setFileName(dir.path() + "/project.prj");
    // Before createFile, AddFile fails with -1 and removal and drop do nothing, returning 0.
    EXPECT_EQ(project.AddFile("/a.sql"), -1);
    EXPECT_TRUE(project.GetFiles().isEmpty());
    EXPECT_EQ(project.RemovePrjFile("a.sql"), 0);
    EXPECT_EQ(project.DropFile(), 0);

    EXPECT_EQ(project.createFile(), 0);
    // A second createFile fails because the file already exists.
    EXPECT_EQ(project.createFile(), -1);
    EXPECT_EQ(project.AddFile("/scripts/a.sql"), 0);
    EXPECT_EQ(project.AddFile("/other/b.sql"), 0);
    EXPECT_EQ(project.GetFiles(), QStringList({"/scripts/a.sql", "/other/b.sql"}));

    // addStrNextFirst inserts right after the [FILES] header, and addStrLast appends at the end,
    // as the file contents below show.
    project.addStrNextFirst("/first.sql");
    project.addStrLast("/last.sql");
    QFile file(project.fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[FILES]\n/first.sql\n/scripts/a.sql\n/other/b.sql\n/last.sql\n"));
    file.close();

    EXPECT_EQ(project.AddFile("/elsewhere/a.sql"), 0);
    // Removal matches by file name alone; two entries go, but the result is 1.
    EXPECT_EQ(project.RemovePrjFile("a.sql"), 1);   // both paths named a.sql go
    EXPECT_EQ(project.GetFiles(), QStringList({"/first.sql", "/other/b.sql", "/last.sql"}));
    // DropFile deletes the project file from disk.
    EXPECT_EQ(project.DropFile(), 1);
    EXPECT_FALSE(QFile::exists(project.fileName));
}

TEST(ControlFileTest, FailuresAreShown)
{
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    QString shown;
    prompter.answerDialog([&](QDialog &dialog) {
        // The text is read through the plainText property, which works on whatever widget is named
        // TextLabel.
        shown = dialog.findChild<QObject *>("TextLabel")->property("plainText").toString();
        return QDialog::Accepted;
    });
    ControlFile project;
    project.setFileName(dir.path() + "/missing.prj");
    // Writing to a file that does not exist shows the error and does not create the file.
    project.addStrLast("/x.sql");
    EXPECT_TRUE(shown.startsWith("Error procesando el archivo: ")) << shown.toStdString();
    EXPECT_FALSE(QFile::exists(project.fileName));
}
