/*
 * Shows the history store in a modal dialog: a flat model exposes the store's rows and field
 * names, a case-insensitive filter proxy sits between it and the grid, and the current grid row's
 * sql field is copied into a read-only editor frame. The navigation, filter and delete actions
 * work through the proxy and store that setTableSQL creates, so `moveTo` does nothing until it has
 * run. Deletes and reloads of the store go through the model's change, so the views reset around
 * them. ShowSQLHistory runs the dialog and sends the shown text to the focused memo or to the
 * clipboard, depending on the result code.
 */
#include "frmsqlhistory.h"

#include "fraecsql.h"
#include "myhistorysql.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "platform/ui/prompts.h"

#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace qv {

int THistoryTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent gets 0 rows, which keeps the model flat: every row is a top-level row taken
    // from the store's table.
    return parent.isValid() ? 0 : int(m_history.table().rows.size());
}

int THistoryTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_history.table().fields.size());
}

QVariant THistoryTableModel::data(const QModelIndex &index, int role) const
{
    // Only the display and tooltip roles get text, so a tooltip shows the full statement when the
    // cell is too narrow.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    // `value()` gives an empty string for a column past the row's end, so a short row shows blank
    // cells rather than failing.
    QString text = m_history.table().rows.at(index.row()).value(index.column());
    // a statement taken from the editor keeps its CR LF line ends: one line break each
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // This runs after the CR LF pass, so a lone CR also becomes one break; for example,
    // "a\r\nb\rc" becomes "a\nb\nc". In the other order, each CR LF would become two breaks.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QVariant THistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // An out-of-range section gets an empty title from `value()`.
    return m_history.table().fields.value(section);
}

