// The editor lexer on a long text: colouring in slices instead of one analysis of the whole.
#include "sqllexer.h"

#include "editortextcodec.h"

#include <Qsci/qsciscintilla.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace qv {

using SB = QsciScintillaBase;

namespace {

// Where a slice's analysis may end: the start of the line after the last ";" that ends its
// line, or else after the last line break between two tokens, or else after the last line
// break that follows the last token (a slice of blank lines has no token, or one), or else
// at the start of the token after the last ";" (statements on one line), or else at the
// start of the last token (inside strings opened by an odd quote there may be no line break
// between tokens); -1 where the slice holds one token only. The token rules, matched again
// from such a place, find the tokens a match from the start finds.
int sliceCut(const lexer::Analysis &a)
{
    if (a.tokens.isEmpty())   // blanks only: any place ends it
        return int(a.text.size());
    int fallback = -1;
    int afterSemicolon = -1;
    // the line breaks, found once: the first one after a token is looked up, not searched for
    // (a line of many tokens is no square of them)
    QVector<int> breaks;
    for (qsizetype k = a.text.indexOf(QLatin1Char('\n')); k >= 0; k = a.text.indexOf(QLatin1Char('\n'), k + 1))
        breaks.append(int(k));
    for (int i = int(a.tokens.size()) - 2; i >= 0; --i) {
        const lexer::Token &t = a.tokens[i];
        const auto next = std::lower_bound(breaks.cbegin(), breaks.cend(), t.end());
        const int gap = next == breaks.cend() ? -1 : *next;
        const bool semicolon = t.length == 1 && a.text.at(t.start) == QLatin1Char(';');
        if (semicolon && afterSemicolon < 0)
            afterSemicolon = a.tokens[i + 1].start;
        if (gap < 0 || gap >= a.tokens[i + 1].start)
            continue;
        if (semicolon)
            return gap + 1;
        if (fallback < 0)
            fallback = gap + 1;
    }
    if (fallback < 0) {
        // blank lines after the last token: the token ends before them, however the text goes on
        const qsizetype lastBreak = a.text.lastIndexOf(QLatin1Char('\n'));
        if (lastBreak >= a.tokens.last().end())
            fallback = int(lastBreak) + 1;
    }
    if (fallback < 0)
        fallback = afterSemicolon;
    if (fallback < 0 && a.tokens.size() >= 2)
        fallback = a.tokens.last().start;
    return fallback;
}

// The style bytes of the characters [0, toChar) of an analysed text.
QByteArray styleBytes(const lexer::Analysis &a, const BytePositions &positions, int toChar, char defaultStyle)
{
    QByteArray out(positions.toByte(toChar), defaultStyle);
    int hint = 0;
    for (const lexer::Token &t : a.tokens) {
        if (t.start >= toChar)
            break;
        const int from = positions.toByteOnward(t.start, hint);
        const int to = std::min(positions.toByteOnward(t.end(), hint), int(out.size()));
        if (to > from)
            std::memset(out.data() + from, t.style, size_t(to - from));
    }
    return out;
}

} // namespace

// The opening characters of the analysis's only token when it runs to the end of the text and
// on: a line break and a ";" after it do not end it (a string or comment left open). Empty
// otherwise (a token that ends there, or more than one).
QString SqlLexer::openToken(const lexer::Analysis &a) const
{
    if (a.tokens.size() != 1 || a.tokens[0].end() < int(a.text.size()))
        return QString();
    const lexer::Token &t = a.tokens[0];
    const lexer::Analysis probe = m_engine.analyze(a.text.mid(t.start) + QStringLiteral("\n;"));
    if (probe.tokens.isEmpty() || probe.tokens[0].end() < int(probe.text.size()))
        return QString();
    return a.text.mid(t.start, std::min(t.length, kOpenPrefixChars));
}

