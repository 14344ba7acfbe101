/*
 * Runs PgQuery against a live server, each test on its own connection from connectOwn. Covered are
 * named ':name' parameters, several statements in one text, field type mapping, '&' macros, and
 * results that stream in. The usual order is setSQL, setParam, then open. open returns once the
 * first rows are there; the rest comes either through fetchAll or from the event loop, which
 * signals rowsArrived and fetchFinishedSignal. The later tests check that every stored value comes
 * back exactly, and what a second statement, an early close or a failure mid-stream does to the
 * connection.
 */
#include "dbtestutil.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QEventLoop>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

TEST(PgQuery, ParametersGoUntypedAsTextAndUnboundIsNull)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    // ':v' appears twice but is one parameter, while '::' casts and the ':' inside the quoted
    // literal are not parameters; '=:name' is still found.
    q.setSQL(QStringLiteral("SELECT :v::text AS v, :v IS NULL AS isnull, pg_typeof(:n + 1)::text, 'x::y:=z' AS lit, "
                            "c.oid = :oid FROM pg_class c WHERE c.relname =:name"));
    // The names are listed once each, in order of first appearance.
    EXPECT_EQ(q.paramNames(), (QStringList{"v", "n", "oid", "name"}));
    // Quotes, a semicolon, a comment, a backslash, dollar signs and the text ":v" all come back
    // unchanged, so the value never becomes part of the SQL text.
    const QString hostile = QStringLiteral("'); DROP TABLE x; -- \"\\ $$ :v ä");
    // "V" sets the parameter written as ":v", so names are matched without regard to case.
    q.setParam(QStringLiteral("V"), hostile);
    q.setParam(QStringLiteral("n"), QStringLiteral("41"));
    q.setParam(QStringLiteral("oid"), QStringLiteral("1259"));
    q.setParam(QStringLiteral("name"), QStringLiteral("pg_class"));
    q.open();
    ASSERT_EQ(q.recordCount(), 1);
    EXPECT_EQ(q.fieldText(0), hostile);
    EXPECT_EQ(q.fieldText(1), QStringLiteral("f"));
    // The untyped text '41' takes its type from "+ 1", so the server resolves the expression as
    // integer.
    EXPECT_EQ(q.fieldText(2), QStringLiteral("integer"));
    EXPECT_EQ(q.fieldText(3), QStringLiteral("x::y:=z"));
    // An oid column compares equal to a parameter sent as text.
    EXPECT_EQ(q.fieldText(4), QStringLiteral("t"));

    q.setSQL(QStringLiteral("SELECT :v::text IS NULL, :w::text IS NULL"));
    // Here the empty QString binds as NULL.
    q.setParam(QStringLiteral("v"), QString(""));   // an empty value is NULL
    q.setParamExact(QStringLiteral("w"), QString(""));   // unless the empty text is asked for
    q.open();
    EXPECT_EQ(q.fieldText(0), QStringLiteral("t"));
    EXPECT_EQ(q.fieldText(1), QStringLiteral("f"));
    // A name that does not occur in the SQL raises PgError instead of being ignored.
    EXPECT_THROW(q.setParam(QStringLiteral("missing"), QStringLiteral("1")), PgError);
}

// A list of names bound as one text[] parameter reads back element for element, whatever
// the names hold.
TEST(PgQuery, ATextArrayLiteralBindsEveryNameWhole)
{
    auto c = connectOwn();
    // Each name holds something special to an array literal: the word NULL, a null QString, a
    // comma, braces, double quotes, a backslash, edge blanks and an apostrophe.
    const QStringList names = {QStringLiteral("plain"), QStringLiteral("NULL"), QString(),
                               QStringLiteral("a,b"), QStringLiteral("{x}"), QStringLiteral("say \"hi\""),
                               QStringLiteral("back\\slash"), QStringLiteral(" blank "), QStringLiteral("it's; %1 Ä")};
    PgQuery q(c.get());
    // WITH ORDINALITY together with ORDER BY i keeps the rows in array order.
    q.setSQL(QStringLiteral("SELECT n IS NULL, n FROM unnest(:names::pg_catalog.text[]) WITH ORDINALITY AS u(n, i) ORDER BY i"));
    q.setParam(QStringLiteral("names"), textArrayLiteral(names));
    q.open();
    // fetchAll is called first because open may return before every row has arrived.
    q.fetchAll();
    ASSERT_EQ(q.fetchedCount(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        // Every element, even the null QString, arrives as non-NULL; names[2] matches because the
        // empty value compares equal to QString().
        EXPECT_EQ(q.value(i, 0), QStringLiteral("f")) << i;
        EXPECT_EQ(q.value(i, 1), names[i]) << i;
    }
}

TEST(PgQuery, ProgramStatementsRunOneAtATime)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    q.setSQL(QStringLiteral("SELECT 1; SELECT 2"));
    EXPECT_THROW(q.open(), PgError);   // the extended protocol refuses a second statement
    q.setTypedText(true);              // the user's own text runs as typed
    q.setSQL(QStringLiteral("SELECT 1 AS a; SELECT g AS b FROM generate_series(1,3) g; SET search_path = public"));
    q.open();
    // The row-returning statement that ran last supplies the fields: the trailing SET returns
    // none, so the generate_series result with column b and 3 rows is kept.
    EXPECT_EQ(q.fieldName(0), QStringLiteral("b"));
    EXPECT_EQ(q.recordCount(), 3);
}

