#pragma once
#include "platform/db/pgconnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::test {

// A server process held with SIGSTOP (a backend: its statement stands still and a cancel
// request it is sent waits; the postmaster: no cancel request is taken at all, its sessions go
// on). It goes on (SIGCONT) when the guard goes, whatever the test found, or at resume(). A wait
// that held the window's thread would never return while it stands still, so it is also
// continued after `rescueAfter`, and rescued() tells whether that was needed.
class StoppedProcess {
public:
    explicit StoppedProcess(int pid, std::chrono::seconds rescueAfter = std::chrono::seconds(60));
    ~StoppedProcess();
    StoppedProcess(const StoppedProcess &) = delete;
    StoppedProcess &operator=(const StoppedProcess &) = delete;

    bool stopped() const { return m_stopped; }   // the SIGSTOP was delivered
    void resume();
    bool rescued() const { return m_rescued.load(); }
    int pid() const { return m_pid; }

private:
    int m_pid;
    bool m_stopped;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_rescue;
};

// Waits (bounded), looking from `observer`, until the backend `pid` waits for a lock: stopped
// there, it takes a cancel it was sent as soon as it goes on.
bool waitForLockWait(PgConnection &observer, int pid);
// Waits (bounded), looking from `observer`, until the backend `pid` has ended.
bool waitForBackendGone(PgConnection &observer, int pid);

// The postmaster of the server `session` is connected to (the parent of its backend).
int postmasterPid(PgConnection &session);

// The server's postmaster stopped: a cancel request reaches no one while it is stopped.
struct SilentPostmaster : StoppedProcess {
    explicit SilentPostmaster(PgConnection &session) : StoppedProcess(postmasterPid(session)) {}
};

} // namespace qv::test
