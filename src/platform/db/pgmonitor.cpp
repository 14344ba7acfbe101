#include "pgmonitor.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace qv {

PgMonitor &PgMonitor::instance()
{
    static PgMonitor *monitor = [] {
        auto *created = new PgMonitor;   // lives for the whole run
        // the events are emitted on the main thread, whichever thread asked first
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return *monitor;
}

void PgMonitor::setActive(bool active)
{
    m_active.store(active, std::memory_order_relaxed);
    if (!active) {
        std::lock_guard lock(m_mutex);
        m_pending.clear();
    }
}

void PgMonitor::report(QObject *sender, const QString &text, PgTraceKind kind)
{
    if (!isActive())
        return;
    if (QThread::currentThread() == thread()) {
        deliverPending();   // what other threads reported before goes first
        emit sql(sender, text, kind);
        return;
    }
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        first = m_pending.empty();
        m_pending.push_back(Event{sender, text, kind});
    }
    // one call on the main thread takes every event reported until it runs
    if (first)
        QMetaObject::invokeMethod(this, [this] { deliverPending(); }, Qt::QueuedConnection);
}

void PgMonitor::deliverPending()
{
    std::vector<Event> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_pending);
    }
    if (batch.empty())
        return;
    const bool outer = !m_delivering;
    m_delivering = true;
    try {
        for (const Event &event : batch)
            emit sql(event.sender, event.text, event.kind);
    } catch (...) {
        m_delivering = !outer;
        throw;
    }
    m_delivering = !outer;
    if (outer)
        emit batchDelivered();
}

QString PgMonitor::maskedText() { return QStringLiteral("(statement hidden: it holds confidential values)"); }

} // namespace qv
