#pragma once
#include "bytepositions.h"
#include "lexerengine.h"
#include "lexerrules.h"

#include <Qsci/qscilexercustom.h>

#include <QTimer>
#include <functional>

namespace qv {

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
    // Re-analyses only when the text changed since the last analysis (a text coloured in
    // slices has no analysis of its own: see kSlicedBytes).
    void ensureAnalyzed()
    {
        if (m_dirty && !m_sliced)
            analyzeNow();
    }
    // The analysis of the whole current text, also of one coloured in slices (for commands
    // that need every token, such as the styled copies).
    const lexer::Analysis &wholeAnalysis();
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

    // Texts of at least this many bytes are coloured in slices: what is shown at once, and
    // from the start onward in slices between events, each slice ending after a statement
    // (";" at a line end), where the block rules start afresh; an edit re-colours from the
    // slice it falls in until the colours meet the old ones again. Such a text has no fold
    // levels, no alias marks and no analysis of its own.
    static constexpr int kSlicedBytes = 16 << 20;
    void setSlicedBytes(int bytes) { m_slicedBytes = bytes; }
    bool sliced() const { return m_sliced; }
    // Sliced: the bytes from the start that hold their final styles (the whole text once the
    // slices reached its end).
    int exactBytes() const { return m_exactTo; }
    // The text arrives in pieces (a file being read): nothing is coloured until it is whole.
    // `expectedBytes`: about how long it will be.
    void beginBulkInsert(qint64 expectedBytes = 0);
    void endBulkInsert();

signals:
    void analysisFinished();

private:
    static constexpr int kStyleChunk = 1 << 16;   // bytes of styles handed to the editor at once
    QString documentText() const;
    void applyStyles(int fromByte = 0, int toByte = -1);
    void applyFoldLevels();
    void onModified(int position, int type, const char *text, int length);
    void finishEdits();


    // colouring in slices
    static constexpr int kSliceBytes = 1 << 18;   // the bytes one slice starts with
    static constexpr int kOpenPrefixChars = 16;   // of a token left open, read again before the next slice
    static constexpr int kNearBytes = 1 << 20;    // a shown part this close to the exact ones is coloured exactly
    void trackPositions(int position, int type, const char *text, int length);
    void enterSliced(bool positionsCurrent);
    void slicedModified(int position, int type, const char *text, int length);
    void styleSliced(int start, int end);
    bool styleNextSlice();
    void styleShown(int start, int end);
    QString openToken(const lexer::Analysis &a) const;
    void styleStretch(int from, int to);
    static constexpr int kShownBytes = 1 << 18;       // shown lines longer than this together: only their starts
    static constexpr int kShownLineBytes = 1 << 14;   // of such a line: its start, and this about the caret
    void styleSlicesForAWhile();
    int m_slicedBytes = kSlicedBytes;
    // Sliced: the opening characters of a token (a string or comment left open) that runs on
    // past the exact part's end; the next slice is analysed after them. Empty when the exact
    // part ends between tokens.
    QString m_openPrefix;
    bool m_bulk = false;
    bool m_sliced = false;
    bool m_settled = false;   // the slices reached the end once; later edits stop where colours meet
    int m_exactTo = 0;
    int m_editFrom = -1;      // after an edit: colours may only meet the old ones from here on
    QVector<int> m_marks;     // byte offsets where slices start (sorted, 0 first)
    QTimer m_slices;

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
