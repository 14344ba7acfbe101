/*
 * Moves grid rows to and from tab-separated clipboard text. ClipboardText writes a header of field
 * names and then one line per row, and clipboardValue notes which cells will not come back
 * unchanged; UncutCellsMessage turns that list into a warning. Pasting runs PasteClipboardText,
 * then SplitClipboardLines, then ImportTextToDataSet, then ReadImportRecords. There
 * SplitFirstToken cuts each line into trimmed tokens and MapHeaderToFields ties the header's
 * tokens to dataset columns. ReadImportRecords only reads and asks the user; ImportTextToDataSet
 * inserts the records one by one and reports how far it got when one fails.
 */
#include "dbclipimport.h"

#include "griddatamodel.h"
#include "platform/ui/prompts.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>
#include <algorithm>

namespace qv {

namespace {
// Caps the header names read; names beyond it are ignored, and so are the values under them, since
// data lines are split only as far as the header map reaches.
constexpr int kMaxTokens = 255;
constexpr Oid kBpcharOid = 1042;
// UncutCellsMessage lists this many cells by name and only counts the rest.
constexpr int kListedCells = 20;

// The trimming rule SplitFirstToken applies on reading; clipboardValue uses the same test to
// predict which ends will be lost.
bool isBlankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

bool isSeparatorChar(QChar c) { return c == u'\t' || c == u'\r' || c == u'\n'; }

// A cell as the clipboard text carries it; `whole` turns false when it will not paste back as
// it was. NULL is the empty text.
QString clipboardValue(const TGridDataModel &model, int row, int column, bool &whole)
{
    // A NULL is written as empty text, which reads back as NULL, so it counts as whole.
    whole = true;
    if (!model.value(row, column))
        return QString();
    QString text = model.exportText(row, column);
    // Empty text that is not NULL would read back as NULL, so it is reported.
    whole = !text.isEmpty();
    // A tab, CR or LF inside a value would start a new field or line on reading, so each becomes a
    // blank and the cell is reported.
    for (QChar &ch : text) {
        if (isSeparatorChar(ch)) {
            ch = u' ';
            whole = false;
        }
    }
    // A leading blank or control character is trimmed on reading; a trailing one is too, except in
    // kBpcharOid columns, where the padding returns by itself.
    if (whole && isBlankOrControl(text.front()))
        whole = false;
    // blanks that pad a char(n) value come back by themselves
    if (whole && isBlankOrControl(text.back()) && model.fieldTypeOid(column) != kBpcharOid)
        whole = false;
    return text;
}
} // namespace

QString ClipboardText(const TGridDataModel &model, const QVector<int> &columns, const QVector<int> &rows,
                      QStringList *uncutCells, GridJobControl *control)
{
    QStringList lines;
    QStringList names;
    for (int c : columns)
        names << model.fieldName(c);
    lines << names.join(QLatin1Char('\t'));
    QStringList uncut;
    for (int row : rows) {
        stepJob(control);
        // lines holds the header and every earlier row, so the first data row is numbered 1.
        const int number = int(lines.size());   // the header is line 0
        QStringList values;
        for (int c : columns) {
            bool whole = true;
            values << clipboardValue(model, row, c, whole);
            if (!whole)
                uncut << QStringLiteral("row ") + QString::number(number) + QStringLiteral(", ") + model.fieldName(c);
        }
        lines << values.join(QLatin1Char('\t'));
    }
    checkJob(control);
    if (uncutCells)
        *uncutCells = uncut;
    // No line break follows the last row.
    return lines.join(QLatin1String("\r\n"));
}

QString UncutCellsMessage(const QStringList &cells)
{
    if (cells.isEmpty())
        return QString();
    QString text = QString::number(cells.size()) +
                   QStringLiteral(" value(s) could not be copied whole. The copy writes values as they are, so a tab or "
                                  "line break inside a value was written as a blank, blanks at either end are dropped "
                                  "when pasting, and an empty text pastes as NULL:\n\n");
    // E.g. 25 cells: the first 20 are listed, then "and 5 more".
    text += cells.mid(0, kListedCells).join(QLatin1Char('\n'));
    if (cells.size() > kListedCells)
        text += QStringLiteral("\nand ") + QString::number(cells.size() - kListedCells) + QStringLiteral(" more");
    return text;
}

QStringList SplitClipboardLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            // CR followed by LF counts as one break, so "a\r\nb" gives two lines, not three.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        current += c;
    }
    // Only a non-empty tail is added: "a\nb\n" gives two lines, while the empty middle line of
    // "a\n\nb" stays.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QString SplitFirstToken(QString &line, QChar separator)
{
    const qsizetype sep = line.indexOf(separator);
    QString token = sep < 0 ? line : line.left(sep);
    // E.g. " x \tyz" with a tab separator returns "x" and leaves "yz"; the last token leaves the
    // line empty, which ends the header loop in ReadImportRecords.
    line = sep < 0 ? QString() : line.mid(sep + 1);
    qsizetype a = 0, b = token.size();
    while (a < b && isBlankOrControl(token.at(a)))
        ++a;
    while (b > a && isBlankOrControl(token.at(b - 1)))
        --b;
    return token.mid(a, b - a);
}

