#pragma once
#include "gridtextjob.h"

#include <QChar>
#include <QString>
#include <QVector>

namespace qv {

class TGridDataModel;
struct GridUpdateTarget;

// What an export writes: the given columns (in this order) of the given model rows (in
// this order). The writers never read rows of their own.
struct GridExportSource {
    TGridDataModel *model = nullptr;
    QVector<int> columns;
    QVector<int> rows;
};

// Every column and every record of the model (all rows are read first).
GridExportSource WholeModel(TGridDataModel *model);

// Each writer builds the whole file and writes it atomically; throws FileError. With a
// `control` it steps it once per record and stops (GridJobCancelled, no file written) when a
// cancel is asked for: then it may run on a worker thread while the rows stay unchanged.
//
// HTML: one table, a header row of field names, every value HTML-escaped; NULL is empty.
void ExportHtml(const QString &path, const GridExportSource &source, const QString &title = QString(),
                GridJobControl *control = nullptr);

// XML, our own simple layout:
//   <?xml version="1.0" encoding="UTF-8"?>
//   <rows>
//     <row><field name="id">1</field><field name="note" null="true"/></row>
//   </rows>
// Values are escaped; characters that XML 1.0 forbids (NUL and other controls) are dropped.
void ExportXml(const QString &path, const GridExportSource &source, GridJobControl *control = nullptr);

// Text: a header line of field names, TAB between values, CR LF between lines, values
// quoted as on the clipboard (dbclipimport.h).
void ExportText(const QString &path, const GridExportSource &source, GridJobControl *control = nullptr);

// CSV or TXT with a chosen delimiter and quote character: a value is quoted when it holds
// the delimiter, the quote, a line break or leading/trailing blanks, or is an empty
// non-NULL text; quotes are doubled. Lines end with CR LF.
void ExportDelimited(const QString &path, const GridExportSource &source, QChar delimiter, QChar quote,
                     bool header, GridJobControl *control = nullptr);

// An SQL script of INSERT statements into `schema`.`table` (quoted identifiers, literals
// with quotes doubled; numbers and booleans bare; NULL). Generated columns of the result's
// table are left out (the server computes them); identity columns GENERATED ALWAYS keep the
// source's values through OVERRIDING SYSTEM VALUE.
void ExportSqlScript(const QString &path, const GridExportSource &source, const QString &schema,
                     const QString &table);
// The same with the result's table described beforehand (the model's updateTarget(), which may
// ask the server, so it is taken on the connection's thread).
void ExportSqlScript(const QString &path, const GridExportSource &source, const QString &schema,
                     const QString &table, const GridUpdateTarget &origin, GridJobControl *control = nullptr);

// .xlsx through libxlsxwriter: a header row, numbers as numbers, everything else as strings
// (never formulas), NULL as an empty cell. Texts beyond Excel's 32,767 characters are cut;
// returns how many were cut.
int ExportXlsx(const QString &path, const GridExportSource &source, GridJobControl *control = nullptr);

} // namespace qv
