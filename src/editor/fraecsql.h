#pragma once
#include "completionpopup.h"
#include "editorsearch.h"
#include "editortextcodec.h"
#include "lexerrules.h"
#include "sqllexer.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "platform/db/pgconnection.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QAction;
class QMenu;
class QsciMacro;
class QsciScintilla;

namespace qv {

class EditorBookmarks;
class EditorFileReader;

// The user chose not to save a text in UTF-8 that its file's encoding cannot hold: nothing
// was written.
class SaveDeclined : public std::runtime_error {
public:
    SaveDeclined() : std::runtime_error("The file was not saved.") {}
};
class PgConnection;

// A marking of the memo's text drawn with one indicator: known object names, aliases, the
// double-clicked word, links. `ranges` are character ranges of the current text.
class TEditorHighlighter : public QObject {
    Q_OBJECT
public:
    TEditorHighlighter(const QString &name, int indicator, QObject *parent) : QObject(parent), indicator(indicator)
    {
        setObjectName(name);
    }
    const int indicator;
    bool attached = true;       // marks are drawn only while attached to the memo
    bool ruleEnabled = true;    // the word-marking rule
    QString expression;         // the word-marking rule's expression
    QVector<QPair<int, int>> ranges;
};

// The SQL text editor placed inline by every editor-like window: a syntax memo with one of
// the editor lexers, completion of object names, columns and SQL words, function-parameter
// hints, marking of known objects and aliases, links, bookmarks, find and replace, macros and
// the formatter actions.
class TframeecSQL : public QWidget {
    Q_OBJECT
public:
    explicit TframeecSQL(QWidget *parent = nullptr, lexer::RuleSetId ruleSet = lexer::RuleSetId::OracleSql);
    ~TframeecSQL() override;

    // Gives the frame another lexer.
    void setRuleSet(lexer::RuleSetId ruleSet);

    void InitAutoComplet();
    void InitEditorCharset();
    void ApplyEditorFormat();
    void ApplyEditorEncoding();
    void ApplyEditorCharset();
    void RefresAutoComplete();
    void GetAliases(QStringList &aliases, QStringList *tables = nullptr);

    void setDMarkObject(bool on) { m_markObject = on; }
    bool DMarkObject() const { return m_markObject; }
    void setDFErrorLine(int line) { m_errorLine = line; }
    int DFErrorLine() const { return m_errorLine; }
    // What the last Format tells the user: "Not formatted: " with the reason and the line
    // after a refusal, empty after a success. Hosts show it in their status bar.
    QString FormatMessage() const { return m_formatMessage; }

    // The connection completion and hints query (default: the main window's).
    void setConnection(PgConnection *connection) { m_connection = connection; }
    PgConnection *connection() const;

    // Line-break index (0 default, 1 CR LF, 2 LF, 3 CR), encoding index (0 ANSI, 1 Unicode,
    // 2 swapped Unicode, 3 UTF-8) and charset number used to load and save files.
    int lineBreakIndex() const { return m_codec.lineBreak; }
    int encodingIndex() const { return m_codec.encoding; }
    int charset() const { return m_codec.charset; }
    QByteArray encodeText(const QString &text) const;
    // Writes the memo's text in the encoding its file was read in (a new text: the one the
    // options give). When a character cannot be written in it, the user is asked whether to
    // write UTF-8 instead; on No nothing is written and SaveDeclined is thrown.
    void saveToFile(const QString &path);
    // Reads a script into the memo in the first encoding that reads every byte of it (see
    // EditorTextCodec::candidates), off the event loop and in pieces; a file above
    // kMaxFileBytes is refused unread (FileError).
    void loadFromFile(const QString &path);
    // What the memo's file was read as (none: the text is not from a file).
    std::optional<FileEncoding> fileEncoding() const { return m_fileEncoding; }
    // The memo's text, NUL characters included.
    QString documentText() const;
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

    // Opens the completion lists as the keys do.
    void showObjectCompletion();
    void showSqlWordCompletion();
    void showDotCompletion();
    void showParamHint();
    CompletionPopup *activePopup() const;
    QString paramHintText() const { return m_paramHint; }

