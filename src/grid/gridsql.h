#pragma once
#include "griddatamodel.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class PgConnection;

// Per result column: the table it comes from and its attnum there (0, 0 when computed).
struct ResultOrigin {
    QVector<Oid> tables;
    QVector<int> columns;
    QString error;   // why the statement could not be described (empty: it could)
};

// Describes a statement without running it (the unnamed prepared statement); `:name`
// parameters are translated as the query does.
ResultOrigin DescribeResultOrigin(PgConnection &connection, const QString &sql, bool paramCheck);

struct TableKeyInfo {
    QString schema, table;
    QHash<int, QString> columnNames;   // attnum -> name
    QSet<int> withDefault;             // attnums that get a value of their own on INSERT
    QSet<int> generated;               // attnums the server computes (never written)
    QSet<int> identityAlways;          // GENERATED ALWAYS AS IDENTITY: written only with OVERRIDING SYSTEM VALUE
    QVector<QVector<int>> keys;        // the primary key first, then unique NOT NULL indexes
};
TableKeyInfo ReadTableKeyInfo(PgConnection &connection, Oid table);

// Of the given types, those whose values are texts (the string category, domains over it,
// xml): there '' is a value of its own; for the others an emptied cell means NULL.
QSet<Oid> ReadTextTypes(PgConnection &connection, const QVector<Oid> &types);

// One record to write: the table's columns present in the result.
struct GridWrite {
    QString schema, table;
    QVector<int> resultColumns;
    QStringList columnNames;
    QVector<bool> binary;      // bytea: sent as binary
    GridRow values;            // new values
    QVector<bool> modified;
    GridRow keyValues;         // the key's values before the change
    QVector<bool> isKey;
    bool overridingSystemValue = false;   // INSERT: the identity ALWAYS columns take the values given
};

// INSERT / UPDATE ... RETURNING the written columns (in GridWrite order); DELETE by the key.
GridStatement BuildInsert(const GridWrite &write);
GridStatement BuildUpdate(const GridWrite &write);
GridStatement BuildDelete(const QString &schema, const QString &table, const QStringList &keyNames,
                          const GridRow &keyValues, const QVector<bool> &binary);
// Checks a finished write: an INSERT or UPDATE returns its one row, a DELETE removes one row;
// else throws EGridError (another session deleted the record or changed its key).
void CheckWritten(const GridStatement &statement, qint64 returnedRows, qint64 affectedRows);
// The values a statement's RETURNING row gives (nullopt: NULL), from an opened query.
GridRow ReturnedRow(const PgQuery &result);

// Runs a statement at once and waits for it: CheckWritten's checks, then the returned row.
GridRow ExecuteStatement(PgConnection &connection, const GridStatement &statement);

// bytea text form ("\x0a0b", or the old escape form) to bytes and back (hex form).
QByteArray ByteaFromText(const QString &text);
QString ByteaToText(const QByteArray &bytes);

} // namespace qv
