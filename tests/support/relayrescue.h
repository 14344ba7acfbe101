#pragma once
#include "quietrelay.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace qv::test {

// Lets a quiet relay speak again after a long while: a wait that held the window's thread
// would otherwise never return, and the test would hang instead of failing. rescued() tells
// whether it had to.
class RelayRescue {
public:
    RelayRescue(QuietRelay &relay, std::chrono::seconds after)
        : m_thread([this, &relay, after] {
              std::unique_lock lock(m_mutex);
              if (!m_ended.wait_for(lock, after, [this] { return m_over; })) {
                  m_rescued.store(true);
                  relay.speak();
              }
          })
    {
    }
    ~RelayRescue()
    {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_ended.notify_all();
        m_thread.join();
    }
    RelayRescue(const RelayRescue &) = delete;
    RelayRescue &operator=(const RelayRescue &) = delete;
    bool rescued() const { return m_rescued.load(); }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_over = false;
    std::atomic<bool> m_rescued{false};
    std::thread m_thread;
};

} // namespace qv::test
