/*
 * Reads the PostgreSQL catalog into the metadata container with fixed statements. refresh lists
 * tables, views and plain functions, keeps those that pass the system-schema check and the filter,
 * and groups foreign-key column pairs into keys. columnsOf reads a relation's columns by oid on
 * first request and caches them on the object, and toXml reads missing columns as it goes.
 * Pointers handed out by objectsOf and the find methods point into m_objects, so clear or refresh
 * leaves them dangling.
 */
#include "acmetadata.h"

#include "platform/db/pgquery.h"
#include "platform/store/atomicfile.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace qv {

namespace {

// Rows of a fixed catalog statement, every field as text.
QVector<QStringList> catalogRows(PgConnection *connection, const QString &sql,
                                 const QList<QPair<QString, QString>> &params = {})
{
    PgQuery query(connection);
    query.setSQL(sql);
    for (const auto &[name, value] : params)
        query.setParam(name, value);
    query.open();
    query.fetchAll();
    QVector<QStringList> rows;
    for (qint64 row = 0; row < query.recordCount(); ++row) {
        QStringList fields;
        for (int f = 0; f < query.fieldCount(); ++f)
            fields << query.value(row, f);
        rows << fields;
    }
    return rows;
}

// Views and materialized views become 'V', ordinary, partitioned and foreign tables 'T', and plain
// functions 'P'; sorting by schema, name and oid text puts overloads of one name next to each
// other.
const char *kObjectsSql =
    "SELECT n.nspname, c.relname, CASE WHEN c.relkind IN ('v', 'm') THEN 'V' ELSE 'T' END, c.oid::text "
    "FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'v', 'm', 'f') "
    "UNION ALL "
    "SELECT n.nspname, p.proname, 'P', p.oid::text "
    "FROM pg_catalog.pg_proc p JOIN pg_catalog.pg_namespace n ON n.oid = p.pronamespace "
    "WHERE p.prokind = 'f' "
    "ORDER BY 1, 2, 4";

// One row per column pair: the two key arrays are unnested in step, and ordering by constraint and
// position keeps each key's rows together and its pairs in order.
const char *kForeignKeysSql =
    "SELECT c.conname, c.conrelid::text, c.confrelid::text, a.attname, af.attname "
    "FROM pg_catalog.pg_constraint c "
    "CROSS JOIN LATERAL unnest(c.conkey, c.confkey) WITH ORDINALITY AS k(child, parent, pos) "
    "JOIN pg_catalog.pg_attribute a ON a.attrelid = c.conrelid AND a.attnum = k.child "
    "JOIN pg_catalog.pg_attribute af ON af.attrelid = c.confrelid AND af.attnum = k.parent "
    "WHERE c.contype = 'f' ORDER BY c.oid, k.pos";

// System columns (attnum 0 or below) and dropped ones are skipped; the oid is bound as text.
const char *kColumnsSql =
    "SELECT a.attname FROM pg_catalog.pg_attribute a "
    "WHERE a.attrelid = CAST(:relid AS pg_catalog.oid) AND a.attnum > 0 AND NOT a.attisdropped "
    "ORDER BY a.attnum";

QString kindWord(AqbObjectKind kind)
{
    switch (kind) {
    case AqbObjectKind::Table: return QStringLiteral("table");
    case AqbObjectKind::View: return QStringLiteral("view");
    case AqbObjectKind::Procedure: return QStringLiteral("procedure");
    }
    return QString();
}

} // namespace

