// The "Options" dialog: every control against its stored value, defaults, Cancel, the skin.
#include "common/frmoptions.h"
#include "common/options.h"
#include "common/registry.h"
#include "common/tbskin.h"
#include "platform/store/programfolder.h"
#include "platform/store/registrystore.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QTreeWidget>
#include "support/cliptest.h"
#include <gtest/gtest.h>

using namespace qv;
using qv::test::ScriptedPrompter;
using qv::test::TempProgramFolders;

namespace {

// K selects which of the two stored keys an option lives under, and keyOf maps Options to
// kOptionsKey and Aqb to kAqbKey so the tables below stay short.
enum class K { Options, Aqb };
QString keyOf(K k) { return k == K::Options ? kOptionsKey : kAqbKey; }

// A checkbox case: the widget's object name, the stored value name spelled exactly as the store
// must see it (trailing blanks included), the key it sits under, and the checked state the dialog
// shows when nothing is stored yet.
struct BoxCase {
    const char *control;
    const char *value;
    K key;
    bool dialogDefault;
};

// Written from the option vocabulary, independently of the dialog's own tables.
const BoxCase kBoxes[] = {
    {"chboNotifyActive", "NotifyActive", K::Options, false},
    {"chkAlldb", "Show All Databases", K::Options, false},
    {"chkFetchall", "FetchAll Records", K::Options, true},
    {"chkSQLTrace", "SQL Trace", K::Options, false},
    {"chboWantsReturns", "WantsReturns", K::Options, false},
    {"chboRowAutoHeight", "RowAutoHeight", K::Options, false},
    {"chboAutoSearch", "AutoSearch", K::Options, false},
    {"chkGroupFooters", "GroupFooters ", K::Options, false},
    {"chkColumnAuto", "ColumnAutoWidth", K::Options, false},
    {"chkRowSizing", "Row Sizing", K::Options, true},
    {"chkNextCellEnter", "Next cell on pressing Enter", K::Options, false},
    {"chkNextCellTab", "Next cell on pressing Tab", K::Options, false},
    {"chkFirtsCellRecord", "Focus Firts cell on new record", K::Options, false},
    {"chkGroupRowStyle", "Group Row Style", K::Options, true},
    {"chkValueListFk", "Value List for Foreing Keys", K::Options, false},
    {"chkFilterValueList", "Filter Value List", K::Options, true},
    {"chkCellHints", "Cell Hints", K::Options, false},
    {"chkColumnbestFit", "Columns Best Fit", K::Options, true},
    {"chkCalendar", "User calendar editor", K::Options, false},
    {"chkRowNumber", "Row Number", K::Options, false},
    {"ckGutterVisible", "Gutter Visible ", K::Options, true},
    {"ckGutterAutosize", "Auto Size ", K::Options, false},
    {"ckGutterShowLineNumbers", "Show Lines ", K::Options, false},
    {"ckGutterStartAtZero", "Start at zero ", K::Options, false},
    {"ckGutterShowLeaderZeros", "Show leading zeros", K::Options, false},
    {"ckspecialcharaters", "Show Special Chars", K::Options, false},
    {"chkAutoCorrect", "Auto Correct", K::Options, true},
    {"ckAutoIndent", "Auto indent", K::Options, true},
    {"ckDragAndDropEditing", "Drag and drop editing", K::Options, false},
    {"ckDragAndDropFiles", "Drag and drop files", K::Options, false},
    {"ckHalfPageScroll", "Half page scroll", K::Options, false},
    {"ckScrollByOneLess", "Scroll by one less", K::Options, false},
    {"ckScrollPastEOF", "Scroll past end of file", K::Options, false},
    {"ckScrollPastEOL", "Scroll past end of line", K::Options, false},
    {"ckShowScrollHint", "Show scroll hint", K::Options, false},
    {"ckSmartTabs", "Smart tabs", K::Options, false},
    {"ckTabsToSpaces", "Tabs to spaces", K::Options, false},
    {"ckTrimTrailingSpaces", "Trim trailing spaces", K::Options, false},
    {"ckWantTabs", "Want tabs", K::Options, false},
    {"ckAltSetsColumnMode", "Alt sets column mode", K::Options, false},
    {"ckKeepCaretX", "Maintain caret column", K::Options, false},
    {"ckScrollHintFollows", "Scroll hint follows mouse", K::Options, false},
    {"ckGroupUndo", "Group undo", K::Options, false},
    {"ckSmartTabDelete", "Smart tab delete", K::Options, false},
    {"ckRightMouseMoves", "Right mouse moves cursor", K::Options, false},
    {"ckEnhanceHomeKey", "Enhance Home Key", K::Options, false},
    {"ckDisableScrollArrows", "Disable scroll arrows", K::Options, false},
    {"chkSystem", "Include System Objects", K::Aqb, false},
    {"chkAutoExpandSchema", "Schema AutoExpand ", K::Aqb, false},
    {"chkDeny", "Deny Into Clause", K::Aqb, false},
    {"chkShowFields", "Show Fields", K::Aqb, true},
    {"chkShowFrom", "Show From", K::Aqb, true},
    {"chkExpandFieldsNodes", "Expand Fields Nodes", K::Aqb, true},
    {"chkExpandFromNodes", "Expand From Nodes", K::Aqb, true},
    {"chkExpandQueryNodes", "Expand uery Nodes", K::Aqb, true},
    {"chkExpandUnionsNodes", "Expand Unions Nodes", K::Aqb, true},
};

// An edit case: the line edit's object name, its stored value name, the text shown on an empty
// store, and a different text typed in by the round-trip tests.
struct EditCase {
    const char *control;
    const char *value;
    const char *dialogDefault;   // "@" = under the program folder
    const char *changed;
};

// Every edit is stored as text under kOptionsKey; each changed text differs from its default, so
// an edit that is not saved or not read back makes the round trip fail.
const EditCase kEdits[] = {
    {"edPort", "Default DataBase Port", "5432", "6543"},
    {"spRowSize", "Row Size", "20", "33"},
    {"eTabWidth", "Tab Width ", "8", "4"},
    {"eLineSpacing", "Extra Lines ", "0", "2"},
    {"eRightEdge", "Right Edge", "0", "100"},
    {"rxdiedProject", "Project Directory ", "@/Projects/", "/srv/projects/"},
    {"rxdiedBackUp", "Backup Directory ", "@/Backups/", "/srv/backups/"},
};

// Same shape as EditCase, but for combos that are chosen and stored by their visible text rather
// than by index.
struct ComboCase {
    const char *control;
    const char *value;
    const char *dialogDefault;
    const char *changed;
};

// All of these combos are stored as text under kAqbKey, as the round-trip test reads them back.
const ComboCase kTextCombos[] = {
    {"coboSyntax", "Syntax SQL provider", "ANSI 89", "PostgreSQL"},
    {"cbLinkPainter", "Link painting style", "MS Access style", "SQL Server Enterpise Manager style"},
    {"cbAddObjectWindow", "Add object list style", "List style", "Report style"},
    {"cbBkDarkness", "Bk image darkness", "Light gray on White", "Light gray on Dark gray"},
    {"cbBorderStyle", "Border style", "3D style", "No border"},
};

// Finds a descendant by object name and type; a missing or wrongly typed widget records a
// non-fatal failure naming the control, and nullptr is returned.
template <class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Replaces a leading "@" with programFolder(): "@/Projects/" becomes programFolder() +
// "/Projects/", while "5432" is returned unchanged.
QString expandDefault(const char *text)
{
    const QString t = QString::fromUtf8(text);
    return t.startsWith('@') ? programFolder() + t.mid(1) : t;
}

// Reads the raw user store file so a test can compare its whole contents before and after; a file
// that cannot be opened yields an empty array.
QByteArray storeBytes()
{
    QFile f(RegistryStore::user().filePath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// TempProgramFolders starts from an empty store, so every control must show the dialog's built-in
// default; fixed captions, a tooltip and the port's maximum length are checked as well.
TEST(OptionsDialog, AnEmptyStoreShowsTheDialogsOwnDefaults)
{
    TempProgramFolders folders;
    TforOptions dlg;
    EXPECT_EQ(dlg.windowTitle(), "Options");
    for (const BoxCase &c : kBoxes)
        EXPECT_EQ(child<QCheckBox>(dlg, c.control)->isChecked(), c.dialogDefault) << c.control;
    for (const EditCase &c : kEdits)
        EXPECT_EQ(child<QLineEdit>(dlg, c.control)->text(), expandDefault(c.dialogDefault)) << c.control;
    for (const ComboCase &c : kTextCombos)
        EXPECT_EQ(child<QComboBox>(dlg, c.control)->currentText(), c.dialogDefault) << c.control;
    EXPECT_EQ(child<QComboBox>(dlg, "coboSkinStyle")->currentText(), "Office XP");   // "Skin Type" "1"
    EXPECT_EQ(child<QComboBox>(dlg, "coboCaseSens")->currentText(), "Sensitive lower Case");
    EXPECT_EQ(child<QLabel>(dlg, "labFont")->text(), "Courier New");
    EXPECT_EQ(child<QLabel>(dlg, "lblSieze")->text(), "10");
    EXPECT_EQ(child<QLineEdit>(dlg, "edProjects")->text(), expandDefault("@/Projects/"));
    EXPECT_EQ(child<QLineEdit>(dlg, "edPort")->maxLength(), 7);
    EXPECT_EQ(child<QCheckBox>(dlg, "chboNotifyActive")->text(), "&Work Group Enable");
    EXPECT_EQ(child<QCheckBox>(dlg, "chkNextCellEnter")->text(), "Next Cell on Enter ");
    EXPECT_EQ(child<QCheckBox>(dlg, "chkSQLTrace")->toolTip(), "Trace user sqls");
    EXPECT_EQ(child<QPushButton>(dlg, "butOK")->text(), "&OK");
    EXPECT_EQ(child<QPushButton>(dlg, "butCancel")->text(), "&Cancel");
}

// Moves every control away from its default, saves with OK, checks each stored value under its
// exact name and type, then opens a second dialog to check that it reads all of them back.
TEST(OptionsDialog, EveryControlRoundTripsThroughTheStoreUnderItsExactName)
{
    TempProgramFolders folders;
    // The prompter answers the modal font dialog that btnFont opens, so its answer must be queued
    // before the click.
    ScriptedPrompter prompter;
    {
        TforOptions dlg;
        for (const BoxCase &c : kBoxes)
            child<QCheckBox>(dlg, c.control)->setChecked(!c.dialogDefault);
        for (const EditCase &c : kEdits)
            child<QLineEdit>(dlg, c.control)->setText(c.changed);
        for (const ComboCase &c : kTextCombos)
            child<QComboBox>(dlg, c.control)->setCurrentText(c.changed);
        child<QComboBox>(dlg, "coboCaseSens")->setCurrentIndex(2);
        child<QComboBox>(dlg, "coboSkinStyle")->setCurrentIndex(2);
        // The callback also checks that the font dialog offers only monospaced fonts, then picks a
        // 13-point font and accepts.
        prompter.answerDialog([](QDialog &d) {
            auto &fonts = static_cast<QFontDialog &>(d);
            EXPECT_TRUE(fonts.testOption(QFontDialog::MonospacedFonts));
            QFont font(QStringLiteral("DejaVu Sans Mono"));
            font.setPointSize(13);
            fonts.setCurrentFont(font);
            return int(QDialog::Accepted);
        });
        child<QPushButton>(dlg, "btnFont")->click();
        child<QPushButton>(dlg, "butOK")->click();
        // The block ends the dialog's life before the store is inspected.
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    RegistryStore &store = RegistryStore::user();
    for (const BoxCase &c : kBoxes)
        EXPECT_EQ(store.readInteger(keyOf(c.key), c.value), std::optional<quint32>(c.dialogDefault ? 0 : 1)) << c.value;
    for (const EditCase &c : kEdits)
        EXPECT_EQ(store.readText(kOptionsKey, c.value), std::optional<QString>(c.changed)) << c.value;
    for (const ComboCase &c : kTextCombos)
        EXPECT_EQ(store.readText(kAqbKey, c.value), std::optional<QString>(c.changed)) << c.value;
    // Combos chosen by index store that index as text, so index 2 becomes "2".
    EXPECT_EQ(store.readText(kAqbKey, "Ident Case Sensitive"), std::optional<QString>("2"));
    EXPECT_EQ(store.readText(kOptionsKey, "Skin Type"), std::optional<QString>("2"));
    // Choosing skin index 2 also stores the skin's name under "Menu Skin ", whose trailing blank
    // is part of the value name.
    EXPECT_EQ(store.readText(kOptionsKey, "Menu Skin "), std::optional<QString>("Windows XP"));
    // Which family the font dialog settles on depends on the fonts installed, so the family is
    // only checked to be non-empty and changed; the size 13 is exact.
    const QString family = store.readText(kOptionsKey, "Editor Font ").value_or(QString());
    EXPECT_FALSE(family.isEmpty());
    EXPECT_NE(family, "Courier New");
    EXPECT_EQ(store.readText(kOptionsKey, "Font Size "), std::optional<QString>("13"));

    // A fresh dialog on the same store must show every changed value, including the stored font
    // family and size.
    TforOptions again;
    for (const BoxCase &c : kBoxes)
        EXPECT_EQ(child<QCheckBox>(again, c.control)->isChecked(), !c.dialogDefault) << c.control;
    for (const EditCase &c : kEdits)
        EXPECT_EQ(child<QLineEdit>(again, c.control)->text(), c.changed) << c.control;
    for (const ComboCase &c : kTextCombos)
        EXPECT_EQ(child<QComboBox>(again, c.control)->currentText(), c.changed) << c.control;
    EXPECT_EQ(child<QComboBox>(again, "coboCaseSens")->currentIndex(), 2);
    EXPECT_EQ(child<QComboBox>(again, "coboSkinStyle")->currentIndex(), 2);
    EXPECT_EQ(child<QLabel>(again, "labFont")->text(), family);
    EXPECT_EQ(child<QLabel>(again, "lblSieze")->text(), "13");
}

// For each of four boxes: tick only that box and press OK, reopen, check that exactly one box
// differs from its default, then untick it and press OK so the next round starts from defaults
// again.
TEST(OptionsDialog, TheOptionsPageKeepsEachBoxApartAcrossOkAndReopening)
{
    TempProgramFolders folders;
    for (const char *box : {"ckGutterStartAtZero", "ckGutterShowLeaderZeros", "ckTabsToSpaces", "chboNotifyActive"}) {
        {
            TforOptions dlg;
            child<QCheckBox>(dlg, box)->setChecked(true);
            child<QPushButton>(dlg, "butOK")->click();
        }
        TforOptions again;
        EXPECT_TRUE(child<QCheckBox>(again, box)->isChecked()) << box;
        int ticked = 0;
        for (const BoxCase &c : kBoxes)
            ticked += child<QCheckBox>(again, c.control)->isChecked() != c.dialogDefault;
        EXPECT_EQ(ticked, 1) << box;   // only this box changed
        child<QCheckBox>(again, box)->setChecked(false);
        child<QPushButton>(again, "butOK")->click();
    }
    // The final dialog shows that unticking and pressing OK stored false rather than leaving the
    // earlier true in place.
    TforOptions last;
    EXPECT_FALSE(child<QCheckBox>(last, "ckGutterStartAtZero")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(last, "ckGutterShowLeaderZeros")->isChecked());
}

// Cancel must leave the store file byte for byte as it was, yet a skin picked in the combo is
// applied at once to tbSkin's target and stays applied after Cancel.
TEST(OptionsDialog, CancelWritesNothingButTheChosenSkinStaysApplied)
{
    TempProgramFolders folders;
    QMainWindow window;
    auto *bar = window.addToolBar(QStringLiteral("bar"));
    // tbSkin is shared state, so the test points it at its own window and at the end restores skin
    // 0 and a null target for later tests.
    tbSkin().setTarget(&window);
    tbSkin().setSkinType(0);
    // The toolbar's style under skin 0 is the reference that skin 2 must change and that restoring
    // skin 0 must bring back.
    const QStyle *plainStyle = bar->style();
    QByteArray before;
    {
        TforOptions dlg;
        before = storeBytes();   // the reads of the dialog have created the keys
        for (const BoxCase &c : kBoxes)
            child<QCheckBox>(dlg, c.control)->setChecked(!c.dialogDefault);
        for (const EditCase &c : kEdits)
            child<QLineEdit>(dlg, c.control)->setText(c.changed);
        // Changing the index applies the skin immediately, before OK or Cancel: SkinType becomes 2
        // and the toolbar switches to the fusion style.
        child<QComboBox>(dlg, "coboSkinStyle")->setCurrentIndex(2);
        EXPECT_EQ(tbSkin().SkinType(), 2);
        EXPECT_NE(bar->style(), plainStyle);
        EXPECT_EQ(bar->style()->name().toLower(), "fusion");
        child<QPushButton>(dlg, "butCancel")->click();
        EXPECT_EQ(dlg.result(), QDialog::Rejected);
    }
    EXPECT_EQ(storeBytes(), before);
    EXPECT_EQ(tbSkin().SkinType(), 2);
    EXPECT_EQ(bar->style()->name().toLower(), "fusion");
    tbSkin().setSkinType(0);
    EXPECT_EQ(bar->style(), plainStyle);
    tbSkin().setTarget(nullptr);
}

// A stored border style that is not one of the items is added as an extra item and selected, and
// OK writes it back unchanged; the stored Skin Type index 0 overrides the stored Menu Skin name,
// so OK writes "Disabled".
TEST(OptionsDialog, AnUnknownComboTextIsAnExtraItemWrittenBackUnchanged)
{
    TempProgramFolders folders;
    WriteUserString("Border style", "Rounded style", kAqbKey);
    WriteUserString("Menu Skin ", "Windows XP", kOptionsKey);
    WriteUserString("Skin Type", "0", kOptionsKey);
    {
        TforOptions dlg;
        auto *border = child<QComboBox>(dlg, "cbBorderStyle");
        // Four built-in items plus the added one give a count of 5, with the added item at index
        // 4.
        EXPECT_EQ(border->count(), 5);
        EXPECT_EQ(border->currentIndex(), 4);
        EXPECT_EQ(border->currentText(), "Rounded style");
        EXPECT_EQ(child<QComboBox>(dlg, "coboSkinStyle")->currentText(), "Disabled");   // the index wins
        child<QPushButton>(dlg, "butOK")->click();
    }
    EXPECT_EQ(ReadUserString("Border style", "", kAqbKey), "Rounded style");
    EXPECT_EQ(ReadUserString("Menu Skin ", "", kOptionsKey), "Disabled");
    // SelectComboText returns the index of an exact match, or appends the text and returns its new
    // index: "b" is found at 1, while "B" matches nothing and is appended at 2.
    QComboBox plain;
    plain.addItems({"a", "b"});
    EXPECT_EQ(TforOptions::SelectComboText(&plain, "b"), 1);
    EXPECT_EQ(TforOptions::SelectComboText(&plain, "B"), 2);   // case-sensitive: appended
}

// For each of the two index-backed combos, stored text that is not a number makes the dialog's
// constructor throw EConvertError; resetting it to "0" lets the next name be tested on its own.
TEST(OptionsDialog, ANumberThatIsNoNumberStopsTheDialogFromOpening)
{
    TempProgramFolders folders;
    for (const auto &[name, key] : {std::pair{"Skin Type", kOptionsKey}, std::pair{"Ident Case Sensitive", kAqbKey}}) {
        WriteUserString(name, "abc", key);
        EXPECT_THROW(TforOptions dlg, EConvertError) << name;
        WriteUserString(name, "0", key);
    }
}

// The tree has three top-level nodes; selecting one switches pcOptions to that node's page and
// shows the page's panel inside paAlign, while pcOptions itself stays hidden.
TEST(OptionsDialog, TheTreeShowsEachPagesPanelInTheAlignPanel)
{
    TempProgramFolders folders;
    TforOptions dlg;
    auto *tree = child<QTreeWidget>(dlg, "tvOptions");
    auto *pages = child<QStackedWidget>(dlg, "pcOptions");
    auto *align = child<QWidget>(dlg, "paAlign");
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_FALSE(pages->isVisibleTo(&dlg));
    const struct {
        int node;
        const char *panel;
        int page;
    } cases[] = {{0, "paOthers", 0}, {2, "paneaqb", 5}, {1, "paEditorOptions", 3}, {0, "paOthers", 0}};
    for (const auto &c : cases) {
        tree->setCurrentItem(tree->topLevelItem(c.node));
        EXPECT_EQ(pages->currentIndex(), c.page);
        QWidget *panel = dlg.findChild<QWidget *>(c.panel);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->parentWidget(), align) << c.panel;
        // The dialog must be at least as wide as its size hint and at least 512 pixels wide, and
        // once shown, clippedTexts must find no caption cut off.
        EXPECT_GE(dlg.width(), dlg.sizeHint().width()) << c.panel;   // room for every caption
        dlg.show();
        EXPECT_EQ(qv::test::clippedTexts(dlg).join(QStringLiteral("; ")).toStdString(), "") << c.panel;
        EXPECT_GE(dlg.width(), 512);
    }
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "Query Builder");
}
