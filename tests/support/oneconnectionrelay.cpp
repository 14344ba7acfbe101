/*
 * A relay on its own thread: it accepts one client on its loopback port, connects it to the target
 * port and copies bytes both ways until a side closes. A pipe carries the stop signal. The
 * destructor writes one byte that is never read, so it wakes whichever poll the thread is in,
 * whether that is the wait for the client or the copy loop.
 */
#include "oneconnectionrelay.h"

#include "loopbacksockets.h"
#include "pgtestdb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qv::test {

OneConnectionRelay::OneConnectionRelay(int targetPort) : m_targetPort(targetPort)
{
    if (::pipe(m_stopPipe) != 0)
        throw std::runtime_error("relay: no pipe");
    // A backlog of 1, because only the single connection is expected.
    m_listenFd = listenOnLoopback(1, m_port);
    m_thread = std::thread([this] { run(); });
}

OneConnectionRelay::~OneConnectionRelay()
{
    const char stop = 1;
    (void)!::write(m_stopPipe[1], &stop, 1);
    m_thread.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

void OneConnectionRelay::run()
{
    pollfd waiting[2] = {{m_listenFd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    // A stop byte or a poll failure before any client arrives ends the thread without accepting.
    if (::poll(waiting, 2, -1) <= 0 || !(waiting[0].revents & POLLIN))
        return;
    const int client = ::accept(m_listenFd, nullptr, nullptr);
    ::close(m_listenFd);   // from now on a connection to the port is refused
    m_listenFd = -1;
    if (client < 0)
        return;
    const int server = connectToLoopback(m_targetPort);
    if (server >= 0) {
        relay(client, server);
        ::close(server);
    }
    ::close(client);
}

void OneConnectionRelay::relay(int client, int server)
{
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        // The stop entry is checked before the copies, so a stop ends the relay even while data is
        // waiting.
        if (::poll(fds, 3, -1) <= 0 || fds[2].revents)
            return;
        if (fds[0].revents && !copyOnce(client, server))
            return;
        if (fds[1].revents && !copyOnce(server, client))
            return;
    }
}

PgConnectParams paramsThrough(const OneConnectionRelay &relay, const QString &database)
{
    // Application role, not superuser; only the port changes, to the relay's.
    PgConnectParams params = serverParams(false, database);
    params.port = relay.port();
    return params;
}

} // namespace qv::test
