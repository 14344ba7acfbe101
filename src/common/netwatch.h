#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qv {

// Finds out whether the machine can reach the internet by requesting one page: once when
// created (an "independent" check) and then, while Enabled, every Interval milliseconds
// (a "timed" check). Any HTTP answer counts as online; a network error or a request that
// does not finish within TimeOut milliseconds counts as offline. An empty Url makes every
// check report offline without a request.
//
// Events: OnConnectionStatus after every independent check; OnConnectionStatusChanged
// after a timed check whose result differs from the last known state. Each check carries
// its own kind, so overlapping checks are classified by what they were started as.
class TNetWatch : public QObject {
    Q_OBJECT
public:
    // Starts one request for `url`, calling `done(online)` later (on the main thread) unless
    // the watcher is gone. The default probe uses Qt Network; tests give their own.
    using Done = std::function<void(bool online)>;
    using Probe = std::function<void(TNetWatch &watcher, const QString &url, int timeOutMs, Done done)>;

    static constexpr int kDefaultTimeOut = 500;
    static constexpr int kDefaultInterval = 5000;

    explicit TNetWatch(QObject *parent = nullptr, Probe probe = Probe());
    ~TNetWatch() override;

    bool Enabled() const;
    void setEnabled(bool enabled);
    int TimeOut() const { return FTimeOut; }
    void setTimeOut(int milliseconds) { FTimeOut = milliseconds; }
    int Interval() const;
    void setInterval(int milliseconds);   // 999 or less, or the current value, is ignored
    QString Url() const { return FUrlCheck; }
    void setUrl(const QString &url) { FUrlCheck = url; }

    // The last known state: true after a check found the machine offline.
    bool ConnectionLost() const { return FConnectionLost; }
    // Checks started whose result has not arrived yet.
    int pendingChecks() const { return m_pending; }

    // Starts an independent check.
    void InitiateCheckingConnection();
    // Runs one timed check now (what the timer does on each tick).
    void timerTick();

    // The Qt Network probe: a HEAD request without cookies, cache or redirects, with a time-out
    // on the whole request. Replies still running when the watcher dies are aborted unheard.
    static void networkProbe(TNetWatch &watcher, const QString &url, int timeOutMs, Done done);

signals:
    void OnConnectionStatus(bool isConnected);
    void OnConnectionStatusChanged(bool isConnected);

private:
    void CheckIfConnected(bool independent);
    void ThreadTerminated(bool independent, bool connected);
    QNetworkAccessManager &network();

    QTimer *FTimer;
    int FTimeOut = kDefaultTimeOut;
    QString FUrlCheck;
    bool FConnected = false;
    bool FConnectionLost = false;
    int m_pending = 0;
    Probe m_probe;
    QNetworkAccessManager *m_network = nullptr;
};

} // namespace qv
