#include "stoppedprocess.h"
#include "pgtestdb.h"

#include <QTest>
#include <csignal>
#include <fstream>
#include <string>

namespace qv::test {

StoppedProcess::StoppedProcess(int pid, std::chrono::seconds rescueAfter)
    : m_pid(pid), m_stopped(pid > 1 && ::kill(pid, SIGSTOP) == 0)
{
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
    if (!m_stopped)
        return;
    {
        std::lock_guard lock(m_mutex);
        m_over = true;
    }
    m_ended.notify_all();
    m_rescue.join();
    ::kill(m_pid, SIGCONT);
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