QVector<int> MapHeaderToFields(const QStringList &names, const TGridDataModel &dataset)
{
    // the exact name first, then a name in another case, each field taken once: columns whose
    // names differ only in case keep their own values
    QVector<int> map(names.size(), -1);
    QSet<int> taken;
    // The exact pass covers all names before any case-insensitive match, so header "Name" keeps
    // field "Name" even if an earlier token "name" could match it ignoring case; repeated names
    // take successive fields of that name.
    for (int t = 0; t < names.size(); ++t) {
        for (int c = 0; c < dataset.columnCount(); ++c) {
            if (!taken.contains(c) && dataset.fieldName(c) == names.at(t)) {
                map[t] = c;
                taken.insert(c);
                break;
            }
        }
    }
    for (int t = 0; t < names.size(); ++t) {
        // The loop condition stops at the first free match; a name with no free field left stays
        // -1.
        for (int c = 0; map.at(t) < 0 && c < dataset.columnCount(); ++c) {
            if (!taken.contains(c) && dataset.fieldName(c).compare(names.at(t), Qt::CaseInsensitive) == 0) {
                map[t] = c;
                taken.insert(c);
            }
        }
    }
    return map;
}

QVector<ImportRecord> ReadImportRecords(const QStringList &lines, QChar separator, TGridDataModel *dataset)
{
    QVector<ImportRecord> records;
    // A header and at least one data line are needed.
    if (!dataset || lines.size() < 2)
        return records;
    QString header = lines.first();
    QStringList names;
    // A separator at the very end of the header leaves it empty, so no empty trailing name is
    // added.
    while (!header.isEmpty() && names.size() < kMaxTokens)
        names << SplitFirstToken(header, separator);
    const QVector<int> columnMap = MapHeaderToFields(names, *dataset);
    // A header that names no field of the dataset gives no records and asks nothing.
    if (std::all_of(columnMap.begin(), columnMap.end(), [](int field) { return field < 0; }))
        return records;

    // columns of the table that the text does not fill and that have no default get NULL
    dataset->ensureUpdatable();
    const GridUpdateTarget &target = dataset->updateTarget();
    QStringList unfilled;
    // Columns with a zero columnAttnum, a default, or a place in the header map are passed over;
    // the rest are named in the question.
    for (int c = 0; c < dataset->columnCount(); ++c) {
        if (target.columnAttnum.value(c) != 0 && !target.columnHasDefault.value(c) && !columnMap.contains(c))
            unfilled << dataset->fieldName(c);
    }
    // Answering No returns no records, so nothing is inserted.
    if (!unfilled.isEmpty() &&
        !confirmYesNo(QStringLiteral("Confirm"),
                      QStringLiteral("The clipboard holds no values for the field(s) ") +
                          unfilled.join(QStringLiteral(", ")) +
                          QStringLiteral(". The pasted rows will be NULL there. Paste them anyway?")))
        return records;

    for (int l = 1; l < lines.size(); ++l) {
        QString line = lines.at(l);
        QVector<int> columns;
        GridRow values;
        // every field the header names gets its value: an empty token is a NULL, also at the end
        // of the line, where leaving the field out would give it the column's default instead
        for (int t = 0; t < columnMap.size(); ++t) {
            // A token is taken for every header name, mapped or not, so values stay under their
            // headers; a short line yields empty tokens and so NULLs.
            const QString token = SplitFirstToken(line, separator);
            if (columnMap.at(t) < 0)
                continue;
            columns.append(columnMap.at(t));
            values.append(token.isEmpty() ? GridValue() : GridValue(token));
        }
        records.append(ImportRecord{l + 1, columns, values});
    }
    return records;
}

QString ImportFailureMessage(const QString &failure, const ImportRecord &record, int added)
{
    return QStringLiteral("%1\n\nLine %2 was not added; %3 row(s) were added before it.")
        .arg(failure, QString::number(record.line), QString::number(added));
}

int ImportTextToDataSet(const QStringList &lines, QChar separator, TGridDataModel *dataset)
{
    int added = 0;
    for (const ImportRecord &record : ReadImportRecords(lines, separator, dataset)) {
        try {
            // Rows inserted before a failure are kept; the message tells the user where the import
            // stopped.
            dataset->insertRecord(record.columns, record.values);
        } catch (const std::exception &e) {
            throw EGridError(ImportFailureMessage(QString::fromUtf8(e.what()), record, added));
        }
        ++added;
    }
    return added;
}

int PasteClipboardText(TGridDataModel *dataset)
{
    const QString text = QGuiApplication::clipboard()->text();
    return ImportTextToDataSet(SplitClipboardLines(text), QLatin1Char('\t'), dataset);
}

} // namespace qv
