/*
 * Writes chosen rows and columns of a grid model to HTML, XML, tab-separated text, delimited text,
 * an SQL INSERT script or an xlsx workbook. Each writer reads a value's NULL state from the
 * model's value() and its shown text from exportText(), builds the whole content in memory, steps
 * the job control once per record and checks it once more before any file is touched. The bytes
 * then go to writeFileAtomically. The xlsx writer first lets libxlsxwriter write into a scratch
 * folder beside the target, then copies that file atomically to the path.
 */
#include "gridexport.h"

#include "griddatamodel.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <xlsxwriter.h>

namespace qv {

namespace {

// Used on a text's first and last characters: " a", "a " or a text ending in a control character
// is quoted, so a reader that trims or splits on blanks still gets it back whole.
bool isBlankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

// A value of the text export: written between double quotes, its quotes doubled, when it holds
// TAB, CR, LF or '"', begins or ends with blanks or control characters, or is an empty text
// that is not NULL (the spreadsheet form); NULL is the empty text.
QString textExportField(const QString &text, bool isNull = false)
{
    // NULL gives nothing between the TABs while an empty non-NULL text gives "" (quote starts true
    // for it), which is how a reader tells the two apart.
    if (isNull)
        return QString();
    bool quote = text.isEmpty();
    for (QChar c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == u'"') {
            quote = true;
            break;
        }
    }
    // Example: a"b holds a quote, so it comes out as "a""b"; abc with no special or edge character
    // is returned unchanged.
    if (!quote && !text.isEmpty())
        quote = isBlankOrControl(text.front()) || isBlankOrControl(text.back());
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString htmlEscape(const QString &text)
{
    // toHtmlEscaped covers &, <, > and the double quote but leaves the apostrophe, so it is
    // replaced as well.
    QString out = text.toHtmlEscaped();
    out.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return out;
}

bool allowedInXml(char32_t c)
{
    // The Char ranges of XML 1.0: controls below 0x20 other than TAB, LF and CR, the surrogate
    // block and U+FFFE/U+FFFF are excluded.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

QString xmlEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    // Going through UCS-4 judges a surrogate pair as one code point; a character outside the
    // ranges is dropped without a trace.
    for (char32_t c : text.toUcs4()) {
        if (!allowedInXml(c))
            continue;
        switch (c) {
        case U'&': out += QLatin1String("&amp;"); break;
        case U'<': out += QLatin1String("&lt;"); break;
        case U'>': out += QLatin1String("&gt;"); break;
        case U'"': out += QLatin1String("&quot;"); break;
        // CR and TAB are written as references because an XML parser turns a raw CR into LF and a
        // raw TAB in an attribute into a space.
        case U'\r': out += QLatin1String("&#13;"); break;
        case U'\t': out += QLatin1String("&#9;"); break;
        default: out += QString::fromUcs4(&c, 1);
        }
    }
    return out;
}

bool isBool(const TGridDataModel *m, int c) { return m->fieldTypeOid(c) == 16; }

// A decimal text that a double holds exactly enough (at most 15 significant digits), so a
// number cell shows the value that was stored.
bool fitsDouble(const QString &text)
{
    // Counts significant digits: signs, points and other non-digits are skipped, zeros before the
    // first non-zero digit are skipped, and the count stops at the exponent. Example:
    // "-0.00123450e5" counts 1,2,3,4,5,0 = 6 and fits; a 17-digit integer does not.
    int digits = 0;
    bool leading = true;
    for (QChar ch : text) {
        if (ch == u'e' || ch == u'E')
            break;
        if (!ch.isDigit())
            continue;
        if (leading && ch == u'0')
            continue;
        leading = false;
        ++digits;
    }
    return digits <= 15;
}

} // namespace

GridExportSource WholeModel(TGridDataModel *model)
{
    GridExportSource s;
    s.model = model;
    // Rows are read before rowCount is taken, so the index list covers every record, not only the
    // ones fetched so far.
    model->fetchAllRows();
    for (int c = 0; c < model->columnCount(); ++c)
        s.columns.append(c);
    for (int r = 0; r < model->rowCount(); ++r)
        s.rows.append(r);
    return s;
}

void ExportHtml(const QString &path, const GridExportSource &s, const QString &title, GridJobControl *control)
{
    QString out;
    out += QLatin1String("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    out += htmlEscape(title);
    // pre-wrap keeps the line breaks and runs of spaces inside values visible in the browser.
    out += QLatin1String("</title>\n<style>td { white-space: pre-wrap; }</style>\n</head>\n<body>\n<table border=\"1\">\n<tr>");
    for (int c : s.columns)
        out += QLatin1String("<th>") + htmlEscape(s.model->fieldName(c)) + QLatin1String("</th>");
    out += QLatin1String("</tr>\n");
    for (int r : s.rows) {
        stepJob(control);
        out += QLatin1String("<tr>");
        for (int c : s.columns)
            out += QLatin1String("<td>") + htmlEscape(s.model->exportText(r, c)) + QLatin1String("</td>");
        out += QLatin1String("</tr>\n");
    }
    out += QLatin1String("</table>\n</body>\n</html>\n");
    // Checked once more after the build, so a cancel asked for during the last rows is seen before
    // the file is written.
    checkJob(control);
    writeFileAtomically(path, out.toUtf8(), false);
}

void ExportXml(const QString &path, const GridExportSource &s, GridJobControl *control)
{
    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rows>\n");
    QStringList names;
    // Names are escaped once and reused for every row; index i of names matches index i of
    // s.columns.
    for (int c : s.columns)
        names << xmlEscape(s.model->fieldName(c));
    for (int r : s.rows) {
        stepJob(control);
        out += QLatin1String("  <row>");
        for (int i = 0; i < s.columns.size(); ++i) {
            const int c = s.columns.at(i);
            const GridValue v = s.model->value(r, c);
            // NULL becomes an empty element with null="true", while an empty text becomes <field
            // ...></field>, so the two stay apart.
            if (!v)
                out += QStringLiteral("<field name=\"%1\" null=\"true\"/>").arg(names.at(i));
            else
                out += QStringLiteral("<field name=\"%1\">%2</field>").arg(names.at(i), xmlEscape(s.model->exportText(r, c)));
        }
        out += QLatin1String("</row>\n");
    }
    out += QLatin1String("</rows>\n");
    checkJob(control);
    writeFileAtomically(path, out.toUtf8(), false);
}

void ExportText(const QString &path, const GridExportSource &s, GridJobControl *control)
{
    QStringList lines;
    QStringList names;
    for (int c : s.columns)
        names << textExportField(s.model->fieldName(c));
    lines << names.join(QLatin1Char('\t'));
    for (int r : s.rows) {
        stepJob(control);
        QStringList values;
        for (int c : s.columns)
            values << textExportField(s.model->exportText(r, c), !s.model->value(r, c).has_value());
        lines << values.join(QLatin1Char('\t'));
    }
    checkJob(control);
    // Every line, the last one included, ends with CR LF; with no rows the file holds only the
    // header line.
    writeFileAtomically(path, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8(), false);
}

namespace {
QString delimitedField(const QString &text, bool isNull, QChar delimiter, QChar quote)
{
    if (isNull)
        return QString();
    // Unlike the text export, only delimiter, quote and line breaks inside the text, or whitespace
    // at either end, call for quoting; control characters at the ends do not.
    bool needs = text.isEmpty() || text.contains(delimiter) || text.contains(quote) || text.contains(QLatin1Char('\n')) ||
                 text.contains(QLatin1Char('\r'));
    if (!needs && !text.isEmpty())
        needs = text.front().isSpace() || text.back().isSpace();
    // With a null quote character nothing is quoted or doubled, even a value holding the
    // delimiter. Example with ; and ": a;b becomes "a;b".
    if (!needs || quote.isNull())
        return text;
    QString inner = text;
    inner.replace(quote, QString(quote) + quote);
    return quote + inner + quote;
}
} // namespace

void ExportDelimited(const QString &path, const GridExportSource &s, QChar delimiter, QChar quote, bool header,
                     GridJobControl *control)
{
    QStringList lines;
    if (header) {
        QStringList names;
        for (int c : s.columns)
            names << delimitedField(s.model->fieldName(c), false, delimiter, quote);
        lines << names.join(delimiter);
    }
    for (int r : s.rows) {
        stepJob(control);
        QStringList values;
        for (int c : s.columns)
            values << delimitedField(s.model->exportText(r, c), !s.model->value(r, c).has_value(), delimiter, quote);
        lines << values.join(delimiter);
    }
    checkJob(control);
    writeFileAtomically(path, (lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n")).toUtf8(), false);
}

void ExportSqlScript(const QString &path, const GridExportSource &s, const QString &schema, const QString &table)
{
    // Takes the model's updateTarget() on the calling thread; the other overload lets a caller
    // take it beforehand.
    ExportSqlScript(path, s, schema, table, s.model->updateTarget());
}

void ExportSqlScript(const QString &path, const GridExportSource &s, const QString &schema, const QString &table,
                     const GridUpdateTarget &origin, GridJobControl *control)
{
    // the server computes a generated column (naming one fails the INSERT); an identity
    // column GENERATED ALWAYS takes the source's values only when the INSERT says so
    QVector<int> columns;
    QStringList names;
    bool overriding = false;
    for (int c : s.columns) {
        // A generated column is left out of both names and values; `columns` keeps just the kept
        // ones so each row's values line up with the names.
        if (origin.columnGenerated.value(c))
            continue;
        columns.append(c);
        names << quoteIdent(s.model->fieldName(c));
        // A single GENERATED ALWAYS identity column puts OVERRIDING SYSTEM VALUE into every
        // statement.
        overriding = overriding || origin.columnIdentityAlways.value(c);
    }
    const QString head = QStringLiteral("INSERT INTO ") + qualified(schema, table) + QStringLiteral(" (") +
                         names.join(QStringLiteral(", ")) +
                         (overriding ? QStringLiteral(") OVERRIDING SYSTEM VALUE VALUES (") : QStringLiteral(") VALUES ("));
    // Bare numbers: optional minus, digits, optional fraction and exponent. "1.5e3" matches; ".5",
    // "+1" and "NaN" do not and go through quoteLiteral. Static, so it is compiled once.
    static const QRegularExpression plainNumber(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]+)?$"));
    QString out;
    for (int r : s.rows) {
        stepJob(control);
        QStringList values;
        for (int c : columns) {
            const GridValue v = s.model->value(r, c);
            if (!v)
                values << QStringLiteral("NULL");
            else if (s.model->isNumericField(c) && plainNumber.match(*v).hasMatch())
                values << *v;   // NaN and Infinity stay quoted literals
            else if (isBool(s.model, c))
                values << (*v == u"t" ? QStringLiteral("true") : QStringLiteral("false"));
            else
                values << quoteLiteral(*v);
        }
        // One INSERT per record, each on its own line; with no rows the script is empty.
        out += head + values.join(QStringLiteral(", ")) + QLatin1String(");\n");
    }
    checkJob(control);
    writeFileAtomically(path, out.toUtf8(), false);
}

int ExportXlsx(const QString &path, const GridExportSource &s, GridJobControl *control)
{
    constexpr int kMaxCell = 32767;
    // a record more than a sheet holds would not be written, the file said to be whole
    constexpr qsizetype kMaxRecords = LXW_ROW_MAX - 1;   // the header takes the first row
    // Checked before any file work, so an oversized grid fails at once with a message naming both
    // counts.
    if (s.rows.size() > kMaxRecords) {
        const QLocale english(QLocale::English);
        throw FileError((QStringLiteral("Cannot write ") + path + QStringLiteral(": the grid holds ") +
                         english.toString(s.rows.size()) + QStringLiteral(" records and an Excel sheet holds at most ") +
                         english.toString(kMaxRecords) +
                         QStringLiteral(" below its header. Filter the records or export them to a CSV file."))
                            .toStdString());
    }
    const QFileInfo target(path);
    // The scratch folder sits beside the target; QTemporaryDir removes it and its file when this
    // function returns or throws.
    QTemporaryDir scratch(target.absolutePath() + QStringLiteral("/.xlsx-XXXXXX"));
    if (!scratch.isValid())
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, scratch.errorString()).toStdString());
    // libxlsxwriter is a C library taking a byte path, hence the local file-name encoding.
    const QByteArray tempPath = QFile::encodeName(scratch.filePath(QStringLiteral("export.xlsx")));
    lxw_workbook *workbook = workbook_new(tempPath.constData());
    if (!workbook)
        throw FileError(QStringLiteral("Cannot create the workbook %1").arg(path).toStdString());
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format *bold = workbook_add_format(workbook);
    format_set_bold(bold);
    // Counts the cells truncated by writeString; it is what the function returns.
    int cut = 0;
    auto throwIfNotWritten = [&path](lxw_error error) {
        if (error != LXW_NO_ERROR)
            throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(error))).toStdString());
    };
    // The limit is applied to the QString's length in UTF-16 units: a 40,000-unit text is cut to
    // 32,767 and cut goes up by one.
    auto writeString = [&](lxw_row_t row, lxw_col_t col, QString text, lxw_format *format) {
        if (text.size() > kMaxCell) {
            text.truncate(kMaxCell);
            ++cut;
        }
        throwIfNotWritten(worksheet_write_string(sheet, row, col, text.toUtf8().constData(), format));
    };
    // Records start at row 1 because row 0 holds the bold header.
    lxw_row_t row = 1;
    try {
        for (int i = 0; i < s.columns.size(); ++i)
            writeString(0, lxw_col_t(i), s.model->fieldName(s.columns.at(i)), bold);
        for (int r : s.rows) {
            stepJob(control);
            for (int i = 0; i < s.columns.size(); ++i) {
                const int c = s.columns.at(i);
                const GridValue v = s.model->value(r, c);
                // A NULL value leaves its cell unwritten, so it stays empty.
                if (!v)
                    continue;
                if (s.model->isNumericField(c)) {
                    bool ok = false;
                    const double d = v->toDouble(&ok);
                    // A numeric value becomes a number cell only if it parses, is finite and has
                    // at most 15 significant digits; "NaN" or a 17-digit value falls through to
                    // the string path with its exportText.
                    if (ok && std::isfinite(d) && fitsDouble(*v)) {
                        throwIfNotWritten(worksheet_write_number(sheet, row, lxw_col_t(i), d, nullptr));
                        continue;
                    }
                }
                writeString(row, lxw_col_t(i), s.model->exportText(r, c), nullptr);
            }
            ++row;
        }
    } catch (...) {
        // Runs for any exception from the loop, a cancel included, before it is passed on.
        workbook_close(workbook);   // frees it; the scratch folder and its file go away
        throw;
    }
    // Closing is what writes the workbook file, so its error is the write error.
    const lxw_error error = workbook_close(workbook);
    if (error != LXW_NO_ERROR)
        throw FileError(QStringLiteral("Cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(error))).toStdString());
    checkJob(control);
    // The finished workbook is copied to the path atomically; a failed or cancelled export leaves
    // the target untouched.
    writeFileAtomically(path, readWholeFile(QFile::decodeName(tempPath)), false);
    return cut;
}

} // namespace qv
