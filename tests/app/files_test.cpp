// The main window's File commands: one window per file whatever its spelling, the recent
// files, Save and Save as (also when the write fails), and templates.
#include "app/frmppal.h"
#include "app/recentfiles.h"

#include "common/frmerrormanagerex.h"
#include "common/netwatch.h"
#include "editor/dlgnew.h"
#include "editor/fraecsql.h"
#include "editor/frmpgsqleditor.h"
#include "editor/frmsqleditor.h"
#include "platform/store/programfolder.h"
#include "support/scriptedprompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMdiArea>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using qv::Tformppal;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncates any existing file; a failed open ends only this helper, but still marks the test
// failed.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Queues an answer for the next error dialog and keeps its text.
void answerErrorDialog(qv::test::ScriptedPrompter &prompter, std::shared_ptr<QString> text)
{
    // The handler holds the shared pointer by copy, so the text it stores stays reachable after
    // this function returns; if the dialog has no TextLabel, the text stays empty.
    prompter.answerDialog([text](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Error Manager"));
        if (auto *label = dialog.findChild<QPlainTextEdit *>(QStringLiteral("TextLabel")))
            *text = label->toPlainText();
        return int(QDialog::Accepted);
    });
}

// The window sits in a unique_ptr so a test can destroy it and build another, as the recent-files
// restart does.
class Files : public testing::Test {
protected:
    void SetUp() override
    {
        QFile::remove(Tformppal::settingsFilePath());
        window = std::make_unique<Tformppal>();
        window->NetWatch->setUrl(QString());
    }
    void TearDown() override
    {
        // Clears the modified flag of each document's editor so closing the window asks no save
        // question with no queued answer.
        for (QMdiSubWindow *sub : window ? window->mdiArea->subWindowList() : QList<QMdiSubWindow *>())
            if (auto *editor = sub->widget())
                if (auto *memo = editor->findChild<QsciScintilla *>())
                    memo->setModified(false);   // no save question while closing
        window.reset();
        QFile::remove(Tformppal::settingsFilePath());
    }
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    int windowCount() const { return int(window->mdiArea->subWindowList().size()); }
    QWidget *activeDocument() const
    {
        QMdiSubWindow *sub = window->mdiArea->currentSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    // Finds the SQL frame of the current document for either editor type, or null when the current
    // document is neither.
    qv::TframeecSQL *activeFrame() const
    {
        if (auto *sql = qobject_cast<qv::TformSQLEditor *>(activeDocument()))
            return sql->fraSQL;
        if (auto *pg = qobject_cast<qv::TformPgSQLEditor *>(activeDocument()))
            return pg->fraSQL;
        return nullptr;
    }

    qv::test::ScriptedPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<Tformppal> window;
};

TEST_F(Files, OneFileUnderEverySpellingGivesOneWindow)
{
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    writeFile(path("x.sql"), "SELECT 1;\n");
    writeFile(path("X.sql"), "SELECT 2;\n");
    // A symbolic link to x.sql, one more spelling of the same file.
    ASSERT_TRUE(QFile::link(path("x.sql"), path("link.sql")));

    window->CheckParam(path("x.sql"));
    ASSERT_EQ(windowCount(), 1);
    ASSERT_NE(activeFrame(), nullptr);
    EXPECT_EQ(activeFrame()->SynecSQL->text(), QStringLiteral("SELECT 1;\n"));
    EXPECT_EQ(qobject_cast<qv::TformSQLEditor *>(activeDocument())->DFilename(), path("x.sql"));

    const QString previous = QDir::currentPath();
    // The relative spellings are resolved against the current folder, which is restored right
    // after.
    QDir::setCurrent(dir.path());
    window->CheckParam(QStringLiteral("x.sql"));              // relative
    window->CheckParam(QStringLiteral("./sub/../x.sql"));     // with "." and ".."
    QDir::setCurrent(previous);
    window->CheckParam(path("link.sql"));                     // a symlink to it
    // The plain, relative, dotted and linked spellings all lead to the one window already open.
    EXPECT_EQ(windowCount(), 1);

    // X.sql is a separate file on a case-sensitive file system, so it gets its own window with its
    // own text.
    window->CheckParam(path("X.sql"));   // another file that differs only in case
    EXPECT_EQ(windowCount(), 2);
    EXPECT_EQ(activeFrame()->SynecSQL->text(), QStringLiteral("SELECT 2;\n"));

    // The .pgs file opens in the PL/pgSQL editor.
    writeFile(path("f.pgs"), "BEGIN END;");
    window->CheckParam(path("f.pgs"));
    EXPECT_EQ(windowCount(), 3);
    EXPECT_NE(qobject_cast<qv::TformPgSQLEditor *>(activeDocument()), nullptr);

    writeFile(path("notes.txt"), "text");
    // The text file opens no window but goes to the top of the recent list.
    window->CheckParam(path("notes.txt"));   // opens nothing, but is remembered
    EXPECT_EQ(windowCount(), 3);
    EXPECT_EQ(window->recentFiles()->items().value(0), path("notes.txt"));
}

TEST_F(Files, RecentFilesDeduplicateCapAtFifteenAndSurviveARestart)
{
    // Adds f0 to f16, 17 names; the cap of 15 drops the two oldest, f0 and f1.
    for (int i = 0; i < 17; ++i)
        window->recentFiles()->add(path(QStringLiteral("f%1.txt").arg(i)));
    // f10 is already listed, so it moves to the top without a second entry, and the newest added,
    // f16, comes second.
    window->CheckParam(path("f10.txt"));   // already listed: moves to the top
    const QStringList items = window->recentFiles()->items();
    ASSERT_EQ(items.size(), 15);
    EXPECT_EQ(items.at(0), path("f10.txt"));
    EXPECT_EQ(items.at(1), path("f16.txt"));
    EXPECT_EQ(items.count(path("f10.txt")), 1);
    EXPECT_FALSE(items.contains(path("f0.txt")));
    EXPECT_FALSE(items.contains(path("f1.txt")));

    // SaveLayout writes the settings file; the first window is destroyed before a new one reads
    // the list back with LoadLayout.
    window->SaveLayout();
    window.reset();
    Tformppal again;
    again.LoadLayout();
    EXPECT_EQ(again.recentFiles()->items(), items);
}

TEST_F(Files, SaveWritesTheNamedFileWithoutAskingAndClearsTheFlag)
{
    writeFile(path("s.sql"), "old\n");
    window->CheckParam(path("s.sql"));
    qv::TframeecSQL *frame = activeFrame();
    ASSERT_NE(frame, nullptr);
    // Non-ASCII text that must reach the file as UTF-8 bytes.
    const QString text = QStringLiteral("SELECT 'caf\u00e9' AS \"\u00fcber\";\nSELECT 2;\n");
    frame->SynecSQL->setText(text);
    ASSERT_TRUE(frame->SynecSQL->isModified());
    // The action is enabled by hand so that triggering it runs Save.
    window->actSave->setEnabled(true);
    window->actSave->trigger();
    EXPECT_EQ(readFile(path("s.sql")), text.toUtf8());
    EXPECT_FALSE(frame->SynecSQL->isModified());
}

TEST_F(Files, AFailedWriteKeepsTheOldFileAndTheModifiedFlag)
{
    // The write fails in two ways root cannot get round: a folder that is a regular file,
    // and a file size limit below the new text's size.
    writeFile(path("plain"), "not a folder");
    writeFile(path("keep.sql"), "old text\n");
    window->CheckParam(path("keep.sql"));
    qv::TframeecSQL *frame = activeFrame();
    ASSERT_NE(frame, nullptr);
    // 4096 bytes of text, more than the 1024-byte limit set below.
    frame->SynecSQL->setText(QString(4096, QLatin1Char('x')));

    auto error = std::make_shared<QString>();
    answerErrorDialog(prompter, error);
    // The file size limit drops to 1024 bytes. Writing past it raises SIGXFSZ, which is ignored
    // here, so the write fails with "File too large" instead of ending the process.
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    window->actSave->setEnabled(true);
    window->actSave->trigger();
    // The limit and the old handler are restored right after Save, before any check or later write
    // can meet them.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(error->contains("File too large")) << error->toStdString();
    EXPECT_EQ(readFile(path("keep.sql")), QByteArray("old text\n"));
    EXPECT_TRUE(frame->SynecSQL->isModified());
    // Only "plain" and keep.sql may remain in the folder after the failed save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << "a temporary file was left behind";

    // Save as into the "folder" that is a file: the error, the flag and the old name stay.
    auto second = std::make_shared<QString>();
    // The Save as target lies under "plain", a regular file, so the new file cannot be created.
    prompter.answerFile(path("plain/new.sql"));
    answerErrorDialog(prompter, second);
    window->actSaveAs->setEnabled(true);
    window->actSaveAs->trigger();
    EXPECT_FALSE(second->isEmpty());
    EXPECT_TRUE(frame->SynecSQL->isModified());
    // The failed Save as keeps the document's old file name.
    EXPECT_EQ(qobject_cast<qv::TformSQLEditor *>(activeDocument())->DFilename(), path("keep.sql"));
}

// The SQL and the PL/pgSQL editor read a windows-1252 file without loss and write it back so
// through Save and Save as; a character the file's encoding lacks is written only in UTF-8
// and only when the user agrees.
TEST_F(Files, EveryEditorWritesAFileBackInTheEncodingItWasReadIn)
{
    // Test bytes with a CR LF line end, which must come back byte for byte.
    const QByteArray latin1("select 'caf\xe9', '\x81\x9d';\r\n");
    // One file per extension, so both the SQL and the PL/pgSQL editor are checked.
    for (const QString &name : {QStringLiteral("latin1.sql"), QStringLiteral("latin1.pgs")}) {
        writeFile(path(name), latin1);
        window->CheckParam(path(name));   // what Open and a recent-files entry run
        qv::TframeecSQL *frame = activeFrame();
        ASSERT_NE(frame, nullptr) << name.toStdString();
        EXPECT_TRUE(frame->SynecSQL->text().contains(QStringLiteral("'café'"))) << name.toStdString();
        // The flag is set by hand so Save writes the unchanged text.
        frame->SynecSQL->setModified(true);
        window->actSave->setEnabled(true);
        window->actSave->trigger();
        EXPECT_EQ(readFile(path(name)), latin1) << name.toStdString();

        // After Save as the copy is the document's file, so the later Saves go to the copy.
        prompter.answerFile(path(name + QStringLiteral(".copy")));
        window->actSaveAs->setEnabled(true);
        window->actSaveAs->trigger();
        EXPECT_EQ(readFile(path(name + QStringLiteral(".copy"))), latin1) << name.toStdString();

        frame->SynecSQL->append(QStringLiteral("-- \u0416"));
        // No: nothing is written and the document stays modified.
        prompter.answerMessage(QMessageBox::No);
        window->actSave->trigger();
        EXPECT_EQ(readFile(path(name + QStringLiteral(".copy"))), latin1) << name.toStdString();
        EXPECT_TRUE(frame->SynecSQL->isModified()) << name.toStdString();
        // Yes: the whole file is written in UTF-8, the old line included, still with CR LF.
        prompter.answerMessage(QMessageBox::Yes);
        window->actSave->trigger();
        EXPECT_EQ(readFile(path(name + QStringLiteral(".copy"))),
                  QByteArray("select 'caf\xc3\xa9', '\xc2\x81\xc2\x9d';\r\n-- \xd0\x96"))
            << name.toStdString();
        EXPECT_FALSE(frame->SynecSQL->isModified()) << name.toStdString();
    }
}

TEST_F(Files, FirstSaveAsksAndIsRememberedSaveAsIsNot)
{
    auto *editor = new qv::TformSQLEditor(window.get());
    window->addDocumentWindow(editor);
    editor->fraSQL->SynecSQL->setText(QStringLiteral("SELECT 1;\n"));

    // The name has no extension, so "sql" is added, and this first save puts it at the top of the
    // recent list.
    prompter.answerFile(path("first"));   // without an extension: "sql" is added
    window->actSaveExecute();
    EXPECT_EQ(readFile(path("first.sql")), QByteArray("SELECT 1;\n"));
    EXPECT_EQ(editor->DFilename(), path("first.sql"));
    EXPECT_EQ(window->recentFiles()->items().value(0), path("first.sql"));
    EXPECT_FALSE(editor->fraSQL->SynecSQL->isModified());

    editor->fraSQL->SynecSQL->setText(QStringLiteral("SELECT 2;\n"));
    prompter.answerFile(path("second.sql"));
    window->actSaveAsExecute();
    EXPECT_EQ(readFile(path("second.sql")), QByteArray("SELECT 2;\n"));
    EXPECT_EQ(editor->DFilename(), path("second.sql"));
    // Save as writes the new file and renames the document, but does not add it to the recent
    // list.
    EXPECT_FALSE(window->recentFiles()->items().contains(path("second.sql")));

    editor->fraSQL->SynecSQL->setText(QStringLiteral("SELECT 3;\n"));
    // An empty answer stands for a cancelled file dialog.
    prompter.answerFile(QString());   // cancelled: nothing written, still modified
    window->actSaveAsExecute();
    EXPECT_TRUE(editor->fraSQL->SynecSQL->isModified());
    EXPECT_EQ(readFile(path("second.sql")), QByteArray("SELECT 2;\n"));
}

TEST_F(Files, SaveWithAnotherWindowActiveWritesNothing)
{
    writeFile(path("w.sql"), "old\n");
    window->CheckParam(path("w.sql"));
    activeFrame()->SynecSQL->setText(QStringLiteral("new\n"));
    // A plain widget as the current document is no editor, so Save and Save as must write nothing
    // and open no dialog.
    auto *other = new QWidget;
    window->addDocumentWindow(other);
    ASSERT_EQ(activeDocument(), other);
    window->actSaveExecute();   // no dialog expected either
    window->actSaveAsExecute();
    EXPECT_EQ(readFile(path("w.sql")), QByteArray("old\n"));
}

TEST_F(Files, ATemplateAsksForItsPlaceholdersAndReplacesTheSelection)
{
    QString root;
    {
        // A short-lived dialog gives the template folder and is destroyed before the test goes on.
        qv::TNewDialog probe;
        probe.LoadTemplates();
        root = probe.TemplateRoot();
    }
    ASSERT_FALSE(root.isEmpty());
    ASSERT_TRUE(QDir().mkpath(root));
    const QString templatePath = QDir(root).filePath(QStringLiteral("qvt_two_placeholders.sql"));
    // The template has two placeholders, &table and &column, asked for in that order.
    writeFile(templatePath, "SELECT * FROM &table WHERE &column = 1");

    auto *editor = new qv::TformSQLEditor(window.get());
    window->addDocumentWindow(editor);
    QsciScintilla *memo = editor->fraSQL->SynecSQL;
    memo->setText(QStringLiteral("-- before\nREPLACE ME\n"));
    memo->setSelection(1, 0, 1, 10);
    window->show();
    QApplication::setActiveWindow(window.get());
    memo->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo);

    prompter.answerDialog([&](QDialog &d) {
        auto &dialog = static_cast<qv::TNewDialog &>(d);
        dialog.LoadTemplates();
        for (int i = 0; i < dialog.lvwTemplates->count(); ++i)
            if (dialog.lvwTemplates->item(i)->text() == QStringLiteral("qvt_two_placeholders"))
                dialog.lvwTemplates->setCurrentRow(i);
        // The template goes into the current editor rather than a new document.
        dialog.radiCurEditor->setChecked(true);
        EXPECT_EQ(dialog.GetTemplateFile(), templatePath);
        return int(QDialog::Accepted);
    });
    // The answers follow the placeholders' order: "orders" for &table, then "id" for &column.
    prompter.answerInput(QStringLiteral("orders"));
    prompter.answerInput(QStringLiteral("id"));
    window->actTemplatesExecute();
    QFile::remove(templatePath);
    EXPECT_EQ(memo->text(), QStringLiteral("-- before\nSELECT * FROM orders WHERE id = 1\n"));
    // A missing template file yields empty text.
    EXPECT_TRUE(Tformppal::LoadTemplateText(path("missing.sql")).isEmpty());
}

} // namespace
