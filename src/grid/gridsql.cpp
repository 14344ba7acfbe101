/*
 * Runs the grid's record writes and catalog reads on a PostgreSQL connection through libpq. Every
 * parameterized statement goes through execParams, which encodes each value for the server (or
 * decodes bytea text into raw bytes), sends it and throws the connection's error unless the
 * command succeeded. The catalog readers find a table's name, its column flags, its usable unique
 * keys and which types are text-like, while DescribeResultOrigin learns which table column each
 * result field comes from. The Build functions only assemble SQL and numbered parameters into a
 * GridStatement, and ExecuteStatement runs one and lets CheckWritten demand that exactly one
 * record was touched.
 */
#include "gridsql.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgmonitor.h"
#include "platform/db/pgparams.h"
#include "platform/db/pgquote.h"

#include <libpq-fe.h>
#include <memory>

namespace qv {

namespace {

// The type sent with binary parameters, so the server takes their bytes as bytea instead of
// inferring a type from context.
constexpr Oid kByteaOid = 17;

// Lets a Result free its PGresult with PQclear on every exit, including when execParams throws
// after reading it.
struct ResultDeleter {
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// A value with its wire form: binary values are sent as raw bytea bytes (format 1), the others as
// text in the server's encoding.
struct Param {
    GridValue value;
    bool binary = false;
};

// One statement through the extended protocol with text or binary parameters.
Result execParams(PgConnection &conn, const QString &sql, const QVector<Param> &params)
{
    conn.prepareForStatement();
    conn.trace(sql, int(PgTraceKind::Statement));
    // Reserved to the parameter count so the vector does not reallocate while `values` holds
    // pointers into its arrays.
    std::vector<QByteArray> storage;
    storage.reserve(size_t(params.size()));
    std::vector<const char *> values;
    std::vector<int> lengths, formats;
    std::vector<Oid> types;
    for (const Param &p : params) {
        if (!p.value) {
            // A null keeps an empty entry so storage, lengths, formats and types stay in step with
            // values; libpq reads a null pointer as SQL NULL.
            storage.emplace_back();
            values.push_back(nullptr);
        } else {
            storage.push_back(p.binary ? ByteaFromText(*p.value) : conn.toServer(*p.value));
            values.push_back(storage.back().constData());
        }
        lengths.push_back(int(storage.back().size()));
        formats.push_back(p.binary ? 1 : 0);
        // Text parameters get type 0, leaving their type to the server from the statement.
        types.push_back(p.binary ? kByteaOid : 0);
    }
    // The last argument asks for text results, which text() and returnedRow read.
    Result r(PQexecParams(conn.handle(), conn.toServer(sql).constData(), int(values.size()), types.data(),
                          values.data(), lengths.data(), formats.data(), 0));
    // A missing result counts as a fatal error, so the error is built from the connection.
    const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK)
        throw conn.makeError(r.get());
    return r;
}

QString text(PgConnection &conn, const PGresult *r, int row, int field)
{
    // The length is passed so the value is decoded by its byte count rather than up to a
    // terminator.
    return conn.fromServer(PQgetvalue(r, row, field), PQgetlength(r, row, field));
}

// Reads only row 0, the one row a RETURNING write gives back; SQL NULL becomes an empty GridValue.
GridRow returnedRow(PgConnection &conn, const PGresult *r)
{
    GridRow row;
    for (int f = 0; f < PQnfields(r); ++f)
        row.append(PQgetisnull(r, 0, f) ? GridValue() : GridValue(text(conn, r, 0, f)));
    return row;
}

// Every column of the write is returned, in the same order as columnNames, so the caller gets the
// record as the server stored it.
QString returningList(const GridWrite &w)
{
    QStringList names;
    for (const QString &n : w.columnNames)
        names << quoteIdent(n);
    return names.join(QStringLiteral(", "));
}

} // namespace

QByteArray ByteaFromText(const QString &text)
{
    // The hex form, e.g. "\x41ff", gives the bytes 0x41 and 0xff.
    if (text.startsWith(QLatin1String("\\x")))
        return QByteArray::fromHex(text.mid(2).toLatin1());
    // the escape form: \\ and \ooo
    QByteArray out;
    const QByteArray in = text.toLatin1();
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size() && in[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (in[i] == '\\' && i + 3 < in.size()) {
            out += char(in.mid(i + 1, 3).toInt(nullptr, 8));
            i += 3;
        } else {
            out += in[i];
        }
    }
    return out;
}

// Always writes the hex form, which ByteaFromText reads back unchanged.
QString ByteaToText(const QByteArray &bytes) { return QStringLiteral("\\x") + QString::fromLatin1(bytes.toHex()); }

ResultOrigin DescribeResultOrigin(PgConnection &conn, const QString &sql, bool paramCheck)
{
    ResultOrigin origin;
    conn.prepareForStatement();
    // With paramCheck the text is first passed through translateParams, and that text is what is
    // prepared.
    const QString statement = paramCheck ? translateParams(sql, conn.standardConformingStrings()).sql : sql;
    // In the user's open transaction a statement that cannot be prepared (a text of several
    // statements) would abort it: the attempt is enclosed in a savepoint.
    const bool guarded = conn.transactionStatus() == PgTransactionStatus::InTransaction;
    // The savepoint commands' results are dropped unchecked.
    const auto command = [&](const char *text) { Result(PQexec(conn.handle(), text)); };
    if (guarded)
        command("SAVEPOINT qv_describe");
    // Prepared as the unnamed statement, which the next unnamed prepare replaces; only its
    // description is used.
    Result prepared(PQprepare(conn.handle(), "", conn.toServer(statement).constData(), 0, nullptr));
    if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK) {
        origin.error = PgConnection::errorFromResult(prepared.get(), conn.handle()).message;
        // Rolling back to the savepoint keeps the user's transaction usable; the savepoint is then
        // released on both paths.
        if (guarded)
            command("ROLLBACK TO SAVEPOINT qv_describe");
    }
    if (guarded)
        command("RELEASE SAVEPOINT qv_describe");
    if (!origin.error.isEmpty())
        return origin;
    Result described(PQdescribePrepared(conn.handle(), ""));
    if (!described || PQresultStatus(described.get()) != PGRES_COMMAND_OK) {
        origin.error = PgConnection::errorFromResult(described.get(), conn.handle()).message;
        return origin;
    }
    // PQftable and PQftablecol give 0 for a field that is not a plain table column, such as an
    // expression.
    for (int f = 0; f < PQnfields(described.get()); ++f) {
        origin.tables.append(PQftable(described.get(), f));
        origin.columns.append(PQftablecol(described.get(), f));
    }
    return origin;
}

