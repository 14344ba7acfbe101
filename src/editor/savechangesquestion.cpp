/*
 * Asks whether to save a modified window before it closes, and remembers a positive answer only
 * until control returns to the event loop.
 */
#include "savechangesquestion.h"

#include "common/guard.h"
#include "platform/ui/prompts.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

namespace qv {

bool SaveChangesQuestion::mayClose(QWidget *window, const QString &fileName, bool modified,
                                   const std::function<bool()> &save)
{
    // An unmodified window, or a close already answered, passes without asking.
    if (m_answered || !modified)
        return true;
    bool mayClose = false;
    guarded([&] {
        // The file's last path part names it; with no file, the window caption does.
        const QString name = fileName.isEmpty() ? window->windowTitle() : QFileInfo(fileName).fileName();
        const auto answer = prompts().messageBox(QMessageBox::Question, window->windowTitle(),
                                                 QStringLiteral("Save changes to \"%1\" ?").arg(name),
                                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                                 QMessageBox::Yes);
        // Yes allows the close only when save() returns true; Cancel, or any other answer, keeps
        // the window.
        if (answer == QMessageBox::Yes)
            mayClose = save();
        else
            mayClose = answer == QMessageBox::No;
    });
    if (mayClose) {
        m_answered = true;
        // The zero-delay timer clears the flag on the next event-loop pass, so a second call
        // within the same close passes; with `window` as context, the reset is dropped if the
        // window is destroyed first.
        QTimer::singleShot(0, window, [this] { m_answered = false; });
    }
    return mayClose;
}

} // namespace qv
