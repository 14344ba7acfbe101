#pragma once
// The main connect opens off the window's thread: these start it as the connection manager's
// OK does and wait (bounded, the event loop running) for its end.
#include "connection/mainconnection.h"

#include <QSignalSpy>

namespace qv::test {

// Waits for the attempt under way, if any; true when the connection opened.
inline bool waitForMainConnect(QSignalSpy &ended, bool started)
{
    if (!started)
        return false;
    if (ended.isEmpty() && !ended.wait(120000))
        return false;
    return ended.first().first().toBool();
}

// MainConnection::Connect, waited for; true when the connection opened.
inline bool connectNow(MainConnection &main, const TConnectParams &params)
{
    QSignalSpy ended(&main, &MainConnection::attemptEnded);
    return waitForMainConnect(ended, main.Connect(params));
}

// MainConnection::MyConnectSSH, waited for; true when the connection opened.
inline bool connectSshNow(MainConnection &main, const TConnectParams &params)
{
    QSignalSpy ended(&main, &MainConnection::attemptEnded);
    return waitForMainConnect(ended, main.MyConnectSSH(params));
}

} // namespace qv::test
