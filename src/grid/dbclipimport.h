#pragma once
#include "griddatamodel.h"
#include "gridtextjob.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <QVector>

namespace qv {

class TGridDataModel;

// Grid rows as clipboard text: a header line of the `columns`' field names, then one line per
// row of `rows`, TAB between values, CR LF between lines. Values are written as they are,
// neither quoted nor escaped; NULL is the empty text. What this plain form cannot carry is not
// lost silently: `uncutCells` gets "row 2, note" (rows counted from 1 in the copy) for every
// cell that will not paste back as it was (a TAB or line break inside it is written as a
// blank, blanks at either end are dropped on reading, an empty text reads as NULL).
// A `control` is stepped once per row and stops the building (GridJobCancelled) on a cancel.
QString ClipboardText(const TGridDataModel &model, const QVector<int> &columns, const QVector<int> &rows,
                      QStringList *uncutCells = nullptr, GridJobControl *control = nullptr);

// The message that names the cells a copy could not carry whole ("" when there are none).
QString UncutCellsMessage(const QStringList &cells);

// Splits text into lines at CR LF, CR or LF; a final line break adds no empty line, empty
// lines in the middle stay.
QStringList SplitClipboardLines(const QString &text);

// Takes the text before the first separator, trimmed of blanks and control characters, and
// removes it and the separator from the line. Without a separator the whole line is taken
// and the line emptied.
QString SplitFirstToken(QString &line, QChar separator);

// Appends the lines after the first to the dataset, the first naming its fields (matched
// ignoring case, at most 255). An empty value is NULL. When the dataset has columns that the
// header does not name and that have no default, the user is asked first whether the new
// rows may get NULL there (No: nothing is added). Every line is inserted and posted at once;
// a failure stops the import with a message that says how many rows were added before it
// (those stay). Returns the number of rows added.
int ImportTextToDataSet(const QStringList &lines, QChar separator, TGridDataModel *dataset);

// The records ImportTextToDataSet inserts, read from the lines without writing any (after the
// same question; empty when nothing is to be added), for a caller that writes them itself.
struct ImportRecord {
    int line = 0;   // 1-based line of the text
    QVector<int> columns;
    GridRow values;
};
QVector<ImportRecord> ReadImportRecords(const QStringList &lines, QChar separator, TGridDataModel *dataset);
// What a failed record's message says: the failure, the line and how many were added before.
QString ImportFailureMessage(const QString &failure, const ImportRecord &record, int added);

// The field of each header name (-1: none): the exactly named field first, then one named in
// another case, each field at most once.
QVector<int> MapHeaderToFields(const QStringList &names, const TGridDataModel &dataset);

// The clipboard's text, split into lines, imported with TAB as the separator.
int PasteClipboardText(TGridDataModel *dataset);

} // namespace qv