bool aqbMaskMatches(const QString &mask, const QString &text)
{
    if (mask.isEmpty())
        return true;
    // '%' becomes '.*' and '_' becomes '.', and anything else is escaped, so a '.' in a mask is
    // literal; 'cust_%' becomes 'cust..*', which matches 'customers' but not 'cust'.
    QString pattern;
    for (const QChar ch : mask) {
        if (ch == QLatin1Char('%'))
            pattern += QStringLiteral(".*");
        else if (ch == QLatin1Char('_'))
            pattern += QLatin1Char('.');
        else
            pattern += QRegularExpression::escape(QString(ch));
    }
    // The pattern is anchored, so the whole text must match, and '%' also spans line breaks.
    const QRegularExpression re(QRegularExpression::anchoredPattern(pattern),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    return re.match(text).hasMatch();
}

bool TacMetadataFilterItem::appliesTo(AqbObjectKind kind) const
{
    switch (kind) {
    case AqbObjectKind::Table: return tables;
    case AqbObjectKind::View: return views;
    case AqbObjectKind::Procedure: return procedures;
    }
    return false;
}

bool TacMetadataFilterItem::matches(AqbObjectKind kind, const QString &schema, const QString &name) const
{
    return appliesTo(kind) && aqbMaskMatches(schemaMask, schema) && aqbMaskMatches(objectMask, name);
}

bool TacMetadataContainer::isSystemSchema(const QString &schema)
{
    // The prefixes also catch pg_toast_temp_ and every pg_temp_ schema.
    return schema == QLatin1String("pg_catalog") || schema == QLatin1String("information_schema")
        || schema.startsWith(QLatin1String("pg_toast")) || schema.startsWith(QLatin1String("pg_temp_"));
}

bool TacMetadataContainer::listed(AqbObjectKind kind, const QString &schema, const QString &name) const
{
    if (!m_showSystem && isSystemSchema(schema))
        return false;
    // Items that do not apply to the kind are ignored. A matching exclude item drops the object
    // wherever it stands, and when some include item applies, at least one must match; include
    // schema 'sales' plus exclude object 'tmp%' keeps sales.orders and drops sales.tmp_x and
    // hr.staff.
    bool anyInclude = false, included = false;
    for (const TacMetadataFilterItem &item : m_filter) {
        if (!item.appliesTo(kind))
            continue;
        const bool hit = item.matches(kind, schema, name);
        if (item.exclude && hit)
            return false;
        if (!item.exclude) {
            anyInclude = true;
            included = included || hit;
        }
    }
    return !anyInclude || included;
}

void TacMetadataContainer::clear()
{
    // The connection, the filter and the system-objects switch are kept.
    m_loaded = false;
    m_database.clear();
    m_schemas.clear();
    m_objects.clear();
    m_keys.clear();
}

void TacMetadataContainer::refresh()
{
    // m_loaded is set only after both reads finish, so an exception from either leaves it false,
    // with any objects already read still present.
    clear();
    if (!m_connection)
        return;
    m_database = m_connection->databaseName();
    for (const QStringList &row : catalogRows(m_connection, QString::fromLatin1(kObjectsSql))) {
        TacMetadataObject object;
        object.schema = row.value(0);
        object.name = row.value(1);
        const QString kind = row.value(2);
        object.kind = kind == QLatin1String("V")   ? AqbObjectKind::View
                      : kind == QLatin1String("P") ? AqbObjectKind::Procedure
                                                   : AqbObjectKind::Table;
        object.oid = row.value(3);
        // Filtering happens only here; the foreign keys below are kept for every constraint,
        // whether or not their relations are listed.
        if (!listed(object.kind, object.schema, object.name))
            continue;
        if (!m_schemas.contains(object.schema))
            m_schemas << object.schema;
        m_objects << object;
    }
    TacForeignKey *current = nullptr;
    QString currentKey;
    for (const QStringList &row : catalogRows(m_connection, QString::fromLatin1(kForeignKeysSql))) {
        // Consecutive rows of one constraint share its name and child oid; a new key starts when
        // that pair changes, which relies on the statement's ordering.
        const QString key = row.value(0) + QLatin1Char('\n') + row.value(1);
        if (!current || key != currentKey) {
            m_keys.append(TacForeignKey{row.value(0), row.value(1), row.value(2), {}, {}});
            // The pointer is taken again after each append, so a reallocating append never leaves
            // it stale.
            current = &m_keys.last();
            currentKey = key;
        }
        current->childColumns << row.value(3);
        current->parentColumns << row.value(4);
    }
    m_loaded = true;
}

QVector<const TacMetadataObject *> TacMetadataContainer::objectsOf(const QString &schema, AqbObjectKind kind) const
{
    QVector<const TacMetadataObject *> out;
    // Only the previous entry is compared, so overloads count once because the sort placed them
    // together, and the first by oid text is kept.
    for (const TacMetadataObject &object : m_objects)
        if (object.schema == schema && object.kind == kind
            && (out.isEmpty() || out.last()->name != object.name))   // overloaded functions once
            out << &object;
    return out;
}

TacMetadataObject *TacMetadataContainer::findRelation(const QString &schema, const QString &name)
{
    for (TacMetadataObject &object : m_objects)
        if (object.kind != AqbObjectKind::Procedure && object.schema == schema && object.name == name)
            return &object;
    return nullptr;
}

QVector<TacMetadataObject *> TacMetadataContainer::findRelations(const QString &name)
{
    QVector<TacMetadataObject *> out;
    for (TacMetadataObject &object : m_objects)
        if (object.kind != AqbObjectKind::Procedure && object.name == name)
            out << &object;
    return out;
}

const QStringList &TacMetadataContainer::columnsOf(TacMetadataObject &object)
{
    // Without a connection the current empty list is returned and columnsLoaded stays false, so a
    // later call with a connection still reads; an empty result is cached like any other.
    if (!object.columnsLoaded && m_connection) {
        QStringList columns;
        for (const QStringList &row : catalogRows(m_connection, QString::fromLatin1(kColumnsSql),
                                                  {{QStringLiteral("relid"), object.oid}}))
            columns << row.value(0);
        object.columns = columns;
        object.columnsLoaded = true;
    }
    return object.columns;
}

QByteArray TacMetadataContainer::toXml()
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("metadata"));
    xml.writeAttribute(QStringLiteral("database"), m_database);
    for (const QString &schema : m_schemas) {
        xml.writeStartElement(QStringLiteral("schema"));
        xml.writeAttribute(QStringLiteral("name"), schema);
        for (TacMetadataObject &object : m_objects) {
            if (object.schema != schema)
                continue;
            // kindWord names the element, giving for example <schema name='public'><table
            // name='t'><field name='id'/></table></schema>; procedures get no fields.
            xml.writeStartElement(kindWord(object.kind));
            xml.writeAttribute(QStringLiteral("name"), object.name);
            if (object.kind != AqbObjectKind::Procedure)
                for (const QString &column : columnsOf(object)) {
                    xml.writeStartElement(QStringLiteral("field"));
                    xml.writeAttribute(QStringLiteral("name"), column);
                    xml.writeEndElement();
                }
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

void TacMetadataContainer::saveToXml(const QString &path)
{
    writeFileAtomically(path, toXml(), false);
}

} // namespace qv
