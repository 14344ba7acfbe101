/*
 * The application object routes every event delivery through guardedNotify, so an exception from a
 * handler shows an error dialog.
 */
#include "qvapplication.h"

#include "frmerrormanagerex.h"
#include "platform/store/atomicfile.h"

#include <exception>

namespace qv {

bool guardedNotify(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorDialog(QStringLiteral("Unknown error"));
    }
    // A caught exception means the event counts as not handled.
    return false;
}

QvApplication::QvApplication(int &argc, char **argv) : QApplication(argc, argv) { ignoreFileSizeSignal(); }

bool QvApplication::notify(QObject *receiver, QEvent *event)
{
    return guardedNotify([&] { return QApplication::notify(receiver, event); });
}

} // namespace qv
