#pragma once
#include "pgconnection.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

namespace qv {

// Opens a connection of the window's thread without holding that thread: the server is reached
// and logged in to on a short-lived thread of its own (PgConnection::reach, as a tool's run
// reaches its servers), and the open handle is handed to the connection when it is done. A
// server that accepts and never answers neither freezes the window nor holds it for longer
// than `connectTimeout`; cancel() drops the attempt at once. Nothing waits for the thread:
// a run destroyed meanwhile leaves it to end on its own (its handle is then closed).
class PgConnectRun : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Succeeded, Failed, Cancelled };

    explicit PgConnectRun(QObject *parent = nullptr);
    ~PgConnectRun() override;

    // Starts opening `target` (closed first) with `params`; throws std::logic_error while an
    // attempt goes on. finished() follows, on this object's thread.
    void start(PgConnection *target, const PgConnectParams &params);
    bool isRunning() const { return m_attempt != nullptr; }
    // Drops the attempt: finished() follows with Cancelled, and `target` stays closed.
    void cancel();

signals:
    // Succeeded: the target is open. Failed: `failure` says why (`sqlState` its code).
    void finished(qv::PgConnectRun::Outcome outcome, const QString &failure, const QString &sqlState);

private:
    struct Attempt;
    void ended(const std::shared_ptr<Attempt> &attempt);

    std::shared_ptr<Attempt> m_attempt;
    QPointer<PgConnection> m_target;
    PgConnectParams m_params;
};

} // namespace qv
