#pragma once
#include <QTableWidget>
#include <functional>

class QComboBox;

namespace qv {

class TacQueryBuilder;

// The columns grid under the diagram: a row per column or expression of the query with its
// output tick, alias, sort type and order, grouping, aggregate and criteria, and an empty row
// at the end where a new expression is typed. Edits change the builder's query at once.
class TacColumnsGrid : public QTableWidget {
    Q_OBJECT
public:
    enum Column { colOutput, colExpression, colAlias, colSortType, colSortOrder, colGrouping, colAggregate, colCriteria, colCount };
    explicit TacColumnsGrid(TacQueryBuilder *builder);

    // Shows the builder's query (rows kept while they stay the same rows).
    void sync();
    // The combo boxes of a row (sort type, aggregate).
    QComboBox *sortCombo(int row) const;
    QComboBox *aggregateCombo(int row) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void cellEdited(QTableWidgetItem *item);
    void fillRow(int row);
    QString rowKey(int field) const;
    void later(const std::function<void()> &edit);

    TacQueryBuilder *m_builder;
    QStringList m_keys;
    bool m_filling = false;
};

} // namespace qv