TableKeyInfo ReadTableKeyInfo(PgConnection &conn, Oid table)
{
    TableKeyInfo info;
    const QString oid = QString::number(table);
    // Schema and table stay empty when the OID matches no relation.
    Result r = execParams(conn,
                          QStringLiteral("SELECT n.nspname, c.relname FROM pg_catalog.pg_class c "
                                         "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = $1"),
                          {Param{oid}});
    if (PQntuples(r.get()) == 1) {
        info.schema = text(conn, r.get(), 0, 0);
        info.table = text(conn, r.get(), 0, 1);
    }
    // Only live user columns; field 3 is true when the server fills the column without a given
    // value (default, identity or generated), field 5 when it is an identity column that needs
    // OVERRIDING SYSTEM VALUE to be written.
    r = execParams(conn,
                   QStringLiteral("SELECT attnum, attname, attnotnull, "
                                  "atthasdef OR attidentity <> '' OR attgenerated <> '', attgenerated <> '', attidentity = 'a' "
                                  "FROM pg_catalog.pg_attribute "
                                  "WHERE attrelid = $1 AND attnum > 0 AND NOT attisdropped"),
                   {Param{oid}});
    QHash<int, bool> notNull;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const int attnum = text(conn, r.get(), i, 0).toInt();
        info.columnNames.insert(attnum, text(conn, r.get(), i, 1));
        notNull.insert(attnum, text(conn, r.get(), i, 2) == u"t");
        if (text(conn, r.get(), i, 3) == u"t")
            info.withDefault.insert(attnum);
        if (text(conn, r.get(), i, 4) == u"t")
            info.generated.insert(attnum);
        if (text(conn, r.get(), i, 5) == u"t")
            info.identityAlways.insert(attnum);
    }
    // Unique, valid, non-partial indexes on plain columns, the primary key first, then fewer key
    // columns, then older indexes, so keys.first() is the preferred key.
    r = execParams(conn,
                   QStringLiteral("SELECT indisprimary, array_to_string(indkey, ' ') FROM pg_catalog.pg_index "
                                  "WHERE indrelid = $1 AND indisunique AND indisvalid AND indpred IS NULL "
                                  "AND indexprs IS NULL ORDER BY indisprimary DESC, indnkeyatts, indexrelid"),
                   {Param{oid}});
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        const bool primary = text(conn, r.get(), i, 0) == u"t";
        QVector<int> key;
        bool usable = true;
        // indkey is read as space-separated column numbers, e.g. "1 3" gives the key {1, 3}.
        for (const QString &part : text(conn, r.get(), i, 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const int attnum = part.toInt();
            key.append(attnum);
            // A non-primary unique key is usable only if all its columns are NOT NULL: NULLs may
            // repeat under a unique index and never match "=".
            usable = usable && (primary || notNull.value(attnum));
        }
        if (usable && !key.isEmpty())
            info.keys.append(key);
    }
    return info;
}

