// The main window's File commands: open, save, save as, recent files, templates.
#include "filedialogs.h"
#include "frmppal.h"
#include "recentfiles.h"

#include "common/guard.h"
#include "common/listhelpers.h"
#include "editor/dlgnew.h"
#include "editor/fraecsql.h"
#include "editor/frmpgsqleditor.h"
#include "editor/frmsqleditor.h"
#include "platform/store/atomicfile.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStringConverter>
#include <Qsci/qsciscintilla.h>

namespace qv {
namespace {

const QString kOpenFilter = QStringLiteral(
    "Quenvale files (*.sql;*.pgs)|*.sql;*.pgs|PL/pgSQL files (*.pgs)|*.pgs|Java files (*.java)|*.java|"
    "XML files (*.xml)|*.xml|Plain text files (*.txt)|*.txt|All files|*.*");
const QString kPgsFilter = QStringLiteral("PL/pgSQL files (*.pgs)|*.pgs|Plain text files (*.txt)|*.txt");

// An SQL or PL/pgSQL editor window seen through what the file commands need.
struct EditorWindow {
    QWidget *window = nullptr;
    TframeecSQL *frame = nullptr;
    bool plpgsql = false;

    explicit EditorWindow(QWidget *w)
    {
        if (auto *sql = qobject_cast<TformSQLEditor *>(w)) {
            window = sql;
            frame = sql->fraSQL;
        } else if (auto *pg = qobject_cast<TformPgSQLEditor *>(w)) {
            window = pg;
            frame = pg->fraSQL;
            plpgsql = true;
        }
    }
    bool valid() const { return window && frame && frame->SynecSQL; }
    // The memo's hint holds the file name; the window keeps it as DFilename too.
    QString fileName() const { return frame->SynecSQL->toolTip(); }
    void setFileName(const QString &path) const
    {
        frame->SynecSQL->setToolTip(path);
        if (plpgsql)
            static_cast<TformPgSQLEditor *>(window)->setDFilename(path);
        else
            static_cast<TformSQLEditor *>(window)->setDFilename(path);
    }
};

// The key two spellings of one file share: the canonical path (symlinks, "." and ".."
// resolved) when the file exists, the path itself otherwise. Case matters on Linux.
QString fileKey(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.canonicalFilePath() : path;
}

// A template's text as the editor reads a script: no byte is lost to a replacement character.
QString decodeText(const QByteArray &bytes) { return EditorTextCodec().decode(bytes); }

QWidget *newEditorWindow(const QString &extension, QWidget *owner)
{
    if (extension == QLatin1String("sql"))
        return new TformSQLEditor(owner);
    if (extension == QLatin1String("pgs"))
        return new TformPgSQLEditor(owner);
    return nullptr;
}

} // namespace

void Tformppal::wireFileCommands()
{
    connect(actOpen, &QAction::triggered, this, [this] { guarded([&] { actOpenExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { guarded([&] { actSaveExecute(); }); });
    connect(actSaveAs, &QAction::triggered, this, [this] { guarded([&] { actSaveAsExecute(); }); });
    connect(actNew, &QAction::triggered, this, [this] { guarded([&] { actNewExecute(); }); });
    connect(actTemplates, &QAction::triggered, this, [this] { guarded([&] { actTemplatesExecute(); }); });
    connect(MRUManager, &RecentFilesList::itemClicked, this,
            [this](const QString &path) { guarded([&] { CheckParam(path); }); });
}

void Tformppal::actOpenExecute()
{
    const QString path = askOpenFileName(QStringLiteral("Open"), kOpenFilter);
    if (!path.isEmpty())
        CheckParam(path);
}

void Tformppal::CheckParam(const QString &path)
{
    if (path.isEmpty())
        return;
    WaitCursor wait;
    QString full = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (FindOpenEditor(full))
        return;
    const QString extension = QFileInfo(full).suffix().toLower();
    if (QWidget *window = newEditorWindow(extension, this)) {
        const EditorWindow editor(window);
        try {
            if (!QFileInfo(full).isFile())
                throw FileError(QStringLiteral("The file \"%1\" does not exist.").arg(full).toStdString());
            editor.frame->loadFromFile(full);
        } catch (...) {
            delete window;
            throw;
        }
        editor.frame->SynecSQL->setModified(false);
        editor.setFileName(full);
        addDocumentWindow(window);
    }
    MRUManager->add(full);
}

QWidget *Tformppal::FindOpenEditor(QString &path)
{
    if (path.isEmpty())
        return nullptr;
    if (QFileInfo::exists(path))
        path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString key = fileKey(path);
    for (QMdiSubWindow *sub : mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        const EditorWindow editor(sub->widget());
        if (!editor.valid() || editor.fileName().isEmpty() || fileKey(editor.fileName()) != key)
            continue;
        if (sub->isMinimized())
            sub->showNormal();
        sub->show();
        mdiArea->setActiveSubWindow(sub);
        return editor.window;
    }
    return nullptr;
}

// Save and Save as work on the active editor window's own text; with any other window
// active they do nothing.
void Tformppal::actSaveExecute()
{
    if (QMdiSubWindow *sub = mdiArea->currentSubWindow())
        SaveEditor(sub->widget(), true, false);
}

void Tformppal::actSaveAsExecute()
{
    if (QMdiSubWindow *sub = mdiArea->currentSubWindow())
        SaveEditor(sub->widget(), false, true);
}

void Tformppal::SaveEditor(QWidget *window, bool addToRecentFiles, bool askName)
{
    const EditorWindow editor(window);
    if (!editor.valid())
        return;
    QsciScintilla *memo = editor.frame->SynecSQL;
    QString path = askName ? QString() : editor.fileName();
    const bool named = !path.isEmpty();
    if (!named) {
        path = editor.plpgsql ? askSaveFileName(QStringLiteral("Save"), kPgsFilter, QStringLiteral("pgs"))
                              : askSaveFileName(QStringLiteral("Save"), kOpenFilter, QStringLiteral("sql"));
        if (path.isEmpty())
            return;   // cancelled: the text stays modified
    }
    // Written whole to a temporary file first: a failure leaves the old file and the flag.
    try {
        editor.frame->saveToFile(path);
    } catch (const SaveDeclined &) {
        return;   // the user kept the file as it is: the text stays modified
    }
    if (!named)
        editor.setFileName(path);
    memo->setModified(false);
    if (!named && addToRecentFiles)
        MRUManager->add(path);
}

QString Tformppal::LoadTemplateText(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return QString();
    return SubstituteVariables(decodeText(readWholeFile(path)));
}

void Tformppal::actTemplatesExecute()
{
    QWidget *focused = QApplication::focusWidget();   // the memo the text goes into
    TNewDialog dialog(this);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.GetTemplateFile();
    if (path.isEmpty())
        return;
    if (dialog.InsertInNewEditor()) {
        CheckParam(path);
        return;
    }
    auto *memo = qobject_cast<QsciScintilla *>(focused);
    if (!memo || memo->isReadOnly())
        return;
    const QString text = LoadTemplateText(path);
    if (!text.isEmpty())
        memo->replaceSelectedText(text);
}

// New: the chosen template, substituted, in a new untitled editor (so a save never
// overwrites the template): a PL/pgSQL editor for a ".pgs" template, an SQL editor otherwise.
void Tformppal::actNewExecute()
{
    TNewDialog dialog(this);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.GetTemplateFile();
    if (path.isEmpty())
        return;
    const QString text = LoadTemplateText(path);
    const QString extension = QFileInfo(path).suffix().toLower() == QLatin1String("pgs") ? QStringLiteral("pgs")
                                                                                       : QStringLiteral("sql");
    QWidget *window = newEditorWindow(extension, this);
    const EditorWindow editor(window);
    editor.frame->SynecSQL->setText(text);
    addDocumentWindow(window);
}

} // namespace qv
