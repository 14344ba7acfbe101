#pragma once
#include <QObject>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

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
//
// Every event is emitted on the main thread, in the order reported. An event of the main
// thread is emitted at once; those of other threads (tools' workers) are collected and
// emitted together when the main thread's event loop comes round, however fast a worker
// reports, followed by batchDelivered().
class PgMonitor : public QObject {
    Q_OBJECT
public:
    static PgMonitor &instance();

    bool isActive() const { return m_active.load(std::memory_order_relaxed); }
    // Switching off also drops the events of other threads not emitted yet.
    void setActive(bool active);

    // Reports one event (called by the layer, on any thread; `sender` is the connection).
    void report(QObject *sender, const QString &text, PgTraceKind kind);

    // True while the events of other threads are being emitted (a listener may wait for
    // batchDelivered() before showing them).
    bool deliveringBatch() const { return m_delivering; }

    // The text shown instead of a statement marked sensitive.
    static QString maskedText();

signals:
    // `sender` is the connection that reported it; one of another thread may be gone by the
    // time the event is emitted, so it is for telling connections apart, never to be used.
    void sql(QObject *sender, const QString &text, qv::PgTraceKind kind);
    // The events of other threads collected since the last batch have all been emitted.
    void batchDelivered();

private:
    PgMonitor() = default;
    void deliverPending();

    struct Event {
        QObject *sender;
        QString text;
        PgTraceKind kind;
    };
    std::atomic<bool> m_active{false};
    std::mutex m_mutex;              // guards m_pending
    std::vector<Event> m_pending;    // reported on other threads, not emitted yet
    bool m_delivering = false;       // main thread only
};

} // namespace qv
