#pragma once
#include <QtGlobal>

namespace qv::test {

// Small blocking socket helpers for the test relays on 127.0.0.1.

// A socket listening on a free port of 127.0.0.1; throws std::runtime_error when none can be
// made. `port` receives the port chosen.
int listenOnLoopback(int backlog, quint16 &port);
// A socket connected to `port` on 127.0.0.1, or -1.
int connectToLoopback(int port);
// Copies what `from` has to `to`; false when `from` ended or `to` cannot take it.
bool copyOnce(int from, int to);

} // namespace qv::test