void SqlLexer::beginBulkInsert(qint64 expectedBytes)
{
    m_bulk = true;
    m_sliced = false;
    m_slices.stop();
    m_debounce.stop();
    m_pause.stop();
    m_dirty = true;
    m_analysis = lexer::Analysis();
    m_positions = BytePositions::ofUtf8(nullptr, 0);
    if (QsciScintilla *ed = editor()) {
        const auto *bytes = reinterpret_cast<const char *>(ed->SendScintilla(SB::SCI_GETCHARACTERPOINTER));
        m_positions = BytePositions::ofUtf8(bytes, qsizetype(ed->SendScintilla(SB::SCI_GETLENGTH)));
    }
    m_positions.reserve(qsizetype(expectedBytes));
}

void SqlLexer::endBulkInsert()
{
    m_bulk = false;
    if (!editor())
        return;
    if (editor()->length() >= m_slicedBytes) {
        enterSliced(true);
    } else {
        m_dirty = true;
        m_liveStale = true;
        m_restyleFrom = -1;
        editor()->SendScintilla(SB::SCI_COLOURISE, 0L, -1L);
    }
}

const lexer::Analysis &SqlLexer::wholeAnalysis()
{
    if (m_sliced && editor()) {
        const auto *bytes = reinterpret_cast<const char *>(editor()->SendScintilla(SB::SCI_GETCHARACTERPOINTER));
        m_analysis = m_engine.analyze(textOfUtf8(QByteArrayView(bytes, qsizetype(editor()->SendScintilla(SB::SCI_GETLENGTH)))));
        return m_analysis;
    }
    ensureAnalyzed();
    return m_analysis;
}

void SqlLexer::trackPositions(int position, int type, const char *text, int length)
{
    const bool inserted = type & SB::SC_MOD_INSERTTEXT;
    const int from = m_positions.toChar(position);
    const int removed = inserted ? 0 : m_positions.toChar(position + length) - from;
    m_positions.updateUtf8(from, removed, inserted && text ? QByteArrayView(text, length) : QByteArrayView());
}

void SqlLexer::enterSliced(bool positionsCurrent)
{
    QsciScintilla *ed = editor();
    m_sliced = true;
    m_dirty = true;   // there is no analysis of the whole text
    m_debounce.stop();
    m_pause.stop();
    m_restyleFrom = -1;
    m_analysis = lexer::Analysis();
    m_aliasNames = lexer::WordTable();
    if (!positionsCurrent) {
        const auto *bytes = reinterpret_cast<const char *>(ed->SendScintilla(SB::SCI_GETCHARACTERPOINTER));
        m_positions = BytePositions::ofUtf8(bytes, qsizetype(ed->SendScintilla(SB::SCI_GETLENGTH)));
    }
    m_marks = {0};
    m_exactTo = 0;
    m_openPrefix.clear();
    m_settled = false;
    m_editFrom = -1;
    m_slices.start();
}

void SqlLexer::slicedModified(int position, int type, const char *text, int length)
{
    trackPositions(position, type, text, length);
    const bool inserted = type & SB::SC_MOD_INSERTTEXT;
    const int delta = inserted ? length : -length;
    // slice starts after the edit move with the text; those in removed bytes are gone
    QVector<int> marks;
    marks.reserve(m_marks.size());
    for (int m : std::as_const(m_marks)) {
        if (m <= position)
            marks.append(m);
        else if (inserted || m > position + length)
            marks.append(m + delta);
    }
    m_marks = marks;
    const auto before = std::lower_bound(m_marks.begin(), m_marks.end(), position);   // the slice the edit is in
    const int restart = before == m_marks.begin() ? 0 : *(before - 1);
    const int exactBefore = m_exactTo;
    if (m_exactTo > position)
        m_exactTo = std::max(0, m_exactTo + delta);
    m_exactTo = std::min(m_exactTo, restart);
    if (m_exactTo != exactBefore)
        m_openPrefix.clear();   // the slices start again from a slice's start
    const int editEnd = position + (inserted ? length : 0);
    m_editFrom = m_editFrom < 0 ? editEnd : std::max(m_editFrom <= position ? m_editFrom : m_editFrom + delta, editEnd);
    if (editor()->length() < m_slicedBytes / 2) {   // short again: one analysis of the whole
        m_sliced = false;
        m_slices.stop();
        m_dirty = true;
        m_liveStale = true;
        return;
    }
    m_slices.start();
}

