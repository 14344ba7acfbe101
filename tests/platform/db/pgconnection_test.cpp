/*
 * Tests PgConnection and PgQuery against a live server through each executable's own database. It
 * covers opening, reading typed fields, error details and notices, transactions, the schema as
 * search path, and losing the backend while idle, on use or mid-stream. It also checks that the
 * statement monitor keeps passwords and sensitive statements out of its trace. Each test opens its
 * own connections with connectOwn, and the killer connections, opened as superuser, end a backend
 * with pg_terminate_backend.
 */
#include "dbtestutil.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgquery.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

TEST(PgConnection, OpensAndRunsAQuery)
{
    auto c = connectOwn();
    ASSERT_TRUE(c->isConnected());
    EXPECT_EQ(c->userName(), pgServer().appUser);
    // serverVersion uses the server_version_num form, so 150000 requires PostgreSQL 15 or later.
    EXPECT_GE(c->serverVersion(), 150000);
    PgQuery q(c.get());
    q.setSQL(QStringLiteral("SELECT 1 AS one, 'två' AS two, NULL::int AS three"));
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldText(0), QStringLiteral("1"));
    // The lookup by "TWO" finds the column aliased two, so fieldByName ignores case.
    EXPECT_EQ(q.fieldByName(QStringLiteral("TWO")), QStringLiteral("två"));
    EXPECT_TRUE(q.isNull(2));
    EXPECT_EQ(q.fieldType(0), FieldType::ftInteger);
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST(PgConnection, ErrorsCarrySqlStateDetailAndHint)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    // The DO block raises the division_by_zero code with a detail and a hint, so each field of
    // PgError can be checked on its own.
    q.setSQL(QStringLiteral("DO $$ BEGIN RAISE EXCEPTION 'boom' USING ERRCODE = '22012', DETAIL = 'the detail', "
                            "HINT = 'the hint'; END $$"));
    QSignalSpy errors(c.get(), &PgConnection::error);
    try {
        q.execute();
        FAIL() << "no error";
    } catch (const PgError &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("22012"));
        EXPECT_EQ(e.message, QStringLiteral("boom"));
        EXPECT_EQ(e.detail, QStringLiteral("the detail"));
        EXPECT_EQ(e.hint, QStringLiteral("the hint"));
        // text() joins the message, detail and hint on separate lines with DETAIL: and HINT:
        // labels.
        EXPECT_EQ(e.text(), QStringLiteral("boom\nDETAIL: the detail\nHINT: the hint"));
        EXPECT_FALSE(e.connectionLost);
    }
    // A statement error emits the error signal once and leaves the connection open.
    EXPECT_EQ(errors.count(), 1);
    EXPECT_TRUE(c->isConnected());
    q.setSQL(QStringLiteral("SELECT * FROM no_such_table"));
    try {
        q.open();
        FAIL() << "no error";
    } catch (const PgError &e) {
        EXPECT_EQ(e.sqlState, QStringLiteral("42P01"));
        // An undefined-table error carries the cursor position of the bad name in the statement.
        EXPECT_GT(e.position, 0);
    }
    // A failed open leaves the query closed and at eof rather than half open.
    EXPECT_FALSE(q.isOpen());
    EXPECT_TRUE(q.eof());
}

TEST(PgConnection, WrongPasswordFailsWithoutShowingIt)
{
    PgConnectParams p = serverParams(false, ownDatabase());
    p.password = QStringLiteral("wrong-secret-4711");
    PgMonitor::instance().setActive(true);
    QSignalSpy monitor(&PgMonitor::instance(), &PgMonitor::sql);
    PgConnection c;
    try {
        c.open(p);
        FAIL() << "connected with a wrong password";
    } catch (const PgError &e) {
        EXPECT_FALSE(e.text().contains(QStringLiteral("4711")));
        EXPECT_TRUE(e.text().contains(QStringLiteral("password authentication failed")));
    }
    PgMonitor::instance().setActive(false);
    EXPECT_FALSE(c.isConnected());
    // The failed login still reaches the monitor at least twice, so the check below is not passing
    // vacuously.
    ASSERT_GE(monitor.count(), 2);
    for (const auto &event : monitor)
        EXPECT_FALSE(event.at(1).toString().contains(QStringLiteral("4711")));
    // Even the stored connection parameters must not keep the wrong password.
    EXPECT_FALSE(c.params().password.contains(QStringLiteral("4711")));
}

