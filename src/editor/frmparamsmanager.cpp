/*
 * Turns a typed value into an SQL literal and hosts the Parameter Manager dialog, which asks for
 * the value of one macro and keeps earlier values in a grid. FParams owns the saved rows as a
 * MemTable. TParamsTableModel edits that table in place through a reference, and a
 * QSortFilterProxyModel filters it for the grid, so grid indexes must be mapped back through
 * m_proxy before rows are read. The constructor builds the widgets, restores the two check boxes
 * from the settings file and runs FormShow, which loads the saved rows. btnOkClick fills DVarValue
 * and may append a row; the destructor calls CloseFile when Status is set and stores the check
 * boxes.
 */
#include "frmparamsmanager.h"
#include "platform/ui/buttonrow.h"

#include "catalog/querytier.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/store/appxmlstorage.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <libpq-fe.h>

namespace qv {

// ---------------------------------------------------------------- literals

namespace {

// Without a live connection this falls back to quoteLiteral. Otherwise the text is converted to
// the server encoding, escaped and quoted by PQescapeLiteral, then converted back; the buffer
// libpq allocates is copied into the QString before PQfreemem releases it.
QString stringLiteral(const QString &value, PgConnection *connection)
{
    if (!connection || !connection->isConnected())
        return quoteLiteral(value);
    const QByteArray bytes = connection->toServer(value);
    char *escaped = PQescapeLiteral(connection->handle(), bytes.constData(), size_t(bytes.size()));
    // PQescapeLiteral returns null on failure, for example with bytes that are invalid in the
    // connection encoding, and leaves the reason in PQerrorMessage.
    if (!escaped)
        throw EParamValueError(QString::fromUtf8(PQerrorMessage(connection->handle())).trimmed());
    const QString literal = connection->fromServer(escaped, qsizetype(strlen(escaped)));
    PQfreemem(escaped);
    return literal;
}

// Examples: "+5" becomes "5", "-5" becomes "(-5)", and "12" stays "12"; the digits are passed in
// already validated.
QString signedNumber(QString digits)
{
    if (digits.startsWith(u'+'))
        digits.remove(0, 1);
    return digits.startsWith(u'-') ? QStringLiteral("(%1)").arg(digits) : digits;
}

} // namespace

// Examples: Integer " -42 " is trimmed to "-42" and returned as "(-42)"; Float "+.5" gives ".5";
// Integer "4x" throws, and the message quotes the original, untrimmed text.
QString FormatParamValue(const QString &type, const QString &value, PgConnection *connection)
{
    static const QStringList quoted = {QStringLiteral("String"), QStringLiteral("Char"), QStringLiteral("Date"),
                                       QStringLiteral("DateTime"), QStringLiteral("Time")};
    if (quoted.contains(type))
        return stringLiteral(value, connection);
    if (type == QLatin1String("Integer")) {
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        const QString text = value.trimmed();
        if (!integer.match(text).hasMatch())
            throw EParamValueError(QStringLiteral("'%1' is not a valid integer value").arg(value));
        return signedNumber(text);
    }
    if (type == QLatin1String("Float")) {
        static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
        QString text = value.trimmed();
        // Every comma is replaced, so "1,5" is accepted as 1.5, but "1,000.5" becomes "1.000.5"
        // and fails the pattern.
        text.replace(u',', u'.');
        if (!number.match(text).hasMatch())
            throw EParamValueError(QStringLiteral("'%1' is not a valid floating point value").arg(value));
        return signedNumber(text);
    }
    // For an unknown type word the result is empty; with "Use Old Param", btnOkClick treats an
    // empty result as not found.
    return QString();
}

// ---------------------------------------------------------------- grid model

int TParamsTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_table.rows.size()); }
// Both counts are 0 under a valid parent, which keeps the model flat; the columns are the table's
// field names.
int TParamsTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_table.fields.size()); }

QVariant TParamsTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return QVariant();
    // QStringList::value returns empty text past the end of the list, so a row shorter than the
    // field list shows empty cells instead of failing.
    return m_table.rows.at(index.row()).value(index.column());
}

QVariant TParamsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return QVariant();
    if (orientation == Qt::Horizontal)
        return m_table.fields.value(section);
    return QVariant();
}

Qt::ItemFlags TParamsTableModel::flags(const QModelIndex &index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

bool TParamsTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    // The edited text is passed through m_table.fit for its column before it is stored; because
    // m_table is a reference, the change goes straight into FParams' table.
    m_table.rows[index.row()][index.column()] = m_table.fit(index.column(), value.toString());
    emit dataChanged(index, index);
    return true;
}

