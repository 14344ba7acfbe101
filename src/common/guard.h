#pragma once
#include "frmerrormanagerex.h"

#include <QString>
#include <exception>
#include <utility>

namespace qv {

// Runs a handler body; an exception never leaves it: its message goes to the error dialog.
// Every slot and event handler that can fail runs its body through this.
template <class F> bool guarded(F &&body)
{
    try {
        std::forward<F>(body)();
        return true;
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowErrorDialog(QStringLiteral("Unknown error"));
    }
    return false;
}

// Shows the wait cursor for its lifetime (every path restores the cursor).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace qv
