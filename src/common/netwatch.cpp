/*
 * Watches internet reachability through a replaceable probe. The constructor starts one
 * independent check at once, but the timer runs only after setEnabled(true), and each tick starts
 * a timed check. CheckIfConnected counts each check as pending and hands the probe a callback. If
 * the watcher still exists, that callback uncounts the check and passes the result to
 * ThreadTerminated, which updates the lost flag and emits. The default probe creates the network
 * manager on first use, and the destructor aborts the replies that manager owns.
 */
#include "netwatch.h"

#include "websites.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qv {

TNetWatch::TNetWatch(QObject *parent, Probe probe)
    : QObject(parent), FTimer(new QTimer(this)), FUrlCheck(web::kProbeUrl),
      m_probe(probe ? std::move(probe) : Probe(&TNetWatch::networkProbe))
{
    setObjectName(QStringLiteral("NetWatch"));
    FTimer->setInterval(kDefaultInterval);
    connect(FTimer, &QTimer::timeout, this, &TNetWatch::timerTick);
    // The probe is called at once, so this first check uses the built-in URL and default time-out,
    // and a later setUrl or setTimeOut affects only later checks.
    InitiateCheckingConnection();
}

TNetWatch::~TNetWatch()
{
    FTimer->stop();
    if (m_network) {   // running requests end without reaching this object
        const QList<QNetworkReply *> replies = m_network->findChildren<QNetworkReply *>();
        // Aborting emits finished right away, so each reply is disconnected first to keep its
        // handler from calling done during destruction.
        for (QNetworkReply *reply : replies) {
            reply->disconnect();
            reply->abort();
        }
    }
}

bool TNetWatch::Enabled() const { return FTimer->isActive(); }

void TNetWatch::setEnabled(bool enabled)
{
    if (enabled)
        FTimer->start();
    else
        FTimer->stop();
}

int TNetWatch::Interval() const { return FTimer->interval(); }

void TNetWatch::setInterval(int milliseconds)
{
    if (milliseconds <= 999 || milliseconds == FTimer->interval())
        return;
    FTimer->setInterval(milliseconds);
}

void TNetWatch::InitiateCheckingConnection() { CheckIfConnected(true); }

void TNetWatch::timerTick() { CheckIfConnected(false); }

void TNetWatch::CheckIfConnected(bool independent)
{
    ++m_pending;
    QPointer<TNetWatch> self(this);
    Done done = [self, independent](bool online) {
        if (!self)
            return;
        --self->m_pending;
        self->ThreadTerminated(independent, online);
    };
    if (FUrlCheck.isEmpty()) {   // the watcher is switched off: offline, without a request
        // Posting the result keeps it asynchronous like a real probe, so pendingChecks still
        // counts the check until the event loop runs.
        QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    m_probe(*this, FUrlCheck, FTimeOut, std::move(done));
}

void TNetWatch::ThreadTerminated(bool independent, bool connected)
{
    FConnected = connected;
    if (independent) {
        FConnectionLost = !connected;
        emit OnConnectionStatus(connected);
        return;
    }
    // The state changed when the new result equals the old lost flag. For example, lost false
    // (online) and a result of false (offline) makes changed true, while an online result then is
    // no change.
    const bool changed = connected == FConnectionLost;
    FConnectionLost = !connected;
    if (changed)
        emit OnConnectionStatusChanged(connected);
}

QNetworkAccessManager &TNetWatch::network()
{
    if (!m_network) {
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        m_network = new QNetworkAccessManager(this);
        m_network->setCache(nullptr);   // nothing cached; cookies are neither sent nor kept (per request)
    }
    return *m_network;
}

void TNetWatch::networkProbe(TNetWatch &watcher, const QString &url, int timeOutMs, Done done)
{
    const int timeOut = timeOutMs > 0 ? timeOutMs : kDefaultTimeOut;
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quenvale for PostgreSQL 6.0"));
    request.setTransferTimeout(timeOut);
    QNetworkReply *reply = watcher.network().head(request);
    // The transfer time-out only measures silence; this bounds the whole request.
    QTimer::singleShot(timeOut, reply, [reply] {
        if (reply->isRunning())
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &watcher, [reply, done = std::move(done)] {
        // A status code is only present when an HTTP answer arrived, so 404 or an unfollowed
        // redirect counts as online, and an error or an abort by the time-out counts as offline.
        const bool online = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
        reply->deleteLater();
        done(online);
    });
}

} // namespace qv
