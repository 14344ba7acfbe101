// The frame's action table (the memo's commands by name, caption, key and category), its two
// pop-up menus, and the keys kept from the memo's own key table.
#include "fraecsql.h"

#include "common/guard.h"
#include "editorshared.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>
#include <QSet>

namespace qv {

using SB = QsciScintillaBase;

// Builds one command of the frame and registers it under `name`. The key is set only when one is
// given, and a null handler leaves the action disabled. The action is added to the frame so its
// shortcut can fire, and it is stored in m_actions, where QHash::insert lets a second action with
// the same name replace the first one's entry.
QAction *TframeecSQL::addEditorAction(const QString &name, const QString &caption, const QKeySequence &key,
                                      std::function<void()> handler, const QString &category)
{
    // ActEcEditor is the parent and owns every action, so each action lives exactly as long as
    // that holder object.
    auto *action = new QAction(caption, ActEcEditor);
    action->setObjectName(name);
    action->setProperty("category", category);
    if (!key.isEmpty())
        action->setShortcut(key);
    // A WidgetWithChildrenShortcut key fires only while focus is in this frame or the memo inside
    // it, so several frames in one window do not compete for the same key.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // The handler is copied into the lambda, and each trigger runs it through guarded.
    if (handler)
        connect(action, &QAction::triggered, this, [handler] { guarded(handler); });
    else
        action->setEnabled(false);   // its target does not exist in this program
    // A widget-context shortcut is seen only on an action added to a widget, so without this line
    // none of these keys would work.
    addAction(action);
    // editorAction, dropShortcuts and createMenus all find actions through this name map.
    m_actions.insert(name, action);
    return action;
}

// Creates the action table in named categories. The lambdas capture the SynecSQL pointer as it is
// at this moment, so the memo must exist before this call and must stay the same object
// afterwards.
void TframeecSQL::createActions()
{
    QsciScintilla *ed = SynecSQL;
    const QString e = QStringLiteral("EC Editor");
    addEditorAction(QStringLiteral("ecCopy"), QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")), [ed] { ed->copy(); }, e);
    addEditorAction(QStringLiteral("ecCut"), QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")), [ed] { ed->cut(); }, e);
    addEditorAction(QStringLiteral("ecPaste"), QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")), [ed] { ed->paste(); }, e);
    addEditorAction(QStringLiteral("ecClear"), QStringLiteral("&Clear"), QKeySequence(QStringLiteral("Ctrl+Del")), [this] { deleteSelection(); }, e);
    addEditorAction(QStringLiteral("ecSelectAll"), QStringLiteral("Select &All"), QKeySequence(QStringLiteral("Ctrl+A")), [ed] { ed->selectAll(); }, e);
    addEditorAction(QStringLiteral("ecUndo"), QStringLiteral("&Undo"), QKeySequence(QStringLiteral("Ctrl+Z")), [ed] { ed->undo(); }, e);
    addEditorAction(QStringLiteral("ecRedo"), QStringLiteral("&Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")), [ed] { ed->redo(); }, e);
    addEditorAction(QStringLiteral("ecCopyAsRTF"), QStringLiteral("Copy As RTF"), {}, [this] { CopyAsRtf(); }, e);
    addEditorAction(QStringLiteral("ecIndent"), QStringLiteral("&Indent"), QKeySequence(QStringLiteral("Ctrl+Tab")), [ed] {
        int l1, i1, l2, i2;
        ed->getSelection(&l1, &i1, &l2, &i2);
        if (l1 < 0) l1 = l2 = ed->SendScintilla(SB::SCI_LINEFROMPOSITION, ed->SendScintilla(SB::SCI_GETCURRENTPOS));
        for (int l = l1; l <= l2; ++l) ed->indent(l);
    }, e);
    // This does the same line choice as Indent, but unindents each line.
    addEditorAction(QStringLiteral("ecUnindent"), QStringLiteral("&Unindent"), QKeySequence(QStringLiteral("Shift+Tab")), [ed] {
        int l1, i1, l2, i2;
        ed->getSelection(&l1, &i1, &l2, &i2);
        if (l1 < 0) l1 = l2 = ed->SendScintilla(SB::SCI_LINEFROMPOSITION, ed->SendScintilla(SB::SCI_GETCURRENTPOS));
        for (int l = l1; l <= l2; ++l) ed->unindent(l);
    }, e);
    // Ctrl+K is given to both case actions; one key can have one handler: lower case keeps it
    addEditorAction(QStringLiteral("ecLowerCase"), QStringLiteral("Selection Lower Case"), QKeySequence(QStringLiteral("Ctrl+K")), [this] { toggleCase(0); }, e);
    // toggleCase takes a mode: 0 lower, 1 upper and 2 toggle, matching the three captions.
    addEditorAction(QStringLiteral("ecUpperCase"), QStringLiteral("Selection Upper Case"), {}, [this] { toggleCase(1); }, e);
    addEditorAction(QStringLiteral("ecToggleCase"), QStringLiteral("Selection Toggle Case"), {}, [this] { toggleCase(2); }, e);

    const QString b = QStringLiteral("EC Bookmark");
    addEditorAction(QStringLiteral("ecGotoBookmark1"), QStringLiteral("Goto bookmark 1"), {}, [this] { gotoBookmark(1); }, b);
    // Only bookmark 1 has actions in this table. Setting it uses the caret's line, and clearing it
    // passes -1 as the line.
    addEditorAction(QStringLiteral("ecSetBookmark1"), QStringLiteral("Set bookmark 1"), {}, [this] {
        setBookmark(1, currentLine());
    }, b);
    addEditorAction(QStringLiteral("ecClearBookmark1"), QStringLiteral("Clear bookmark 1"), {}, [this] { setBookmark(1, -1); }, b);
    addEditorAction(QStringLiteral("ecToggleBookmark1"), QStringLiteral("Toggle bookmark 1"), {}, [this] { toggleBookmark(1); }, b);
    addEditorAction(QStringLiteral("ecClearAllBookmarks"), QStringLiteral("Clear bookmarks"), {}, [this] { clearBookmarks(); }, b);

    const QString s = QStringLiteral("EC Search & Replace");
    addEditorAction(QStringLiteral("ecFind"), QStringLiteral("&Find..."), QKeySequence(QStringLiteral("Ctrl+F")), [this] { Find(); }, s);
    addEditorAction(QStringLiteral("ecReplace"), QStringLiteral("&Replace ..."), QKeySequence(QStringLiteral("Ctrl+R")), [this] { Replace(); }, s);
    addEditorAction(QStringLiteral("ecSearchAgain"), QStringLiteral("Search Again"), QKeySequence(QStringLiteral("F3")), [this] { SearchAgain(); }, s);
    // Search Next is a second name for Search Again and runs the same slot.
    addEditorAction(QStringLiteral("ecSearchNext"), QStringLiteral("Search Next"), {}, [this] { SearchAgain(); }, s);
    addEditorAction(QStringLiteral("ecSearchPrior"), QStringLiteral("Search Prior"), {}, [this] { SearchPrior(); }, s);
    addEditorAction(QStringLiteral("ecIncrementalSearch"), QStringLiteral("Incremental Search"), QKeySequence(QStringLiteral("Ctrl+E")), [this] { StartIncrementalSearch(); }, s);

    const QString u = QStringLiteral("EC User Ranges");
    // Each name is "ec" plus the caption with its spaces removed, so "Range top line" becomes
    // "ecRangetopline". These actions have no handler and are therefore disabled. createMenus
    // looks them up by exactly these names.
    for (const char *caption : {"Delete range", "Make collapsible", "Range top line", "Range bottom line", "Highlight lines"})
        addEditorAction(QStringLiteral("ec") + QString::fromLatin1(caption).remove(QLatin1Char(' ')), QString::fromLatin1(caption), {}, nullptr, u);

    const QString p = QStringLiteral("EC Print & Export");
    addEditorAction(QStringLiteral("ecExportHTML"), QStringLiteral("Export to &HTML"), {}, [this] { ExportToHtml(); }, p);

    const QString m = QStringLiteral("EC Miscellaneous");
    // Ctrl+= is given to both toggle-collapse actions; the first keeps it
    addEditorAction(QStringLiteral("ecToggleCollapse"), QStringLiteral("Toggle Collapse"), QKeySequence(QStringLiteral("Ctrl+=")), [this, ed] {
        int line = currentLine();
        if (!(ed->SendScintilla(SB::SCI_GETFOLDLEVEL, line) & SB::SC_FOLDLEVELHEADERFLAG))
            line = int(ed->SendScintilla(SB::SCI_GETFOLDPARENT, line));
        if (line >= 0) toggleFoldWithText(line);
    }, m);
    // This walks up from the caret's line and toggles only the first fold header it reaches. If no
    // line above is a header, nothing happens.
    addEditorAction(QStringLiteral("ecToggleCollapseNearest"), QStringLiteral("Toggle Collapse Nearest"), {}, [this, ed] {
        // the nearest fold point at or above the caret line
        for (int line = currentLine(); line >= 0; --line)
            if (ed->SendScintilla(SB::SCI_GETFOLDLEVEL, line) & SB::SC_FOLDLEVELHEADERFLAG) {
                toggleFoldWithText(line);
                return;
            }
    }, m);
    // Works from the last line upward and toggles only headers that are still expanded, so folds
    // that are already collapsed are not reopened. Inner folds are closed before the folds that
    // contain them.
    addEditorAction(QStringLiteral("ecFullCollapse"), QStringLiteral("Full Collapse"), {}, [this, ed] {
        for (int line = ed->lines() - 1; line >= 0; --line)
            if ((ed->SendScintilla(SB::SCI_GETFOLDLEVEL, line) & SB::SC_FOLDLEVELHEADERFLAG) &&
                ed->SendScintilla(SB::SCI_GETFOLDEXPANDED, line))
                toggleFoldWithText(line);
    }, m);
    // Expands every fold directly through Scintilla rather than through toggleFoldWithText.
    addEditorAction(QStringLiteral("ecFullExpand"), QStringLiteral("Full Expand"), {}, [ed] { ed->SendScintilla(SB::SCI_FOLDALL, long(SB::SC_FOLDACTION_EXPAND)); }, m);
    addEditorAction(QStringLiteral("ecShowNonPrinted"), QStringLiteral("Show non printed"), {}, [ed] {
        // Only the whitespace setting decides the new state, and the end-of-line marks are set to
        // follow it. Both settings therefore always change together.
        const bool on = ed->whitespaceVisibility() == QsciScintilla::WsInvisible;
        ed->setWhitespaceVisibility(on ? QsciScintilla::WsVisible : QsciScintilla::WsInvisible);
        ed->setEolVisibility(on);
    }, m);
    addEditorAction(QStringLiteral("ecWordWrap"), QStringLiteral("Word wrap"), {}, [ed] {
        ed->setWrapMode(ed->wrapMode() == QsciScintilla::WrapNone ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    }, m);
    // This action has no handler, so it stays disabled.
    addEditorAction(QStringLiteral("ecSynchronizeTree"), QStringLiteral("Synchronize Tree"), {}, nullptr, m);
    addEditorAction(QStringLiteral("ecCommentLines"), QStringLiteral("Comment Lines"), {}, [this] { commentLines(true); }, m);
    addEditorAction(QStringLiteral("ecUncommentLines"), QStringLiteral("Uncomment Lines"), {}, [this] { commentLines(false); }, m);
    // Toggles only the fold headers that are not already in the wanted state, from the last
    // selected line up to the first. Example: Contract on an expanded header gives expanded ==
    // true == (action == CONTRACT), so that header is toggled; an already collapsed header is
    // skipped. With no selection the lambda does nothing.
    auto foldSelection = [this, ed](int action) {
        int l1, i1, l2, i2;
        ed->getSelection(&l1, &i1, &l2, &i2);
        if (l1 < 0) return;
        for (int l = l2; l >= l1; --l)
            if (ed->SendScintilla(SB::SCI_GETFOLDLEVEL, l) & SB::SC_FOLDLEVELHEADERFLAG) {
                const bool expanded = ed->SendScintilla(SB::SCI_GETFOLDEXPANDED, l);
                if (expanded == (action == SB::SC_FOLDACTION_CONTRACT))
                    toggleFoldWithText(l);
            }
    };
    addEditorAction(QStringLiteral("ecCollapseSelection"), QStringLiteral("Collapse in selection"), {}, [foldSelection] { foldSelection(SB::SC_FOLDACTION_CONTRACT); }, m);
    addEditorAction(QStringLiteral("ecExpandSelection"), QStringLiteral("Expand in selection"), {}, [foldSelection] { foldSelection(SB::SC_FOLDACTION_EXPAND); }, m);
    addEditorAction(QStringLiteral("ecToggleFolding"), QStringLiteral("Toggle Folding"), {}, [ed] {
        // Switches the fold margin between no folding and the boxed tree style, using margin 2.
        ed->setFolding(ed->folding() == QsciScintilla::NoFoldStyle ? QsciScintilla::BoxedTreeFoldStyle : QsciScintilla::NoFoldStyle, 2);
    }, m);
    addEditorAction(QStringLiteral("ecSortAscending"), QStringLiteral("&Ascending"), {}, [this] { sortLines(true); }, m);
    addEditorAction(QStringLiteral("ecSortDescending"), QStringLiteral("&Descending"), {}, [this] { sortLines(false); }, m);
    addEditorAction(QStringLiteral("ecGotoLine"), QStringLiteral("Go to Line Number"), QKeySequence(QStringLiteral("Alt+G")), [this] { GoToLine(); }, m);
    addEditorAction(QStringLiteral("ecLineNumbers"), QStringLiteral("Line numbers"), {}, [ed] {
        showLineNumbers(*ed, !lineNumbersShown(*ed));
    }, m);

    // the frame's own
    const QString own = QStringLiteral("Frame");
    // Format starts disabled and hidden. A disabled action does not fire, so Ctrl+Shift+F does
    // nothing until the action is enabled.
    actformatt = addEditorAction(QStringLiteral("actformatt"), QStringLiteral("Format code"), QKeySequence(QStringLiteral("Ctrl+Shift+F")), [this] { Format(); }, own);
    actformatt->setEnabled(false);
    actformatt->setVisible(false);
    // Unformat starts in the same state as Format, so Ctrl+Shift+U is silent until the action is
    // enabled.
    actunformatt = addEditorAction(QStringLiteral("actunformatt"), QStringLiteral("Unformat code"), QKeySequence(QStringLiteral("Ctrl+Shift+U")), [this] { Unformat(); }, own);
    actunformatt->setEnabled(false);
    actunformatt->setVisible(false);
    actsave = addEditorAction(QStringLiteral("actsave"), QStringLiteral("Save"), {}, [this] { Save(); }, own);
    addEditorAction(QStringLiteral("actObjectList"), QStringLiteral("Object list"), QKeySequence(QStringLiteral("Ctrl+Space")), [this] { showObjectCompletion(); }, own);
    addEditorAction(QStringLiteral("actSQLList"), QStringLiteral("SQL list"), QKeySequence(QStringLiteral("Ctrl+J")), [this] { showSqlWordCompletion(); }, own);
    addEditorAction(QStringLiteral("actParamHint"), QStringLiteral("Parameter hint"), QKeySequence(QStringLiteral("Ctrl+Shift+Space")), [this] { showParamHint(); }, own);
    addEditorAction(QStringLiteral("actRecordMacro"), QStringLiteral("Record macro"), QKeySequence(QStringLiteral("Ctrl+Shift+R")), [this] { ToggleMacroRecording(); }, own);
    addEditorAction(QStringLiteral("actPlayMacro"), QStringLiteral("Play macro"), QKeySequence(QStringLiteral("Ctrl+Shift+P")), [this] { PlayMacro(); }, own);
}

// Builds both pop-up menus from the action table, so it relies on createActions having filled
// m_actions first. Neither menu is shown until a host passes it to setMemoPopup.
void TframeecSQL::createMenus()
{
    auto a = [this](const char *name) { return m_actions.value(QString::fromLatin1(name)); };
    PopupEditor = new QMenu(this);
    PopupEditor->setObjectName(QStringLiteral("PopupEditor"));
    for (const char *n : {"ecCopy", "ecPaste", "ecCut", "ecSelectAll", "ecUndo", "ecRedo"})
        PopupEditor->addAction(a(n));
    PopupEditor->addSeparator();
    for (const char *n : {"ecCopyAsRTF", "ecExportHTML", "ecLowerCase", "ecUpperCase"})
        PopupEditor->addAction(a(n));
    PopupEditor->addSeparator();
    for (const char *n : {"ecIndent", "ecUnindent", "ecCommentLines", "ecUncommentLines"})
        PopupEditor->addAction(a(n));
    QMenu *sort = PopupEditor->addMenu(QStringLiteral("Sort lines"));
    sort->addAction(a("ecSortAscending"));
    sort->addAction(a("ecSortDescending"));
    QMenu *ranges = PopupEditor->addMenu(QStringLiteral("Ranges"));
    // These names must match the ones generated from the captions in createActions.
    for (const char *n : {"ecRangebottomline", "ecMakecollapsible", "ecDeleterange", "ecHighlightlines", "ecRangetopline"})
        ranges->addAction(a(n));
    QMenu *toggle = PopupEditor->addMenu(QStringLiteral("Toggle"));
    for (const char *n : {"ecFullCollapse", "ecFullExpand", "ecCollapseSelection", "ecExpandSelection", "ecToggleFolding",
                          "ecToggleCollapse", "ecToggleCollapseNearest", "ecLineNumbers", "ecToggleCase",
                          "ecShowNonPrinted", "ecSynchronizeTree", "ecWordWrap"})
        toggle->addAction(a(n));
    PopupEditor->addSeparator();
    QMenu *toggleBm = PopupEditor->addMenu(QStringLiteral("Toggle bookmark"));
    QMenu *gotoBm = PopupEditor->addMenu(QStringLiteral("Goto bookmark"));
    // The ten bookmark entries are made here with their own actions and carry their number in the
    // "tag" property. They are not in m_actions, so editorAction and dropShortcuts never see them.
    for (int n = 0; n < 10; ++n) {
        QAction *t = toggleBm->addAction(QStringLiteral("Bookmark %1").arg(n));
        t->setProperty("tag", n);
        connect(t, &QAction::triggered, this, [this, n] { guarded([&] { toggleBookmark(n); }); });
        QAction *g = gotoBm->addAction(QStringLiteral("Bookmark %1").arg(n));
        g->setProperty("tag", n);
        connect(g, &QAction::triggered, this, [this, n] { guarded([&] { gotoBookmark(n); }); });
    }
    PopupEditor->addAction(a("ecClearAllBookmarks"));
    PopupEditor->addSeparator();
    for (const char *n : {"ecFind", "ecReplace", "ecIncrementalSearch", "ecGotoLine"})
        PopupEditor->addAction(a(n));
    PopupEditor->addSeparator();
    PopupEditor->addAction(actformatt);
    PopupEditor->addAction(actunformatt);
    PopupEditor->addSeparator();
    PopupEditor->addAction(a("actSQLList"));

    // The light menu holds copying, finding, navigation, folding, export and Save, and no command
    // that edits the text.
    PopupEditorLight = new QMenu(this);
    PopupEditorLight->setObjectName(QStringLiteral("PopupEditorLight"));
    for (const char *n : {"ecCopy", "ecSelectAll", "ecFind", "ecSearchAgain", "ecGotoLine", "ecFullCollapse",
                          "ecFullExpand", "ecCopyAsRTF", "ecExportHTML", "actsave"})
        PopupEditorLight->addAction(a(n));
}

// Returns every key that the memo's own key table must give up. The list includes keys of other
// windows as well as this frame's keys, and a new list is built on each call.
QList<QKeySequence> TframeecSQL::reservedKeys()
{
    // this frame's actions, the main window's and the SQL editor window's keys
    static const char *keys[] = {
        "Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+Del", "Ctrl+A", "Ctrl+Z", "Ctrl+Shift+Z", "Ctrl+Y", "Ctrl+Tab",
        "Shift+Tab", "Ctrl+K", "Ctrl+U", "Ctrl+Shift+U", "Ctrl+F", "Ctrl+R", "F3", "Shift+F3", "Ctrl+E",
        "Ctrl+=", "Ctrl++", "Alt+G", "Ctrl+Shift+F", "Ctrl+Space", "Ctrl+J", "Ctrl+Shift+Space",
        "Ctrl+Shift+R", "Ctrl+Shift+P", "Shift+Return", "Shift+Enter", "F7", "F8", "F9", "Ctrl+O", "Ctrl+S",
        "Ctrl+P", "Ctrl+F3", "Ctrl+Shift+T",
    };
    QList<QKeySequence> out;
    for (const char *k : keys)
        out << QKeySequence(QString::fromLatin1(k));
    return out;
}

// Any earlier menu's connection is removed first, so that only one menu appears when a host
// replaces the menu. A null menu switches the memo's context menu off entirely.
void TframeecSQL::setMemoPopup(QMenu *menu)
{
    disconnect(SynecSQL, &QWidget::customContextMenuRequested, this, nullptr);
    if (!menu) {
        SynecSQL->setContextMenuPolicy(Qt::NoContextMenu);
        return;
    }
    SynecSQL->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens at the click position, mapped from memo coordinates to global screen
    // coordinates.
    connect(SynecSQL, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint &pos) { menu->popup(SynecSQL->mapToGlobal(pos)); });
}

// Clears the key of each registered action whose whole shortcut equals one of `keys`. The actions
// stay enabled and can still be triggered from menus or by a host.
void TframeecSQL::dropShortcuts(const QList<QKeySequence> &keys)
{
    for (QAction *action : std::as_const(m_actions))
        if (!action->shortcut().isEmpty() && keys.contains(action->shortcut()))
            action->setShortcut(QKeySequence());
}

// QScintilla binds its commands to combined key-and-modifier integers. The first key of each
// reserved sequence is converted to that form, and any standard command whose primary or alternate
// key matches is unbound by setting it to 0. Example: Scintilla's own Ctrl+Z binding loses its
// key, so only the ecUndo action receives that key.
void TframeecSQL::unbindReservedKeys()
{
    QSet<int> reserved;
    for (const QKeySequence &k : reservedKeys())
        reserved.insert(k[0].toCombined());
    for (QsciCommand *command : SynecSQL->standardCommands()->commands()) {
        if (reserved.contains(command->key()))
            command->setKey(0);
        if (reserved.contains(command->alternateKey()))
            command->setAlternateKey(0);
    }
    // "&Redo" is Ctrl+Shift+Z here; Shift+Tab is "&Unindent", handled by the action
}

} // namespace qv
