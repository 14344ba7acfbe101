#pragma once
#include <QChar>
#include <QString>
#include <QStringList>

namespace qv {

class TGridDataModel;

// Grid rows as clipboard text: a header line of field names, TAB between values, CR LF
// between lines. A value holding TAB, CR, LF or '"', beginning or ending with blanks or
// control characters, or an empty text that is not NULL, is written between double quotes
// with its quotes doubled (the spreadsheet form); NULL is the empty text. Unquoted text
// reads exactly as before.

// One value (or field name) in that form; `isNull` writes the empty text.
QString ClipboardField(const QString &text, bool isNull = false);

// Splits text into lines at CR LF, CR or LF outside quoted values; a final line break adds
// no empty line, empty lines in the middle stay. A quote opens a quoted value only at the
// start of a value (after `separator` or at the start of a line).
QStringList SplitClipboardLines(const QString &text, QChar separator = QLatin1Char('\t'));

// Takes the first value from `line` and removes it and its separator from the line. An
// unquoted value is trimmed of leading and trailing blanks and control characters; a quoted
// one is taken exactly. Without a separator the whole line is taken and the line emptied.
// `quoted` (optional) tells whether the value was quoted.
QString SplitFirstToken(QString &line, QChar separator, bool *quoted = nullptr);

// Appends the lines after the first to the dataset, the first naming its fields (matched
// ignoring case, at most 255). An unquoted empty value is NULL. Every line is inserted and
// posted at once; a failure stops the import with a message that says how many rows were
// added before it (those stay). Returns the number of rows added.
int ImportTextToDataSet(const QStringList &lines, QChar separator, TGridDataModel *dataset);

// The clipboard's text, split into lines, imported with TAB as the separator.
int PasteClipboardText(TGridDataModel *dataset);

} // namespace qv
