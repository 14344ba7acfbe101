#include "ownedthread.h"

#include <QThread>
#include <stdexcept>

namespace qv {

void OwnedThread::start(QObject *owner, std::function<void()> body, std::function<void()> ended)
{
    if (m_thread)
        throw std::logic_error("A worker thread is already running");
    const int generation = ++m_generation;
    m_thread = QThread::create(std::move(body));
    QObject::connect(
        m_thread, &QThread::finished, owner,
        [this, generation, ended = std::move(ended)] {
            if (generation != m_generation || !m_thread)
                return;   // this end was taken already, by a wait after a cancel
            waitAndRelease();
            if (ended)
                ended();
        },
        Qt::QueuedConnection);
    m_thread->start();
}

void OwnedThread::waitAndRelease()
{
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    ++m_generation;   // an end still queued for the thread just released is no longer current
}

} // namespace qv
