// The data grid frame's grouping, the record order its exports and reports follow, and the
// column commands.
#include "fracxdbgrid.h"

#include "common/guard.h"
#include "gridcolumnsdialog.h"
#include "gridgroup.h"
#include "platform/ui/prompts.h"

#include <QComboBox>
#include <QHash>

namespace qv {

// A column past the last one counts as no grouping. Grouping reads every record first. If that
// read fails or is cancelled, showGroupChoice puts the combo box back on the grouping that is
// actually shown.
void TframeCxdbgrid::setGroupColumn(int column)
{
    if (column >= m_model->columnCount())
        column = -1;
    if (column < 0)
        showGrouping(-1);
    else   // every record takes part in the grouping
        fetchAllThen([this, column] { showGrouping(column); }, [this] { showGroupChoice(); });
}

void TframeCxdbgrid::showGroupChoice()
{
    // A value that no item holds falls back to the first item.
    const int item = cxGroupBy->findData(groupColumn());
    cxGroupBy->setCurrentIndex(item < 0 ? 0 : item);
}

void TframeCxdbgrid::showGrouping(int column)
{
    // The focused record is taken before the view's model changes and focused again afterwards,
    // because view rows move when group rows are added or removed.
    const int record = focusedRecord();
    if (column < 0) {
        m_group->setSourceModel(nullptr);
        m_group->setGroupColumn(-1);
        attachViewModel(m_proxy);
    } else {
        WaitCursor wait;
        m_group->setGroupColumn(column);
        // The source is set again only when it differs from the proxy.
        if (m_group->sourceModel() != m_proxy)
            m_group->setSourceModel(m_proxy);
        attachViewModel(m_group);
        updateGroupSpans();
    }
    const int item = cxGroupBy->findData(column);
    cxGroupBy->setCurrentIndex(item < 0 ? 0 : item);
    if (record >= 0)
        focusRecord(record);
}

int TframeCxdbgrid::groupColumn() const { return cxGridDBTable->model() == m_group ? m_group->groupColumn() : -1; }

void TframeCxdbgrid::updateGroupSpans()
{
    if (cxGridDBTable->model() != m_group)
        return;
    // Old spans are cleared first, so a row that is no longer a group row does not keep one. With
    // a single column, no span is set.
    cxGridDBTable->clearSpans();
    const int columns = m_group->columnCount();
    for (int r = 0; r < m_group->rowCount() && columns > 1; ++r) {
        if (m_group->isGroupRow(r))
            cxGridDBTable->setSpan(r, 0, 1, columns);
    }
}

QVector<int> TframeCxdbgrid::recordsInViewOrder()
{
    m_model->fetchAllRows();   // the commands read every record first: this only shows them
    QVector<int> rows;
    // Within each group the records keep the proxy's order, and groups come in the order their key
    // first appears. Example: proxy rows with keys A, B, A give groups A: r0, r2 and B: r1, so the
    // rows are r0, r2, r1. Keys are compared as display text.
    if (cxGridDBTable->model() == m_group) {
        // every group expanded: the records of each group in turn
        const int column = m_group->groupColumn();
        QHash<QString, int> groupIndex;
        QVector<QVector<int>> groups;
        for (int r = 0; r < m_proxy->rowCount(); ++r) {
            const QString key = m_proxy->index(r, column).data().toString();
            auto it = groupIndex.find(key);
            if (it == groupIndex.end()) {
                it = groupIndex.insert(key, int(groups.size()));
                groups.append(QVector<int>());
            }
            groups[*it].append(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
        }
        for (const QVector<int> &g : groups)
            rows += g;
        return rows;
    }
    for (int r = 0; r < m_proxy->rowCount(); ++r)
        rows.append(m_proxy->mapToSource(m_proxy->index(r, 0)).row());
    return rows;
}

void TframeCxdbgrid::actColumnsCustomizationExecute()
{
    QStringList names;
    QVector<bool> shown;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        names << m_model->fieldName(c);
        shown << !cxGridDBTable->isColumnHidden(c);
    }
    TfrmColumnsCustomization dialog(names, shown, this);
    // A cancelled dialog changes no column.
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    shown = dialog.shownColumns();
    // Entry c of shown belongs to model column c.
    for (int c = 0; c < shown.size(); ++c)
        cxGridDBTable->setColumnHidden(c, !shown.at(c));
}

void TframeCxdbgrid::actRestoreDefaultGridColumnsExecute()
{
    // Updates stay off while each column is unhidden, so the table repaints once at the end.
    cxGridDBTable->setUpdatesEnabled(false);
    for (int c = 0; c < m_model->columnCount(); ++c)
        cxGridDBTable->setColumnHidden(c, false);
    cxGridDBTable->setUpdatesEnabled(true);
}

void TframeCxdbgrid::actApplyBestFiExecute()
{
    for (int c = 0; c < m_model->columnCount(); ++c) {
        // Blob and memo columns keep their width.
        if (!m_model->isBlobField(c) && !m_model->isMemoField(c))
            cxGridDBTable->resizeColumnToContents(c);
    }
}

} // namespace qv