QSet<Oid> ReadTextTypes(PgConnection &conn, const QVector<Oid> &types)
{
    QStringList list;
    for (Oid t : types)
        list << QString::number(t);
    Result r = execParams(conn,
                          QStringLiteral("SELECT oid FROM pg_catalog.pg_type WHERE oid = ANY ($1::pg_catalog.oid[]) "
                                         "AND (typcategory = 'S' OR oid = 'pg_catalog.xml'::pg_catalog.regtype)"),
                          {Param{QStringLiteral("{") + list.join(QLatin1Char(',')) + QStringLiteral("}")}});
    QSet<Oid> text;
    for (int i = 0; i < PQntuples(r.get()); ++i)
        text.insert(Oid(QByteArray(PQgetvalue(r.get(), i, 0)).toULong()));
    return text;
}

namespace {

// params and binary grow together, so a placeholder's number is params.size() right after its
// append.
void addParam(GridStatement &statement, const GridValue &value, bool binary)
{
    statement.params.append(value);
    statement.binary.append(binary);
}

// Numbers continue after the statement's existing parameters, e.g. an UPDATE with two SET values
// and one key column gives key = $3.
QString keyCondition(GridStatement &statement, const QStringList &keyNames, const GridRow &keyValues,
                     const QVector<bool> &binary)
{
    QStringList parts;
    for (int i = 0; i < keyNames.size(); ++i) {
        addParam(statement, keyValues.value(i), binary.value(i));
        parts << quoteIdent(keyNames.at(i)) + QStringLiteral(" = $") + QString::number(statement.params.size());
    }
    return parts.join(QStringLiteral(" AND "));
}

Result runStatement(PgConnection &conn, const GridStatement &statement)
{
    QVector<Param> params;
    for (int i = 0; i < statement.params.size(); ++i)
        params.append(Param{statement.params.at(i), statement.binary.value(i)});
    return execParams(conn, statement.sql, params);
}

} // namespace

