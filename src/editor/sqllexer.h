#pragma once
#include "lexerengine.h"
#include "lexerrules.h"

#include <Qsci/qscilexercustom.h>

#include <QTimer>
#include <functional>

namespace qv {

// Maps character offsets of a text to the UTF-8 byte offsets Scintilla counts in, and back.
// Every conversion between the two goes through this class. Only the characters beyond ASCII
// are stored, so plain SQL costs nothing and an edit updates the map in proportion to them.
class BytePositions {
public:
    explicit BytePositions(const QString &text);
    int toByte(int charPos) const;
    int toChar(int bytePos) const;
    // toByte for positions that never go back: `hint` starts at 0 and is kept between calls
    int toByteOnward(int charPos, int &hint) const
    {
        while (hint < m_wide.size() && m_wide[hint].pos < charPos)
            ++hint;
        return charPos <= 0 ? 0 : charPos + (hint > 0 ? m_wide[hint - 1].extra : 0);
    }
    int byteLength() const { return m_length + (m_wide.isEmpty() ? 0 : m_wide.last().extra); }
    // The text's `removed` characters at `pos` were replaced by `inserted`.
    void update(int pos, int removed, const QString &inserted);

private:
    struct Wide {
        int pos;     // a character beyond ASCII (or one half of a surrogate pair)
        int extra;   // bytes beyond one per character up to and including it
    };
    static void collect(const QString &text, int offset, QVector<Wide> &out);   // extra: this character's own
    int m_length = 0;
    QVector<Wide> m_wide;
};

// The editor lexer: runs a rule set through our engine and hands Scintilla the style runs
// and fold levels of the result.
class SqlLexer : public QsciLexerCustom {
    Q_OBJECT
public:
    explicit SqlLexer(lexer::RuleSetId id, QObject *parent = nullptr);

    const char *language() const override;
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QColor defaultPaper(int style) const override;
    QFont defaultFont(int style) const override;
    bool defaultEolFill(int style) const override;
    void styleText(int start, int end) override;
    void setEditor(QsciScintilla *editor) override;

    const lexer::RuleSet &rules() const { return m_engine.rules(); }
    // The latest analysis (of the editor's current text once `analysisFinished` was emitted).
    const lexer::Analysis &analysis() const { return m_analysis; }
    const BytePositions &positions() const { return m_positions; }
    // Positions of the editor's current text (that of the analysis while it is current).
    const BytePositions &currentPositions();
    bool analysisCurrent() const { return !m_dirty; }
    // Re-analyses the editor's text now and restyles it all.
    void analyzeNow();
    // Re-analyses only when the text changed since the last analysis.
    void ensureAnalyzed()
    {
        if (m_dirty)
            analyzeNow();
    }
    // The extra style of an alias used outside its declaration (bold).
    int aliasUseStyle() const { return m_aliasUseStyle; }
    // Identifier tokens that name an alias of the text (any case) get `aliasUseStyle`.
    void setMarkAliasUses(bool on) { m_markAliasUses = on; }
    bool isAliasUse(int tokenIndex) const;
    // Whether the display of a style is upper case.
    bool upperCaseStyle(int style) const;

    // Texts above this length follow an edit by matching and colouring only around it (fold
    // levels and the analysisFinished signal wait for a pause in typing); shorter ones are
    // analysed whole at once.
    static constexpr int kSynchronousLength = 10000;

signals:
    void analysisFinished();

private:
    static constexpr int kStyleChunk = 1 << 16;   // bytes of styles handed to the editor at once
    QString documentText() const;
    void applyStyles(int fromByte = 0, int toByte = -1);
    void applyFoldLevels();
    void onModified(int position, int type, const char *text, int length);
    void finishEdits();


    lexer::LexerEngine m_engine;
    lexer::Analysis m_analysis;
    BytePositions m_positions{QString()};
    QByteArray m_language;
    int m_aliasUseStyle = 0;
    bool m_markAliasUses = false;
    lexer::WordTable m_aliasNames;   // lower-cased aliases of the last analysis
    void collectAliasNames();
    bool m_dirty = true;
    bool m_liveStale = true;
    BytePositions m_livePositions{QString()};
    QTimer m_debounce;
    // after edits followed one by one: the first byte whose style may be out of date (-1: none)
    int m_restyleFrom = -1;
    QTimer m_pause;   // fold levels and the finished signal after a pause in typing
};

} // namespace qv
