// The editor frame itself: the memo and its margins, indicators and lists made and wired, the
// lexer, positions in characters, and the keys the memo sees. Its other concerns live in the
// fraecsql*.cpp files beside this one and in their collaborators.
#include "fraecsql.h"

#include "common/guard.h"
#include "common/iformppal.h"
#include "editorbookmarks.h"
#include "editorshared.h"
#include "fraecsqlwords.h"
#include "sqltextedit.h"

#include <Qsci/qscimacro.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace qv {

namespace {

using SB = QsciScintillaBase;
using editorwords::isWordChar;

} // namespace

// Builds the memo and everything drawn in it, then installs the lexer, then creates the actions,
// menus and key unbinding. The event filters and signal handlers are connected last, so no handler
// runs on a half-built frame.
TframeecSQL::TframeecSQL(QWidget *parent, lexer::RuleSetId ruleSet) : QWidget(parent), m_ruleSetId(ruleSet)
{
    setObjectName(QStringLiteral("frameecSQL"));
    SynecSQL = new SqlTextEdit(this);
    SynecSQL->setObjectName(QStringLiteral("SynecSQL"));
    m_bookmarks = std::make_unique<EditorBookmarks>(SynecSQL);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SynecSQL);

    // Scintilla then stores the text as UTF-8 and its positions count bytes. The frame works in
    // characters and converts with toChar and toByte.
    SynecSQL->setUtf8(true);
    SynecSQL->setContextMenuPolicy(Qt::NoContextMenu);   // the host chooses the pop-up menu
    SynecSQL->setTabWidth(4);
    SynecSQL->setAutoIndent(true);
    SynecSQL->setBackspaceUnindents(true);
    SynecSQL->setCaretLineVisible(false);
    // With 0, the view may scroll past the last line.
    SynecSQL->SendScintilla(SB::SCI_SETENDATLASTLINE, 0L);
    // Only one selection, in stream mode, so currentSelection and selectChars deal with just a
    // start and an end.
    SynecSQL->SendScintilla(SB::SCI_SETMULTIPLESELECTION, 0L);
    SynecSQL->SendScintilla(SB::SCI_SETSELECTIONMODE, long(SB::SC_SEL_STREAM));
    SynecSQL->setEolMode(QsciScintilla::EolUnix);
    // no annotations are shown: with them on, every line an edit adds has its height worked out
    SynecSQL->setAnnotationDisplay(QsciScintilla::AnnotationHidden);
    // Margin 0 is the number margin that showLineNumbers sizes; the bookmark symbols get their own
    // margin.
    SynecSQL->setMarginType(0, QsciScintilla::NumberMargin);
    showLineNumbers(*SynecSQL, true);
    SynecSQL->setMarginType(kBookmarkMargin, QsciScintilla::SymbolMargin);
    SynecSQL->setMarginWidth(kBookmarkMargin, 18);
    // The mask 0x3ff admits markers 0 to 9, which are the ten bookmark images defined just below.
    SynecSQL->setMarginMarkerMask(kBookmarkMargin, 0x3ff);
    // Fold markers go in margin 2; the tooltip code below sums margins 0 to 2 as the gutter.
    SynecSQL->setFolding(QsciScintilla::BoxedTreeFoldStyle, 2);
    for (int n = 0; n < 10; ++n)
        SynecSQL->markerDefine(editorImage(bookmarkImage(n)), n);

    // The table indicator draws nothing; it only carries ranges in the text.
    SynecSQL->indicatorDefine(QsciScintilla::HiddenIndicator, kTableIndicator);
    SynecSQL->indicatorDefine(QsciScintilla::PlainIndicator, kAliasIndicator);
    SynecSQL->setIndicatorForegroundColor(QColor(0, 0, 128), kAliasIndicator);
    SynecSQL->indicatorDefine(QsciScintilla::FullBoxIndicator, kMarkIndicator);
    SynecSQL->setIndicatorForegroundColor(QColor(192, 220, 192), kMarkIndicator);
    // Fully opaque and drawn under the text, so the box colours the background without covering
    // the letters; the range and bounds indicators are set the same way.
    SynecSQL->SendScintilla(SB::SCI_INDICSETALPHA, kMarkIndicator, 255L);
    SynecSQL->SendScintilla(SB::SCI_INDICSETUNDER, kMarkIndicator, 1L);
    SynecSQL->indicatorDefine(QsciScintilla::PlainIndicator, kLinkIndicator);
    SynecSQL->setIndicatorForegroundColor(QColor(0, 0, 255), kLinkIndicator);
    SynecSQL->indicatorDefine(QsciScintilla::TextColorIndicator, kLinkTextIndicator);
    SynecSQL->setIndicatorForegroundColor(QColor(0, 0, 255), kLinkTextIndicator);

    SynecSQL->indicatorDefine(QsciScintilla::FullBoxIndicator, kRangeIndicator);
    SynecSQL->setIndicatorForegroundColor(QColor(245, 255, 255), kRangeIndicator);
    SynecSQL->SendScintilla(SB::SCI_INDICSETALPHA, kRangeIndicator, 255L);
    SynecSQL->SendScintilla(SB::SCI_INDICSETUNDER, kRangeIndicator, 1L);
    SynecSQL->indicatorDefine(QsciScintilla::StraightBoxIndicator, kBoundsIndicator);
    // The colour is the palette's button colour darkened, so it follows the current theme.
    SynecSQL->setIndicatorForegroundColor(QApplication::palette().color(QPalette::Button).darker(115), kBoundsIndicator);
    SynecSQL->SendScintilla(SB::SCI_INDICSETALPHA, kBoundsIndicator, 255L);
    SynecSQL->SendScintilla(SB::SCI_INDICSETUNDER, kBoundsIndicator, 1L);
    SynecSQL->markerDefine(QsciScintilla::Underline, kSeparatorMarker);
    SynecSQL->setMarkerBackgroundColor(QColor(255, 0, 0), kSeparatorMarker);
    SynecSQL->SendScintilla(SB::SCI_FOLDDISPLAYTEXTSETSTYLE, long(SB::SC_FOLDDISPLAYTEXT_BOXED));

    // parameter hints: RGB(255,255,215), "Times New Roman" 13 pixels, below the line
    SynecSQL->SendScintilla(SB::SCI_CALLTIPUSESTYLE, 0L);
    SynecSQL->SendScintilla(SB::SCI_STYLESETFONT, long(SB::STYLE_CALLTIP), "Times New Roman");
    SynecSQL->SendScintilla(SB::SCI_STYLESETSIZE, long(SB::STYLE_CALLTIP), 10L);
    SynecSQL->SendScintilla(SB::SCI_CALLTIPSETBACK, QColor(255, 255, 215));
    SynecSQL->SendScintilla(SB::SCI_CALLTIPSETPOSITION, 0L);

    AutoCompletePopup1 = new CompletionPopup(SynecSQL->viewport());
    AutoCompletePopup1->setObjectName(QStringLiteral("AutoCompletePopup1"));
    AutoCompletePopup2 = new CompletionPopup(SynecSQL->viewport());
    AutoCompletePopup2->setObjectName(QStringLiteral("AutoCompletePopup2"));
    AutoCompletePopup2->setReturnNeedsMove(true);   // it opens by itself while the user types
    AutoCompletePopupSQL = new CompletionPopup(SynecSQL->viewport());
    AutoCompletePopupSQL->setObjectName(QStringLiteral("AutoCompletePopupSQL"));
    // All three popups deliver an accepted entry to insertCompletion and a cancel to closePopups.
    // The event filter and the change handler act only on m_popup.
    for (CompletionPopup *p : {AutoCompletePopup1, AutoCompletePopup2, AutoCompletePopupSQL}) {
        connect(p, &CompletionPopup::accepted, this, [this](const QStringList &t) { guarded([&] { insertCompletion(t); }); });
        connect(p, &CompletionPopup::cancelled, this, &TframeecSQL::closePopups);
    }

    TableHighlighter = new TEditorHighlighter(QStringLiteral("TableHighlighter"), kTableIndicator, this);
    AliasHighloghter = new TEditorHighlighter(QStringLiteral("AliasHighloghter"), kAliasIndicator, this);
    hlhMarkKeyword = new TEditorHighlighter(QStringLiteral("hlhMarkKeyword"), kMarkIndicator, this);
    // The keyword marker starts detached with its rule off, so the scroll handler below does
    // nothing until it is attached.
    hlhMarkKeyword->attached = false;
    hlhMarkKeyword->ruleEnabled = false;
    HyperlinkHighlighter = new TEditorHighlighter(QStringLiteral("HyperlinkHighlighter"), kLinkIndicator, this);
    ActEcEditor = new QObject(this);
    ActEcEditor->setObjectName(QStringLiteral("ActEcEditor"));

    ecMacroRecorder = new QsciMacro(SynecSQL);
    ecMacroRecorder->setObjectName(QStringLiteral("ecMacroRecorder"));

    setRuleSet(ruleSet);
    createActions();
    createMenus();
    unbindReservedKeys();

    // Both the memo and its viewport are filtered: keys and focus arrive at the memo, tooltips at
    // the viewport.
    SynecSQL->installEventFilter(this);
    SynecSQL->viewport()->installEventFilter(this);
    connect(SynecSQL, &QsciScintillaBase::SCN_CHARADDED, this, [this](int ch) { guarded([&] { onCharAdded(ch); }); });
    connect(SynecSQL, &QsciScintilla::textChanged, this, [this] {
        // This also fires for changes that were not typed, so the popup is refiltered later from
        // the event loop here. Typed characters already refilter at once in onCharAdded.
        if (m_popup && m_popup->isVisible())
            QMetaObject::invokeMethod(this, [this] { guarded([&] { refilterPopup(); }); }, Qt::QueuedConnection);
        formattedTextChanged();
    });
    connect(SynecSQL, &QsciScintillaBase::SCN_DOUBLECLICK, this, [this](int position, int, int) {
        guarded([&] {
            // Scintilla reports byte positions, and they are converted with toChar. Word marking
            // on double-click happens only while a mark target is set.
            if (m_markObject)
                markWordAt(toChar(position));
        });
    });
    connect(SynecSQL, &QsciScintillaBase::SCN_INDICATORRELEASE, this, [this](int position, int) {
        guarded([&] { openLinkAt(toChar(position)); });
    });
    connect(SynecSQL, &QsciScintilla::cursorPositionChanged, this, [this] { guarded([&] { updateCaretHighlights(); }); });
    connect(SynecSQL, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        guarded([&] {
            // the word marks of a large text follow the view
            if (!hlhMarkKeyword->attached || m_wordMarksBytes.first < 0 ||
                !(updated & (SB::SC_UPDATE_V_SCROLL | SB::SC_UPDATE_H_SCROLL)))
                return;
            const auto [from, to] = shownBytes();
            // Example: marks were found for bytes 1000 to 5000, and a scroll shows 4000 to 6000.
            // Since 6000 exceeds 5000, the marks are found again for the new view.
            if (from < m_wordMarksBytes.first || to > m_wordMarksBytes.second)
                findWordMarks();
        });
    });
}

