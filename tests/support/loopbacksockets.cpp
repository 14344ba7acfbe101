/*
 * Blocking POSIX socket helpers for IPv4 loopback. listenOnLoopback makes a listener on a port the
 * kernel picks, connectToLoopback opens a client socket to a given port, and copyOnce moves one
 * read's worth of bytes from one socket to another. The relays call them from their own threads,
 * and no state is kept between calls.
 */
#include "loopbacksockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qv::test {

namespace {

sockaddr_in loopback(int port)
{
    // The port is given in host order and stored in network order; 0 lets bind choose any free
    // port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

int listenOnLoopback(int backlog, quint16 &port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    // Binding port 0 leaves the choice to the kernel; getsockname then reads back the port it
    // took, which goes out through `port`.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("relay: cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectToLoopback(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in target = loopback(port);
    // A failed socket() leaves fd at -1, and that is what the caller gets back.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&target), sizeof target) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool copyOnce(int from, int to)
{
    char buffer[16384];
    // One read of at most 16384 bytes: 0 (the peer closed) and an error both end the copy.
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    // send may take only part of the buffer, so it loops until every byte read has gone.
    for (ssize_t sent = 0; sent < got;) {
        // a peer that has gone ends the copy; it never kills the test with SIGPIPE
        const ssize_t n = ::send(to, buffer + sent, size_t(got - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

} // namespace qv::test
