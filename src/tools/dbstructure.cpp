/*
 * Gives each object a key joining its kind, schema, owning table, name and argument types, and
 * narrows a parsed script's objects to one schema. schemas() and keepSchema() follow one rule for
 * unqualified objects: they count as public when the script names any schema, and as the only
 * schema otherwise.
 */
#include "dbstructure.h"

#include <algorithm>

namespace qv {

QString TDBObject::key() const
{
    // Functions differ by identity and indexes of different tables by table. Example: a table t
    // with no schema gives "0|||t|".
    return QStringLiteral("%1|%2|%3|%4|%5").arg(QString::number(int(type)), schema, table, name, identity);
}

namespace {

const QString kDefaultSchema = QStringLiteral("public");

QStringList namedSchemas(const QVector<TDBObject> &objects)
{
    QStringList out;
    for (const TDBObject &o : objects)
        if (!o.schema.isEmpty() && !out.contains(o.schema))
            out << o.schema;
    return out;
}

bool hasUnnamed(const QVector<TDBObject> &objects)
{
    return std::any_of(objects.begin(), objects.end(), [](const TDBObject &o) { return o.schema.isEmpty(); });
}

} // namespace

QStringList TDBStructure::schemas() const
{
    QStringList out = namedSchemas(objects);
    // beside a named schema, unqualified names are where psql puts them
    if (!out.isEmpty() && hasUnnamed(objects) && !out.contains(kDefaultSchema))
        out << kDefaultSchema;
    out.sort();
    return out;
}

int TDBStructure::keepSchema(const QString &name)
{
    const QStringList named = namedSchemas(objects);
    // With schemas a and b named, keeping a leaves unqualified objects out, while keeping public
    // takes them in.
    const bool unnamedBelong = named.isEmpty() || name == kDefaultSchema;
    const qsizetype before = objects.size();
    for (TDBObject &o : objects)
        if (o.schema.isEmpty() && unnamedBelong)
            o.schema = name;
    // Unqualified objects left out still have an empty schema, so this removes them with the other
    // schemas' objects.
    objects.removeIf([&](const TDBObject &o) { return o.schema != name; });
    schema = name;
    return int(before - objects.size());
}

const TDBObject *TDBStructure::find(const QString &key) const
{
    // A linear search: with equal keys, the first object in script order is returned.
    for (const TDBObject &o : objects)
        if (o.key() == key)
            return &o;
    return nullptr;
}

} // namespace qv
