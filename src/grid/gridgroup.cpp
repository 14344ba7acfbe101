/*
 * Turns a flat table model into a flat list of group header rows, each followed by its member rows
 * while expanded. rebuild recomputes the groups from the source and relayout recomputes the
 * visible rows; every change of grouping, expansion or source data goes through one or both inside
 * a model reset, then emits layoutRebuilt. m_entries gives each proxy row its group and member,
 * and m_sourceToRow maps back only the source rows that are currently visible.
 */
#include "gridgroup.h"

#include "griddatamodel.h"

#include <QAbstractProxyModel>
#include <QColor>
#include <QFont>
#include <QMap>

namespace qv {

TGridGroupProxy::TGridGroupProxy(QObject *parent) : QAbstractProxyModel(parent) {}

void TGridGroupProxy::setSourceModel(QAbstractItemModel *source)
{
    // Drops every connection from the old source to this proxy so a replaced model no longer
    // triggers rebuilds.
    if (sourceModel())
        disconnect(sourceModel(), nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        connect(source, &QAbstractItemModel::modelReset, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::rowsInserted, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { rebuild(); });
        connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &a, const QModelIndex &b) {
            // A change that touches the grouped column can move rows between groups, so it needs a
            // full rebuild rather than a data notification.
            if (m_column >= a.column() && m_column <= b.column()) {
                rebuild();
                return;
            }
            // Only the first and last rows of the changed range are mapped, and proxy order
            // follows group order, so the emitted range can cover rows outside the change.
            const QModelIndex from = mapFromSource(a), to = mapFromSource(b);
            if (from.isValid() && to.isValid())
                emit dataChanged(index(from.row(), a.column()), index(to.row(), b.column()));
            else
                emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        });
    }
    rebuild();
}

void TGridGroupProxy::setGroupColumn(int column)
{
    m_column = column;
    rebuild();
}

void TGridGroupProxy::rebuild()
{
    beginResetModel();
    m_groups.clear();
    QAbstractItemModel *source = sourceModel();
    if (source) {
        const int rows = source->rowCount();
        // With no grouping column, or one the source does not have, every source row goes into a
        // single group with an empty value.
        if (m_column < 0 || m_column >= source->columnCount()) {
            Group all;
            all.rows.reserve(rows);
            for (int r = 0; r < rows; ++r)
                all.rows.append(r);
            m_groups.append(all);
        } else {
            // Rows are grouped by their display text, and groups keep the order in which each
            // value first appears. For values A, B, A the groups are A with source rows 0 and 2,
            // then B with row 1.
            QMap<QString, int> byValue;
            QVector<QVariant> order;
            for (int r = 0; r < rows; ++r) {
                const QString value = source->index(r, m_column).data(Qt::DisplayRole).toString();
                auto it = byValue.find(value);
                if (it == byValue.end()) {
                    it = byValue.insert(value, int(m_groups.size()));
                    // A new group starts out expanded, so a rebuild opens every group again.
                    Group g;
                    g.value = value;
                    m_groups.append(g);
                }
                m_groups[*it].rows.append(r);
            }
        }
    }
    relayout();
    endResetModel();
    emit layoutRebuilt();
}

void TGridGroupProxy::relayout()
{
    m_entries.clear();
    m_sourceToRow.clear();
    // Without grouping there are no header rows and the expanded flags are ignored, so all rows
    // stay visible.
    const bool grouped = m_column >= 0;
    for (int g = 0; g < m_groups.size(); ++g) {
        if (grouped)
            m_entries.append({g, -1});
        if (!grouped || m_groups.at(g).expanded) {
            for (int m = 0; m < m_groups.at(g).rows.size(); ++m) {
                // For the groups A (rows 0, 2) and B (row 1), all expanded, the entries are A
                // header, A0, A2, B header, B1, and this map becomes {0→1, 2→2, 1→4}.
                m_sourceToRow.insert(m_groups.at(g).rows.at(m), int(m_entries.size()));
                m_entries.append({g, m});
            }
        }
    }
}

