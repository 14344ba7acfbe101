#pragma once
#include "gridexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TGridDataModel;

// The export dialog of the grid: the format (SQL INSERT script, CSV, TXT, HTML, XML, XLSX),
// the file, the fields to write and their order, and the delimiter, quote and header of the
// delimited formats. OK writes the file; a failure is shown and the dialog stays open.
class TGridExportDialog : public QDialog {
    Q_OBJECT
public:
    enum Format { fmtSQL, fmtCSV, fmtTXT, fmtHTML, fmtXML, fmtXLSX };

    TGridExportDialog(TGridDataModel *model, QWidget *parent = nullptr);

    void setFileName(const QString &path);
    void setTable(const QString &schema, const QString &table);
    void setSource(const GridExportSource &source);
    // Writes the file with the dialog's settings; throws on failure.
    void Execute();
    void accept() override;

    QComboBox *cboFormat;
    QLineEdit *edFileName;
    QPushButton *btnBrowse;
    QLineEdit *edSchema;
    QLineEdit *edTableName;
    QLineEdit *edDelimiter;
    QLineEdit *edQuote;
    QCheckBox *chkHeader;
    QListWidget *lstFields;

private:
    void formatChanged();
    TGridDataModel *m_model;
    GridExportSource m_source;
};

} // namespace qv