void SqlLexer::styleSliced(int start, int end)
{
    if (end <= m_exactTo) {
        editor()->SendScintilla(SB::SCI_STARTSTYLING, long(end));   // its styles are in place
        return;
    }
    if (end - m_exactTo <= kNearBytes) {
        while (m_exactTo < end && styleNextSlice()) {
        }
        return;
    }
    styleShown(start, end);
}

// Colours the lines about `end` (those shown) from their own start, before the slices get
// there: a string or comment open since earlier lines is not known yet. Of long lines (a
// script on one line) only the start of each shown line and the stretch about the caret,
// which is what the window shows of them: the rest keeps its colours until the slices come.
void SqlLexer::styleShown(int start, int end)
{
    QsciScintilla *ed = editor();
    const int length = int(ed->SendScintilla(SB::SCI_GETLENGTH));
    const int lastLine = int(ed->SendScintilla(SB::SCI_LINEFROMPOSITION, long(end)));
    const int screen = int(ed->SendScintilla(SB::SCI_LINESONSCREEN)) + 10;
    const int firstLine = std::max(int(ed->SendScintilla(SB::SCI_LINEFROMPOSITION, long(start))), lastLine - 2 * screen);
    auto lineStart = [&](int line) {
        const int at = int(ed->SendScintilla(SB::SCI_POSITIONFROMLINE, long(line)));
        return at < 0 ? length : at;
    };
    const int from = lineStart(firstLine);
    const int byteTo = lineStart(lastLine + 1);
    if (byteTo - from <= kShownBytes) {
        styleStretch(from, byteTo);
    } else {
        const int firstShown = int(ed->SendScintilla(SB::SCI_DOCLINEFROMVISIBLE, ed->SendScintilla(SB::SCI_GETFIRSTVISIBLELINE)));
        for (int line = std::max(firstLine, firstShown); line <= lastLine; ++line) {
            const int at = lineStart(line);
            styleStretch(at, std::min(lineStart(line + 1), at + kShownLineBytes));
        }
        const int caret = int(ed->SendScintilla(SB::SCI_GETCURRENTPOS));
        if (caret >= from && caret <= byteTo) {
            const int caretLine = int(ed->SendScintilla(SB::SCI_LINEFROMPOSITION, long(caret)));
            styleStretch(std::max(lineStart(caretLine), caret - kShownLineBytes),
                         std::min(lineStart(caretLine + 1), caret + kShownLineBytes));
        }
        // the styled end stays before the lines' ends: the next paint (after the caret or the
        // view moved along a line) comes here again
    }
    m_settled = false;   // these colours may be wrong until the slices pass them
    m_slices.start();
}

// Colours the bytes [from, to) (moved off the inside of a character) as a text of their own.
void SqlLexer::styleStretch(int from, int to)
{
    QsciScintilla *ed = editor();
    const int length = int(ed->SendScintilla(SB::SCI_GETLENGTH));
    auto inside = [&](int at) {
        return at > 0 && at < length && (int(ed->SendScintilla(SB::SCI_GETCHARAT, long(at))) & 0xC0) == 0x80;
    };
    while (inside(from))
        ++from;
    while (inside(to))
        ++to;
    if (to <= from)
        return;
    // the range only: the whole text's pointer would move the editor's gap after each edit
    const auto *bytes = reinterpret_cast<const char *>(ed->SendScintilla(SB::SCI_GETRANGEPOINTER, long(from), long(to - from)));
    const QString text = textOfUtf8(QByteArrayView(bytes, to - from));
    const lexer::Analysis a = m_engine.analyze(text);
    const BytePositions positions(text);
    const QByteArray styles = styleBytes(a, positions, int(text.size()), char(m_engine.rules().defaultStyle));
    ed->SendScintilla(SB::SCI_STARTSTYLING, long(from));
    ed->SendScintilla(SB::SCI_SETSTYLINGEX, long(styles.size()), styles.constData());
}

