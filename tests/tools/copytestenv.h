#pragma once
// Shared by the export, clone and transfer tests: the source database, the main window as
// these windows see it, and a text that sums up a schema's objects and rows.
#include "common/iformppal.h"
#include "platform/db/pgquote.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>


namespace qv::test {

// A database built from tests/fixtures/copytools.sql (rebuilt on every call).
inline void buildCopySource(const QString &database)
{
    buildFixtureDatabase(database, QStringLiteral("copytools.sql"), false);
}

// The main window with its main connection on `database`, current schema `schema`.
struct CopyMainWindow : IFormPpal {
    CopyMainWindow(const QString &database, const QString &schema)
    {
        connection = connectTo(database);
        connection->setSchema(schema);
        PgConn = connection.get();
        formppal = this;
    }
    ~CopyMainWindow() override { formppal = nullptr; }
    std::unique_ptr<PgConnection> connection;
};

// Columns, constraints, indexes, views, functions and triggers of a schema, then the rows of
// each of its tables, one line each; schema names left out, so that two schemas compare.
inline QStringList schemaSummary(PgConnection &c, const QString &schema)
{
    QStringList lines;
    auto add = [&](const QString &sql) {
        for (QString line : queryColumn(c, sql, {schema}))
            lines << line.replace(quoteIdent(schema) + QLatin1Char('.'), QString());
    };
    add(QStringLiteral("SELECT 'col ' || table_name || '.' || column_name || ' ' || data_type || ' ' || "
                       "coalesce(column_default, '') || ' ' || is_nullable || ' ' || is_identity "
                       "FROM information_schema.columns WHERE table_schema = $1 ORDER BY 1"));
    add(QStringLiteral("SELECT 'con ' || cl.relname || ' ' || co.conname || ' ' || pg_get_constraintdef(co.oid) "
                       "FROM pg_constraint co JOIN pg_class cl ON cl.oid = co.conrelid "
                       "JOIN pg_namespace n ON n.oid = cl.relnamespace WHERE n.nspname = $1 ORDER BY 1"));
    add(QStringLiteral("SELECT 'idx ' || indexdef FROM pg_indexes WHERE schemaname = $1 ORDER BY 1"));
    add(QStringLiteral("SELECT 'view ' || viewname || ' ' || definition FROM pg_views WHERE schemaname = $1 ORDER BY 1"));
    add(QStringLiteral("SELECT 'fn ' || p.proname || '(' || pg_get_function_identity_arguments(p.oid) || ') ' || "
                       "md5(p.prosrc) FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                       "WHERE n.nspname = $1 ORDER BY 1"));
    add(QStringLiteral("SELECT 'trg ' || cl.relname || ' ' || t.tgname FROM pg_trigger t JOIN pg_class cl ON "
                       "cl.oid = t.tgrelid JOIN pg_namespace n ON n.oid = cl.relnamespace "
                       "WHERE n.nspname = $1 AND NOT t.tgisinternal ORDER BY 1"));
    add(QStringLiteral("SELECT 'type ' || t.typname || ' ' || t.typtype::text FROM pg_type t JOIN pg_namespace n "
                       "ON n.oid = t.typnamespace WHERE n.nspname = $1 AND t.typtype IN ('e', 'd') ORDER BY 1"));
    for (const QString &table :
         queryColumn(c, QStringLiteral("SELECT tablename FROM pg_tables WHERE schemaname = $1 ORDER BY 1"), {schema}))
        lines << queryColumn(c, QStringLiteral("SELECT %1 || ' ' || t::text FROM %2 t ORDER BY t::text")
                                    .arg(quoteLiteral(QStringLiteral("row ") + table), qualified(schema, table)));
    return lines;
}

// An md5 of the rows of each table of the schema (partitions included), one line each.
inline QStringList rowDigests(PgConnection &c, const QString &schema)
{
    return queryColumn(c, QStringLiteral("SELECT c.relname || ' ' || coalesce((pg_catalog.xpath('/row/m/text()', pg_catalog.query_to_xml("
                                         "pg_catalog.format('SELECT md5(string_agg(t::text, E''\\n'' ORDER BY t::text)) AS m"
                                         " FROM %I.%I t', n.nspname, c.relname), false, true, '')))[1]::text, '-')"
                                         " FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace"
                                         " WHERE n.nspname = $1 AND c.relkind = 'r' ORDER BY 1"),
                       {schema});
}

// pg_dump --schema-only of one schema, without comment lines and blank lines.
inline QStringList schemaDumpLines(const QString &database, const QString &schema)
{
    const PgConnectParams p = serverParams(true, database);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    process.setProcessEnvironment(env);
    process.start(requireEnv("PGBIN") + QStringLiteral("/pg_dump"),
                  {QStringLiteral("-h"), p.host, QStringLiteral("-p"), QString::number(p.port), QStringLiteral("-U"), p.user,
                   QStringLiteral("-d"), database, QStringLiteral("--schema-only"), QStringLiteral("-n"), schema});
    EXPECT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitCode(), 0) << schema.toStdString() << ": " << process.readAllStandardError().toStdString();
    QStringList lines;
    for (const QString &line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (!line.isEmpty() && !line.startsWith(QLatin1String("--")) && !line.startsWith(QLatin1String("\\restrict")) &&
            !line.startsWith(QLatin1String("\\unrestrict")))
            lines << line;
    return lines;
}

} // namespace qv::test
