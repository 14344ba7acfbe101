#pragma once
#include <QStringList>

namespace qv {

// Exception stack tracking: while it is on, every C++ exception thrown in the program records
// the call stack at the throw, per thread, as "the last exception stack" that the error
// dialog shows. The program switches it on at start and off at the end.
void setExceptionTracking(bool on);
bool exceptionTracking();

// The stack of the last exception thrown on this thread while tracking was on, one line per
// frame, innermost first ("[address] function + offset (module)"); empty when there is none.
QStringList lastExceptionStack();
void clearLastExceptionStack();

} // namespace qv