bool TParamsTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    // row may equal the row count, which appends; for example, with 3 rows, insertRows(3, 1) adds
    // a fourth row.
    if (parent.isValid() || row < 0 || row > m_table.rows.size())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i)
        m_table.rows.insert(row, QStringList(QVector<QString>(m_table.fields.size()).toList()));
    endInsertRows();
    return true;
}

bool TParamsTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    // The whole range must exist: with 3 rows, removeRows(2, 1) succeeds and removeRows(2, 2)
    // returns false without changing anything.
    if (parent.isValid() || row < 0 || row + count > m_table.rows.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    m_table.rows.remove(row, count);
    endRemoveRows();
    return true;
}

// Changes no data; used after the table was filled or extended outside the model, by LoadFile or
// addRecToParamas, so attached views re-read everything.
void TParamsTableModel::reset()
{
    beginResetModel();
    endResetModel();
}

// ---------------------------------------------------------------- dialog

TformParamsManager::TformParamsManager(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formParamsManager"));
    setWindowTitle(QStringLiteral("Parameter Manager"));

    grboVars = new QGroupBox(QStringLiteral("New Var"), this);
    grboVars->setObjectName(QStringLiteral("grboVars"));
    edName = new QLineEdit(grboVars);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(30);
    coboTypes = new QComboBox(grboVars);
    coboTypes->setObjectName(QStringLiteral("coboTypes"));
    // These words are the type names FormatParamValue recognises; takeSavedRow matches saved types
    // against this list.
    coboTypes->addItems({QStringLiteral("Integer"), QStringLiteral("Float"), QStringLiteral("String"),
                         QStringLiteral("Date"), QStringLiteral("DateTime"), QStringLiteral("Time"),
                         QStringLiteral("Char")});
    edValue = new QLineEdit(grboVars);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setMaxLength(100);
    auto *varsLayout = new QFormLayout(grboVars);
    varsLayout->addRow(QStringLiteral("Name"), edName);
    varsLayout->addRow(QStringLiteral("DataType"), coboTypes);
    varsLayout->addRow(QStringLiteral("Value"), edValue);

    grboOptions = new QGroupBox(QStringLiteral("&Options"), this);
    grboOptions->setObjectName(QStringLiteral("grboOptions"));
    chkSaveValue = new QCheckBox(QStringLiteral("&Save Variable"), grboOptions);
    chkSaveValue->setObjectName(QStringLiteral("chkSaveValue"));
    // Checked is only the default; restoreChecks may replace it with the stored state.
    chkSaveValue->setChecked(true);
    chkOldParam = new QCheckBox(QStringLiteral("Use Old Param"), grboOptions);
    chkOldParam->setObjectName(QStringLiteral("chkOldParam"));
    auto *optionsLayout = new QVBoxLayout(grboOptions);
    optionsLayout->addWidget(chkSaveValue);
    optionsLayout->addWidget(chkOldParam);

    grboValues = new QGroupBox(QStringLiteral("O&ld Values"), this);
    grboValues->setObjectName(QStringLiteral("grboValues"));
    DBNavigator1 = new QToolBar(grboValues);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    navInsert = DBNavigator1->addAction(QStringLiteral("+"));
    navInsert->setObjectName(QStringLiteral("navInsert"));
    navInsert->setToolTip(QStringLiteral("Insert record"));
    navDelete = DBNavigator1->addAction(QStringLiteral("-"));
    navDelete->setObjectName(QStringLiteral("navDelete"));
    navDelete->setToolTip(QStringLiteral("Delete record"));
    navEdit = DBNavigator1->addAction(QStringLiteral("Edit"));
    navEdit->setObjectName(QStringLiteral("navEdit"));
    navEdit->setToolTip(QStringLiteral("Edit record"));
    navPost = DBNavigator1->addAction(QStringLiteral("Post"));
    navPost->setObjectName(QStringLiteral("navPost"));
    navPost->setToolTip(QStringLiteral("Post edit"));
    cxdbgrData = new QTableView(grboValues);
    cxdbgrData->setObjectName(QStringLiteral("cxdbgrData"));
    cxdbgrData->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxdbgrData->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxdbgrData->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    auto *valuesLayout = new QVBoxLayout(grboValues);
    edFilter = new QLineEdit(grboValues);
    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QStringLiteral("Filter"));
    edFilter->setClearButtonEnabled(true);
    auto *navigatorLine = new QHBoxLayout;
    navigatorLine->addWidget(DBNavigator1);
    navigatorLine->addWidget(edFilter, 1);
    valuesLayout->addLayout(navigatorLine);
    valuesLayout->addWidget(cxdbgrData);

    QHBoxLayout *buttons = newOkCancelRow(this, {QStringLiteral("btnOk"), QStringLiteral("&Ok")}, btnOk,
                                          {QStringLiteral("btnCancel"), QStringLiteral("&Cancel")}, btnCancel);

    auto *top = new QHBoxLayout;
    top->addWidget(grboVars, 1);
    top->addWidget(grboOptions);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grboValues, 1);
    layout->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { guarded([&] { btnCancelClick(); }); });
    // textEdited fires only on user typing, not on setText, so takeSavedRow filling the value does
    // not clear the check, while typing a value by hand does.
    connect(edValue, &QLineEdit::textEdited, this, [this] { chkOldParam->setChecked(false); });
    connect(navInsert, &QAction::triggered, this, [this] {
        guarded([&] {
            edFilter->clear();   // the new row must be visible
            // The row is appended to the source model, then mapped to the proxy so it can be
            // selected and edited in the grid.
            const int row = m_model->rowCount();
            m_model->insertRows(row, 1);
            cxdbgrData->setCurrentIndex(m_proxy->mapFromSource(m_model->index(row, 0)));
            cxdbgrData->edit(cxdbgrData->currentIndex());
        });
    });
    connect(navDelete, &QAction::triggered, this, [this] {
        guarded([&] {
            QList<int> rows;
            for (const QModelIndex &index : cxdbgrData->selectionModel()->selectedRows())
                rows.append(m_proxy->mapToSource(index).row());
            if (rows.isEmpty() && cxdbgrData->currentIndex().isValid())
                rows.append(m_proxy->mapToSource(cxdbgrData->currentIndex()).row());
            // Rows are removed from the highest index down; removing rows 5 then 2 leaves row 2
            // where it was, while the opposite order would shift row 5 to 4.
            std::sort(rows.begin(), rows.end(), std::greater<int>());
            for (int row : rows)
                m_model->removeRows(row, 1);
        });
    });
    connect(navEdit, &QAction::triggered, this, [this] {
        if (cxdbgrData->currentIndex().isValid())
            cxdbgrData->edit(cxdbgrData->currentIndex());
    });
    connect(navPost, &QAction::triggered, this, [this] {
        // Commits an open cell editor (the focused widget inside the grid).
        QWidget *editor = QApplication::focusWidget();
        // commitData is a protected slot of the view, so it is reached through the meta-object
        // system; it runs only when focus is inside the grid but not on the grid itself, which is
        // when a cell editor is open.
        if (editor && editor != cxdbgrData && cxdbgrData->isAncestorOf(editor))
            QMetaObject::invokeMethod(cxdbgrData, "commitData", Q_ARG(QWidget *, editor));
        cxdbgrData->setFocus();
    });
    // A double click copies that saved row's value and type into the edit fields, as moving the
    // current row does.
    connect(cxdbgrData, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        takeSavedRow(m_proxy->mapToSource(index).row());
    });

    // Check states are restored before FormShow, and any exception from loading is handled by
    // guarded, so the dialog still opens, with an empty grid.
    restoreChecks();
    guarded([&] { FormShow(); });
    edValue->setFocus();
}

