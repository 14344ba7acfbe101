#pragma once
#include <QApplication>
#include <functional>

namespace qv {

// Delivers one event; an exception that escapes the handler is shown in the error dialog
// (with the stack of the throw) and the program goes on. Returns the handler's result, or
// false after an exception.
bool guardedNotify(const std::function<bool()> &deliver);

// The program's application object: the central backstop for exceptions from event handlers.
class QvApplication : public QApplication {
public:
    QvApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace qv
