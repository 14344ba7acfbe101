#pragma once
#include "griddatamodel.h"
#include "gridsortproxy.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <functional>
#include <QTableView>

namespace qv {

// Hands the value of a view's open cell editor to the model (or drops it) and closes the
// editor, at once.
void FinishCellEdit(QAbstractItemView *view, bool commit = true);

// The indicator column: row numbers (from 0) in a framed cell of fixed width.
class TGridIndicator : public QHeaderView {
    Q_OBJECT
public:
    explicit TGridIndicator(QWidget *parent = nullptr);
    void setRowNumbers(bool on, int width);
    int indicatorWidth() const { return m_width; }
    // The text of a row's cell ("" without row numbers): the record index, or in a grouped
    // view the record's position in its group (nothing on group rows).
    QString cellText(int logicalIndex) const;
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;

private:
    bool m_numbers = false;
    int m_width = 20;
};

// The table view of the grid.
class TGridTableView : public QTableView {
    Q_OBJECT
public:
    explicit TGridTableView(QWidget *parent = nullptr);
    bool incrementalSearch = false;
    bool enterNextCell = false;
    void keyboardSearch(const QString &search) override;
    TGridIndicator *indicator() const { return m_indicator; }
    void moveToNextCell();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    // Enter that finished an edit moves on to the next cell when enterNextCell is set.
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    TGridIndicator *m_indicator;
};

// The card view's model: one row per field of the focused record.
class TGridCardModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TGridCardModel(QObject *parent = nullptr);
    void setSource(TGridDataModel *model);
    void setRecord(int row);
    int record() const { return m_row; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    QPointer<TGridDataModel> m_source;
    int m_row = -1;
};

} // namespace qv
