#pragma once
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class PgConnection;

// A catalog query's values by parameter name, every value as text.
using CatalogParams = QVector<QPair<QString, QString>>;

// The rows of the catalog queries of a run of dumps over many tables (a transfer, a clone of
// a partitioned table): each query runs once with its values and every later dump of the run
// reads its rows from here, so a run costs what its tables cost, not its tables times the
// schema. The rows are the catalog as the first dump saw it. Used by one thread at a time.
class CatalogRowCache {
public:
    // The rows of the query with these values (parameters the query does not name are not
    // bound); read from the server the first time only. Throws PgError.
    QVector<QStringList> rows(PgConnection &connection, const QString &sql, const CatalogParams &params);
    // The same rows by the value of one of their columns, each value's rows in the query's order.
    const QHash<QString, QVector<QStringList>> &grouped(PgConnection &connection, const QString &sql,
                                                        const CatalogParams &params, int column);
    // How many queries went to the server.
    int reads() const { return m_reads; }
    void clear()
    {
        m_rows.clear();
        m_grouped.clear();
    }

private:
    QHash<QString, QVector<QStringList>> m_rows;
    QHash<QString, QHash<QString, QVector<QStringList>>> m_grouped;
    int m_reads = 0;
};

// The rows of a catalog query, through the cache when one is given (every value as text).
// Throws PgError.
QVector<QStringList> ReadCatalogRows(PgConnection &connection, CatalogRowCache *cache, const QString &sql,
                                     const CatalogParams &params = {});

} // namespace qv