TformParamsManager::~TformParamsManager()
{
    guarded([&] {
        // FParams is null only if FormShow threw before creating it; a false Status, set when
        // loading failed, keeps the file from being written.
        if (FParams && FParams->Status)
            FParams->CloseFile();
    });
    guarded([&] { storeChecks(); });
}

void TformParamsManager::FormShow()
{
    // String is the default type for a new value; takeSavedRow may change it when the first row
    // becomes current.
    coboTypes->setCurrentText(QStringLiteral("String"));
    FParams = std::make_unique<TMyParams>();
    // The model is created over FParams' table before LoadFile runs, so it sees the loaded rows
    // once reset() is called.
    m_model = new TParamsTableModel(FParams->table(), this);
    m_proxy = new QSortFilterProxyModel(this);
    m_proxy->setSourceModel(m_model);
    m_proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Key column -1 makes the filter text match any column.
    m_proxy->setFilterKeyColumn(-1);
    cxdbgrData->setModel(m_proxy);
    connect(edFilter, &QLineEdit::textChanged, m_proxy, &QSortFilterProxyModel::setFilterFixedString);
    // Whenever the current grid row changes, by keyboard or click, that saved row's value and type
    // are copied into the edit fields.
    connect(cxdbgrData->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid())
                    takeSavedRow(m_proxy->mapToSource(current).row());
            });
    try {
        FParams->LoadFile();
    } catch (...) {
        FParams->Status = false;   // nothing is saved over a file that could not be read
        throw;
    }
    m_model->reset();
    // Selecting the first row fires currentRowChanged, so the first saved value is offered in the
    // edit fields.
    if (m_proxy->rowCount() > 0)
        cxdbgrData->setCurrentIndex(m_proxy->index(0, 0));
}

