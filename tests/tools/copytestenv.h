#pragma once
// Shared by the export, clone and transfer tests: the source database, the main window as
// these windows see it, and a text that sums up a schema's objects and rows.
#include "common/iformppal.h"
#include "platform/db/pgquote.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"

#include <QStringList>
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

} // namespace qv::test