TEST(PgConnection, NoticesArriveWithTheirLevel)
{
    auto c = connectOwn();
    QSignalSpy notices(c.get(), &PgConnection::notice);
    c->executeCommand(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'first'; RAISE WARNING 'second'; END $$"));
    ASSERT_EQ(notices.count(), 2);
    // Each notice signal carries the severity first and the message second.
    EXPECT_EQ(notices.at(0).at(0).toString(), QStringLiteral("NOTICE"));
    EXPECT_EQ(notices.at(0).at(1).toString(), QStringLiteral("first"));
    EXPECT_EQ(notices.at(1).at(0).toString(), QStringLiteral("WARNING"));
}

TEST(PgConnection, TransactionsCommitAndRollBack)
{
    auto c = connectOwn();
    auto other = connectOwn();
    c->executeCommand(QStringLiteral("CREATE TABLE IF NOT EXISTS tx_t (v int)"));
    c->executeCommand(QStringLiteral("TRUNCATE tx_t"));
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::Idle);
    c->startTransaction();
    EXPECT_TRUE(c->inTransaction());
    c->executeCommand(QStringLiteral("INSERT INTO tx_t VALUES ($1)"), {QStringLiteral("1")});
    // Counts through a second connection, which sees only committed rows.
    auto count = [&] {
        PgQuery q(other.get());
        q.setSQL(QStringLiteral("SELECT count(*) FROM tx_t"));
        q.open();
        return q.fieldText(0).toInt();
    };
    EXPECT_EQ(count(), 0);
    c->commit();
    EXPECT_EQ(count(), 1);
    c->startTransaction();
    c->executeCommand(QStringLiteral("INSERT INTO tx_t VALUES (2)"));
    // The failed statement puts the open transaction in the error state; the rollback must then
    // discard the insert of 2, so the count stays 1.
    EXPECT_THROW(c->executeCommand(QStringLiteral("SELECT 1/0")), PgError);
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::InError);
    c->rollback();
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::Idle);
    EXPECT_EQ(count(), 1);
}

TEST(PgConnection, SchemaBecomesTheSearchPath)
{
    auto super = connectOwn(true);
    super->executeCommand(QStringLiteral("DROP SCHEMA IF EXISTS \"Odd \"\"Schema\" CASCADE"));
    super->executeCommand(QStringLiteral("CREATE SCHEMA \"Odd \"\"Schema\" AUTHORIZATION %1").arg(pgServer().appUser));
    PgConnectParams p = serverParams(false, ownDatabase());
    // The schema is given raw, so the connection must quote it when it sets the search path.
    p.schema = QStringLiteral("Odd \"Schema");
    PgConnection c;
    c.open(p);
    EXPECT_EQ(c.currentSchema(), QStringLiteral("Odd \"Schema"));
}

TEST(PgConnection, LostConnectionIsDetectedWhileIdleAndOnUse)
{
    auto killer = connectOwn(true);
    // The backend is killed once while the connection idles and once before it is used. Either way
    // there must be exactly one disconnected and one connectionLost signal.
    for (bool idle : {true, false}) {
        auto c = connectOwn();
        QSignalSpy lost(c.get(), &PgConnection::connectionLost);
        QSignalSpy gone(c.get(), &PgConnection::disconnected);
        killer->executeCommand(QStringLiteral("SELECT pg_terminate_backend($1::int)"),
                               {QString::number(c->backendPid())});
        if (idle) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return gone.count() > 0; }, 5000));
        } else {
            try {
                c->executeCommand(QStringLiteral("SELECT 1"));
                FAIL() << "a statement on a dead connection succeeded";
            } catch (const PgError &e) {
                // Depending on when the loss is seen, the failure is flagged as lost, has a
                // connection-exception class 08 code, or has the admin-shutdown code 57P01.
                EXPECT_TRUE(e.connectionLost || e.sqlState.startsWith(QStringLiteral("08")) ||
                            e.sqlState == QStringLiteral("57P01"))
                    << e.what();
            }
        }
        EXPECT_EQ(gone.count(), 1);
        EXPECT_EQ(lost.count(), 1);
        EXPECT_FALSE(c->isConnected());
        EXPECT_THROW(c->executeCommand(QStringLiteral("SELECT 1")), PgError);
    }
}

