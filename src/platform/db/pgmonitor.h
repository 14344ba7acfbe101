#pragma once
#include <QObject>
#include <QString>
#include <atomic>

namespace qv {

// Kinds of SQL-monitor events.
enum class PgTraceKind {
    Prepare,
    Execute,      // a statement sent to the server (its text)
    Fetch,        // rows arrived for a query
    Error,        // a statement or connection failed
    Statement,    // a statement built by the program (dumps, catalog)
    Connect,      // connect and disconnect (never carries a password)
    Transaction,  // BEGIN, COMMIT, ROLLBACK
    Blob,
    Service,
    Misc,
    Params        // the bound parameter values of a statement
};

// The one process-wide SQL monitor: every PgConnection reports here. While inactive (the
// start state) no event is built or sent. Statements marked sensitive are reported masked.
class PgMonitor : public QObject {
    Q_OBJECT
public:
    static PgMonitor &instance();

    // Read by worker threads (tool runs report through their own connections), set by the window.
    bool isActive() const { return m_active.load(std::memory_order_relaxed); }
    void setActive(bool active) { m_active.store(active, std::memory_order_relaxed); }

    // Reports one event (called by the layer; `sender` is the connection).
    void report(QObject *sender, const QString &text, PgTraceKind kind);

    // The text shown instead of a statement marked sensitive.
    static QString maskedText();

signals:
    void sql(QObject *sender, const QString &text, qv::PgTraceKind kind);

private:
    PgMonitor() = default;
    std::atomic<bool> m_active{false};
};

} // namespace qv
