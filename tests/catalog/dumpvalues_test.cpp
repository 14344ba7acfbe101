// The rows of a dump: every value comes out as the literal that loads it back exactly, through
// a client that speaks UTF-8 and through one that does not.
#include "catalog/pgdumper.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"
#include "support/pgtestdb.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

// One column of the test tables: its SQL type, the expression inserted, and the exact text a data
// dump must write for it.
struct ValueCase {
    const char *type;
    const char *value;     // as SQL
    const char *literal;   // as the dump writes it
    bool latin1 = true;    // the value has a form in LATIN1
};

// Array order fixes the column number, so case i becomes column ci. A literal holding a backslash
// uses E'' with the backslash doubled, e.g. '\N' is written E'\\N', while tab, newline and other
// control characters stay raw in plain quotes. The timestamptz case shows UTC output:
// 13:14:15.123456+05:30 comes out as 07:44:15.123456+00.
const ValueCase kValueCases[] = {
    {"text", "NULL", "NULL"},
    {"text", "''", "''"},
    {"text", "'N'", "'N'"},
    {"text", "'\\N'", "E'\\\\N'"},
    {"text", "'\\'", "E'\\\\'"},
    {"text", "E'tab\\there'", "'tab\there'"},
    {"text", "E'back\\\\slash'", "E'back\\\\slash'"},
    {"text", "E'line\\nnext\\r\\n'", "'line\nnext\r\n'"},
    {"text", "E'\\t\\\\\\t'", "E'\t\\\\\t'"},
    {"text", "E'\\b\\f\\x0b\\x01\\x7f'", "'\b\f\v\x01\x7f'"},
    {"text", "'it''s \"q\" ;%1'", "'it''s \"q\" ;%1'"},
    {"text", "E'\\\\''\\\\'''", "E'\\\\''\\\\'''"},
    {"text", "'Ärger ½ ß'", "'Ärger ½ ß'"},
    {"text", "'ünï ☃ 𝄞'", "'ünï ☃ 𝄞'", false},
    {"timestamptz", "'infinity'", "'infinity'"},
    {"timestamptz", "'-infinity'", "'-infinity'"},
    {"timestamptz", "'2024-02-29 13:14:15.123456+05:30'", "'2024-02-29 07:44:15.123456+00'"},
    {"timestamp", "'2024-02-29 23:59:59.999999'", "'2024-02-29 23:59:59.999999'"},
    {"timetz", "'13:14:15.000001-03:30'", "'13:14:15.000001-03:30'"},
    {"date", "'-infinity'", "'-infinity'"},
    {"interval", "'1 day -00:00:00.000001'", "'1 day -00:00:00.000001'"},
    {"float8", "'NaN'", "'NaN'"},
    {"float8", "'-Infinity'", "'-Infinity'"},
    {"float8", "1e-300", "'1e-300'"},
    {"numeric", "'NaN'", "'NaN'"},
    {"numeric", "123456789012345678901234567890.123456789", "'123456789012345678901234567890.123456789'"},
    {"bytea", "'\\x00ff5c270a'", "E'\\\\x00ff5c270a'"},
    {"text[]", "ARRAY['a b', 'q\"uote', NULL, 'back\\slash', '']",
     "E'{\"a b\",\"q\\\\\"uote\",NULL,\"back\\\\\\\\slash\",\"\"}'"},
    {"json", "'{\"k\": \"v\\\"x\",  \"t\":\"a\\tb\"}'", "E'{\"k\": \"v\\\\\"x\",  \"t\":\"a\\\\tb\"}'"},
    {"jsonb", "'{\"é\": [1, null, \"it''s\"]}'", "'{\"é\": [1, null, \"it''s\"]}'"},
};

// The schema name holds a quote, a semicolon and %1, so every use goes through quoteIdent.
const QString kSchema = QStringLiteral("Values ';%1");

std::unique_ptr<PgConnection> connectWithEncoding(const QString &database, const QString &encoding)
{
    PgConnectParams p = serverParams(false, database);
    // The client encoding is the only thing that differs between runs; the dump must produce the
    // same literals either way.
    p.clientEncoding = encoding;
    auto c = std::make_unique<PgConnection>();
    c->open(p);
    // UTC makes timestamptz values print with +00, as the expected literals assume.
    c->executeCommand(QStringLiteral("SET TimeZone = 'UTC'"));
    return c;
}

// A table of one column per case (those with a LATIN1 form only, if asked), holding one row of
// the cases' values and one row of NULLs.
void makeTable(PgConnection &c, const QString &table, bool latin1Only)
{
    QString columns = QStringLiteral("n integer"), values = QStringLiteral("1");
    // i counts skipped cases too, so a column keeps its case number in the LATIN1-only table: case
    // 14, the only one without a LATIN1 form, is left out and the next column is still c15.
    int i = 0;
    for (const ValueCase &v : kValueCases) {
        ++i;
        if (latin1Only && !v.latin1)
            continue;
        columns += QStringLiteral(", c") + QString::number(i) + QLatin1Char(' ') + QLatin1String(v.type);
        values += QStringLiteral(", ") + QString::fromUtf8(v.value);
    }
    const QString qualified = quoteIdent(kSchema) + QLatin1Char('.') + table;
    // The second INSERT names only n, leaving every other column NULL.
    runScript(c, QStringLiteral("CREATE TABLE ") + qualified + QStringLiteral(" (") + columns + QStringLiteral(");\n") +
                     QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" VALUES (") + values + QStringLiteral(");\n") +
                     QStringLiteral("INSERT INTO ") + qualified + QStringLiteral(" (n) VALUES (2);\n"));
}

