// The frame's marks on the text: known object names, alias uses, the double-clicked word and
// links (indicators drawn from the lexer's analysis), the ranges highlighted around the caret,
// the separator lines, the text a folded range shows, and auto-replace as the user types.
#include "fraecsql.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "common/urlopener.h"
#include "editorshared.h"
#include "fraecsqlwords.h"

#include <Qsci/qsciscintilla.h>

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace qv {

using SB = QsciScintillaBase;
using editorwords::isWordChar;
using editorwords::wordStart;

// Clears the indicator over the whole document (SCI_GETLENGTH counts bytes), then fills each
// range. Ranges are given as character start and length, and are converted to bytes through the
// analyzer's current positions. For example, a range {3, 4} whose start maps to byte 5 and whose
// end maps to byte 9 fills 4 bytes starting at byte 5. An empty vector therefore just erases the
// indicator, which is how detached highlighters are cleared.
void TframeecSQL::fillIndicator(int indicator, const QVector<QPair<int, int>> &ranges)
{
    SynecSQL->SendScintilla(SB::SCI_SETINDICATORCURRENT, indicator);
    SynecSQL->SendScintilla(SB::SCI_INDICATORCLEARRANGE, 0UL, SynecSQL->SendScintilla(SB::SCI_GETLENGTH));
    const BytePositions &p = SyntAnalyzer->currentPositions();
    for (const auto &r : ranges)
        SynecSQL->SendScintilla(SB::SCI_INDICATORFILLRANGE, p.toByte(r.first), long(p.toByte(r.first + r.second) - p.toByte(r.first)));
}

void TframeecSQL::onAnalysisFinished()
{
    guarded([&] {
        const lexer::Analysis &a = SyntAnalyzer->analysis();
        if (!SyntAnalyzer->analysisCurrent())
            return;   // a newer text is on its way
        // The object list comes from the main form when there is one, otherwise from the frame's
        // own list. Names are lowercased into a set, so an identifier matches whatever its case.
        const QStringList &names = formppal ? formppal->ObjectNames : m_objectNames;
        QSet<QString> known;
        for (const QString &n : names)
            known.insert(n.toLower());
        // Both lists are rebuilt from scratch so that no range from an earlier analysis survives.
        // One identifier can land in both lists.
        TableHighlighter->ranges.clear();
        AliasHighloghter->ranges.clear();
        for (int i = 0; i < a.tokens.size(); ++i) {
            if (a.tokens[i].type != lexer::ttIdentifier)
                continue;
            const lexer::Token &t = a.tokens[i];
            if (known.contains(a.tokenText(i).toString().toLower()))
                TableHighlighter->ranges.append({t.start, t.length});
            if (SyntAnalyzer->isAliasUse(i))
                AliasHighloghter->ranges.append({t.start, t.length});
        }
        // Everything drawn from here on reads the same analysis: the two identifier highlighters,
        // then links, separator markers and the caret ranges.
        drawHighlighter(TableHighlighter);
        drawHighlighter(AliasHighloghter);
        scanLinks();
        markSeparators();
        updateCaretHighlights();
    });
}

void TframeecSQL::scanLinks()
{
    struct LinkRule { QRegularExpression re; QString prefix; };
    static const LinkRule rules[] = {
        {QRegularExpression(QStringLiteral(R"(\b(?:https?|ftp)://[^\s'"<>()]+)"), QRegularExpression::CaseInsensitiveOption), QString()},
        {QRegularExpression(QStringLiteral(R"((?<![/\w.])www\.[\w-]+(?:\.[\w-]+)+[^\s'"<>()]*)"), QRegularExpression::CaseInsensitiveOption), QStringLiteral("http://")},
        {QRegularExpression(QStringLiteral(R"(\bmailto:[\w.+-]+@[\w-]+(?:\.[\w-]+)+)"), QRegularExpression::CaseInsensitiveOption), QString()},
        {QRegularExpression(QStringLiteral(R"((?<![\w.+:-])[\w.+-]+@[\w-]+(?:\.[\w-]+)+)")), QStringLiteral("mailto:")},
    };
    // Offsets are character positions in the analysed text, the same units that fillIndicator
    // converts to bytes.
    const QString &text = SyntAnalyzer->analysis().text;
    m_links.clear();
    QVector<QPair<int, int>> ranges;
    for (const LinkRule &rule : rules) {
        auto it = rule.re.globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            bool overlaps = false;
            for (const auto &r : ranges)
                if (m.capturedStart() < r.first + r.second && r.first < m.capturedEnd())
                    overlaps = true;
            if (overlaps)
                continue;
            ranges.append({int(m.capturedStart()), int(m.capturedLength())});
            m_links.append({int(m.capturedStart()), rule.prefix + m.captured()});
        }
    }
    // m_linkLengths is filled in the order of ranges, which is also the order of m_links, so index
    // i describes the same link in both.
    m_linkLengths.clear();
    for (const auto &r : ranges)
        m_linkLengths.append(r.second);
    HyperlinkHighlighter->ranges = ranges;
    drawHighlighter(HyperlinkHighlighter);
    // Each link is drawn twice: through the hyperlink highlighter, which can be detached, and
    // always through the link-text indicator.
    fillIndicator(kLinkTextIndicator, ranges);
}

// The first link whose half-open span [start, start + length) holds charPos decides. Only http,
// https, ftp and mailto URLs that QUrl accepts are opened. Any other scheme does nothing and stops
// the search.
void TframeecSQL::openLinkAt(int charPos)
{
    for (int i = 0; i < m_links.size(); ++i) {
        if (charPos < m_links[i].first || charPos >= m_links[i].first + m_linkLengths.value(i))
            continue;
        const QUrl url(m_links[i].second);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
                              scheme == QLatin1String("ftp") || scheme == QLatin1String("mailto")))
            openUrl(url);
        return;
    }
}

