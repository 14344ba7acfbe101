#pragma once
#include <QChar>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QVector>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace qv {

class TGridDataModel;

// How a CSV or TXT file is read into the grid's table.
struct GridImportSettings {
    QString path;
    QChar delimiter = QLatin1Char(',');
    QChar quote = QLatin1Char('"');
    bool header = true;              // the first line names the columns
    QVector<int> mapping;            // file column -> model column (-1: not imported)
    bool skipFailingRows = false;    // keep going past a failing row (it is logged)
    QString logPath;                 // "import_error.log"
};

struct GridImportResult {
    int imported = 0;
    int failed = 0;
};

// Reads a delimited file: records of values (a quoted value may hold the delimiter, quotes
// doubled and line breaks). `quoted` tells per value whether it was quoted, `startLines` the
// file line (from 1) on which each record begins.
QVector<QStringList> ReadDelimitedFile(const QString &path, QChar delimiter, QChar quote,
                                       QVector<QVector<bool>> *quoted = nullptr, QVector<int> *startLines = nullptr);

// Imports the file into the model's table. Values: an unquoted empty value and the text
// "Null" are NULL; "True"/"False" are booleans. Every record is inserted inside one
// transaction (a savepoint when the user has one open). A record with more or fewer fields
// than the first one fails like a record the server refuses; blank lines are passed over.
// A failing record is written to the
// log and the whole import is rolled back (nothing half-imported, EGridError says so),
// unless failing rows are to be skipped, in which case each is logged and the others stay.
GridImportResult ImportDelimited(TGridDataModel *model, const GridImportSettings &settings);

// The import wizard: file, delimiter, quote, header, column mapping, skipping failing rows.
class TGridImportWizard : public QDialog {
    Q_OBJECT
public:
    TGridImportWizard(TGridDataModel *model, QWidget *parent = nullptr);

    void setFolder(const QString &folder);
    // Reads the file's first record and fills the mapping (columns matched by name).
    void ReadColumns();
    GridImportSettings settings() const;
    void accept() override;

    QLineEdit *edFileName;
    QPushButton *btnBrowse;
    QPushButton *btnReadColumns;
    QLineEdit *edDelimiter;
    QLineEdit *edQuote;
    QCheckBox *chkHeader;
    QCheckBox *chkSkipErrors;
    QTableWidget *tblMapping;

private:
    TGridDataModel *m_model;
    QString m_folder;
};

} // namespace qv