// Only modified columns are listed, e.g. a and c give "(a, c) ... VALUES ($1, $2)"; with none
// modified the row gets DEFAULT VALUES, without the overriding clause.
GridStatement BuildInsert(const GridWrite &w)
{
    GridStatement statement;
    statement.kind = GridStatement::Kind::Insert;
    statement.target = qualified(w.schema, w.table);
    QStringList names, placeholders;
    for (int i = 0; i < w.columnNames.size(); ++i) {
        if (!w.modified.value(i))
            continue;
        names << quoteIdent(w.columnNames.at(i));
        addParam(statement, w.values.value(i), w.binary.value(i));
        placeholders << QStringLiteral("$") + QString::number(statement.params.size());
    }
    statement.sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2")
                                          .arg(statement.target, returningList(w))
                                    : QStringLiteral("INSERT INTO %1 (%2)%3 VALUES (%4) RETURNING %5")
                                          .arg(statement.target, names.join(QStringLiteral(", ")),
                                               w.overridingSystemValue ? QStringLiteral(" OVERRIDING SYSTEM VALUE")
                                                                       : QString(),
                                               placeholders.join(QStringLiteral(", ")), returningList(w));
    return statement;
}

GridStatement BuildUpdate(const GridWrite &w)
{
    GridStatement statement;
    statement.kind = GridStatement::Kind::Update;
    statement.target = qualified(w.schema, w.table);
    QStringList sets;
    QStringList keyNames;
    GridRow keyValues;
    QVector<bool> keyBinary;
    for (int i = 0; i < w.columnNames.size(); ++i) {
        // Key columns are matched on keyValues rather than the new values, so an edit of the key
        // still finds the stored record.
        if (w.isKey.value(i)) {
            keyNames << w.columnNames.at(i);
            keyValues << w.keyValues.value(i);
            keyBinary << w.binary.value(i);
        }
        if (!w.modified.value(i))
            continue;
        addParam(statement, w.values.value(i), w.binary.value(i));
        sets << quoteIdent(w.columnNames.at(i)) + QStringLiteral(" = $") + QString::number(statement.params.size());
    }
    // The key parameters come after every SET parameter.
    const QString where = keyCondition(statement, keyNames, keyValues, keyBinary);
    statement.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 RETURNING %4")
                        .arg(statement.target, sets.join(QStringLiteral(", ")), where, returningList(w));
    return statement;
}

GridStatement BuildDelete(const QString &schema, const QString &table, const QStringList &keyNames,
                          const GridRow &keyValues, const QVector<bool> &binary)
{
    GridStatement statement;
    statement.kind = GridStatement::Kind::Delete;
    statement.target = qualified(schema, table);
    const QString where = keyCondition(statement, keyNames, keyValues, binary);
    statement.sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(statement.target, where);
    return statement;
}

// Insert and Update count the rows RETURNING gave back; Delete has no RETURNING and counts
// affected rows instead. Any count but 1 throws, e.g. an UPDATE whose key matched nothing.
void CheckWritten(const GridStatement &statement, qint64 returnedRows, qint64 affectedRows)
{
    switch (statement.kind) {
    case GridStatement::Kind::Insert:
        if (returnedRows != 1)
            throw EGridError(QStringLiteral("The record was not inserted into ") + statement.target);
        return;
    case GridStatement::Kind::Update:
    case GridStatement::Kind::Delete:
        if ((statement.kind == GridStatement::Kind::Update ? returnedRows : affectedRows) != 1)
            throw EGridError(QStringLiteral("The record was not found in ") + statement.target +
                             QStringLiteral(": another session deleted it or changed its key"));
        return;
    }
}

// Row 0 of an already run query, with NULL fields as empty values.
GridRow ReturnedRow(const PgQuery &result)
{
    GridRow row;
    for (int f = 0; f < result.fieldCount(); ++f)
        row.append(result.isNull(qint64(0), f) ? GridValue() : GridValue(result.value(qint64(0), f)));
    return row;
}

GridRow ExecuteStatement(PgConnection &conn, const GridStatement &statement)
{
    Result r = runStatement(conn, statement);
    // PQcmdTuples is text; an empty count reads as 0.
    CheckWritten(statement, PQntuples(r.get()), QByteArray(PQcmdTuples(r.get())).toLongLong());
    // A delete returns no row, so an empty GridRow stands for it.
    return statement.kind == GridStatement::Kind::Delete ? GridRow() : returnedRow(conn, r.get());
}

} // namespace qv