void TframeecSQL::markWordAt(int charPos)
{
    // the word is read from about the place, never from the whole text
    const int length = SyntAnalyzer->currentPositions().length();
    // With kWordMarkReach at 100 and charPos 10, from is 0 and the window runs to char 110, so the
    // caret sits at index 10 of around. Close to the end, the window is clipped to the text
    // length.
    const int from = std::max(0, charPos - int(kWordMarkReach));
    const QString around = charRange(from, std::min(length, charPos + int(kWordMarkReach)));
    int start = charPos - from, end = charPos - from;
    while (start > 0 && isWordChar(around.at(start - 1)))
        --start;
    while (end < around.size() && isWordChar(around.at(end)))
        ++end;
    // If the caret touches no word character, start equals end and the word is empty. The rule is
    // then disabled and the indicator cleared instead of searched.
    const QString word = around.mid(start, end - start).toUpper();
    // detach, set the rule's expression, attach again only for a word
    hlhMarkKeyword->attached = false;
    // Escaping makes characters like '$' match literally once the expression is embedded in
    // findWordMarks' pattern.
    hlhMarkKeyword->expression = QRegularExpression::escape(word);
    hlhMarkKeyword->ruleEnabled = !word.isEmpty();
    hlhMarkKeyword->ranges.clear();
    // {-1, -1} means no window has been searched yet. findWordMarks sets it only when the text is
    // sliced.
    m_wordMarksBytes = {-1, -1};
    hlhMarkKeyword->attached = hlhMarkKeyword->ruleEnabled;
    if (hlhMarkKeyword->attached)
        findWordMarks();
    else
        drawHighlighter(hlhMarkKeyword);
}

// The bytes the view shows: from the start of its first line to the end of its last, of long
// lines at most kWordMarkSpan.
QPair<long, long> TframeecSQL::shownBytes() const
{
    // The first visible line is a display line, so it is mapped back to document lines to allow
    // for folded or wrapped text. The last line is the one at firstVisible plus the lines on
    // screen, so it may be one past the last fully shown line.
    const long firstVisible = SynecSQL->SendScintilla(SB::SCI_GETFIRSTVISIBLELINE);
    const long first = SynecSQL->SendScintilla(SB::SCI_DOCLINEFROMVISIBLE, firstVisible);
    const long last = SynecSQL->SendScintilla(SB::SCI_DOCLINEFROMVISIBLE, firstVisible + SynecSQL->SendScintilla(SB::SCI_LINESONSCREEN));
    const long from = SynecSQL->SendScintilla(SB::SCI_POSITIONFROMLINE, first);
    // The end is capped at kWordMarkSpan bytes past the first line's start, so one very long line
    // does not widen the search.
    return {from, std::min(SynecSQL->SendScintilla(SB::SCI_GETLINEENDPOSITION, last), from + kWordMarkSpan)};
}