    // Finding: the last search, "Search Again" repeats it.
    bool searchNext(const SearchOptions &options);
    int replaceAll(const SearchOptions &options);
    SearchOptions lastSearch() const { return m_search; }
    bool incrementalSearchActive() const { return m_incremental; }

    // Bookmarks 0-9: the line of bookmark n, or -1.
    int bookmarkLine(int n) const;
    void toggleBookmark(int n);
    void gotoBookmark(int n);
    void clearBookmarks();
    QString bookmarkHint(int line) const;
    static int bookmarkImage(int n) { return n + 8; }

    // Marks after the last analysis: token-aligned character ranges.
    QVector<QPair<int, int>> tableMarks() const { return TableHighlighter->ranges; }
    QVector<QPair<int, int>> aliasMarks() const { return AliasHighloghter->ranges; }
    QVector<QPair<int, int>> wordMarks() const { return hlhMarkKeyword->attached ? hlhMarkKeyword->ranges : QVector<QPair<int, int>>(); }
    QVector<QPair<int, QString>> links() const { return m_links; }
    // Marks the word at charPos wherever it stands as a whole word, in any case; in a text
    // coloured in slices (a large file) only about the view, found again as the view moves on.
    void markWordAt(int charPos);
    static constexpr long kWordMarkReach = 1 << 16;   // bytes marked beyond each end of the view
    static constexpr long kWordMarkSpan = 1 << 20;    // of the view's long lines, the bytes marked at most
    void openLinkAt(int charPos);

    // Character offset of the caret, and conversions of the memo's byte positions.
    int caretChar() const;
    void setCaretChar(int pos);
    int toChar(int bytePos) const;
    int toByte(int charPos) const;
    // The characters [from, to), and the caret's line with the character offset of its start:
    // read without copying the whole text, which in a long file takes longer than a key may.
    QString charRange(int from, int to) const;
    QString caretLine(int *lineStartChar) const;
    // The byte where the character holding `bytePos` starts (`bytePos` itself between characters).
    long characterStart(long bytePos) const;
    // Of a line longer than this many bytes before or after the caret, caretLine gives only
    // that much on each side: a word or a name at the caret never needs more, and a key in a
    // very long line copies no more.
    static constexpr long kCaretLineReach = 1 << 16;
    // The selected text as the memo holds it now. QScintilla's own flag stays set when typing
    // replaces a selection, so this asks the editor itself.
    QString currentSelection() const;
    // The host's action that takes the Esc key from the memo while it is enabled (and no
    // list, hint or incremental search uses the key).
    void setEscapeAction(QAction *action) { m_escapeAction = action; }

    // Ranges highlighted while the caret is inside them: character ranges drawn now.
    QVector<QPair<int, int>> caretHighlights() const { return m_caretHighlights; }
    // Lines that show a separator above the next line.
    QVector<int> separatorLines() const;
    bool autoReplaceActive() const { return m_autoReplace; }

    // Makes `menu` (PopupEditor, PopupEditorLight or a host's own) the memo's pop-up menu;
    // until a host chooses one the memo shows none.
    void setMemoPopup(QMenu *menu);

    // Removes this frame's own shortcut from the actions bound to these keys: a host window
    // whose actions own the keys (and route them to the focused editor) calls it, so that a key
    // has one handler (two actions with one key in one focus context would both stay silent).
    void dropShortcuts(const QList<QKeySequence> &keys);
    // The action of this frame bound to `name` ("ecFind", "ecCopy", ...), for hosts to route to.
    QAction *editorAction(const QString &name) const { return m_actions.value(name); }

    // The keys QScintilla's own key table must not take (this frame's and the main window's).
    static QList<QKeySequence> reservedKeys();