TframeecSQL::~TframeecSQL()
{
    // The lexer is a child of this frame; detaching it first means the memo no longer refers to it
    // while the children are destroyed.
    SynecSQL->setLexer(nullptr);
}

void TframeecSQL::setRuleSet(lexer::RuleSetId ruleSet)
{
    m_ruleSetId = ruleSet;
    SqlLexer *old = SyntAnalyzer;
    // The new lexer is installed before the old one is deleted, so the memo never holds a deleted
    // lexer. Deleting the old one also drops its analysisFinished connection.
    SyntAnalyzer = new SqlLexer(ruleSet, this);
    SyntAnalyzer->setObjectName(QStringLiteral("SyntAnalyzer"));
    SyntAnalyzer->setMarkAliasUses(true);
    SynecSQL->setLexer(SyntAnalyzer);
    // Setting a lexer resets the margin font, so the font is set again and the number width is
    // measured again in it.
    applyGutterFont(*SynecSQL);
    showLineNumbers(*SynecSQL, lineNumbersShown(*SynecSQL));   // the width follows the font
    delete old;
    applyLexerExtras();
    m_hasCaretRanges = false;
    // True when any block rule of the rule set asks for caret highlighting.
    for (const lexer::BlockRule &rule : SyntAnalyzer->rules().blockRules)
        m_hasCaretRanges = m_hasCaretRanges || rule.caretHighlight != 0;
    // Queued, so the result is handled from the event loop after the analysis signal returns.
    connect(SyntAnalyzer, &SqlLexer::analysisFinished, this, [this] { onAnalysisFinished(); }, Qt::QueuedConnection);
}

