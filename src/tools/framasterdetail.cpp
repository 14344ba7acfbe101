/*
 * A panel with a grid and a bar of three combos and a "Create relation" button. The panel opens a
 * query on tables of schema "public". When given a master panel, it reloads with the value of the
 * master's current row bound to :masterref each time the master's current row changes. Changes of
 * row come from the grid's selection model, watched again after every reload. followMaster delays
 * the reload while text is being built from this grid or the master's row is being written, and it
 * posts edited details before leaving them.
 */
#include "framasterdetail.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgquery.h"
#include "platform/db/pgquote.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

namespace qv {

namespace {

// Every statement built here reads from this schema.
const QString kSchema = QStringLiteral("public");
// The parameter name used in DetailStatement and bound in reloadFromMaster.
const QString kMasterParam = QStringLiteral("masterref");

} // namespace

TframeMasterDetail::TframeMasterDetail(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frameMasterDetail"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    paneBottom = new QWidget(this);
    paneBottom->setObjectName(QStringLiteral("paneBottom"));
    // Fixed height 41 for the bar holding the combos and the button.
    paneBottom->setFixedHeight(41);
    auto *top = new QHBoxLayout(paneBottom);
    auto combo = [&](QComboBox *&box, const char *name, const char *label) {
        top->addWidget(new QLabel(QString::fromLatin1(label), paneBottom));
        box = new QComboBox(paneBottom);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumContentsLength(12);
        top->addWidget(box);
    };
    combo(coboTable, "coboTable", "Table ");
    combo(coboKeyFields, "coboKeyFields", "Key field");
    combo(coboRef, "coboRef", "Reference field");
    btnOk = new QPushButton(QStringLiteral("Create relation"), paneBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setToolTip(QStringLiteral("Create relation"));
    btnOk->setDefault(true);
    top->addWidget(btnOk);
    top->addStretch();
    layout->addWidget(paneBottom);

    fraDataMaster = new TframeCxdbgrid(this);
    fraDataMaster->setObjectName(QStringLiteral("fraDataMaster"));
    layout->addWidget(fraDataMaster, 1);
    watchCurrentRow();
}

void TframeMasterDetail::setDCharset(int charset)
{
    FCharset = charset;
    InitCharset();
}

void TframeMasterDetail::InitCharset()
{
    // Qt fonts are Unicode: the charset is kept for the panels made from this one.
    for (QComboBox *box : {coboTable, coboKeyFields, coboRef})
        box->setProperty("fontCharset", FCharset);
}

// The table is qualified with kSchema, e.g. table orders reads every column of public.orders, both
// names passed through quoteIdent.
QString TframeMasterDetail::TableStatement(const QString &table)
{
    return QStringLiteral("SELECT * FROM ") + quoteIdent(kSchema, true) + QLatin1Char('.') + quoteIdent(table, true);
}

// Adds a filter on the key field against :masterref, which reloadFromMaster binds to the master's
// value.
QString TframeMasterDetail::DetailStatement(const QString &table, const QString &keyField)
{
    return TableStatement(table) + QStringLiteral(" where ") + quoteIdent(keyField, true) + QStringLiteral("=:") +
           kMasterParam;
}

void TframeMasterDetail::watchCurrentRow()
{
    // The earlier connection is dropped first so that only one is ever live; the new one watches
    // the view's current selection model.
    disconnect(m_rowConnection);
    // moving between the cells of one row keeps the details as they are
    m_rowConnection = connect(fraDataMaster->cxGridDBTable->selectionModel(), &QItemSelectionModel::currentChanged,
                              this, [this](const QModelIndex &current, const QModelIndex &previous) {
                                  // Emits when the row changes or the view gains or loses a
                                  // current index.
                                  if (current.row() != previous.row() || current.isValid() != previous.isValid())
                                      emit currentRecordChanged();
                              });
}

bool TframeMasterDetail::isDataSetOpen() const { return fraDataMaster->PgTable->isOpen(); }

// Drops the link to the master before closing, so a change of the master's row cannot reopen this
// panel. The signal lets panels that follow this one react.
void TframeMasterDetail::CloseDataSet()
{
    disconnect(m_masterConnection);
    m_master = nullptr;
    fraDataMaster->PgTable->close();
    fraDataMaster->DataSource1->setDataSet(fraDataMaster->PgTable);
    emit currentRecordChanged();
}

std::optional<QString> TframeMasterDetail::masterValue() const
{
    // Empty when there is no master, the master is closed, no row is focused, the master lacks the
    // reference field, or the value is null.
    if (!m_master || !m_master->isDataSetOpen())
        return std::nullopt;
    qv::PgQuery *rows = m_master->fraDataMaster->PgTable;
    const int row = m_master->fraDataMaster->focusedRecord();
    const int field = rows->fieldNames().indexOf(m_refField);
    if (row < 0 || field < 0 || rows->isNull(qint64(row), field))
        return std::nullopt;
    return rows->value(qint64(row), field);
}

// Replaces any earlier master link; the query uses formppal's connection, or none when there is no
// formppal. The first reload runs at once.
void TframeMasterDetail::OpenRelation(const QString &sql, TframeMasterDetail *master, const QString &refField)
{
    disconnect(m_masterConnection);
    m_master = master;
    m_refField = refField;
    qv::PgQuery *table = fraDataMaster->PgTable;
    table->setConnection(formppal ? formppal->PgConn : nullptr);
    table->setSQL(sql);
    fraDataMaster->DataSource1->setDataSet(table);
    if (master)
        m_masterConnection = connect(master, &TframeMasterDetail::currentRecordChanged, this,
                                     [this] { guarded([&] { followMaster(); }); });
    reloadFromMaster();
}

// Does nothing once the master link is gone, e.g. after CloseDataSet.
void TframeMasterDetail::followMaster()
{
    if (!m_master)
        return;
    TframeCxdbgrid *master = m_master->fraDataMaster;
    if (fraDataMaster->isBuildingText()) {
        // this panel's records are being copied or exported: they follow once that has ended
        disconnect(m_followAfterText);
        // A queued connection that checks again when it fires, since runningChanged can come while
        // text is still being built; it removes itself before following.
        m_followAfterText = connect(
            fraDataMaster->textJob(), &TGridTextJob::runningChanged, this,
            [this] {
                if (fraDataMaster->isBuildingText())
                    return;
                disconnect(m_followAfterText);
                guarded([&] { followMaster(); });
            },
            Qt::QueuedConnection);
        return;
    }
    if (master->isWriting()) {
        // the master's own record is being written: the details follow once it is
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = connect(master->writer(), &TGridWriter::runningChanged, this, [this, once](bool running) {
            if (running)
                return;
            disconnect(*once);
            guarded([&] { followMaster(); });
        });
        return;
    }
    // Open cell edits in both views are ended first so that the model's state shows them before
    // Browse is checked.
    FinishCellEdit(fraDataMaster->cxGridDBTable);
    FinishCellEdit(fraDataMaster->cxGriddbgrDataCardView);
    if (fraDataMaster->model()->state() == TGridDataModel::State::Browse) {
        reloadFromMaster();
        return;
    }
    // the edited details are written before they are left; a write under way reloads the
    // details from the master's row of its end
    if (fraDataMaster->isWriting() || master->focusedRecord() == m_followedRow)
        return;
    // The edits are posted with PostThen, which is given the reload and a callback that moves the
    // master's focus back to the row the details belong to.
    fraDataMaster->PostThen([this] { reloadFromMaster(); },
                            [this] {
                                if (m_master)
                                    m_master->fraDataMaster->focusRecord(m_followedRow);
                            });
}

void TframeMasterDetail::reloadFromMaster()
{
    // The followed row is recorded before opening, -1 without a master; followMaster compares
    // against it.
    m_followedRow = m_master ? m_master->fraDataMaster->focusedRecord() : -1;
    qv::PgQuery *table = fraDataMaster->PgTable;
    // The parameter is bound only when there is a master; a panel without one runs its SQL as it
    // is.
    if (m_master)
        table->setParamExact(kMasterParam, masterValue());
    try {
        WaitCursor wait;
        table->open();
    } catch (...) {
        // On failure the query is closed, the grid is refreshed and followers are told, then the
        // error goes on to the caller.
        table->close();
        fraDataMaster->DataSetChanged();
        emit currentRecordChanged();
        throw;
    }
    // After a successful open the columns are rebuilt, the current row is watched again and
    // followers reload.
    fraDataMaster->GetDefaultColumns(QString());
    watchCurrentRow();
    emit currentRecordChanged();
}

} // namespace qv
