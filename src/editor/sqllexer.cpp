#include "sqllexer.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>

namespace qv {

BytePositions::BytePositions(const QString &text)
{
    m_bytes.resize(text.size() + 1);
    int bytes = 0;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        m_bytes[i] = bytes;
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            m_bytes[++i] = bytes;   // inside a surrogate pair: the pair's start
            bytes += 4;
        } else {
            bytes += 3;
        }
    }
    m_bytes[n] = bytes;
}

int BytePositions::toByte(int charPos) const
{
    if (charPos <= 0)
        return 0;
    if (charPos >= m_bytes.size())
        return m_bytes.last();
    return m_bytes[charPos];
}

int BytePositions::toChar(int bytePos) const
{
    auto it = std::lower_bound(m_bytes.begin(), m_bytes.end(), bytePos);
    if (it == m_bytes.end())
        return int(m_bytes.size()) - 1;
    return int(it - m_bytes.begin());
}

SqlLexer::SqlLexer(lexer::RuleSetId id, QObject *parent)
    : QsciLexerCustom(parent), m_id(id), m_engine(lexer::ruleSet(id))
{
    m_language = m_engine.rules().name.toUtf8();
    m_aliasUseStyle = int(m_engine.rules().styles.size());
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(150);
    connect(&m_debounce, &QTimer::timeout, this, &SqlLexer::analyzeNow);
}

const char *SqlLexer::language() const { return m_language.constData(); }

QString SqlLexer::description(int style) const
{
    const auto &styles = m_engine.rules().styles;
    if (style >= 0 && style < styles.size())
        return styles[style].name;
    if (style == m_aliasUseStyle)
        return QStringLiteral("Alias use");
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
    if (!QFontDatabase::families().contains(font.family()))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    const auto &styles = m_engine.rules().styles;
    if (style >= 0 && style < styles.size()) {
        font.setBold(styles[style].bold);
        font.setItalic(styles[style].italic);
        font.setUnderline(styles[style].underline);
    } else if (style == m_aliasUseStyle) {
        font.setBold(true);
    }
    return font;
}

bool SqlLexer::defaultEolFill(int style) const
{
    const auto &styles = m_engine.rules().styles;
    return style >= 0 && style < styles.size() && styles[style].hasBackground &&
           styles[style].name != QLatin1String("()");
}

void SqlLexer::setEditor(QsciScintilla *ed)
{
    if (editor())
        disconnect(editor(), nullptr, this, nullptr);
    QsciLexerCustom::setEditor(ed);
    m_dirty = true;
    if (ed)
        connect(ed, &QsciScintilla::textChanged, this, [this] {
            m_dirty = true;
            m_liveStale = true;
        });
}

void SqlLexer::styleText(int start, int end)
{
    Q_UNUSED(start);
    Q_UNUSED(end);
    if (!editor())
        return;
    if (m_dirty) {
        if (editor()->length() > kSynchronousLength) {
            m_debounce.start();
            return;
        }
        analyzeNow();
        return;
    }
    applyStyles();
}

void SqlLexer::analyzeNow()
{
    if (!editor())
        return;
    m_debounce.stop();
    m_dirty = false;
    m_analysis = m_engine.analyze(editor()->text());
    m_positions = BytePositions(m_analysis.text);
    m_aliasNames.clear();
    for (const auto &pair : m_analysis.aliases())
        m_aliasNames.insert(pair.first.toLower());
    applyStyles();
    applyFoldLevels();
    emit analysisFinished();
}

const BytePositions &SqlLexer::currentPositions()
{
    if (!m_dirty || !editor())
        return m_positions;
    if (m_liveStale) {
        m_livePositions = BytePositions(editor()->text());
        m_liveStale = false;
    }
    return m_livePositions;
}

bool SqlLexer::isAliasUse(int tokenIndex) const
{
    if (m_aliasNames.isEmpty() || tokenIndex < 0 || tokenIndex >= m_analysis.tokens.size() ||
        m_analysis.tokens[tokenIndex].type != lexer::ttIdentifier)
        return false;
    return m_aliasNames.contains(m_analysis.tokenText(tokenIndex).toString().toLower());
}

void SqlLexer::applyStyles()
{
    QsciScintilla *ed = editor();
    const int byteLength = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH));
    if (byteLength != m_positions.byteLength()) {
        m_dirty = true;
        return;
    }
    QByteArray styles(byteLength, char(m_engine.rules().defaultStyle));
    const auto &tokens = m_analysis.tokens;
    for (int i = 0; i < tokens.size(); ++i) {
        const lexer::Token &t = tokens[i];
        int s = t.style;
        if (m_markAliasUses && isAliasUse(i))
            s = m_aliasUseStyle;
        const int from = m_positions.toByte(t.start);
        const int to = m_positions.toByte(t.end());
        std::fill(styles.begin() + from, styles.begin() + to, char(s));
    }
    startStyling(0);
    ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, byteLength, styles.constData());
}

void SqlLexer::applyFoldLevels()
{
    QsciScintilla *ed = editor();
    const int lines = ed->lines();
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
        if (int(ed->SendScintilla(QsciScintillaBase::SCI_GETFOLDLEVEL, line)) != level)
            ed->SendScintilla(QsciScintillaBase::SCI_SETFOLDLEVEL, line, level);
    }
}

} // namespace qv
