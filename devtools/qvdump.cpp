// qvdump: developer tool around the catalog dumper.
//   qvdump [--schema NAME]... [--schema-only|--data-only] CONNINFO
// Writes the dump of the named schemas (every user schema when none is named) to standard
// output: every object kind the dumper knows, schema and data, constraints on, drops first,
// no header; with no schema named, the database's own default privileges too. CONNINFO is a
// libpq connection string. Objects the script cannot make (of the database too, when no schema
// is named) are named on standard error ("qvdump: not written: ..."), and so are rows that may
// not load ("qvdump: warning: ...", e.g. tables whose foreign keys form a cycle). On failure it prints "qvdump: message" on
// standard error and exits with 1.

#include "catalog/pgdumper.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: qvdump [--schema NAME]... [--schema-only|--data-only] CONNINFO\n");
    return 2;
}

qv::PgConnectParams paramsOf(const QByteArray &conninfo)
{
    qv::PgConnectParams p = qv::PgConnectParams::fromConnectionString(conninfo);
    p.applicationName = QStringLiteral("qvdump");
    return p;
}

QStringList userSchemas(qv::PgConnection &connection)
{
    qv::PgQuery query(&connection);
    query.setSQL(QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_namespace n"
                                " WHERE n.nspname <> 'information_schema' AND n.nspname !~ '^pg_'"
                                " ORDER BY n.nspname COLLATE \"C\""));
    query.open();
    query.fetchAll();
    QStringList schemas;
    for (qint64 r = 0; r < query.fetchedCount(); ++r)
        schemas << query.value(r, 0);
    return schemas;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList schemas;
    qv::TDumpMode mode = qv::dmAll;
    QByteArray conninfo;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--schema") == 0 && i + 1 < argc)
            schemas << QString::fromUtf8(argv[++i]);
        else if (std::strcmp(argv[i], "--schema-only") == 0)
            mode = qv::dmSchema;
        else if (std::strcmp(argv[i], "--data-only") == 0)
            mode = qv::dmData;
        else if (argv[i][0] == '-' || !conninfo.isNull())
            return usage();
        else
            conninfo = QByteArray(argv[i]);
    }
    if (conninfo.isNull())
        return usage();
    try {
        qv::PgConnection connection;
        connection.open(paramsOf(conninfo));
        qv::PgDumper dumper(connection);
        dumper.Mode = mode;
        dumper.ObjectTypes = qv::kAllDumpObjectsButDatabase;
        dumper.SchemaNames = schemas.isEmpty() ? userSchemas(connection) : schemas;
        dumper.WholeDatabase = schemas.isEmpty();
        dumper.GenerateHeader = false;
        dumper.AddDrop = true;
        dumper.CreateConstraints = true;
        dumper.WarnNeedsOutside = true;
        QFile out;
        if (!out.open(stdout, QIODevice::WriteOnly))
            throw std::runtime_error("cannot write to standard output");
        // the dumper writes UTF-8 whatever the database's encoding: psql must read it as such
        if (out.write("SET client_encoding = 'UTF8';\n\n") < 0)
            throw std::runtime_error("cannot write to standard output");
        dumper.Backup(out);
        if (!out.flush())
            throw std::runtime_error("cannot write to standard output");
        for (const QString &what : dumper.LeftOut)
            std::fprintf(stderr, "qvdump: not written: %s\n", what.toUtf8().constData());
        for (const QString &what : dumper.Warnings)
            std::fprintf(stderr, "qvdump: warning: %s\n", what.toUtf8().constData());
        connection.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "qvdump: %s\n", e.what());
        return 1;
    }
    return 0;
}