void TformParamsManager::takeSavedRow(int row)
{
    const MemTable &table = FParams->table();
    // Out-of-range rows and rows without a name, such as one just inserted, are ignored, so blank
    // rows never clear the edit fields.
    if (row < 0 || row >= table.rows.size() || table.rows.at(row).at(TMyParams::fVarName).isEmpty())
        return;
    edValue->setText(table.rows.at(row).at(TMyParams::fVarValue));
    // MatchFixedString without MatchCaseSensitive ignores case, so "string" selects "String"; a
    // type not in the list gives -1, which clears the combo.
    coboTypes->setCurrentIndex(coboTypes->findText(table.rows.at(row).at(TMyParams::fVarType), Qt::MatchFixedString));
}

void TformParamsManager::setDVarName(const QString &name)
{
    m_varName = name;
    edName->setText(name);
}

// With DFormatTypes off, the value passes through unchanged; otherwise it is formatted using the
// main window's connection when there is one.
QString TformParamsManager::formatted(const QString &type, const QString &value) const
{
    if (!m_formatTypes)
        return value;
    return FormatParamValue(type, value, formppal ? formppal->PgConn : nullptr);
}

void TformParamsManager::btnOkClick()
{
    QString value;
    try {
        if (chkOldParam->isChecked()) {
            // Names are compared in upper case and the first match wins: "id" finds a row saved as
            // "ID". The saved type and value are used, and the edit fields are ignored.
            const QString wanted = edName->text().toUpper();
            bool found = false;
            for (const QStringList &row : FParams->table().rows)
                if (row.at(TMyParams::fVarName).toUpper() == wanted) {
                    value = formatted(row.at(TMyParams::fVarType), row.at(TMyParams::fVarValue));
                    found = true;
                    break;
                }
            // A match whose formatted value is empty counts as not found, for example a saved row
            // with an unknown type word.
            if (!found || value.isEmpty()) {
                showInformation(windowTitle(), kNotFound);
                return;
            }
        } else {
            value = formatted(coboTypes->currentText(), edValue->text());
        }
    } catch (const EParamValueError &e) {
        showInformation(windowTitle(), QString::fromStdString(e.what()));
        return;   // the dialog stays open for a value that can be used
    }
    m_varValue = value;
    // Only values typed by hand are saved, never ones taken from the saved rows, and the row
    // stores the raw typed text rather than the formatted literal.
    if (chkSaveValue->isChecked() && !chkOldParam->isChecked()) {
        // A value that cannot be saved is still used: the run goes on with it.
        guarded([&] {
            FParams->addRecToParamas(edName->text(), edValue->text(), coboTypes->currentText());
            m_model->reset();
        });
    }
    // m_abort is cleared only on this path; every other way of closing leaves it true.
    m_abort = false;
    accept();
}

void TformParamsManager::btnCancelClick()
{
    m_abort = true;
    reject();
}

void TformParamsManager::restoreChecks()
{
    // The settings file lives in the program folder; each check box keeps its current state when
    // its key is missing.
    AppXmlStorage storage(programFolder() + QStringLiteral("/ide_settings.xml"));
    if (!storage.reload())
        return;   // the main window reports a damaged settings file
    chkOldParam->setChecked(storage.readBoolean(kStoragePath + QStringLiteral("chkOldParam.Checked"), chkOldParam->isChecked()));
    chkSaveValue->setChecked(storage.readBoolean(kStoragePath + QStringLiteral("chkSaveValue.Checked"), chkSaveValue->isChecked()));
}

void TformParamsManager::storeChecks()
{
    AppXmlStorage storage(programFolder() + QStringLiteral("/ide_settings.xml"));
    // A failed reload is reported, but the two values are still written and flushed.
    if (!storage.reload())
        ShowErrorDialog(storage.lastError());
    storage.writeBoolean(kStoragePath + QStringLiteral("chkOldParam.Checked"), chkOldParam->isChecked());
    storage.writeBoolean(kStoragePath + QStringLiteral("chkSaveValue.Checked"), chkSaveValue->isChecked());
    storage.flush();
}

void InstallParamsManager()
{
    // Each request gets a new dialog, parented to the owner the query tier passes in.
    SetParamsManagerFactory([](QWidget *owner) -> std::unique_ptr<QDialog> {
        return std::make_unique<TformParamsManager>(owner);
    });
}

} // namespace qv
