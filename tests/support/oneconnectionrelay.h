#pragma once
#include "platform/db/pgconnection.h"

#include <QtGlobal>

#include <atomic>
#include <thread>

namespace qv::test {

// A relay on 127.0.0.1 that carries exactly one connection to `targetPort` and then stops
// listening: the first connection made to it reaches the server, every later one is refused.
// A database connection opened through it cannot deliver its cancel request, since libpq sends
// that on a new connection to the same address.
class OneConnectionRelay {
public:
    explicit OneConnectionRelay(int targetPort);
    ~OneConnectionRelay();
    OneConnectionRelay(const OneConnectionRelay &) = delete;
    OneConnectionRelay &operator=(const OneConnectionRelay &) = delete;

    quint16 port() const { return m_port; }

private:
    void run();
    void relay(int client, int server);

    int m_targetPort;
    int m_listenFd = -1;
    int m_stopPipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_thread;
};

// The test server's parameters for `database`, as the application role, reached through `relay`.
PgConnectParams paramsThrough(const OneConnectionRelay &relay, const QString &database);

} // namespace qv::test
