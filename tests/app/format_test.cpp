// Format in the SQL editor as a new user meets it: the options file shipped with the program
// gives a readable first result, and a refused Format says why in the status bar.
#include "app/frmppal.h"
#include "editor/fraecsql.h"
#include "editor/frmsqleditor.h"
#include "formatter/formatoptions.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"

#include <QFile>
#include <QLabel>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FormatInTheSqlEditor : public ::testing::Test {
protected:
    test::TempProgramFolders folders;   // a program folder as on the first start
    test::ScriptedPrompter prompter;
};

TEST_F(FormatInTheSqlEditor, AFreshProgramFolderGivesAReadableFirstResult)
{
    installShippedFiles();
    const QString options = programFolder() + QLatin1Char('/') + formatOptionsRelativePath();
    // what the options dialog writes for its initial values, with Insert Spaces and the
    // statements' clause keywords right-aligned
    FormatFileValues shipped;
    shipped.useSpaces = true;
    shipped.selectAlign = shipped.insertAlign = shipped.updateAlign = shipped.deleteAlign = 1;
    EXPECT_EQ(readAll(options), formatOptionsDocument(shipped));

    Tformppal window;
    TformSQLEditor editor;
    QsciScintilla *memo = editor.fraSQL->SynecSQL;
    memo->setText(QStringLiteral("select count(*), o.name from orders o where o.id = 1 group by o.name"));
    editor.fraSQL->Format();
    EXPECT_EQ(memo->text().toStdString(), "SELECT COUNT(* ), O.NAME\n"
                                          "  FROM ORDERS O\n"
                                          " WHERE O.ID = 1\n"
                                          " GROUP BY O.NAME");
    EXPECT_EQ(editor.panelText(3), QString());

    // a file the user already has is never replaced
    const QByteArray own = "<?xml version=\"1.0\"?><formatter><general><margin>40</margin></general></formatter>";
    QFile file(options);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(own);
    file.close();
    installShippedFiles();
    EXPECT_EQ(readAll(options), own);
}

TEST_F(FormatInTheSqlEditor, ARefusalSaysWhyInTheStatusBarAndASuccessTakesItAway)
{
    Tformppal window;
    TformSQLEditor editor;
    QsciScintilla *memo = editor.fraSQL->SynecSQL;
    struct Case { const char *text; int selectFrom; const char *message; const char *selected; };
    const Case cases[] = {
        {"select a\nfrom t\nwhere and;", -1, "Not formatted: syntax error at line 3", "where and;"},
        {"select a\nfrom t\nwhere b = 'open", -1, "Not formatted: unclosed string literal at line 3", "where b = 'open"},
        // a selection is formatted alone; the line is the editor's
        {"select a from t;\n\nselect b\nfrom t\nwhere $$x$$ = 1;", 2,
         "Not formatted: dollar-quoted text is not supported at line 5", "where $$x$$ = 1;"},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromLatin1(c.text);
        memo->setText(text);
        if (c.selectFrom >= 0)
            memo->setSelection(c.selectFrom, 0, memo->lines() - 1, memo->lineLength(memo->lines() - 1));
        editor.fraSQL->Format();
        EXPECT_EQ(memo->text(), text);
        EXPECT_EQ(editor.panelText(3).toStdString(), c.message);
        EXPECT_EQ(memo->selectedText().toStdString(), c.selected);
    }

    // RETURNING formats as written, and the success clears the refusal
    memo->setText(QStringLiteral("insert into t values (1) returning a into x"));
    editor.fraSQL->Format();
    EXPECT_TRUE(memo->text().contains(QStringLiteral("RETURNING a"), Qt::CaseInsensitive)) << memo->text().toStdString();
    EXPECT_EQ(editor.panelText(3), QString());
    EXPECT_EQ(editor.fraSQL->FormatMessage(), QString());

    // a success leaves another message of that panel alone
    editor.stbaPanels[3]->setText(QStringLiteral("SQL Executed : 0.2 secs"));
    editor.fraSQL->Format();
    EXPECT_EQ(editor.panelText(3), QStringLiteral("SQL Executed : 0.2 secs"));
}

// A selection that starts in the middle of a line, behind characters of four UTF-8 bytes: the
// text before it stays as it was, and a refusal names the editor's line.
TEST_F(FormatInTheSqlEditor, ASelectionStartingMidLineBehindWideCharactersIsFormattedAlone)
{
    Tformppal window;
    TformSQLEditor editor;
    QsciScintilla *memo = editor.fraSQL->SynecSQL;
    const QString head = QStringLiteral("select '\U0001F600\U0001D11E' from t; ");
    const struct { QString tail; QString message; QString selected; } cases[] = {
        {QStringLiteral("select b\nfrom t\nwhere and;"), QStringLiteral("Not formatted: syntax error at line 3"),
         QStringLiteral("where and;")},
        {QStringLiteral("select b\r\nfrom t\r\nwhere c = 'it''s \U0001F600';"), QString(), QString()},
    };
    for (const auto &c : cases) {
        memo->setText(head + c.tail);
        // the selection runs from behind the first statement to the end of the text
        memo->setSelection(0, int(head.toUcs4().size()), memo->lines() - 1, memo->lineLength(memo->lines() - 1));
        ASSERT_EQ(memo->selectedText(), c.tail);
        editor.fraSQL->Format();
        EXPECT_EQ(editor.panelText(3), c.message);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(memo->text(), head + c.tail);
            EXPECT_EQ(memo->selectedText(), c.selected);
            continue;
        }
        const QString text = memo->text();
        EXPECT_TRUE(text.startsWith(head)) << text.toStdString();
        EXPECT_TRUE(text.trimmed().endsWith(QStringLiteral("'it''s \U0001F600';"))) << text.toStdString();
        EXPECT_NE(text, head + c.tail) << "the selection was not formatted";
    }
}

} // namespace