    QsciScintilla *SynecSQL = nullptr;
    SqlLexer *SyntAnalyzer = nullptr;
    CompletionPopup *AutoCompletePopup1 = nullptr;
    CompletionPopup *AutoCompletePopup2 = nullptr;
    CompletionPopup *AutoCompletePopupSQL = nullptr;
    QsciMacro *ecMacroRecorder = nullptr;
    TEditorHighlighter *TableHighlighter = nullptr;
    TEditorHighlighter *AliasHighloghter = nullptr;
    TEditorHighlighter *hlhMarkKeyword = nullptr;
    TEditorHighlighter *HyperlinkHighlighter = nullptr;
    QObject *ActEcEditor = nullptr;   // holds the frame's actions
    QMenu *PopupEditor = nullptr;
    QMenu *PopupEditorLight = nullptr;
    QAction *actformatt = nullptr, *actunformatt = nullptr, *actsave = nullptr;

signals:
    void formatMessageChanged(const QString &message);

public slots:
    void Format();
    void Unformat();
    void Save();
    void ExportToHtml();
    void CopyAsRtf();
    void Find();
    void Replace();
    void SearchAgain();
    void SearchPrior();
    void StartIncrementalSearch();
    void GoToLine();
    void ToggleMacroRecording();
    void PlayMacro();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // the memo's indicators and markers besides the bookmarks' markers 0-9
    static constexpr int kTableIndicator = 8, kAliasIndicator = 9, kMarkIndicator = 10, kLinkIndicator = 11,
                         kLinkTextIndicator = 12, kRangeIndicator = 13, kBoundsIndicator = 14;
    static constexpr int kSeparatorMarker = 20;
    static constexpr int kBookmarkMargin = 1;

    // fraecsql.cpp: the lexer, positions, keys
    void applyLexerExtras();
    void onCharAdded(int ch);
    void replaceRange(int fromChar, int toChar, const QString &text);
    void selectChars(int from, int to);
    int currentLine() const;   // the caret's line
    void setBookmark(int n, int line);
    // fraecsqlactions.cpp
    QAction *addEditorAction(const QString &name, const QString &caption, const QKeySequence &key,
                             std::function<void()> handler, const QString &category);
    void createActions();
    void createMenus();
    void unbindReservedKeys();
    // fraecsqlcompletion.cpp
    void openPopup(CompletionPopup *popup, int replaceFrom);
    void closePopups();
    void insertCompletion(const QStringList &texts);
    void refilterPopup();
    // fraecsqlmarks.cpp
    void onAnalysisFinished();
    void scanLinks();
    void fillIndicator(int indicator, const QVector<QPair<int, int>> &ranges);
    void drawHighlighter(TEditorHighlighter *h);
    void findWordMarks();
    QPair<long, long> shownBytes() const;
    void updateCaretHighlights();
    void markSeparators();
    void toggleFoldWithText(int line);
    QString collapsedTextAt(int line) const;
    void autoReplaceBefore(int delimiterPos);
    // fraecsqlsearch.cpp
    void incrementalKey(QKeyEvent *event);
    // fraecsqledits.cpp
    void toggleCase(int mode);
    void commentLines(bool comment);
    void sortLines(bool ascending);
    void deleteSelection();
    // fraecsqlformat.cpp
    void setFormatMessage(const QString &message);
    void formattedTextChanged();

    lexer::RuleSetId m_ruleSetId;
    QPointer<PgConnection> m_connection;
    QHash<QString, QAction *> m_actions;
    QPointer<QAction> m_escapeAction;
    std::unique_ptr<EditorBookmarks> m_bookmarks;
    EditorTextCodec m_codec;
    std::optional<FileEncoding> m_fileEncoding;
    void followFileLineBreaks();
    void appendInParts(const QByteArray &piece, EditorFileReader &reader);
    // completion
    QStringList m_objectNames, m_objectKinds;
    QStringList m_aliasSet;
    QPointer<CompletionPopup> m_popup;
    int m_popupFrom = 0;
    QString m_paramHint;
    bool m_autoReplace = false;
    // marks
    bool m_markObject = false;
    QPair<long, long> m_wordMarksBytes{-1, -1};   // of a large text: the bytes the word marks were found in
    QVector<QPair<int, QString>> m_links;   // start, address (with the scheme added)
    QVector<int> m_linkLengths;
    bool m_hasCaretRanges = false;   // the lexer has ranges highlighted around the caret
    QVector<QPair<int, int>> m_caretHighlights;
    // finding
    SearchOptions m_search;
    bool m_incremental = false;
    int m_incrementalStart = 0;
    QString m_incrementalText;
    // the macro
    bool m_recording = false;
    // the formatter
    int m_errorLine = -1;
    QString m_formatMessage;
    QString m_textBeforeFormat;
    QString m_textAfterFormat;
    long m_formattedBytes = -1;
    bool m_hasFormatted = false;
};

} // namespace qv
