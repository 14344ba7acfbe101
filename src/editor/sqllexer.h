#pragma once
#include "lexerengine.h"
#include "lexerrules.h"

#include <Qsci/qscilexercustom.h>

#include <QTimer>
#include <functional>

namespace qv {

// Maps character offsets of a text to the UTF-8 byte offsets Scintilla counts in, and back.
// Every conversion between the two goes through this class.
class BytePositions {
public:
    explicit BytePositions(const QString &text);
    int toByte(int charPos) const;
    int toChar(int bytePos) const;
    int byteLength() const { return m_bytes.isEmpty() ? 0 : m_bytes.last(); }

private:
    QVector<int> m_bytes;   // byte offset of every character boundary (size = length + 1)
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

    lexer::RuleSetId ruleSetId() const { return m_id; }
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

    // Texts above this length are re-analysed after a pause in typing instead of at once.
    static constexpr int kSynchronousLength = 10000;

signals:
    void analysisFinished();

private:
    void applyStyles();
    void applyFoldLevels();

    lexer::RuleSetId m_id;
    lexer::LexerEngine m_engine;
    lexer::Analysis m_analysis;
    BytePositions m_positions{QString()};
    QByteArray m_language;
    int m_aliasUseStyle = 0;
    bool m_markAliasUses = false;
    QSet<QString> m_aliasNames;   // lower-cased aliases of the last analysis
    bool m_dirty = true;
    bool m_liveStale = true;
    BytePositions m_livePositions{QString()};
    QTimer m_debounce;
};

} // namespace qv
