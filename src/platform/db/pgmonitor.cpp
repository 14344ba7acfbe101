/*
 * Holds the process-wide monitor, never deleted, and forwards reports as the sql signal only while
 * it is active.
 */
#include "pgmonitor.h"

namespace qv {

PgMonitor &PgMonitor::instance()
{
    static PgMonitor *monitor = new PgMonitor;   // lives for the whole run
    return *monitor;
}

void PgMonitor::report(QObject *sender, const QString &text, PgTraceKind kind)
{
    if (isActive())
        emit sql(sender, text, kind);
}

QString PgMonitor::maskedText() { return QStringLiteral("(statement hidden: it holds confidential values)"); }

} // namespace qv
