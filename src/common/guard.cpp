/*
 * Sets the wait override cursor for each WaitCursor's lifetime; nested guards stack.
 */
#include "guard.h"

#include <QApplication>

namespace qv {

WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

} // namespace qv