TEST(PgQuery, ClosedQueryIsAtEofAndFieldsRaiseIndexError)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    q.setSQL(QStringLiteral("SELECT 1 WHERE false"));
    // Before open, eof is true and any field access raises IndexError.
    EXPECT_TRUE(q.eof());
    EXPECT_THROW(q.fieldText(0), IndexError);
    q.open();
    EXPECT_TRUE(q.eof());
    // Once open, an in-range field of an empty result reads as empty text, while index 1 of this
    // one-column result still raises.
    EXPECT_EQ(q.fieldText(0), QString());   // open, no row: empty text
    EXPECT_THROW(q.fieldText(1), IndexError);
}

TEST(PgQuery, FieldTypesAndOidAsInt)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    // 4294967295 is the largest unsigned 32-bit value, which does not fit a signed int.
    q.setSQL(QStringLiteral("SELECT 4294967295::oid, 1::int8, 'a'::varchar, 'b'::text, now(), current_date, "
                            "1.5::numeric, '\\x00'::bytea"));
    q.open();
    EXPECT_EQ(q.fieldType(0), FieldType::ftOid);
    EXPECT_EQ(q.fieldText(0), QStringLiteral("4294967295"));
    q.setOIDAsInt(true);
    // The query is opened again so its field types are read with the setting on.
    q.open();
    // With the setting on, oid maps like int8 to ftLargeint; varchar and text map to ftString and
    // ftMemo, numeric to ftFloat and bytea to ftBlob.
    const FieldType expected[] = {FieldType::ftLargeint, FieldType::ftLargeint, FieldType::ftString,
                                  FieldType::ftMemo,     FieldType::ftTimeStamp, FieldType::ftDate,
                                  FieldType::ftFloat,    FieldType::ftBlob};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(q.fieldType(i), expected[i]) << i;
}

TEST(PgQuery, MacrosAreExpandedBeforeSending)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    q.setSQL(QStringLiteral("SELECT &expr AS v, '&expr' AS lit"));
    // Only the unquoted '&expr' counts as a macro, so a single entry is listed.
    ASSERT_EQ(q.macros().count(), 1);
    q.macros()[0].value = QStringLiteral("6 * 7");
    q.open();
    // The macro's value is put into the text before sending, so the server computes 6 * 7 = 42.
    EXPECT_EQ(q.fieldText(0), QStringLiteral("42"));
    // Inside a string literal, '&expr' is left as it is.
    EXPECT_EQ(q.fieldText(1), QStringLiteral("&expr"));
}

TEST(PgQuery, LargeResultStreamsAndLeavesNoTransactionOpen)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    q.setSQL(QStringLiteral("SELECT g, repeat('x', 50) FROM generate_series(1, 300000) g"));
    q.open();
    // the first rows are there before the whole result has arrived
    EXPECT_GE(q.fetchedCount(), 1);
    // Fewer than all 300000 rows after open shows that open does not wait for the whole result.
    EXPECT_LT(q.fetchedCount(), 300000);
    EXPECT_FALSE(q.fetchFinished());
    EXPECT_EQ(q.fieldText(0), QStringLiteral("1"));
    // the rest arrives from the event loop, and the statement ends on its own
    QSignalSpy arrived(&q, &PgQuery::rowsArrived);
    QEventLoop loop;   // a plain event loop, as the window runs it
    QObject::connect(&q, &PgQuery::fetchFinishedSignal, &loop, &QEventLoop::quit);
    // The 20 s timer bounds the loop in case fetchFinishedSignal never comes.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_TRUE(q.fetchFinished());
    EXPECT_GT(arrived.count(), 0);
    EXPECT_EQ(q.fetchedCount(), 300000);
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::Idle);
    // Row index 299999 is the last row, where g = 300000.
    EXPECT_EQ(q.value(299999, 0), QStringLiteral("300000"));
}

