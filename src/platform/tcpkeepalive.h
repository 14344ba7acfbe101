#pragma once
// The TCP timings of every connection to a server (libpq's keepalive options and the SSH
// tunnel's socket): a peer that vanished is noticed within about a minute of silence, instead
// of the system's two hours, so no wait on a dead network outlasts two minutes.

namespace qv {

inline constexpr int kTcpKeepaliveIdleSeconds = 30;       // silence before the first probe
inline constexpr int kTcpKeepaliveIntervalSeconds = 10;   // between unanswered probes
inline constexpr int kTcpKeepaliveCount = 3;              // unanswered probes that end the connection
inline constexpr int kTcpUserTimeoutMilliseconds = 60000; // sent data left unacknowledged this long ends it

} // namespace qv
