#include "stoppedprocess.h"
#include "pgtestdb.h"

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

int postmasterPid(PgConnection &session)
{
    std::ifstream status("/proc/" + queryValue(session, QStringLiteral("SELECT pg_backend_pid()")).toStdString() + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("PPid:", 0) == 0)
            return std::stoi(line.substr(5));
    return 0;
}

} // namespace qv::test
