/*
 * Taps the monitor's sql signal for the recorder's lifetime and sorts each traced text by kind:
 * Execute text goes to statements, Statement text to built, and any other kind is dropped. The
 * monitor's earlier active flag is read before it is switched on and put back once the connection
 * is gone.
 */
#include "statementrecorder.h"

#include "platform/db/pgmonitor.h"

namespace qv::test {

StatementRecorder::StatementRecorder() : m_wasActive(PgMonitor::instance().isActive())
{
    // Tracing is switched on whatever its earlier state, so the signal fires even when nothing
    // else enabled it.
    PgMonitor::instance().setActive(true);
    m_connection = QObject::connect(&PgMonitor::instance(), &PgMonitor::sql,
                                    [this](QObject *, const QString &text, PgTraceKind kind) {
                                        if (kind == PgTraceKind::Execute)
                                            statements << text;
                                        else if (kind == PgTraceKind::Statement)
                                            built << text;
                                    });
}

StatementRecorder::~StatementRecorder()
{
    // Disconnecting before restoring the flag means no late signal can reach the lambda that
    // captures this object.
    QObject::disconnect(m_connection);
    PgMonitor::instance().setActive(m_wasActive);
}

} // namespace qv::test