// The lookarounds make the match a whole word. Marking "ID" does not hit inside "USER_ID" or
// "ID$X", because '_' counts as \w and '$' is excluded explicitly.
void TframeecSQL::findWordMarks()
{
    // whole words, without regard to case
    const QRegularExpression re(QStringLiteral("(?<![\\w$])%1(?![\\w$])").arg(hlhMarkKeyword->expression),
                                QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    int fromChar = 0;
    QString text;
    if (SyntAnalyzer->sliced()) {
        const auto [shownFrom, shownTo] = shownBytes();
        const long length = SynecSQL->SendScintilla(SB::SCI_GETLENGTH);
        // When sliced, only the shown bytes widened by kWordMarkReach on each side are searched.
        // Both ends are moved to character starts so that a multi-byte character is not split.
        const long from = characterStart(std::max(0L, shownFrom - kWordMarkReach));
        const long to = characterStart(std::min(length, shownTo + kWordMarkReach));
        m_wordMarksBytes = {from, to};
        // Match positions are relative to the slice. If the slice begins at char 500, a match at
        // index 3 is stored as 503.
        fromChar = toChar(int(from));
        text = to > from ? SynecSQL->text(int(from), int(to)) : QString();
    } else {
        text = SynecSQL->text();
    }
    hlhMarkKeyword->ranges.clear();
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        hlhMarkKeyword->ranges.append({fromChar + int(m.capturedStart()), int(m.capturedLength())});
    }
    drawHighlighter(hlhMarkKeyword);
}

// A detached highlighter passes an empty list, which clears its indicator while keeping its
// ranges.
void TframeecSQL::drawHighlighter(TEditorHighlighter *h)
{
    fillIndicator(h->indicator, h->attached ? h->ranges : QVector<QPair<int, int>>());
}

void TframeecSQL::updateCaretHighlights()
{
    const lexer::Analysis &a = SyntAnalyzer->analysis();
    QVector<QPair<int, int>> whole, bounds;
    // When nothing is drawn and nothing was drawn last time, there is nothing to clear or compute.
    if (!m_hasCaretRanges && m_caretHighlights.isEmpty())
        return;
    // With a stale analysis, whole and bounds stay empty, so the earlier caret highlights are
    // erased below.
    if (SyntAnalyzer->analysisCurrent()) {
        const int caret = caretChar();
        const auto &rules = SyntAnalyzer->rules().blockRules;
        int bestWhole = -1, bestBounds = -1;   // innermost: the latest start that still holds the caret
        for (int i = 0; i < a.ranges.size(); ++i) {
            const lexer::Range &r = a.ranges[i];
            const int mode = rules[r.rule].caretHighlight;
            // Mode 0 means the rule is not highlighted around the caret, 2 highlights the whole
            // range, and any other value highlights its first and last tokens. The test is
            // inclusive at both ends, so a caret just after the last token still counts. A later
            // range in the list replaces an earlier one.
            if (mode == 0 || caret < a.tokens[r.firstToken].start || caret > a.tokens[r.lastToken].end())
                continue;
            if (mode == 2)
                bestWhole = i;
            else
                bestBounds = i;
        }
        if (bestWhole >= 0) {
            const lexer::Range &r = a.ranges[bestWhole];
            whole.append({a.tokens[r.firstToken].start, a.tokens[r.lastToken].end() - a.tokens[r.firstToken].start});
        }
        if (bestBounds >= 0) {
            const lexer::Range &r = a.ranges[bestBounds];
            bounds.append({a.tokens[r.firstToken].start, a.tokens[r.firstToken].length});
            // A one-token range is marked once rather than twice.
            if (r.lastToken != r.firstToken)
                bounds.append({a.tokens[r.lastToken].start, a.tokens[r.lastToken].length});
        }
    }
    // Storing what was drawn lets the early return above see that something may still need
    // clearing.
    m_caretHighlights = whole + bounds;
    fillIndicator(kRangeIndicator, whole);
    fillIndicator(kBoundsIndicator, bounds);
}

void TframeecSQL::markSeparators()
{
    // All separator markers are removed first, so separators that are gone leave no marker behind.
    SynecSQL->markerDeleteAll(kSeparatorMarker);
    const lexer::Analysis &a = SyntAnalyzer->analysis();
    for (int t : a.separatorTokens) {
        const int line = int(SynecSQL->SendScintilla(SB::SCI_LINEFROMPOSITION, toByte(a.tokens[t].start)));
        // A separator on the first line has no line above it and gets no marker.
        if (line > 0)
            SynecSQL->markerAdd(line - 1, kSeparatorMarker);   // a line drawn above the function
    }
}