void TframeecSQL::applyLexerExtras()
{
    const auto &styles = SyntAnalyzer->rules().styles;
    // Style numbers are indices into the rule set's styles, and each style is shown in upper case
    // or as typed.
    for (int i = 0; i < styles.size(); ++i)
        SynecSQL->SendScintilla(SB::SCI_STYLESETCASE, i, long(styles[i].upperCase ? SB::SC_CASE_UPPER : SB::SC_CASE_MIXED));
}

PgConnection *TframeecSQL::connection() const
{
    // The frame's own connection comes first, then the main form's, else null.
    if (m_connection)
        return m_connection;
    return formppal ? formppal->PgConn : nullptr;
}

// ---------------------------------------------------------------- positions

int TframeecSQL::toChar(int bytePos) const { return SyntAnalyzer->currentPositions().toChar(bytePos); }

// Character and byte positions are translated by the lexer's current position map, so every
// position helper here needs SyntAnalyzer set.
int TframeecSQL::toByte(int charPos) const { return SyntAnalyzer->currentPositions().toByte(charPos); }

int TframeecSQL::caretChar() const { return toChar(int(SynecSQL->SendScintilla(SB::SCI_GETCURRENTPOS))); }

// Empty for an empty or reversed range.
QString TframeecSQL::charRange(int from, int to) const { return to > from ? SynecSQL->text(toByte(from), toByte(to)) : QString(); }

