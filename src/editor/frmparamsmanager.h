#pragma once
#include "myparamssql.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <memory>
#include <stdexcept>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QToolBar;

namespace qv {

class PgConnection;

// A value that cannot be used as the chosen type (the message says why).
class EParamValueError : public std::runtime_error {
public:
    explicit EParamValueError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A value as the SQL literal of its type word:
// - "String", "Char", "Date", "DateTime", "Time": a string literal made by libpq's escaping on
//   `connection` (quotes, backslashes and the encoding handled), or by the quoting helper when
//   there is no open connection;
// - "Integer": digits with an optional sign; "Float": a number with "." or "," as decimal
//   point, written with "."; a negative number is put between parentheses so that it cannot
//   join a minus sign before it into a comment. Anything else throws EParamValueError;
// - any other word: the empty text.
QString FormatParamValue(const QString &type, const QString &value, PgConnection *connection);

// The saved rows as an editable grid model.
class TParamsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TParamsTableModel(MemTable &table, QObject *parent = nullptr) : QAbstractTableModel(parent), m_table(table) {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    // The table was replaced as a whole.
    void reset();

private:
    MemTable &m_table;
};

// The "Parameter Manager": asks the value of one macro of a statement.
class TformParamsManager : public QDialog {
    Q_OBJECT
    Q_PROPERTY(QString DVarName READ DVarName WRITE setDVarName)
    Q_PROPERTY(bool DFormatTypes READ DFormatTypes WRITE setDFormatTypes)
    Q_PROPERTY(QString DVarValue READ DVarValue)
    Q_PROPERTY(bool DAbort READ DAbort)
public:
    static inline const QString kStoragePath = QStringLiteral("ParamsManager\\");
    static inline const QString kNotFound = QStringLiteral("Variable not found in  the old values.");

    explicit TformParamsManager(QWidget *parent = nullptr);
    ~TformParamsManager() override;   // writes the saved rows and the two check boxes

    QString DVarName() const { return m_varName; }
    void setDVarName(const QString &name);
    bool DFormatTypes() const { return m_formatTypes; }
    void setDFormatTypes(bool on) { m_formatTypes = on; }
    QString DVarValue() const { return m_varValue; }
    bool DAbort() const { return m_abort; }

    TMyParams &params() { return *FParams; }

    QGroupBox *grboVars, *grboOptions, *grboValues;
    QLineEdit *edName, *edValue;
    QLineEdit *edFilter;   // filters the saved rows (any column, ignoring case)
    QComboBox *coboTypes;
    QCheckBox *chkSaveValue, *chkOldParam;
    QToolBar *DBNavigator1;
    QAction *navInsert, *navDelete, *navEdit, *navPost;
    QTableView *cxdbgrData;
    QPushButton *btnOk, *btnCancel;

public slots:
    void btnOkClick();
    void btnCancelClick();

private:
    void FormShow();
    void takeSavedRow(int row);
    void restoreChecks();
    void storeChecks();
    QString formatted(const QString &type, const QString &value) const;

    std::unique_ptr<TMyParams> FParams;
    TParamsTableModel *m_model = nullptr;
    QSortFilterProxyModel *m_proxy = nullptr;
    QString m_varName, m_varValue;
    bool m_formatTypes = false;
    bool m_abort = true;   // closing the window in any other way than "&Ok" cancels
};

// Makes the query tier ask macro values with this dialog.
void InstallParamsManager();

} // namespace qv