// Checks every line's marker mask for the separator bit, so the cost grows with the line count.
QVector<int> TframeecSQL::separatorLines() const
{
    QVector<int> out;
    for (int line = 0; line < SynecSQL->lines(); ++line)
        if (SynecSQL->markersAtLine(line) & (1u << kSeparatorMarker))
            out.append(line);
    return out;
}

QString TframeecSQL::collapsedTextAt(int line) const
{
    // The analysis is brought up to date first, because fold toggling may come before the
    // asynchronous analysis finishes.
    SyntAnalyzer->ensureAnalyzed();
    const lexer::Analysis &a = SyntAnalyzer->analysis();
    const auto &rules = SyntAnalyzer->rules().blockRules;
    for (const lexer::Range &r : a.ranges) {
        const QString &templ = rules[r.rule].collapsedText;
        // The first collapsible range with a non-empty template that starts on this line wins.
        // Otherwise the result is a null string.
        if (!r.collapsible || templ.isEmpty())
            continue;
        if (SynecSQL->SendScintilla(SB::SCI_LINEFROMPOSITION, toByte(a.tokens[r.firstToken].start)) != line)
            continue;
        // "%sN": the text of the token N places from the range's first token
        QString out = templ;
        static const QRegularExpression placeholder(QStringLiteral("%s(-?\\d+)"));
        auto it = placeholder.globalMatch(templ);
        QVector<QPair<QString, QString>> substitutions;
        while (it.hasNext()) {
            const auto m = it.next();
            // The offset may be negative. With a first token at index 40, "%s2" uses token 42 and
            // "%s-1" uses token 39. An index outside the token list gives an empty string.
            const int index = r.firstToken + m.captured(1).toInt();
            substitutions.append({m.captured(), index >= 0 && index < a.tokens.size() ? a.tokenText(index).toString() : QString()});
        }
        for (const auto &sub : substitutions)
            out.replace(sub.first, sub.second);
        return out;
    }
    return QString();
}

void TframeecSQL::toggleFoldWithText(int line)
{
    // Text is shown only when collapsing an expanded fold whose range has a template. Expanding,
    // or a range without text, uses the plain toggle.
    const bool expanded = SynecSQL->SendScintilla(SB::SCI_GETFOLDEXPANDED, line);
    const QString text = expanded ? collapsedTextAt(line) : QString();
    if (expanded && !text.isEmpty()) {
        const QByteArray utf8 = text.toUtf8();
        SynecSQL->SendScintilla(SB::SCI_TOGGLEFOLDSHOWTEXT, line, utf8.constData());
    } else {
        SynecSQL->SendScintilla(SB::SCI_TOGGLEFOLD, line);
    }
}

void TframeecSQL::autoReplaceBefore(int delimiterPos)
{
    // the word is on the delimiter's line, just before it: only a bounded stretch of that line
    // is read, never the whole text nor the whole of a very long line
    const int delimiterByte = toByte(delimiterPos);
    // The stretch starts at the beginning of the delimiter's line, but no more than
    // kCaretLineReach bytes back. When the limit applies, it is moved to a character start.
    long from = SynecSQL->SendScintilla(SB::SCI_POSITIONFROMLINE,
                                        SynecSQL->SendScintilla(SB::SCI_LINEFROMPOSITION, long(delimiterByte)));
    if (from < delimiterByte - kCaretLineReach)
        from = characterStart(delimiterByte - kCaretLineReach);
    const QString before = SynecSQL->text(int(from), delimiterByte);
    // delimiterPos - before.size() is the character index of from. Adding the word's offset inside
    // before gives its absolute start. With delimiterPos 120, a 20-char stretch and the word
    // starting at index 17, start is 117.
    const int start = delimiterPos - int(before.size()) + wordStart(before, int(before.size()));
    // No word character directly before the delimiter means nothing to replace.
    if (start >= delimiterPos)
        return;
    const QString replacement = SyntAutoReplace().replacementFor(before.right(delimiterPos - start));
    // A null result means the word has no replacement. An empty, non-null one deletes the word.
    if (replacement.isNull())
        return;
    const int caret = caretChar();
    replaceRange(start, delimiterPos, replacement);
    // The caret moves by the change in length. Replacing "sel" with "SELECT" moves it 3 characters
    // right.
    setCaretChar(caret + int(replacement.size()) - (delimiterPos - start));
}

} // namespace qv