// Rows are kept compactly (lengths of one byte or more, many blocks, a value larger than a
// block): every value comes back exactly, NULL distinct from the empty string.
TEST(PgQuery, EveryValueComesBackExactly)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    // By g % 4, column 1 is NULL (0), '' (1), or else g % 300 copies of one letter, which is empty
    // when g % 300 is 0. Column 2 is NULL except at g = 69999.
    q.setSQL(QStringLiteral("SELECT g, CASE g % 4 WHEN 0 THEN NULL WHEN 1 THEN '' ELSE repeat(chr(97 + g % 26), g % 300) END, "
                            "CASE WHEN g = 69999 THEN repeat('é', 700000) END FROM generate_series(1, 70000) g"));
    q.open();
    q.fetchAll();
    ASSERT_EQ(q.fetchedCount(), 70000);
    int wrong = 0;
    for (qint64 row = 0; row < 70000; ++row) {
        // Row index r holds g = r + 1, because the series starts at 1.
        const int g = int(row + 1);
        // For example g = 2 expects "cc" (letter 'a' + 2, length 2); the g % 4 == 0 rows are
        // checked only through isNull.
        const QString expected = g % 4 == 1 ? QString() : QString(g % 300, QChar(u'a' + g % 26));
        // Each mismatching row adds 1, since the bool converts to 0 or 1.
        wrong += q.value(row, 0) != QString::number(g) || q.isNull(row, 1) != (g % 4 == 0) ||
                 (g % 4 != 0 && q.value(row, 1) != expected) || q.isNull(row, 2) != (g != 69999);
    }
    EXPECT_EQ(wrong, 0);
    // Row 0 is g = 1, the '' case: it is not NULL, and its value is an empty QString that is not a
    // null one.
    EXPECT_FALSE(q.isNull(0, 1));
    EXPECT_FALSE(q.value(0, 1).isNull());
    EXPECT_TRUE(q.value(0, 1).isEmpty());
    EXPECT_EQ(q.value(69998, 2), QString(700000, QChar(u'é')));
    // rawValue returns UTF-8 bytes: 700000 'é' at two bytes each make 1400000.
    EXPECT_EQ(q.rawValue(69998, 2).size(), 1400000);
}

// Values at the edges of the stored length count and of the storage blocks, rows of more
// columns than the common case with NULL in each position, and rows without columns.
TEST(PgQuery, ValuesAtStorageEdgesComeBackExactly)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    // The lengths sit on both sides of several powers of two, from empty to 4194304 characters.
    const int lengths[] = {0, 1, 126, 127, 128, 254, 255, 256, 16383, 16384, 65535, 65536,
                           1048572, 1048575, 1048576, 1048577, 4194304};
    QStringList list;
    for (int l : lengths)
        list << QString::number(l);
    // U&'\+01F600' is U+1F600, four bytes in UTF-8, repeated l / 4 times; for l = 127 that is 31
    // characters and 124 bytes.
    q.setSQL(QStringLiteral("SELECT l, repeat('x', l), repeat(U&'\\+01F600', l / 4) FROM unnest('{") + list.join(QLatin1Char(',')) +
             QStringLiteral("}'::int[]) WITH ORDINALITY AS u(l, n) ORDER BY n"));
    q.open();
    q.fetchAll();
    ASSERT_EQ(q.fetchedCount(), qint64(std::size(lengths)));
    for (qint64 row = 0; row < q.fetchedCount(); ++row) {
        const int l = lengths[row];
        EXPECT_FALSE(q.isNull(row, 1)) << l;
        EXPECT_EQ(q.rawValue(row, 1).size(), size_t(l)) << l;
        EXPECT_EQ(q.value(row, 1), QString(l, QLatin1Char('x'))) << l;
        EXPECT_EQ(q.rawValue(row, 2).size(), size_t(l / 4 * 4)) << l;
        // In a QString the character is a surrogate pair, so the expected value repeats the whole
        // pair.
        EXPECT_EQ(q.value(row, 2), QString(QStringLiteral("\U0001F600")).repeated(l / 4)) << l;
    }

    constexpr int kColumns = 40;
    QString sql = QStringLiteral("SELECT g");
    for (int col = 1; col < kColumns; ++col)
        sql += QStringLiteral(", CASE WHEN g = ") + QString::number(col) + QStringLiteral(" THEN NULL WHEN (g + ") +
               QString::number(col) + QStringLiteral(") % 3 = 0 THEN '' ELSE repeat('v', g + ") + QString::number(col) +
               QStringLiteral(") END");
    q.setSQL(sql + QStringLiteral(" FROM generate_series(0, ") + QString::number(kColumns) + QStringLiteral(") g"));
    q.open();
    q.fetchAll();
    // g runs from 0 to 40, so there are 41 rows, and every column 1 to 39 has its NULL in exactly
    // one row.
    ASSERT_EQ(q.fetchedCount(), kColumns + 1);
    int wrong = 0;
    for (int g = 0; g <= kColumns; ++g)
        for (int col = 1; col < kColumns; ++col) {
            const bool null = g == col;
            const QString expected = (g + col) % 3 == 0 ? QString() : QString(g + col, QLatin1Char('v'));
            // Column 0 is checked in every pass, so a shifted row shows up there as well.
            wrong += q.isNull(g, col) != null || (!null && q.value(g, col) != expected) || q.value(g, 0) != QString::number(g);
        }
    EXPECT_EQ(wrong, 0);

    // A select list with no columns still yields 70000 rows, each counted.
    q.setSQL(QStringLiteral("SELECT FROM generate_series(1, 70000)"));
    q.open();
    q.fetchAll();
    EXPECT_EQ(q.fetchedCount(), 70000);
}

