/*
 * A QScintilla custom lexer that runs lexer::LexerEngine over the document and writes the
 * resulting token styles and fold levels back into the editor. Edits arrive through SCN_MODIFIED.
 * In small documents, or after large edits, the analysis is marked dirty and redone whole the next
 * time Scintilla asks for styling. In larger documents, typing-sized edits update the analysis in
 * place and restyle from the earliest changed byte, while sliced and bulk modes go to handlers of
 * their own. BytePositions converts between the engine's character offsets and Scintilla's byte
 * offsets. Three single-shot timers defer a full analysis, post-edit work and slices.
 */
#include "sqllexer.h"

#include "editortextcodec.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>

#include <algorithm>
#include <cstring>

namespace qv {

SqlLexer::SqlLexer(lexer::RuleSetId id, QObject *parent)
    : QsciLexerCustom(parent), m_engine(lexer::ruleSet(id))
{
    m_language = m_engine.rules().name.toUtf8();
    // The rule set owns style numbers 0 to n-1, and the alias-use style takes the next number, n.
    m_aliasUseStyle = int(m_engine.rules().styles.size());
    m_debounce.setSingleShot(true);
    // While a large dirty document keeps requesting styles, the 150 ms debounce yields one
    // analysis after the requests stop. m_pause likewise holds alias and fold work until typing
    // pauses, and the 0 ms slice timer runs on the next event-loop pass.
    m_debounce.setInterval(150);
    connect(&m_debounce, &QTimer::timeout, this, &SqlLexer::analyzeNow);
    m_pause.setSingleShot(true);
    m_pause.setInterval(150);
    connect(&m_pause, &QTimer::timeout, this, &SqlLexer::finishEdits);
    m_slices.setSingleShot(true);
    m_slices.setInterval(0);
    connect(&m_slices, &QTimer::timeout, this, &SqlLexer::styleSlicesForAWhile);
}

const char *SqlLexer::language() const { return m_language.constData(); }

QString SqlLexer::description(int style) const
{
    const auto &styles = m_engine.rules().styles;
    if (style >= 0 && style < styles.size())
        return styles[style].name;
    if (style == m_aliasUseStyle)
        return QStringLiteral("Alias use");
    // Style numbers the lexer does not use get an empty description.
    return QString();
}

bool SqlLexer::upperCaseStyle(int style) const
{
    const auto &styles = m_engine.rules().styles;
    return style >= 0 && style < styles.size() && styles[style].upperCase;
}

QColor SqlLexer::defaultColor(int style) const
{
    const auto &styles = m_engine.rules().styles;
    // Colours resolve against the application palette at each call, so they follow palette
    // changes.
    const QPalette palette = QApplication::palette();
    if (style >= 0 && style < styles.size())
        return styles[style].foreground.resolve(palette);
    return palette.color(QPalette::WindowText);
}

QColor SqlLexer::defaultPaper(int style) const
{
    const auto &styles = m_engine.rules().styles;
    const QPalette palette = QApplication::palette();
    if (style >= 0 && style < styles.size() && styles[style].hasBackground)
        return styles[style].background.resolve(palette);
    return palette.color(QPalette::Base);
}

QFont SqlLexer::defaultFont(int style) const
{
    // "Courier New" at 13 pixels; the fixed-pitch system font where it is missing
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    // When the family is missing, the system's fixed-pitch font replaces it, before size and style
    // flags are set.
    if (!QFontDatabase::families().contains(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    const auto &styles = m_engine.rules().styles;
    if (style >= 0 && style < styles.size()) {
        font.setBold(styles[style].bold);
        font.setItalic(styles[style].italic);
        font.setUnderline(styles[style].underline);
    } else if (style == m_aliasUseStyle) {
        // The alias-use style only adds bold to the base font.
        font.setBold(true);
    }
    return font;
}

bool SqlLexer::defaultEolFill(int style) const
{
    const auto &styles = m_engine.rules().styles;
    // Styles with a background fill to the line end, except the one named "()", whose background
    // stays under its characters.
    return style >= 0 && style < styles.size() && styles[style].hasBackground &&
           styles[style].name != QLatin1String("()");
}

void SqlLexer::setEditor(QsciScintilla *ed)
{
    // Dropping every connection from the old editor stops its SCN_MODIFIED from reaching
    // onModified.
    if (editor())
        disconnect(editor(), nullptr, this, nullptr);
    QsciLexerCustom::setEditor(ed);
    // A new editor starts dirty with no pending restyle and neither mode active, so the next
    // styleText analyses the whole text.
    m_dirty = true;
    m_restyleFrom = -1;
    m_bulk = m_sliced = false;
    m_slices.stop();
    if (ed)
        connect(ed, &QsciScintillaBase::SCN_MODIFIED, this,
                [this](int position, int type, const char *text, int length, int, int, int, int, int, int) {
                    onModified(position, type, text, length);
                });
}

void SqlLexer::onModified(int position, int type, const char *text, int length)
{
    // Only insertions and deletions change the text; style and marker notifications are ignored.
    if (!(type & (QsciScintillaBase::SC_MOD_INSERTTEXT | QsciScintillaBase::SC_MOD_DELETETEXT)))
        return;
    if (m_bulk) {
        trackPositions(position, type, text, length);
        return;
    }
    if (m_sliced) {
        slicedModified(position, type, text, length);
        return;
    }
    // Reaching m_slicedBytes switches to sliced mode, and slicedModified handles later edits.
    if (editor()->length() >= m_slicedBytes) {
        enterSliced(false);
        return;
    }
    // The live position map is rebuilt the next time currentPositions is asked for it.
    m_liveStale = true;
    // a long text follows a typing-sized edit around it; anything else is analysed whole
    constexpr int kFollowBytes = 1 << 16;
    const bool inserted = type & QsciScintillaBase::SC_MOD_INSERTTEXT;
    // The whole text is analysed again when the analysis is already dirty, the edit exceeds 64
    // KiB, the document is at most kSynchronousLength bytes, or an insertion arrives without its
    // text.
    if (m_dirty || length > kFollowBytes || editor()->length() <= kSynchronousLength || (inserted && !text)) {
        m_dirty = true;
        m_restyleFrom = -1;
        return;
    }
    // Byte positions convert through the old map before it is updated, since deleted bytes exist
    // only there. Example: deleting the 2-byte "é" at byte 10 (character 8) gives from 8 and
    // removed 9 - 8 = 1.
    const int from = m_positions.toChar(position);
    const QString added = inserted ? textOfUtf8(QByteArrayView(text, length)) : QString();
    const int removed = inserted ? 0 : m_positions.toChar(position + length) - from;
    m_positions.update(from, removed, added);
    const lexer::LexerEngine::Change change = m_engine.update(m_analysis, from, removed, added);
    // The engine reports the earliest changed character, which the updated map turns into a byte;
    // several edits before styling keep the minimum.
    const int restyle = m_positions.toByte(change.from);
    m_restyleFrom = m_restyleFrom < 0 ? restyle : std::min(m_restyleFrom, restyle);
    // Restarting the timer postpones alias and fold work until 150 ms pass with no edit.
    m_pause.start();
}

void SqlLexer::finishEdits()
{
    // A dirty analysis skips this work, because the full analysis does it anyway.
    if (!editor() || m_dirty)
        return;
    collectAliasNames();
    applyFoldLevels();
    emit analysisFinished();
}

void SqlLexer::styleText(int start, int end)
{
    if (!editor() || m_bulk)
        return;
    if (m_sliced) {
        styleSliced(start, end);
        return;
    }
    if (m_dirty) {
        // A large dirty document styles nothing here and defers to the debounce timer; a small one
        // is analysed at once.
        if (editor()->length() > kSynchronousLength) {
            m_debounce.start();
            return;
        }
        analyzeNow();
        return;
    }
    int from = start;
    // An earlier pending edit start widens the range downward, so tokens changed above the
    // requested range are restyled too; the mark is cleared once used.
    if (m_restyleFrom >= 0 && m_restyleFrom < from)
        from = m_restyleFrom;
    m_restyleFrom = -1;
    applyStyles(from, end);
}

void SqlLexer::analyzeNow()
{
    if (!editor() || m_bulk)
        return;
    if (m_sliced) {
        // Sliced mode does its analysis through the slice timer instead.
        m_slices.start();
        return;
    }
    // Both timers stop because a whole analysis covers their work.
    m_debounce.stop();
    m_pause.stop();
    m_dirty = false;
    m_restyleFrom = -1;
    m_analysis = m_engine.analyze(documentText());
    // The map is rebuilt from the analysed text, so conversions match the tokens.
    m_positions = BytePositions(m_analysis.text);
    collectAliasNames();
    applyStyles();
    applyFoldLevels();
    emit analysisFinished();
}

QString SqlLexer::documentText() const
{
    // the document's own bytes, not a copy of them as text() makes; like text(), up to the
    // first NUL byte
    QsciScintilla *ed = editor();
    // A document that is not UTF-8 is read through text().
    if (!ed->isUtf8())
        return ed->text();
    const auto *bytes = reinterpret_cast<const char *>(ed->SendScintilla(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    const int length = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // qstrnlen stops at the first NUL byte, as text() does.
    return textOfUtf8(QByteArrayView(bytes, qsizetype(qstrnlen(bytes, uint(length)))));
}

const BytePositions &SqlLexer::currentPositions()
{
    // The analysis map serves unless the text is dirty outside sliced and bulk modes; then a map
    // of the live text is built on demand and reused until the next edit.
    if (!m_dirty || !editor() || m_sliced || m_bulk)
        return m_positions;
    if (m_liveStale) {
        m_livePositions = BytePositions(editor()->text());
        m_liveStale = false;
    }
    return m_livePositions;
}

void SqlLexer::collectAliasNames()
{
    // The set is rebuilt from scratch; only pairs with both an alias and a table token count, and
    // names are stored lower-cased.
    m_aliasNames = lexer::WordTable();
    for (const lexer::AliasPair &p : m_analysis.aliasPairs)
        if (p.aliasToken >= 0 && p.tableToken >= 0)
            m_aliasNames.add(m_analysis.tokenText(p.aliasToken).toString().toLower(), 1);
}

bool SqlLexer::isAliasUse(int tokenIndex) const
{
    // Only identifier tokens can be alias uses.
    if (m_aliasNames.isEmpty() || tokenIndex < 0 || tokenIndex >= m_analysis.tokens.size() ||
        m_analysis.tokens[tokenIndex].type != lexer::ttIdentifier)
        return false;
    return m_aliasNames.find(m_analysis.tokenText(tokenIndex), true) != 0;
}

void SqlLexer::applyStyles(int fromByte, int toByte)
{
    QsciScintilla *ed = editor();
    const int byteLength = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    // A length mismatch means the analysis lags behind the document: nothing is written and the
    // next styleText analyses again.
    if (byteLength != m_positions.byteLength()) {
        m_dirty = true;
        return;
    }
    // A negative or out-of-range end styles through to the document end; an empty range at the end
    // still goes on to an empty SCI_SETSTYLINGEX.
    if (toByte < 0 || toByte > byteLength)
        toByte = byteLength;
    fromByte = std::clamp(fromByte, 0, toByte);
    if (fromByte == toByte && toByte < byteLength)
        return;
    const int fromChar = m_positions.toChar(fromByte);
    const int toChar = m_positions.toChar(toByte);
    // The start byte is re-derived from its character, so fromByte and fromChar name the same
    // position.
    fromByte = m_positions.toByte(fromChar);
    // the tokens' styles and the default style between them, each byte written once, handed
    // over in chunks of one reused buffer (a long text needs no buffer of its own length)
    const char defaultStyle = char(m_engine.rules().defaultStyle);
    const int total = toByte - fromByte;
    // The buffer is at most kStyleChunk bytes, whatever the range length.
    QByteArray chunk(std::min(total, kStyleChunk), Qt::Uninitialized);
    int used = 0, put = 0;
    auto flush = [&] {
        ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, used, chunk.constData());
        used = 0;
    };
    // `put` counts bytes accounted for since fromByte. Example: with a 4-byte chunk, append(s, 6)
    // fills 4, flushes, then writes 2.
    auto append = [&](char style, int count) {
        for (put += count; count > 0;) {
            const int n = std::min(count, int(chunk.size()) - used);
            std::memset(chunk.data() + used, style, size_t(n));
            used += n;
            count -= n;
            if (used == chunk.size())
                flush();
        }
    };
    startStyling(fromByte);
    const auto &tokens = m_analysis.tokens;
    // The binary search finds the first token ending after fromChar, which is the first one
    // touching the range.
    int i = int(std::lower_bound(tokens.begin(), tokens.end(), fromChar,
                                 [](const lexer::Token &t, int c) { return t.end() <= c; }) - tokens.begin());
    int hint = 0;
    for (; i < tokens.size() && tokens[i].start < toChar; ++i) {
        const lexer::Token &t = tokens[i];
        int s = t.style;
        if (m_markAliasUses && isAliasUse(i))
            s = m_aliasUseStyle;
        // Token bounds are clipped to the range and made relative to fromByte; the shared hint
        // serves the ascending lookups.
        const int from = std::max(m_positions.toByteOnward(t.start, hint), fromByte) - fromByte;
        const int to = std::min(m_positions.toByteOnward(t.end(), hint), toByte) - fromByte;
        if (to > std::max(from, put)) {   // tokens never overlap; were they to, the first would keep its bytes
            // Example: with put 5 and a token at bytes 8 to 12, 3 default bytes then 4 token bytes
            // are written, leaving put at 12.
            append(defaultStyle, std::max(0, from - put));
            append(char(s), to - put);
        }
    }
    // The bytes after the last token get the default style, and the last partial chunk is flushed.
    append(defaultStyle, total - put);
    if (used > 0 || total == 0)
        flush();
}

void SqlLexer::applyFoldLevels()
{
    QsciScintilla *ed = editor();
    const int lines = ed->lines();
    // The extra slots hold the entries at last + 1, which can reach `lines`.
    QVector<int> depthDelta(lines + 2, 0);
    QVector<bool> header(lines + 1, false);
    const auto &tokens = m_analysis.tokens;
    for (const lexer::Range &r : m_analysis.ranges) {
        if (!r.collapsible || r.firstToken >= tokens.size() || r.lastToken >= tokens.size())
            continue;
        const int first = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                                m_positions.toByte(tokens[r.firstToken].start)));
        const int last = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                               m_positions.toByte(tokens[r.lastToken].end() - 1)));
        if (last <= first)
            continue;   // Scintilla folds whole lines: a one-line range has no fold point
        header[first] = true;
        depthDelta[first + 1] += 1;
        depthDelta[last + 1] -= 1;
    }
    int depth = 0;
    for (int line = 0; line < lines; ++line) {
        depth += depthDelta[line];
        int level = QsciScintillaBase::SC_FOLDLEVELBASE + depth;
        if (header[line])
            level |= QsciScintillaBase::SC_FOLDLEVELHEADERFLAG;
        // Only levels that differ are sent to the editor.
        if (int(ed->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line)) != level)
            ed->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, level);
    }
}

} // namespace qv