// SCI_POSITIONBEFORE of the next byte returns the start of the character holding bytePos. Example:
// for a three-byte character at bytes 10 to 12, it gives 10 for each of 10, 11 and 12.
long TframeecSQL::characterStart(long bytePos) const { return SynecSQL->SendScintilla(SB::SCI_POSITIONBEFORE, bytePos + 1); }

QString TframeecSQL::caretLine(int *lineStartChar) const
{
    const long caret = SynecSQL->SendScintilla(SB::SCI_GETCURRENTPOS);
    const long line = SynecSQL->SendScintilla(SB::SCI_LINEFROMPOSITION, caret);
    long from = SynecSQL->SendScintilla(SB::SCI_POSITIONFROMLINE, line);
    long to = SynecSQL->SendScintilla(SB::SCI_GETLINEENDPOSITION, line);
    // of a very long line, the part about the caret
    if (from < caret - kCaretLineReach)
        from = characterStart(caret - kCaretLineReach);
    if (to > caret + kCaretLineReach)
        to = characterStart(caret + kCaretLineReach);
    *lineStartChar = toChar(int(from));
    return to > from ? SynecSQL->text(int(from), int(to)) : QString();
}

QString TframeecSQL::currentSelection() const
{
    // Byte positions are used directly here, since the text is only read.
    const int from = int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONSTART));
    const int to = int(SynecSQL->SendScintilla(SB::SCI_GETSELECTIONEND));
    return to > from ? SynecSQL->text(from, to) : QString();
}

int TframeecSQL::currentLine() const
{
    return int(SynecSQL->SendScintilla(SB::SCI_LINEFROMPOSITION, SynecSQL->SendScintilla(SB::SCI_GETCURRENTPOS)));
}

void TframeecSQL::setCaretChar(int pos) { SynecSQL->SendScintilla(SB::SCI_GOTOPOS, toByte(pos)); }

void TframeecSQL::selectChars(int from, int to)
{
    // Positions are given in characters and turned into bytes for Scintilla; the anchor goes to
    // `from` and the caret to `to`.
    SynecSQL->SendScintilla(SB::SCI_SETSEL, toByte(from), long(toByte(to)));
}

void TframeecSQL::replaceRange(int from, int to, const QString &text)
{
    // The replacement's length is given in UTF-8 bytes, matching the byte target range.
    const QByteArray utf8 = text.toUtf8();
    SynecSQL->SendScintilla(SB::SCI_SETTARGETRANGE, toByte(from), long(toByte(to)));
    SynecSQL->SendScintilla(SB::SCI_REPLACETARGET, long(utf8.size()), utf8.constData());
}

// ---------------------------------------------------------------- events