TEST(PgQuery, AnotherStatementReadsAStreamingResultFirst)
{
    auto c = connectOwn();
    PgQuery big(c.get());
    big.setSQL(QStringLiteral("SELECT g FROM generate_series(1, 100000) g"));
    big.open();
    ASSERT_FALSE(big.fetchFinished());
    PgQuery small(c.get());
    small.setSQL(QStringLiteral("SELECT 'other'"));
    // small.open reads big's remaining rows before its own statement is sent.
    small.open();   // not blocked: the first result is read to its end first
    EXPECT_EQ(small.fieldText(0), QStringLiteral("other"));
    EXPECT_TRUE(big.fetchFinished());
    EXPECT_EQ(big.recordCount(), 100000);
    qint64 walked = 0;
    // first and next walk each of the 100000 rows once.
    for (big.first(); !big.eof(); big.next())
        ++walked;
    EXPECT_EQ(walked, 100000);
}

TEST(PgQuery, ClosingEarlyCancelsOutsideATransactionAndKeepsAUserTransaction)
{
    auto c = connectOwn();
    // Each row the server makes draws from the sequence, which no cancel rolls back.
    c->executeCommand(QStringLiteral("CREATE TEMP SEQUENCE rows_made"));
    {
        PgQuery q(c.get());
        q.setSQL(QStringLiteral("SELECT g, nextval('rows_made') FROM generate_series(1, 5000000) g"));
        q.open();
        EXPECT_GE(q.fetchedCount(), 1);   // rows were read before the close
        // close returns while the server is still producing rows.
        q.close();
    }
    // the rest is dropped from the event loop; the connection is busy until the statement ended
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isBusy(); }, 60000));
    // the statement was cancelled, not read to its end
    EXPECT_LT(queryValue(*c, QStringLiteral("SELECT last_value FROM rows_made")).toLongLong(), 5000000);
    // Outside a transaction, the cancel leaves nothing open.
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::Idle);
    c->startTransaction();
    {
        PgQuery q(c.get());
        q.setSQL(QStringLiteral("SELECT g FROM generate_series(1, 20000) g"));
        // The query is destroyed at the closing brace while its 20000 rows are still arriving.
        q.open();
    }   // freed mid-stream inside the user's transaction: the transaction stays usable
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->isBusy(); }, 60000));
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::InTransaction);
    // A further command succeeds inside the same transaction, and the rollback then ends it.
    c->executeCommand(QStringLiteral("SELECT 1"));
    c->rollback();
}

TEST(PgQuery, AFailureAfterTheFirstRowsIsReported)
{
    auto c = connectOwn();
    PgQuery q(c.get());
    // g = 50000 divides by zero after the earlier rows were already produced.
    q.setSQL(QStringLiteral("SELECT 1 / (50000 - g) FROM generate_series(1, 60000) g"));
    q.open();
    // open succeeds, and the failure surfaces from fetchAll as PgError, with fetchError keeping it
    // afterwards.
    EXPECT_THROW(q.fetchAll(), PgError);
    ASSERT_TRUE(q.fetchError().has_value());
    // 22012 is PostgreSQL's division_by_zero SQLSTATE.
    EXPECT_EQ(q.fetchError()->sqlState, QStringLiteral("22012"));
    EXPECT_TRUE(c->isConnected());
    // After the failure the connection stays up and no transaction is left open.
    EXPECT_EQ(c->transactionStatus(), PgTransactionStatus::Idle);
}
