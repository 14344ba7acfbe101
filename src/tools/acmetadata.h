#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class PgConnection;

// The kinds of objects the query builder lists and its metadata filter tells apart.
enum class AqbObjectKind { Table, View, Procedure };

// One item of the builder's metadata filter: object kinds it applies to, a schema mask and an
// object mask ("_" one character, "%" any run of characters; an empty mask matches all) and
// whether the objects it matches are kept (include range) or dropped (exclude range).
struct TacMetadataFilterItem {
    bool tables = true, views = true, procedures = true;
    QString schemaMask, objectMask;
    bool exclude = true;
    bool appliesTo(AqbObjectKind kind) const;
    bool matches(AqbObjectKind kind, const QString &schema, const QString &name) const;
};

// A mask of the filter as a match: case-insensitive, "_" and "%" as in LIKE.
bool aqbMaskMatches(const QString &mask, const QString &text);

// An object: a table, view or function, with its columns once they were read.
struct TacMetadataObject {
    QString schema, name;
    AqbObjectKind kind = AqbObjectKind::Table;
    QString oid;
    QStringList columns;
    bool columnsLoaded = false;
};

// A foreign key between two relations, its columns pair by pair.
struct TacForeignKey {
    QString name;
    QString childOid, parentOid;
    QStringList childColumns, parentColumns;
};

// What the builder knows of the database: the listed schemas and objects (system objects
// only when asked for, then the metadata filter applied), foreign keys between them and
// columns read on demand. Every statement is fixed text with bound values.
class TacMetadataContainer {
public:
    void setConnection(PgConnection *connection) { m_connection = connection; }
    PgConnection *connection() const { return m_connection; }
    void setShowSystemObjects(bool on) { m_showSystem = on; }
    bool showSystemObjects() const { return m_showSystem; }
    QVector<TacMetadataFilterItem> &filter() { return m_filter; }

    // Reads the catalog again (throws PgError); without a connection it stays empty.
    void refresh();
    void clear();
    bool loaded() const { return m_loaded; }

    QString databaseName() const { return m_database; }
    QStringList schemas() const { return m_schemas; }
    const QVector<TacMetadataObject> &objects() const { return m_objects; }
    // Objects of a schema of one kind, in name order.
    QVector<const TacMetadataObject *> objectsOf(const QString &schema, AqbObjectKind kind) const;
    // A listed table or view (nullptr when the builder does not list it).
    TacMetadataObject *findRelation(const QString &schema, const QString &name);
    // Listed relations of that name in any schema.
    QVector<TacMetadataObject *> findRelations(const QString &name);
    // The object's columns, read when first asked for (throws PgError).
    const QStringList &columnsOf(TacMetadataObject &object);
    const QVector<TacForeignKey> &foreignKeys() const { return m_keys; }

    static bool isSystemSchema(const QString &schema);
    bool listed(AqbObjectKind kind, const QString &schema, const QString &name) const;

    // The container as XML text.
    QByteArray toXml();
    void saveToXml(const QString &path);

private:
    PgConnection *m_connection = nullptr;
    bool m_showSystem = false;
    bool m_loaded = false;
    QVector<TacMetadataFilterItem> m_filter;
    QString m_database;
    QStringList m_schemas;
    QVector<TacMetadataObject> m_objects;
    QVector<TacForeignKey> m_keys;
};

} // namespace qv