TformSQLHistory::TformSQLHistory(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formSQLHistory"));
    setWindowTitle(QStringLiteral("SQL history"));
    resize(760, 560);

    grboSQL = new QGroupBox(QStringLiteral("SQL's"), this);
    grboSQL->setObjectName(QStringLiteral("grboSQL"));

    rdiCopy = new QGroupBox(QStringLiteral("Copy options"), grboSQL);
    rdiCopy->setObjectName(QStringLiteral("rdiCopy"));
    rdiCopyEditor = new QRadioButton(QStringLiteral("SQL editor"), rdiCopy);
    rdiCopyEditor->setObjectName(QStringLiteral("rdiCopyEditor"));
    rdiCopyEditor->setChecked(true);
    rdiCopyClipboard = new QRadioButton(QStringLiteral("Clipboard"), rdiCopy);
    rdiCopyClipboard->setObjectName(QStringLiteral("rdiCopyClipboard"));
    auto *copyLayout = new QHBoxLayout(rdiCopy);
    copyLayout->addWidget(rdiCopyEditor);
    copyLayout->addWidget(rdiCopyClipboard);

    cxNavigator = new QToolBar(grboSQL);
    cxNavigator->setObjectName(QStringLiteral("cxNavigator"));
    // Each action gets an object name so it can be found by name, and a tooltip as its hint.
    auto nav = [this](const char *name, const QString &text, const QString &hint) {
        QAction *a = cxNavigator->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(hint);
        return a;
    };
    navFirst = nav("navFirst", QStringLiteral("|<"), QStringLiteral("First record"));
    navPriorPage = nav("navPriorPage", QStringLiteral("<<"), QStringLiteral("Prior page"));
    navPrior = nav("navPrior", QStringLiteral("<"), QStringLiteral("Prior record"));
    navNext = nav("navNext", QStringLiteral(">"), QStringLiteral("Next record"));
    navNextPage = nav("navNextPage", QStringLiteral(">>"), QStringLiteral("Next page"));
    navLast = nav("navLast", QStringLiteral(">|"), QStringLiteral("Last record"));
    navDelete = nav("navDelete", QStringLiteral("-"), QStringLiteral("Delete record"));
    navRefresh = nav("navRefresh", QStringLiteral("Refresh"), QStringLiteral("Refresh"));
    edFilter = new QLineEdit(grboSQL);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QStringLiteral("Filter"));
    edFilter->setClearButtonEnabled(true);
    cxNavigator->addWidget(edFilter);

    cxGridDBTableView = new QTableView(grboSQL);
    cxGridDBTableView->setObjectName(QStringLiteral("cxGridDBTableView"));
    cxGridDBTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridDBTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridDBTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridDBTableView->setWordWrap(true);
    // This stretch layout only lasts until setTableSQL gives the sql column the room.
    cxGridDBTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    cxGridDBTableView->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    fraSQL = new TframeecSQL(grboSQL);
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    // The frame is for viewing only; onCurrentChanged lifts the lock just long enough to set the
    // text.
    fraSQL->SynecSQL->setReadOnly(true);
    fraSQL->setMemoPopup(fraSQL->PopupEditorLight);
    fraSQL->InitEditorCharset();

    auto *split = new QSplitter(Qt::Vertical, grboSQL);
    auto *gridPane = new QWidget(split);
    auto *gridLayout = new QVBoxLayout(gridPane);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->addWidget(cxNavigator);
    gridLayout->addWidget(cxGridDBTableView);
    split->addWidget(gridPane);
    split->addWidget(fraSQL);
    auto *groupLayout = new QVBoxLayout(grboSQL);
    groupLayout->addWidget(rdiCopy);
    groupLayout->addWidget(split, 1);

    btncopy = new QPushButton(QStringLiteral("Copy"), this);
    btncopy->setObjectName(QStringLiteral("btncopy"));
    btnClose = new QPushButton(QStringLiteral("&Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btncopy);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(grboSQL, 1);
    layout->addLayout(buttons);

    // The radio buttons only store a result code, and Copy ends the dialog with it: Accepted by
    // default (editor), mrYes for the clipboard. Close rejects, so nothing is copied.
    connect(rdiCopyEditor, &QRadioButton::clicked, this, [this] { m_copyResult = QDialog::Accepted; });
    connect(rdiCopyClipboard, &QRadioButton::clicked, this, [this] { m_copyResult = mrYes; });
    connect(btncopy, &QPushButton::clicked, this, [this] { done(m_copyResult); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(navFirst, &QAction::triggered, this, [this] { moveTo(0); });
    // With no proxy yet, this passes -1, and `moveTo` returns early anyway.
    connect(navLast, &QAction::triggered, this, [this] { moveTo(m_proxy ? m_proxy->rowCount() - 1 : -1); });
    connect(navPrior, &QAction::triggered, this, [this] { moveBy(-1); });
    connect(navNext, &QAction::triggered, this, [this] { moveBy(1); });
    // A page is ten rows and `moveTo` clamps it; for example, Prior page from view row 3 asks for
    // -7 and lands on row 0.
    connect(navPriorPage, &QAction::triggered, this, [this] { moveBy(-10); });
    connect(navNextPage, &QAction::triggered, this, [this] { moveBy(10); });
    connect(navDelete, &QAction::triggered, this, [this] { guarded([&] { deleteCurrent(); }); });
    connect(navRefresh, &QAction::triggered, this, [this] { guarded([&] { refresh(); }); });
}

void TformSQLHistory::setTableSQL(THsitory *history)
{
    m_history = history;
    // The file is reloaded before the model is built, so the grid starts from the file's current
    // content.
    m_history->LoadFile();
    m_model = new THistoryTableModel(*m_history, this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A key column of -1 makes the filter text match in any column, not only the statement.
    m_proxy->setFilterKeyColumn(-1);
    cxGridDBTableView->setModel(m_proxy);
    // the statement gets the room; owner and date take what they need
    QHeaderView *header = cxGridDBTableView->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // If there is no "sql" field, `indexOf` gives -1 and every column just fits its contents.
    const int sqlColumn = int(m_history->table().fields.indexOf(QStringLiteral("sql")));
    if (sqlColumn >= 0)
        header->setSectionResizeMode(sqlColumn, QHeaderView::Stretch);
    connect(edFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_proxy->setFilterFixedString(text);
        // When filtering removes the current row, the last visible row becomes current. When
        // nothing matches, `moveTo` returns early and the call below clears the editor.
        if (!cxGridDBTableView->currentIndex().isValid())
            moveTo(m_proxy->rowCount() - 1);
        onCurrentChanged();
    });
    connect(cxGridDBTableView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { onCurrentChanged(); });
    // The initial selection is the last row of the table.
    moveTo(m_proxy->rowCount() - 1);
    onCurrentChanged();
}

int TformSQLHistory::currentEntry() const
{
    if (!m_proxy)
        return -1;
    const QModelIndex current = cxGridDBTableView->currentIndex();
    // View rows and store rows differ under a filter; for example, view row 0 may be store row 7.
    // Callers index the store, so the row is mapped to the source.
    return current.isValid() ? m_proxy->mapToSource(current).row() : -1;
}

QString TformSQLHistory::sqlText() const { return fraSQL->SynecSQL->text(); }

void TformSQLHistory::moveTo(int viewRow)
{
    if (!m_proxy || m_proxy->rowCount() == 0)
        return;
    // Out-of-range requests land on the nearest end; for example, with 5 visible rows, 12 becomes
    // 4.
    viewRow = std::clamp(viewRow, 0, m_proxy->rowCount() - 1);
    cxGridDBTableView->setCurrentIndex(m_proxy->index(viewRow, 0));
    cxGridDBTableView->scrollTo(cxGridDBTableView->currentIndex());
}

void TformSQLHistory::moveBy(int rows)
{
    const QModelIndex current = cxGridDBTableView->currentIndex();
    // With no current row, every move starts at row 0, whatever its direction.
    moveTo(current.isValid() ? current.row() + rows : 0);
}

void TformSQLHistory::onCurrentChanged()
{
    const int row = currentEntry();
    fraSQL->SynecSQL->setReadOnly(false);
    // The statement is read from the store row by its `fSql` field; when there is no current
    // entry, the editor is emptied.
    fraSQL->SynecSQL->setText(row >= 0 ? m_history->table().rows.at(row).at(THsitory::fSql) : QString());
    fraSQL->SynecSQL->setReadOnly(true);
}

void TformSQLHistory::deleteCurrent()
{
    const int row = currentEntry();
    if (row < 0)
        return;
    // The view row is kept before the delete. After the reset, the same row number shows the next
    // entry, or it clamps to the new last row.
    const int viewRow = cxGridDBTableView->currentIndex().row();
    m_model->change([&] { m_history->deleteEntry(row); });
    moveTo(viewRow);
    onCurrentChanged();
}

void TformSQLHistory::refresh()
{
    // The reload runs inside a model reset, so the proxy and view never see the table change under
    // them.
    m_model->change([&] { m_history->LoadFile(); });
    moveTo(m_proxy->rowCount() - 1);
    onCurrentChanged();
}

void ShowSQLHistory(QWidget *focusedControl)
{
    // Without the main form or its history store, no dialog is shown.
    if (!formppal || !formppal->TraceSQL)
        return;
    TformSQLHistory window(formppal->mainWidget());
    window.setTableSQL(formppal->TraceSQL);
    const int result = prompts().execDialog(window);
    // The text is read while the window still exists, whatever the result.
    const QString text = window.sqlText();
    if (result == QDialog::Accepted) {
        // Focus may sit on the memo's viewport, so the parents are walked until a QsciScintilla is
        // found. If none is found, nothing is inserted.
        for (QWidget *w = focusedControl; w; w = w->parentWidget())   // the memo or its viewport
            if (auto *memo = qobject_cast<QsciScintilla *>(w)) {
                memo->replaceSelectedText(text);
                break;
            }
    } else if (result == TformSQLHistory::mrYes) {
        QApplication::clipboard()->setText(text);
    }
}

} // namespace qv
