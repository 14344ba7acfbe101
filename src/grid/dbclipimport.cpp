#include "dbclipimport.h"

#include "griddatamodel.h"

#include <QClipboard>
#include <QGuiApplication>

namespace qv {

namespace {
constexpr int kMaxTokens = 255;

bool isBlankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }
} // namespace

QString ClipboardField(const QString &text, bool isNull)
{
    if (isNull)
        return QString();
    bool quote = text.isEmpty();
    for (QChar c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n' || c == u'"') {
            quote = true;
            break;
        }
    }
    if (!quote && !text.isEmpty())
        quote = isBlankOrControl(text.front()) || isBlankOrControl(text.back());
    if (!quote)
        return text;
    QString out = text;
    out.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QStringList SplitClipboardLines(const QString &text, QChar separator)
{
    QStringList lines;
    QString current;
    bool inQuotes = false;
    bool fieldStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            current += c;
            if (c == u'"') {
                if (i + 1 < text.size() && text.at(i + 1) == u'"') {
                    current += text.at(++i);
                } else {
                    inQuotes = false;
                }
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            lines << current;
            current.clear();
            fieldStart = true;
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            continue;
        }
        if (c == u'"' && fieldStart) {
            inQuotes = true;
        }
        if (c == separator)
            fieldStart = true;
        else if (!(fieldStart && c == u' '))
            fieldStart = false;
        current += c;
    }
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QString SplitFirstToken(QString &line, QChar separator, bool *quoted)
{
    if (quoted)
        *quoted = false;
    qsizetype start = 0;
    while (start < line.size() && isBlankOrControl(line.at(start)) && line.at(start) != separator)
        ++start;
    if (start < line.size() && line.at(start) == u'"') {
        QString value;
        qsizetype i = start + 1;
        bool closed = false;
        for (; i < line.size(); ++i) {
            if (line.at(i) == u'"') {
                if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                    value += u'"';
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            } else {
                value += line.at(i);
            }
        }
        if (closed) {
            const qsizetype sep = line.indexOf(separator, i);
            line = sep < 0 ? QString() : line.mid(sep + 1);
            if (quoted)
                *quoted = true;
            return value;
        }
        // an unclosed quote: the text is read as it stands
    }
    const qsizetype sep = line.indexOf(separator);
    QString token = sep < 0 ? line : line.left(sep);
    line = sep < 0 ? QString() : line.mid(sep + 1);
    qsizetype a = 0, b = token.size();
    while (a < b && isBlankOrControl(token.at(a)))
        ++a;
    while (b > a && isBlankOrControl(token.at(b - 1)))
        --b;
    return token.mid(a, b - a);
}

int ImportTextToDataSet(const QStringList &lines, QChar separator, TGridDataModel *dataset)
{
    if (!dataset || lines.size() < 2)
        return 0;
    QString header = lines.first();
    QVector<int> columnMap;
    bool anyField = false;
    while (!header.isEmpty() && columnMap.size() < kMaxTokens) {
        const int field = dataset->fieldIndex(SplitFirstToken(header, separator));
        columnMap.append(field);
        anyField = anyField || field >= 0;
    }
    if (!anyField)
        return 0;
    int added = 0;
    for (int l = 1; l < lines.size(); ++l) {
        QString line = lines.at(l);
        QVector<int> columns;
        GridRow values;
        for (int t = 0; t < columnMap.size() && !line.isEmpty(); ++t) {
            bool quoted = false;
            const QString token = SplitFirstToken(line, separator, &quoted);
            if (columnMap.at(t) < 0)
                continue;
            columns.append(columnMap.at(t));
            values.append(token.isEmpty() && !quoted ? GridValue() : GridValue(token));
        }
        try {
            dataset->insertRecord(columns, values);
        } catch (const std::exception &e) {
            throw EGridError(QStringLiteral("%1\n\nLine %2 was not added; %3 row(s) were added before it.")
                                 .arg(QString::fromUtf8(e.what()), QString::number(l + 1), QString::number(added)));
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
