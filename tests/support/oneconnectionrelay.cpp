#include "oneconnectionrelay.h"

#include "pgtestdb.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qv::test {

namespace {

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Copies what `from` has to `to`; false when `from` ended or `to` cannot take it.
bool copyOnce(int from, int to)
{
    char buffer[16384];
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    for (ssize_t sent = 0; sent < got;) {
        const ssize_t n = ::write(to, buffer + sent, size_t(got - sent));
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace

OneConnectionRelay::OneConnectionRelay(int targetPort) : m_targetPort(targetPort)
{
    if (::pipe(m_stopPipe) != 0)
        throw std::runtime_error("relay: no pipe");
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_listenFd < 0 || ::bind(m_listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 1) != 0 || ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    m_port = ntohs(address.sin_port);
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
    if (::poll(waiting, 2, -1) <= 0 || !(waiting[0].revents & POLLIN))
        return;
    const int client = ::accept(m_listenFd, nullptr, nullptr);
    ::close(m_listenFd);   // from now on a connection to the port is refused
    m_listenFd = -1;
    if (client < 0)
        return;
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = loopback(m_targetPort);
    if (server >= 0 && ::connect(server, reinterpret_cast<const sockaddr *>(&target), sizeof target) == 0)
        relay(client, server);
    if (server >= 0)
        ::close(server);
    ::close(client);
}

void OneConnectionRelay::relay(int client, int server)
{
    for (;;) {
        pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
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
    PgConnectParams params = serverParams(false, database);
    params.port = relay.port();
    return params;
}

} // namespace qv::test
