#pragma once
#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace qv::test {

// A relay on 127.0.0.1 that carries every connection made to it to `targetPort`, until it is
// told to go quiet: from then on it forwards nothing either way, and a new connection is
// accepted and never answered (a server or a network that has stopped answering). speak()
// carries on as before, what was held back included.
//
// Told to hold cancel requests, it carries every connection but a cancel request, which it
// accepts and never answers (a server that takes no cancel request: the request's sender waits
// for its fate), until it is told to pass them on (the server takes them, late).
class QuietRelay {
public:
    explicit QuietRelay(int targetPort);
    ~QuietRelay();
    QuietRelay(const QuietRelay &) = delete;
    QuietRelay &operator=(const QuietRelay &) = delete;

    quint16 port() const { return m_port; }
    void goQuiet() { m_quiet.store(true); wake(); }
    void speak() { m_quiet.store(false); wake(); }
    // Connections accepted while quiet that are still open and unanswered.
    int heldConnections() const { return m_held.load(); }
    void holdCancelRequests() { m_holdCancels.store(true); wake(); }
    void passCancelRequests() { m_holdCancels.store(false); wake(); }
    // Cancel requests accepted and not passed on.
    int heldCancelRequests() const { return m_heldCancels.load(); }

private:
    struct Pair {
        int client = -1, server = -1;
    };
    void run();
    void wake();

    int m_targetPort;
    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    quint16 m_port = 0;
    std::atomic<bool> m_quiet{false};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_held{0};
    std::atomic<bool> m_holdCancels{false};
    std::atomic<int> m_heldCancels{0};
    std::thread m_thread;
};

} // namespace qv::test
