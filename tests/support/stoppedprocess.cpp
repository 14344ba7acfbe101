#include "stoppedprocess.h"
#include "pgtestdb.h"

#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test {

namespace {
// A child that wakes `pid` once the write end of `pipeFds` is closed: by the guard, or by the
// kernel when this process dies in any way. Other test executables share the server, so a
// process stopped by a test that crashed must not stay stopped. Returns the child, or -1.
pid_t forkWaker(int pid, int &aliveEnd)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t waker = ::fork();
    if (waker == 0) {   // only async-signal-safe calls here
        // none of the test's sockets may stay open in here: a peer would never see them close
        const int keep = pipeFds[0];
        if (keep > 3)
            ::close_range(3, unsigned(keep - 1), 0);
        ::close_range(unsigned(keep + 1), ~0U, 0);
        char byte;
        while (::read(pipeFds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::kill(pid, SIGCONT);
        ::_exit(0);
    }
    ::close(pipeFds[0]);
    if (waker < 0)
        ::close(pipeFds[1]);
    else
        aliveEnd = pipeFds[1];
    return waker;
}
} // namespace

StoppedProcess::StoppedProcess(int pid, std::chrono::seconds rescueAfter) : m_pid(pid), m_stopped(false)
{
    if (pid <= 1)
        return;
    m_waker = forkWaker(pid, m_aliveEnd);
    m_stopped = m_waker > 0 && ::kill(pid, SIGSTOP) == 0;
    if (!m_stopped)
        return;
    m_rescue = std::thread([this, rescueAfter] {
        std::unique_lock lock(m_mutex);
        if (!m_ended.wait_for(lock, rescueAfter, [this] { return m_over; })) {
            m_rescued.store(true);
            ::kill(m_pid, SIGCONT);
        }
    });
}

StoppedProcess::~StoppedProcess()
{
    {
        std::lock_guard lock(m_mutex);
        m_over = true;
    }
    m_ended.notify_all();
    if (m_rescue.joinable())
        m_rescue.join();
    if (m_stopped)
        ::kill(m_pid, SIGCONT);
    if (m_aliveEnd >= 0)
        ::close(m_aliveEnd);
    if (m_waker > 0)
        ::waitpid(m_waker, nullptr, 0);
}

void StoppedProcess::resume()
{
    if (m_stopped)
        ::kill(m_pid, SIGCONT);
}

namespace {
// Whether the backend `pid` is listed as `condition` says. The view is read afresh each time,
// also inside the observer's transaction (which keeps what it read first).
bool waitForActivity(PgConnection &observer, int pid, const QString &condition, const QString &count)
{
    return QTest::qWaitFor([&] {
        queryValue(observer, QStringLiteral("SELECT pg_stat_clear_snapshot()"));
        return queryValue(observer, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int") + condition,
                          {QString::number(pid)}) == count;
    }, 30000);
}
} // namespace

bool waitForLockWait(PgConnection &observer, int pid)
{
    return waitForActivity(observer, pid, QStringLiteral(" AND wait_event_type = 'Lock'"), QStringLiteral("1"));
}

bool waitForBackendGone(PgConnection &observer, int pid)
{
    return waitForActivity(observer, pid, QString(), QStringLiteral("0"));
}

int postmasterPid(PgConnection &session)
{
    std::ifstream status("/proc/" + queryValue(session, QStringLiteral("SELECT pg_backend_pid()")).toStdString() + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0)
            return std::stoi(line.substr(5));
    return 0;
}

} // namespace qv::test