bool TframeecSQL::eventFilter(QObject *watched, QEvent *event)
{
    // Here it is decided whether a shortcut or the memo gets a key. Accepting the event keeps the
    // key for the memo; ignoring it and returning true lets the shortcut fire.
    if (event->type() == QEvent::ShortcutOverride && watched == SynecSQL) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QKeySequence seq(key->keyCombination());
        // During incremental search, keys go straight on to the KeyPress branch.
        if (m_incremental)
            return false;
        // Popup navigation keys are kept from shortcuts, so that the KeyPress branch can hand them
        // to the popup.
        if (m_popup && m_popup->isVisible()) {
            switch (key->key()) {
            case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Tab: case Qt::Key_Escape:
            case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
                event->accept();
                return true;
            default:
                break;
            }
        }
        for (const QKeySequence &k : reservedKeys())
            if (k == seq) {
                event->ignore();   // the action (of this frame or its window) takes the key
                return true;
            }
        // Escape goes to an enabled escape action unless a call tip is open. In that case it
        // reaches the memo, and the KeyPress branch cancels the tip.
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier && m_escapeAction &&
            m_escapeAction->isEnabled() && !SynecSQL->SendScintilla(SB::SCI_CALLTIPACTIVE)) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress && watched == SynecSQL) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (m_incremental) {
            // Every key feeds the incremental search, and none reaches the memo.
            incrementalKey(key);
            return true;
        }
        if (m_popup && m_popup->isVisible() && m_popup->handleKey(key->key(), key->modifiers()))
            return true;
        const QKeySequence seq(key->keyCombination());
        for (const QKeySequence &k : reservedKeys())
            if (k == seq)
                return true;   // no enabled action took it: the key does nothing here
        if (key->key() == Qt::Key_Escape && SynecSQL->SendScintilla(SB::SCI_CALLTIPACTIVE))
            SynecSQL->SendScintilla(SB::SCI_CALLTIPCANCEL);
        return false;
    }
    if (event->type() == QEvent::FocusOut && watched == SynecSQL) {
        // Losing focus closes popups and ends incremental search; the event still goes on to the
        // base filter.
        closePopups();
        m_incremental = false;
    }
    if (event->type() == QEvent::ToolTip && watched == SynecSQL->viewport()) {
        auto *help = static_cast<QHelpEvent *>(event);
        // The gutter is margins 0 to 2 together. A tooltip left of their total width shows the
        // bookmark hint of the line under the pointer, if that line has one.
        int margins = 0;
        for (int i = 0; i < 3; ++i)
            margins += SynecSQL->marginWidth(i);
        if (help->pos().x() < margins) {
            const QString hint = bookmarkHint(SynecSQL->lineAt(help->pos()));
            if (!hint.isEmpty()) {
                QToolTip::showText(help->globalPos(), hint, SynecSQL);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TframeecSQL::onCharAdded(int ch)
{
    // at once, not from the event loop: the next key may already be waiting behind this one
    if (m_popup && m_popup->isVisible())
        refilterPopup();
    // A typed ASCII non-word character ends a word. caretChar() - 1 is the delimiter's own
    // position, so the word before it is the one checked; after typing "sel " the word "sel" is
    // offered for replacement.
    if (m_autoReplace && ch > 0 && ch < 0x80 && !isWordChar(QChar(ch)))
        autoReplaceBefore(caretChar() - 1);
    if (ch == '.') {
        showDotCompletion();
    } else if (ch == '(') {
        // the character before the bracket, read alone: the whole text is long to copy on every key
        const long bracket = SynecSQL->SendScintilla(SB::SCI_POSITIONBEFORE, SynecSQL->SendScintilla(SB::SCI_GETCURRENTPOS));
        const long before = SynecSQL->SendScintilla(SB::SCI_POSITIONBEFORE, bracket);
        // before < bracket fails at the start of the text, where no character precedes the
        // bracket. Only a word character before '(' opens the parameter hint.
        if (before < bracket && isWordChar(SynecSQL->text(int(before), int(bracket)).front()))
            showParamHint();
    } else if (ch == ')') {
        // A closing bracket closes any open call tip.
        SynecSQL->SendScintilla(SB::SCI_CALLTIPCANCEL);
    }
}

// ---------------------------------------------------------------- bookmarks

int TframeecSQL::bookmarkLine(int n) const { return m_bookmarks->line(n); }

// These bookmark calls forward to EditorBookmarks, keyed by bookmark number n.
void TframeecSQL::setBookmark(int n, int line) { m_bookmarks->set(n, line); }

// Toggles bookmark n on the caret's line.
void TframeecSQL::toggleBookmark(int n) { m_bookmarks->toggle(n, currentLine()); }

void TframeecSQL::gotoBookmark(int n) { m_bookmarks->go(n); }

void TframeecSQL::clearBookmarks() { m_bookmarks->clear(); }

QString TframeecSQL::bookmarkHint(int line) const { return m_bookmarks->hint(line); }

} // namespace qv
