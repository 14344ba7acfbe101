#pragma once
#include "gridexport.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace qv {

class TGridDataModel;

// The export dialog of the grid: the format (SQL INSERT script, CSV, TXT, HTML, XML, XLSX),
// the file, the fields to write and their order, and the delimiter, quote and header of the
// delimited formats. OK writes the file on the grid's text job while the dialog shows the
// progress; Cancel (or Esc) then stops the writing and leaves the old file as it was. A failure
// is shown and the dialog stays open.
class TGridExportDialog : public QDialog {
    Q_OBJECT
public:
    enum Format { fmtSQL, fmtCSV, fmtTXT, fmtHTML, fmtXML, fmtXLSX };

    TGridExportDialog(TGridDataModel *model, QWidget *parent = nullptr);

    void setFileName(const QString &path);
    void setTable(const QString &schema, const QString &table);
    void setSource(const GridExportSource &source);
    // The job that writes the file (the grid's: the grid is busy meanwhile).
    void setTextJob(TGridTextJob *job);
    // Checks the dialog's settings and returns the writing of the file (throws EGridError);
    // `written` is to be called once it succeeded.
    TGridTextJob::Work prepareExport(std::function<void()> &written);
    void accept() override;
    void reject() override;

    QComboBox *cboFormat;
    QLineEdit *edFileName;
    QPushButton *btnBrowse;
    QLineEdit *edSchema;
    QLineEdit *edTableName;
    QLineEdit *edDelimiter;
    QLineEdit *edQuote;
    QCheckBox *chkHeader;
    QListWidget *lstFields;
    QLabel *lblProgress;

private:
    void formatChanged();
    void writingChanged();
    TGridDataModel *m_model;
    GridExportSource m_source;
    TGridTextJob *m_job = nullptr;
};

} // namespace qv
