#include "quietrelay.h"

#include "loopbacksockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace qv::test {

namespace {
// Whether the first message of a new connection is a cancel request (its length, 16, then the
// request code 1234 5678), looked at without taking it from the socket.
bool isCancelRequest(int client)
{
    pollfd wait{client, POLLIN, 0};
    if (::poll(&wait, 1, 5000) <= 0)
        return false;
    unsigned char head[8];
    const ssize_t n = ::recv(client, head, sizeof head, MSG_PEEK | MSG_WAITALL);
    static const unsigned char cancelHead[8] = {0, 0, 0, 16, 0x04, 0xd2, 0x16, 0x2e};
    return n == ssize_t(sizeof head) && std::equal(head, head + sizeof head, cancelHead);
}
} // namespace

QuietRelay::QuietRelay(int targetPort) : m_targetPort(targetPort)
{
    if (::pipe(m_wakePipe) != 0)
        throw std::runtime_error("relay: no pipe");
    m_listenFd = listenOnLoopback(16, m_port);
    m_thread = std::thread([this] { run(); });
}

QuietRelay::~QuietRelay()
{
    m_stop.store(true);
    wake();
    m_thread.join();
    ::close(m_listenFd);
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
}

void QuietRelay::wake()
{
    const char byte = 1;
    (void)!::write(m_wakePipe[1], &byte, 1);
}

void QuietRelay::run()
{
    std::vector<Pair> pairs;
    std::vector<int> held;   // accepted while quiet: not yet carried anywhere
    std::vector<int> heldCancels;   // cancel requests accepted while they are held
    auto closePair = [](Pair &p) {
        ::close(p.client);
        if (p.server >= 0)
            ::close(p.server);
        p.client = -1;
    };
    while (!m_stop.load()) {
        const bool quiet = m_quiet.load();
        if (!m_holdCancels.load()) {   // passed on: carried as any connection held back
            held.insert(held.end(), heldCancels.begin(), heldCancels.end());
            heldCancels.clear();
        }
        if (!quiet) {
            for (int client : held) {   // what was held back is carried on now
                const int server = connectToLoopback(m_targetPort);
                if (server < 0)
                    ::close(client);
                else
                    pairs.push_back({client, server});
            }
            held.clear();
        }
        m_held.store(int(held.size()));
        m_heldCancels.store(int(heldCancels.size()));
        std::vector<pollfd> fds{{m_wakePipe[0], POLLIN, 0}, {m_listenFd, POLLIN, 0}};
        if (!quiet)
            for (const Pair &p : pairs) {
                fds.push_back({p.client, POLLIN, 0});
                fds.push_back({p.server, POLLIN, 0});
            }
        for (int client : held)
            fds.push_back({client, 0, 0});   // only its hang-up is noticed
        if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0)
            return;
        if (fds[0].revents) {
            char drain[64];
            (void)!::read(m_wakePipe[0], drain, sizeof drain);
        }
        // a connection accepted below has no entry in `fds` yet: only those polled are looked at
        const size_t pairsPolled = quiet ? 0 : pairs.size(), heldPolled = held.size();
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(m_listenFd, nullptr, nullptr);
            if (client >= 0) {
                // asked now, not before the wait: a connection made after goQuiet() returned is
                // held even when the same wake-up brings it
                if (m_quiet.load()) {
                    held.push_back(client);
                } else if (m_holdCancels.load() && isCancelRequest(client)) {
                    heldCancels.push_back(client);
                    m_heldCancels.store(int(heldCancels.size()));
                } else {
                    const int server = connectToLoopback(m_targetPort);
                    if (server < 0)
                        ::close(client);
                    else
                        pairs.push_back({client, server});
                }
            }
        }
        size_t next = 2;
        for (size_t i = 0; i < pairsPolled; ++i) {
            Pair &p = pairs[i];
            const bool fromClient = fds[next++].revents != 0, fromServer = fds[next++].revents != 0;
            if ((fromClient && !copyOnce(p.client, p.server)) || (fromServer && !copyOnce(p.server, p.client)))
                closePair(p);
        }
        std::erase_if(pairs, [](const Pair &p) { return p.client < 0; });
        for (size_t i = 0; i < heldPolled; ++i, ++next)
            if (fds[next].revents & (POLLHUP | POLLERR)) {
                ::close(held[i]);
                held[i] = -1;
            }
        std::erase(held, -1);
    }
    for (Pair &p : pairs)
        closePair(p);
    for (int client : held)
        ::close(client);
    for (int client : heldCancels)
        ::close(client);
    m_held.store(0);
    m_heldCancels.store(0);
}

} // namespace qv::test
