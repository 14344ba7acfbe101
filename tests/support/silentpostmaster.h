#pragma once
#include "platform/db/pgconnection.h"
#include "pgtestdb.h"

#include <csignal>
#include <fstream>
#include <string>

namespace qv::test {

// The server's postmaster stopped (its sessions go on): a cancel request reaches no one while it
// is stopped, and the postmaster goes on when the test ends, whatever it found.
struct SilentPostmaster {
    explicit SilentPostmaster(PgConnection &session)
    {
        std::ifstream status("/proc/" + queryValue(session, QStringLiteral("SELECT pg_backend_pid()")).toStdString() + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0)
                pid = std::stoi(line.substr(5));
        stopped = pid > 1 && ::kill(pid, SIGSTOP) == 0;
    }
    ~SilentPostmaster()
    {
        if (stopped)
            ::kill(pid, SIGCONT);
    }
    SilentPostmaster(const SilentPostmaster &) = delete;
    SilentPostmaster &operator=(const SilentPostmaster &) = delete;
    int pid = 0;
    bool stopped = false;
};

} // namespace qv::test