void TGridGroupProxy::setExpanded(int group, bool expanded)
{
    // Out-of-range groups and calls that would not change the state return without resetting the
    // view.
    if (group < 0 || group >= m_groups.size() || m_groups.at(group).expanded == expanded)
        return;
    beginResetModel();
    m_groups[group].expanded = expanded;
    relayout();
    endResetModel();
    emit layoutRebuilt();
}

void TGridGroupProxy::expandAll()
{
    beginResetModel();
    for (Group &g : m_groups)
        g.expanded = true;
    relayout();
    endResetModel();
    emit layoutRebuilt();
}

void TGridGroupProxy::collapseAll()
{
    // Without grouping there is nothing to collapse.
    if (m_column < 0)
        return;
    beginResetModel();
    for (Group &g : m_groups)
        g.expanded = false;
    relayout();
    endResetModel();
    emit layoutRebuilt();
}

bool TGridGroupProxy::isExpanded(int group) const { return group >= 0 && group < m_groups.size() && m_groups.at(group).expanded; }

bool TGridGroupProxy::isGroupRow(int row) const { return row >= 0 && row < m_entries.size() && m_entries.at(row).member < 0; }

int TGridGroupProxy::groupOfRow(int row) const { return row >= 0 && row < m_entries.size() ? m_entries.at(row).group : -1; }

int TGridGroupProxy::positionInGroup(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row).member : -1;
}

QModelIndex TGridGroupProxy::index(int row, int column, const QModelIndex &parent) const
{
    // The model is flat: only top-level indexes that fall within the current entries and columns
    // are valid.
    if (parent.isValid() || row < 0 || row >= m_entries.size() || column < 0 || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex TGridGroupProxy::parent(const QModelIndex &) const { return {}; }

int TGridGroupProxy::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

int TGridGroupProxy::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !sourceModel() ? 0 : sourceModel()->columnCount();
}

QModelIndex TGridGroupProxy::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel())
        return {};
    const Entry &e = m_entries.at(proxyIndex.row());
    // A group row stands for no source record, so it maps to an invalid index.
    if (e.member < 0)
        return {};
    return sourceModel()->index(m_groups.at(e.group).rows.at(e.member), proxyIndex.column());
}

QModelIndex TGridGroupProxy::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const auto it = m_sourceToRow.constFind(sourceIndex.row());
    return it == m_sourceToRow.constEnd() ? QModelIndex() : index(*it, sourceIndex.column());
}

QVariant TGridGroupProxy::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const Entry &e = m_entries.at(index.row());
    // Member rows take their data from the source through mapToSource.
    if (e.member >= 0)
        return QAbstractProxyModel::data(index, role);
    if (role == GroupRowRole)
        return true;
    // The office style shades every cell of a group row, not only the first.
    if (role == Qt::BackgroundRole && !m_standard)
        return QColor(0xDD, 0xE6, 0xF4);
    if (index.column() != 0)
        return {};
    const Group &g = m_groups.at(e.group);
    // For example, a collapsed group of three rows in a column headed City with the value Oslo
    // reads "+ City : Oslo (3)".
    if (role == Qt::DisplayRole) {
        const QString name = sourceModel()->headerData(m_column, Qt::Horizontal).toString();
        return QStringLiteral("%1 %2 : %3 (%4)")
            .arg(g.expanded ? QStringLiteral("-") : QStringLiteral("+"), name, g.value, QString::number(g.rows.size()));
    }
    if (role == Qt::FontRole) {
        QFont f;
        f.setBold(true);
        return f;
    }
    return {};
}

Qt::ItemFlags TGridGroupProxy::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Group rows can be selected but never edited.
    if (m_entries.at(index.row()).member < 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return QAbstractProxyModel::flags(index);
}

QVariant TGridGroupProxy::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return sourceModel() ? sourceModel()->headerData(section, orientation, role) : QVariant();
    // The row header shows the proxy row number from 0, counting group rows.
    return role == Qt::DisplayRole ? QVariant(QString::number(section)) : QVariant();
}

} // namespace qv