TEST(PgConnection, MonitorSeesEveryConnectionAndMasksSensitiveStatements)
{
    auto a = connectOwn();
    auto b = connectOwn();
    PgMonitor::instance().setActive(true);
    QSignalSpy monitor(&PgMonitor::instance(), &PgMonitor::sql);
    a->executeCommand(QStringLiteral("SELECT 'from a'"));
    // The third argument marks the statement sensitive, so the monitor must show the masked text
    // instead of it.
    b->executeCommand(QStringLiteral("SELECT 'secret-value-99'"), {}, true);
    PgQuery q(b.get());
    q.setSensitive(true);
    q.setSQL(QStringLiteral("SELECT :p::text"));
    q.setParam(QStringLiteral("p"), QStringLiteral("secret-param-98"));
    q.open();
    PgMonitor::instance().setActive(false);
    // Runs after the monitor is switched off, so this text must not appear among the events.
    a->executeCommand(QStringLiteral("SELECT 'while inactive'"));
    QStringList texts;
    QSet<QObject *> senders;
    for (const auto &event : monitor) {
        texts << event.at(1).toString();
        senders.insert(event.at(0).value<QObject *>());
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("SELECT 'from a'")));
    EXPECT_TRUE(texts.contains(PgMonitor::maskedText()));
    EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("secret-"))) << texts.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(texts.join(QLatin1Char('\n')).contains(QStringLiteral("while inactive")));
    EXPECT_TRUE(senders.contains(a.get()));
    EXPECT_TRUE(senders.contains(b.get()));
}

TEST(PgConnection, HostNameWithNumericAddressAsTheTunnelUsesIt)
{
    PgConnectParams p = serverParams(false, ownDatabase());
    // With hostaddr set, the connection goes to that address and still reports the given host
    // name.
    p.host = QStringLiteral("db.example.invalid");   // never resolved: hostaddr is used
    p.hostaddr = QStringLiteral("127.0.0.1");
    p.clientEncoding = QStringLiteral("LATIN1");
    PgConnection c;
    c.open(p);
    EXPECT_EQ(c.host(), QStringLiteral("db.example.invalid"));
    EXPECT_EQ(c.clientEncoding(), QStringLiteral("LATIN1"));
    PgQuery q(&c);
    // Text round-trips through the LATIN1 client encoding both as a parameter and as a literal.
    q.setSQL(QStringLiteral("SELECT :v::text || 'é'"));
    q.setParam(QStringLiteral("v"), QStringLiteral("à"));
    q.open();
    EXPECT_EQ(q.fieldText(0), QStringLiteral("àé"));
}

TEST(PgConnection, LossWhileStreamingEndsTheQueryAndSignals)
{
    auto killer = connectOwn(true);
    auto c = connectOwn();
    PgQuery q(c.get());
    // rows wide enough that the server sends them before it reaches the sleeping row
    q.setSQL(QStringLiteral("SELECT g, repeat('x', 1000), pg_sleep(CASE WHEN g = 200 THEN 30 ELSE 0 END) "
                            "FROM generate_series(1, 400) g"));
    q.open();
    ASSERT_FALSE(q.fetchFinished());
    QSignalSpy gone(c.get(), &PgConnection::disconnected);
    killer->executeCommand(QStringLiteral("SELECT pg_terminate_backend($1::int)"), {QString::number(c->backendPid())});
    // fetchAll fails on the loss, but the query is then marked finished and the rows already
    // received stay.
    EXPECT_THROW(q.fetchAll(), PgError);
    EXPECT_TRUE(q.fetchFinished());
    EXPECT_EQ(gone.count(), 1);
    EXPECT_FALSE(c->isConnected());
    EXPECT_GE(q.fetchedCount(), 100);
    // The row that sleeps and all later rows never arrive, so the count stays below 200.
    EXPECT_LT(q.fetchedCount(), 200);
}
