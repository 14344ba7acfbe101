#pragma once
#include <QObject>
#include <functional>

class QThread;

namespace qv {

// A worker thread owned by an object that lives on the window's thread: started, waited for
// and deleted there. The thread's end reaches the owner as a queued event, which may arrive
// after the owner has already waited for the thread itself (a cancel) or even started the
// next one; each start is a generation of its own, and only the current one's end is taken.
class OwnedThread {
public:
    OwnedThread() = default;
    OwnedThread(const OwnedThread &) = delete;
    OwnedThread &operator=(const OwnedThread &) = delete;
    ~OwnedThread() { waitAndRelease(); }

    // Runs `body` on a new thread; once it has ended, `ended` runs on `owner`'s thread (after
    // the thread was waited for and released), unless waitAndRelease() came first. `owner`
    // must outlive this object or own it.
    void start(QObject *owner, std::function<void()> body, std::function<void()> ended);
    bool isRunning() const { return m_thread != nullptr; }
    // Waits for a thread still running and releases it; its queued end is then dropped.
    void waitAndRelease();

private:
    QThread *m_thread = nullptr;
    int m_generation = 0;
};

} // namespace qv
