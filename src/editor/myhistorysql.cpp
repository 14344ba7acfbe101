/*
 * Keeps the SQL history in a MemTable with sql, owner and date fields, stored through LoadMemTable
 * and SaveMemTable. An addition first masks password strings and trims the text. It then reloads
 * the file, cuts it to the newest kKeep rows, drops an earlier entry with the same text, appends
 * the new one with the current time and writes the whole file back. Deletion also reloads before
 * removing, so rows written by other windows between calls are kept. Status gates additions only.
 */
#include "myhistorysql.h"

#include "common/frmerrormanagerex.h"
#include "platform/db/pgsqlscan.h"
#include "platform/store/programfolder.h"

#include <QDateTime>
#include <QRegularExpression>

namespace qv {

THsitory::THsitory() : FilePath(programFolder())
{
    FTableSQL.fields = {QStringLiteral("sql"), QStringLiteral("owner"), QStringLiteral("date")};
    // sql has no limit, while owner and date are cut to 20 characters; the 19-character date text
    // from dateText fits.
    FTableSQL.widths = {0, 20, 20};
}

QString THsitory::filePath() const { return FilePath + QLatin1Char('/') + kFileName; }

QString THsitory::trimText(const QString &text)
{
    qsizetype from = 0, to = text.size();
    // Any UTF-16 unit at or below 32 (space, tab, newline and other control characters) counts as
    // blank; a non-breaking space (160) is kept. Example: "\t select 1;\n" becomes "select 1;",
    // and all-blank text becomes empty.
    while (from < to && text.at(from).unicode() <= 32)
        ++from;
    while (to > from && text.at(to - 1).unicode() <= 32)
        --to;
    return text.mid(from, to - from);
}

QString THsitory::dateText() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString THsitory::hidePasswords(const QString &sql)
{
    // Strings and comments lie between the plain-code spans. A PASSWORD word that ends a span
    // (blanks after it allowed, and an E prefix) is followed by its string: that gap is hidden.
    static const QRegularExpression passwordAtEnd(QStringLiteral("\\bpassword\\s*[eE]?$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    const QVector<CodeSpan> spans = codeSpans(sql);
    QString result;
    // `copied` is the first index of sql not yet moved into result.
    int copied = 0;
    for (int i = 0; i < spans.size(); ++i) {
        const CodeSpan &span = spans.at(i);
        const QString code = sql.mid(span.begin, span.end - span.begin);
        const QRegularExpressionMatch match = passwordAtEnd.match(code);
        if (!match.hasMatch())
            continue;
        // Comments between the word and its string are passed over.
        int j = i;
        // The lambdas read j by reference, so they follow the gap forward as j advances past
        // comments.
        auto gapBegin = [&] { return spans.at(j).end; };
        auto gapEnd = [&] { return j + 1 < spans.size() ? spans.at(j + 1).begin : int(sql.size()); };
        auto isComment = [&] {
            return gapBegin() < gapEnd() && (sql.at(gapBegin()) == u'-' || sql.at(gapBegin()) == u'/');
        };
        while (isComment() && j + 1 < spans.size()
               && sql.mid(spans.at(j + 1).begin, spans.at(j + 1).end - spans.at(j + 1).begin).trimmed().isEmpty())
            ++j;
        // An empty gap means the word ends the text or the next code span follows directly.
        if (gapBegin() >= gapEnd())
            continue;
        const QChar first = sql.at(gapBegin());
        if (first != u'\'' && first != u'$')
            continue;   // not a string: PASSWORD NULL, or a word that only looks alike
        int valueBegin = gapBegin();
        // The E prefix is looked for only when no comment was skipped, because only then does the
        // word's own span end right before the quote; stepping back one character puts the E under
        // the mask.
        if (j == i && (code.endsWith(u'e') || code.endsWith(u'E')))
            --valueBegin;   // E'...'
        result += sql.mid(copied, valueBegin - copied);
        // There are always eight asterisks, whatever the string's length.
        result += QStringLiteral("********");
        // Copying resumes at the next span, so the whole string gap is replaced; `i = j` makes the
        // loop go on after any skipped spans.
        copied = gapEnd();
        i = j;
    }
    result += sql.mid(copied);
    return result;
}

void THsitory::LoadFile()
{
    // A FileError from loading reaches the caller; a recovered file only shows the dialog, and the
    // work goes on with the empty table.
    const MemTableLoad load = LoadMemTable(filePath(), kLayout, FTableSQL);
    if (load.recovered)
        ShowErrorDialog(load.message(QStringLiteral("SQL history")));
}

void THsitory::SaveFile() { SaveMemTable(filePath(), kLayout, FTableSQL); }

void THsitory::TrimHistory()
{
    // The oldest rows go first, because rows are in insertion order.
    while (FTableSQL.rows.size() > kKeep)
        FTableSQL.rows.removeFirst();
}

void THsitory::RemoveDuplicate(const QString &text)
{
    for (int i = 0; i < FTableSQL.rows.size(); ++i)
        if (trimText(FTableSQL.rows.at(i).at(fSql)) == text) {
            FTableSQL.rows.removeAt(i);
            return;
        }
}

void THsitory::AppendEntry(const QString &text, const QString &user) { FTableSQL.append({text, user, dateText()}); }

void THsitory::addRecToHistory(const QString &text, const QString &User)
{
    if (!Status)
        return;
    // Order matters: reloading before trimming counts other windows' additions. Example: a file of
    // 101 rows trims to 100, a matching entry goes (99) and the append makes 100.
    const QString entry = trimText(hidePasswords(text));
    LoadFile();
    TrimHistory();
    RemoveDuplicate(entry);
    AppendEntry(entry, User);
    SaveFile();
}

void THsitory::deleteEntry(int row)
{
    if (row < 0 || row >= FTableSQL.rows.size())
        return;
    // Delete the same entry from the file as it is now (another window may have added since).
    const QStringList victim = FTableSQL.rows.at(row);
    LoadFile();
    // The match covers the whole row, owner and date included; if it is already gone, nothing is
    // removed but the file is still written.
    const int at = FTableSQL.rows.indexOf(victim);
    if (at >= 0)
        FTableSQL.rows.removeAt(at);
    SaveFile();
}

} // namespace qv