QString expectedRows(const QString &table, bool latin1Only)
{
    // Without a column list each row is one INSERT, with n as the quoted literal '1' or '2'.
    QString first = QStringLiteral("INSERT INTO ") + quoteIdent(kSchema) + QLatin1Char('.') + table + QStringLiteral(" VALUES ('1'");
    QString second = QStringLiteral("INSERT INTO ") + quoteIdent(kSchema) + QLatin1Char('.') + table + QStringLiteral(" VALUES ('2'");
    for (const ValueCase &v : kValueCases)
        if (!latin1Only || v.latin1) {
            first += QStringLiteral(", ") + QString::fromUtf8(v.literal);
            second += QStringLiteral(", NULL");
        }
    return first + QStringLiteral(");\n") + second + QStringLiteral(");\n");
}

QString dumpRows(PgConnection &c, const QString &table)
{
    PgDumper dump(c);
    dump.GenerateHeader = false;
    // Data mode with no header and CompleteInserts off is expected to yield only INSERT lines of
    // the form expectedRows builds.
    dump.Mode = dmData;
    dump.CompleteInserts = false;
    dump.SchemaNames = {kSchema};
    dump.TableNames = {table};
    return dump.Backup();
}

QStringList rowsAsText(PgConnection &c, const QString &qualified)
{
    // Each row is cast to its text form and ordered by n, so two tables can be compared as lists.
    return queryColumn(c, QStringLiteral("SELECT t::text FROM ") + qualified + QStringLiteral(" t ORDER BY n"));
}

} // namespace

TEST(DumpValues, EveryValueComesOutAsItsExactLiteral)
{
    const QString database = freshDatabase(QStringLiteral("qvt_dump_values"));
    // Both tables are filled over a UTF8 connection, so that every value goes in, including one
    // with no LATIN1 form.
    auto owner = connectWithEncoding(database, QStringLiteral("UTF8"));
    runScript(*owner, QStringLiteral("DROP SCHEMA IF EXISTS ") + quoteIdent(kSchema) + QStringLiteral(" CASCADE; CREATE SCHEMA ") +
                          quoteIdent(kSchema));
    makeTable(*owner, QStringLiteral("every"), false);
    makeTable(*owner, QStringLiteral("latin"), true);

    struct Run {
        const char *encoding, *table;
        bool latin1Only;
    };
    // The LATIN1 client reads only the latin table, since the full table holds a value it could
    // not receive.
    for (const Run run : {Run{"UTF8", "every", false}, Run{"UTF8", "latin", true}, Run{"LATIN1", "latin", true}}) {
        SCOPED_TRACE(run.encoding);
        auto c = connectWithEncoding(database, QLatin1String(run.encoding));
        const QString table = QLatin1String(run.table);
        // The dump ends with one extra newline after the last INSERT.
        EXPECT_EQ(dumpRows(*c, table).toStdString(), (expectedRows(table, run.latin1Only) + QLatin1Char('\n')).toStdString());
    }
}

// The whole table dumped under another schema and loaded back: the same rows.
TEST(DumpValues, EveryValueLoadsBackAsItWas)
{
    const QString database = freshDatabase(QStringLiteral("qvt_dump_values"));
    auto c = connectWithEncoding(database, QStringLiteral("UTF8"));
    runScript(*c, QStringLiteral("DROP SCHEMA IF EXISTS ") + quoteIdent(kSchema) + QStringLiteral(" CASCADE; CREATE SCHEMA ") +
                      quoteIdent(kSchema));
    makeTable(*c, QStringLiteral("every"), false);
    // a value larger than any piece the rows travel in, and many rows around it
    runScript(*c, QStringLiteral("INSERT INTO ") + quoteIdent(kSchema) +
                      QStringLiteral(".every (n, c6) SELECT g, CASE WHEN g = 6000 THEN repeat(E'q''\\\\\\t\\n', 300000)"
                                     " ELSE g || E'\\t''\\\\' || repeat('ü', g % 50) END FROM generate_series(3, 12000) g"));
    PgDumper dump(*c);
    dump.GenerateHeader = false;
    dump.SchemaNames = {kSchema};
    // The script writes the objects into this schema, so running it in the same database yields a
    // copy beside the original.
    dump.TargetSchema = QStringLiteral("Copy \"of\" values");
    const QString script = dump.Backup();
    EXPECT_EQ(dump.RowsWritten, 12000);
    runScript(*c, script);
    const QStringList original = rowsAsText(*c, quoteIdent(kSchema) + QStringLiteral(".every"));
    const QStringList copy = rowsAsText(*c, quoteIdent(dump.TargetSchema) + QStringLiteral(".every"));
    ASSERT_EQ(original.size(), 12000);
    // Text forms are compared row by row; QStringList equality also requires the same number of
    // rows.
    EXPECT_TRUE(original == copy);
    EXPECT_EQ(queryValue(*c, QStringLiteral("SELECT length(c6) FROM ") + quoteIdent(dump.TargetSchema) +
                                 QStringLiteral(".every WHERE n = 6000")),
              QStringLiteral("1500000"));
}