// Colours the next slice from the exact part's end; false once the whole text is exact.
bool SqlLexer::styleNextSlice()
{
    QsciScintilla *ed = editor();
    const int length = int(ed->SendScintilla(SB::SCI_GETLENGTH));
    if (m_exactTo >= length) {
        m_exactTo = length;
        m_settled = true;
        m_editFrom = -1;
        return false;
    }
    const int from = m_exactTo;
    const QString prefix = m_openPrefix;
    for (int span = kSliceBytes;; span *= 2) {
        const int reach = std::min(length, from + span + 4);
        const auto *bytes = reinterpret_cast<const char *>(ed->SendScintilla(SB::SCI_GETRANGEPOINTER, long(from), long(reach - from)));
        int to = std::min(length, from + span);
        while (to < length && (static_cast<unsigned char>(bytes[to - from]) & 0xC0) == 0x80)
            ++to;   // never inside a character
        // inside a token left open, the slice is read after the token's opening characters
        const QString text = prefix + textOfUtf8(QByteArrayView(bytes, to - from));
        const lexer::Analysis a = m_engine.analyze(text);
        int cut = to == length ? int(text.size()) : sliceCut(a);
        QString openPrefix;
        if (cut <= int(prefix.size())) {
            // No place to end. Where one token runs on past the slice's end (a string or a
            // comment left open, perhaps to the end of the text), the slice takes its colours
            // and the next one goes on inside it, so that no slice grows with the token;
            // otherwise a longer slice.
            openPrefix = openToken(a);
            if (openPrefix.isEmpty())
                continue;
            cut = int(text.size());
        }
        const BytePositions positions(text);
        const int prefixBytes = positions.toByte(int(prefix.size()));
        const QByteArray styles =
            styleBytes(a, positions, cut, char(m_engine.rules().defaultStyle)).sliced(prefixBytes);
        const int cutByte = from + int(styles.size());
        // after an edit, a slice past it whose colours did not change: the rest is as it was
        bool same = false;
        if (m_settled && m_editFrom >= 0 && from >= m_editFrom && !styles.isEmpty()) {
            QByteArray old(2 * styles.size() + 2, '\0');
            struct {
                long cpMin, cpMax;
                char *text;
            } range{from, cutByte, old.data()};
            ed->SendScintilla(SB::SCI_GETSTYLEDTEXT, 0UL, &range);
            same = true;
            for (qsizetype i = 0; same && i < styles.size(); ++i)
                same = old[2 * i + 1] == styles[i];
        }
        if (!same) {
            ed->SendScintilla(SB::SCI_STARTSTYLING, long(from));
            ed->SendScintilla(SB::SCI_SETSTYLINGEX, long(styles.size()), styles.constData());
        }
        auto first = std::upper_bound(m_marks.begin(), m_marks.end(), from);
        auto last = std::upper_bound(first, m_marks.end(), cutByte);
        first = m_marks.erase(first, last);
        if (cutByte < length && openPrefix.isEmpty())
            m_marks.insert(first, cutByte);   // a slice may start here afresh
        m_openPrefix = same ? QString() : openPrefix;
        m_exactTo = same ? length : cutByte;
        if (m_exactTo >= length) {
            m_settled = true;
            m_editFrom = -1;
            return false;
        }
        return true;
    }
}

void SqlLexer::styleSlicesForAWhile()
{
    if (!editor() || !m_sliced)
        return;
    QElapsedTimer timer;
    timer.start();
    while (styleNextSlice()) {
        if (timer.elapsed() >= 20) {
            m_slices.start();
            return;
        }
    }
}

} // namespace qv
