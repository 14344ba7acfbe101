/*
 * Turns the lexer's analysed text into HTML or RTF by walking its tokens in order. The unstyled
 * gaps between tokens are copied as escaped plain text, and each token is wrapped in its style's
 * colour and font flags. A token that is an alias use takes the lexer's alias-use style instead of
 * its own. The RTF path also clips tokens to a character range and builds its colour table as it
 * goes.
 */
#include "editorexport.h"

#include "sqllexer.h"

#include <QFont>
#include <QStringList>

#include <algorithm>

namespace qv {

QString styledHtml(SqlLexer &sqlLexer)
{
    const lexer::Analysis &a = sqlLexer.wholeAnalysis();
    const QString &text = a.text;
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><pre style=\"font-family:'Courier New',monospace\">");
    int pos = 0;
    for (int i = 0; i < a.tokens.size(); ++i) {
        const lexer::Token &t = a.tokens[i];
        html += text.mid(pos, t.start - pos).toHtmlEscaped();
        const int style = sqlLexer.isAliasUse(i) ? sqlLexer.aliasUseStyle() : t.style;
        const QFont font = sqlLexer.defaultFont(style);
        QString token = text.mid(t.start, t.length);
        // Upper-casing changes only the exported copy; the analysis text keeps its case.
        if (sqlLexer.upperCaseStyle(style))
            token = token.toUpper();
        html += QStringLiteral("<span style=\"color:%1;%2%3%4\">%5</span>")
                    .arg(sqlLexer.defaultColor(style).name(), font.bold() ? QStringLiteral("font-weight:bold;") : QString(),
                         font.italic() ? QStringLiteral("font-style:italic;") : QString(),
                         font.underline() ? QStringLiteral("text-decoration:underline;") : QString(), token.toHtmlEscaped());
        // The next gap starts after this token; text after the last token is appended below the
        // loop.
        pos = t.end();
    }
    html += text.mid(pos).toHtmlEscaped();
    html += QStringLiteral("</pre></body></html>\n");
    return html;
}

QString styledRtf(SqlLexer &sqlLexer, int selFrom, int selTo)
{
    const lexer::Analysis &a = sqlLexer.wholeAnalysis();
    auto escape = [](const QString &s) {
        QString out;
        for (QChar c : s) {
            if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}'))
                out += QLatin1Char('\\') + QString(c);
            else if (c == QLatin1Char('\n'))
                out += QStringLiteral("\\par\n");
            else if (c == QLatin1Char('\r'))
                continue;
            else if (c.unicode() > 127)
                out += QStringLiteral("\\u%1?").arg(qint16(c.unicode()));
            else
                out += c;
        }
        return out;
    };
    QStringList colors;
    QString body;
    int pos = selFrom;
    // Returns the colour's 1-based table index and adds the colour on first use. Index 0 is the
    // empty default entry written before %1 below, so the first colour used gets \cf1.
    auto colorIndex = [&](const QColor &c) {
        const QString entry = QStringLiteral("\\red%1\\green%2\\blue%3;")
                                  .arg(QString::number(c.red()), QString::number(c.green()), QString::number(c.blue()));
        int i = int(colors.indexOf(entry));
        if (i < 0) {
            colors << entry;
            i = int(colors.size()) - 1;
        }
        return i + 1;
    };
    for (int i = 0; i < a.tokens.size(); ++i) {
        const lexer::Token &t = a.tokens[i];
        // Tokens wholly outside [selFrom, selTo) are skipped, and tokens that cross an edge are
        // clipped. A token at 8..14 with selFrom 10 exports only 10..14.
        if (t.end() <= selFrom || t.start >= selTo)
            continue;
        const int from = std::max(t.start, selFrom), to = std::min(t.end(), selTo);
        body += escape(a.text.mid(pos, from - pos));
        const int style = sqlLexer.isAliasUse(i) ? sqlLexer.aliasUseStyle() : t.style;
        const QFont font = sqlLexer.defaultFont(style);
        body += QStringLiteral("{\\cf%1%2%3 %4}")
                    .arg(QString::number(colorIndex(sqlLexer.defaultColor(style))),
                         font.bold() ? QStringLiteral("\\b") : QString(), font.italic() ? QStringLiteral("\\i") : QString(),
                         escape(a.text.mid(from, to - from)));
        pos = to;
    }
    body += escape(a.text.mid(pos, selTo - pos));
    return QStringLiteral("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}{\\colortbl;%1}\\f0\\fs20 %2}")
        .arg(colors.join(QString()), body);
}

} // namespace qv
