#pragma once
#include <QAbstractProxyModel>
#include <QString>
#include <QVector>

namespace qv {

// Grouping of the table view by one column: group rows ("name : value (n)") each followed,
// while expanded, by the rows of its group in their order. The groups hold the rows the
// source shows (the grid frame reads every record before it groups); the grouping is rebuilt
// when the source changes. Group rows map to
// no source row. A model of rows only: the view spans each group row over the columns.
class TGridGroupProxy : public QAbstractProxyModel {
    Q_OBJECT
public:
    static constexpr int GroupRowRole = Qt::UserRole + 10;   // true on group rows

    explicit TGridGroupProxy(QObject *parent = nullptr);

    void setSourceModel(QAbstractItemModel *source) override;
    void setGroupColumn(int column);   // -1: no grouping
    int groupColumn() const { return m_column; }
    int groupCount() const { return int(m_groups.size()); }
    // "Group Row Style": standard group rows, or the shaded office-style ones.
    void setStandardGroupRows(bool on) { m_standard = on; }

    void expandAll();
    void collapseAll();
    void setExpanded(int group, bool expanded);
    bool isExpanded(int group) const;
    bool isGroupRow(int row) const;
    int groupOfRow(int row) const;
    // The position (from 0) of a data row among its group's records; -1 on a group row.
    int positionInGroup(int row) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void layoutRebuilt();

private:
    struct Group {
        QString value;
        QVector<int> rows;   // source rows
        bool expanded = true;
    };
    struct Entry {
        int group;
        int member;   // -1: the group row; else the index in the group's rows
    };
    void rebuild();
    void relayout();

    int m_column = -1;
    bool m_standard = true;
    QVector<Group> m_groups;
    QVector<Entry> m_entries;
    QHash<int, int> m_sourceToRow;
};

} // namespace qv
