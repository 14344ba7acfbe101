#pragma once
#include <QObject>

typedef struct pg_conn PGconn;

namespace qv {

class PgConnection;

// What is left of a result whose query was closed before its end. The rest is read and dropped
// from the event loop, a slice at a time, whenever the connection's socket has data: the window
// never waits for it, whether the server is slow, gone quiet or cut off.
//
// Outside a transaction of the user the statement is cancelled (through the detached sender);
// inside one it is left to end on its own, since a cancel would fail the user's transaction.
// The rest is over once the statement has ended and a cancel sent is known to have reached the
// server or not: a request still on its way would stop the connection's next statement.
class PgStreamDrain : public QObject {
    Q_OBJECT
public:
    PgStreamDrain(PGconn *handle, bool userTransaction);

    // Reads and drops what has arrived, without waiting; emits ended() once the rest is over or
    // the connection has broken (PQstatus tells).
    void readAvailable();
    // Asks the server to stop the statement, through `connection` (which traces the request).
    void cancelStatement(PgConnection &connection);
    bool statementEnded() const { return m_statementEnded; }
    bool isOver() const { return m_statementEnded && m_cancelSettled; }
    // The statement ended cancelled: the cancel request sent for it has arrived.
    bool cancelTaken() const { return m_cancelTaken; }
    // The statement ran inside a transaction of the user, which stays open after it.
    bool userTransaction() const { return m_userTransaction; }

signals:
    void ended();

private:
    bool consumeInput();          // false when the connection broke
    bool socketHasInput() const;
    bool readCopyRest();
    void endIfOver();

    PGconn *m_handle;
    bool m_userTransaction;
    bool m_statementEnded = false;
    bool m_cancelSettled = true;
    bool m_cancelTaken = false;
    bool m_inCopyOut = false;
    bool m_endedSent = false;
};

} // namespace qv
