/*
 * Builds the Options dialog. A tree of three nodes selects one of six stacked pages, and the panel
 * of the selected page is moved into the right-hand area. While the pages are built, most check
 * boxes and edits are registered in m_bools and m_texts together with the option they stand for.
 * readValues and writeValues then move every bound value between widgets and settings in one loop
 * each, while combo boxes, the port and the font labels are handled one by one. The constructor
 * builds the pages, calls FormCreate to show the first node and read the stored values, and
 * connects the skin combo only after that. OK writes every value back before accepting; Cancel
 * writes nothing.
 */
#include "frmoptions.h"
#include "platform/ui/buttonrow.h"

#include "guard.h"
#include "options.h"
#include "tbskin.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

using opt::BoolOption;
using opt::TextOption;

// Six stacked pages exist, but only pages 0, 3 and 5 get a panel and a tree node. m_panels keeps
// nullptr for pages 1, 2 and 4.
constexpr int kPageGeneral = 0, kPageOptions = 3, kPageQueryBuilder = 5, kPageCount = 6;
// Only the up/down arrows clamp to this range; text typed into the edit is stored as it is.
constexpr int kRowSizeMin = 0, kRowSizeMax = 60;

// The bindings hold options as void pointers, and these casts turn them back. A BoolBinding must
// therefore point at a BoolOption, and a TextBinding at a TextOption.
const BoolOption &boolOption(const void *option) { return *static_cast<const BoolOption *>(option); }
const TextOption &textOption(const void *option) { return *static_cast<const TextOption *>(option); }

QFont editorLabelFont()
{
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

QGroupBox *newGroup(const QString &title, QWidget *parent)
{
    auto *group = new QGroupBox(title, parent);
    // The grid is created with the group as parent and becomes its layout; addToGrid and the
    // callers' static_casts rely on that.
    new QGridLayout(group);
    return group;
}

// Adds a widget to a group's grid, filling `columns` columns row by row.
void addToGrid(QGroupBox *group, QWidget *widget, int columns)
{
    auto *grid = static_cast<QGridLayout *>(group->layout());
    // The cell comes from the number of items already in the grid. With 2 columns, the fifth
    // widget (index 4) lands in row 2, column 0. Only grids filled solely through this function
    // get consistent cells.
    const int index = grid->count();
    grid->addWidget(widget, index / columns, index % columns);
}

QComboBox *newDropDownList(const char *name, const QStringList &items, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(false);
    combo->addItems(items);
    return combo;
}

QLineEdit *newEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

TforOptions::TforOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("forOptions"));
    setWindowTitle(QStringLiteral("Options"));
    // Removes the context-help button from the title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(512, 435);

    paTree = new QWidget(this);
    paTree->setObjectName(QStringLiteral("paTree"));
    tvOptions = new QTreeWidget(paTree);
    tvOptions->setObjectName(QStringLiteral("tvOptions"));
    tvOptions->setHeaderHidden(true);
    tvOptions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvOptions->setMouseTracking(true);   // hot tracking
    tvOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto *treeLayout = new QVBoxLayout(paTree);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->addWidget(tvOptions);
    // The tree panel keeps a fixed 130-pixel width, and the page area takes the rest (stretch 1
    // below).
    paTree->setFixedWidth(130);

    paAlign = new QWidget(this);
    paAlign->setObjectName(QStringLiteral("paAlign"));
    auto *alignLayout = new QVBoxLayout(paAlign);
    alignLayout->setContentsMargins(0, 0, 0, 0);

    pcOptions = new QStackedWidget(this);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    // The stack stays hidden. It only holds each panel while that panel is not shown in paAlign.
    pcOptions->setVisible(false);
    for (int i = 0; i < kPageCount; ++i) {
        auto *page = new QWidget(pcOptions);
        new QVBoxLayout(page);
        pcOptions->addWidget(page);
        // One slot per page, so an index into m_panels is also a page index.
        m_panels << nullptr;
    }
    m_panels[kPageGeneral] = buildGeneralPage();
    m_panels[kPageOptions] = buildEditorPage();
    m_panels[kPageQueryBuilder] = buildQueryBuilderPage();
    // Pages without a panel get nothing in their layout.
    for (int i = 0; i < kPageCount; ++i)
        if (m_panels[i])
            pcOptions->widget(i)->layout()->addWidget(m_panels[i]);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // newOkCancelRow sets butOK and butCancel through its reference parameters; the connects below
    // need them set.
    Panel1->setLayout(newOkCancelRow(Panel1, {QStringLiteral("butOK"), QStringLiteral("&OK")}, butOK,
                                     {QStringLiteral("butCancel"), QStringLiteral("&Cancel")}, butCancel));

    auto *middle = new QHBoxLayout;
    middle->addWidget(paTree);
    middle->addWidget(paAlign, 1);
    auto *outer = new QVBoxLayout(this);
    outer->addLayout(middle, 1);
    outer->addWidget(pcOptions);
    outer->addWidget(Panel1);

    const struct {
        const char *text;
        int page;
    } nodes[] = {{"General", kPageGeneral}, {"Options", kPageOptions}, {"Query Builder", kPageQueryBuilder}};
    for (const auto &node : nodes) {
        auto *item = new QTreeWidgetItem(tvOptions, {QString::fromLatin1(node.text)});
        // The page number is kept in UserRole, so tvOptionsChange finds the page whatever the
        // tree's order.
        item->setData(0, Qt::UserRole, node.page);
    }

    connect(tvOptions, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *node) { guarded([&] { tvOptionsChange(node); }); });
    connect(butOK, &QPushButton::clicked, this, [this] { guarded([&] { butOKClick(); }); });
    // Cancel rejects without writeValues, so values changed in the dialog are not stored.
    connect(butCancel, &QPushButton::clicked, this, &QDialog::reject);
    // btnFont was created in buildEditorPage above, so the pointer is already set here.
    connect(btnFont, &QPushButton::clicked, this, [this] { guarded([&] { btnFontClick(); }); });

    FormCreate();
    // Connected after the values are read: setting the index while the dialog opens is no choice.
    connect(coboSkinStyle, &QComboBox::currentIndexChanged, this, &TforOptions::coboSkinStyleChange);
}

// Registers the box for readValues and writeValues only when an option is given. A null option
// leaves it unbound.
QCheckBox *TforOptions::addCheck(QWidget *group, const char *name, const QString &caption, const void *option,
                                 const QString &hint)
{
    auto *box = new QCheckBox(caption, group);
    box->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        box->setToolTip(hint);
    if (option)
        m_bools.append({box, option});
    return box;
}

QLineEdit *TforOptions::addFolderEdit(const char *name, const char *mirrorName, QLineEdit *&mirror)
{
    QLineEdit *edit = newEdit(name, this);
    mirror = newEdit(mirrorName, this);
    mirror->setReadOnly(true);
    mirror->setVisible(false);   // lies under the folder edit
    // The trailing folder icon asks for a folder starting at the current text. An empty answer
    // leaves the text as it was.
    QAction *browse = edit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browse->setObjectName(QString::fromLatin1(name) + QStringLiteral("Browse"));
    connect(browse, &QAction::triggered, this, [this, edit] {
        guarded([&] {
            const QString folder = prompts().existingFolder(QString(), edit->text());
            if (!folder.isEmpty())
                edit->setText(folder);
        });
    });
    // The hidden mirror follows every text change, including those made by readValues and the
    // browse action.
    connect(edit, &QLineEdit::textChanged, mirror, &QLineEdit::setText);
    return edit;
}

QWidget *TforOptions::buildGeneralPage()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("paOthers"));
    auto *layout = new QVBoxLayout(panel);

    QGroupBox *others = newGroup(QStringLiteral("Others"), panel);
    auto *othersGrid = static_cast<QGridLayout *>(others->layout());
    // Explicit cells here: the four check boxes in column 0, and label/field pairs in columns 1
    // and 2 of rows 0 and 1.
    othersGrid->addWidget(addCheck(others, "chboNotifyActive", QStringLiteral("&Work Group Enable"), &opt::NotifyActive,
                                   QStringLiteral("Send messages to network group")), 0, 0);
    othersGrid->addWidget(addCheck(others, "chkAlldb", QStringLiteral("Show All Databases"), &opt::ShowAllDatabases), 1, 0);
    othersGrid->addWidget(
        addCheck(others, "chkFetchall", QStringLiteral("Fetch All Records"), &opt::FetchAllRecordsDialog), 2, 0);
    othersGrid->addWidget(addCheck(others, "chkSQLTrace", QStringLiteral("SQL Trace"), &opt::SQLTrace,
                                   QStringLiteral("Trace user sqls")), 3, 0);
    edPort = newEdit("edPort", others);
    edPort->setMaxLength(7);
    // "5432" shows only until readValues puts the stored port in.
    edPort->setText(QStringLiteral("5432"));
    othersGrid->addWidget(new QLabel(QStringLiteral("Default Port"), others), 0, 1);
    othersGrid->addWidget(edPort, 0, 2);
    coboSkinStyle = newDropDownList("coboSkinStyle", opt::skinItems(), others);
    // No item is selected until readValues sets one.
    coboSkinStyle->setCurrentIndex(-1);
    othersGrid->addWidget(new QLabel(QStringLiteral("Skin Menu"), others), 1, 1);
    othersGrid->addWidget(coboSkinStyle, 1, 2);
    layout->addWidget(others);

    QGroupBox *grid = newGroup(QStringLiteral("&Grid"), panel);
    const struct {
        const char *name, *caption;
        const BoolOption *option;
        const char *hint;
    } gridBoxes[] = {
        {"chboWantsReturns", "Edit Text With Returns", &opt::WantsReturns, nullptr},
        {"chboRowAutoHeight", "&Row Auto Height", &opt::RowAutoHeight, nullptr},
        {"chboAutoSearch", "&Auto Search", &opt::AutoSearch, nullptr},
        {"chkGroupFooters", "&Group Footers Always Visible", &opt::GroupFooters, nullptr},
        {"chkColumnAuto", "Column Auto Width", &opt::ColumnAutoWidth, nullptr},
        {"chkRowSizing", "Row Sizing", &opt::RowSizing, nullptr},
        {"chkNextCellEnter", "Next Cell on Enter ", &opt::NextCellOnPressingEnter, nullptr},
        {"chkNextCellTab", "Next Cell on Tab ", &opt::NextCellOnPressingTab, nullptr},
        {"chkFirtsCellRecord", "Firts Cell on New Record", &opt::FocusFirtsCellOnNewRecord, nullptr},
        {"chkGroupRowStyle", "Group Row Style Standard", &opt::GroupRowStyle, "Group Row Style"},
        {"chkValueListFk", "&Value List for Foreing Keys", &opt::ValueListForForeingKeys, nullptr},
        {"chkFilterValueList", "Filter Value List", &opt::FilterValueList, nullptr},
        {"chkCellHints", "Cell Hints", &opt::CellHints, nullptr},
        {"chkColumnbestFit", "Columns best fit", &opt::ColumnsBestFit, nullptr},
        {"chkCalendar", "Use calendar to date", &opt::UserCalendarEditorDialog, nullptr},
        {"chkRowNumber", "Row Number", &opt::RowNumber, nullptr},
    };
    // Sixteen boxes in two columns fill rows 0 to 7. A tooltip is set only where the table gives a
    // hint.
    for (const auto &b : gridBoxes)
        addToGrid(grid, addCheck(grid, b.name, QString::fromLatin1(b.caption), b.option,
                                 b.hint ? QString::fromLatin1(b.hint) : QString()), 2);

    auto *rowSize = new QWidget(grid);
    auto *rowSizeLayout = new QHBoxLayout(rowSize);
    rowSizeLayout->setContentsMargins(0, 0, 0, 0);
    spRowSize = newEdit("spRowSize", rowSize);
    spRowSize->setMaximumWidth(50);
    auto *upDown = new QWidget(rowSize);
    upDown->setObjectName(QStringLiteral("UpDown1"));
    auto *upDownLayout = new QVBoxLayout(upDown);
    upDownLayout->setContentsMargins(0, 0, 0, 0);
    upDownLayout->setSpacing(0);
    for (int step : {1, -1}) {
        auto *button = new QToolButton(upDown);
        button->setObjectName(step > 0 ? QStringLiteral("UpDown1Up") : QStringLiteral("UpDown1Down"));
        button->setArrowType(step > 0 ? Qt::UpArrow : Qt::DownArrow);
        button->setFixedSize(16, 10);
        button->setAutoRepeat(true);
        upDownLayout->addWidget(button);
        connect(button, &QToolButton::clicked, this, [this, step] {
            // Parses the current text, where text that is not a number counts as 0, steps by one
            // and clamps to 0..60. At 60 the up arrow stays at 60; "abc" with the down arrow gives
            // 0.
            const int value = std::clamp(spRowSize->text().trimmed().toInt() + step, kRowSizeMin, kRowSizeMax);
            spRowSize->setText(QString::number(value));
        });
    }
    rowSizeLayout->addWidget(new QLabel(QStringLiteral("Row Size"), rowSize));
    rowSizeLayout->addWidget(spRowSize);
    rowSizeLayout->addWidget(upDown);
    rowSizeLayout->addStretch();
    // The row-size widget takes index 16, row 8, column 0 of the grid.
    addToGrid(grid, rowSize, 2);
    m_texts.append({spRowSize, &opt::RowSize});
    layout->addWidget(grid);

    QGroupBox *directory = newGroup(QStringLiteral("Directory"), panel);
    auto *dirGrid = static_cast<QGridLayout *>(directory->layout());
    // addFolderEdit also sets the hidden mirror edits edProjects and edBackups through its
    // reference parameter.
    rxdiedProject = addFolderEdit("rxdiedProject", "edProjects", edProjects);
    rxdiedBackUp = addFolderEdit("rxdiedBackUp", "edBackups", edBackups);
    dirGrid->addWidget(new QLabel(QStringLiteral("Projects"), directory), 0, 0);
    dirGrid->addWidget(rxdiedProject, 0, 1);
    dirGrid->addWidget(new QLabel(QStringLiteral("Backups"), directory), 1, 0);
    dirGrid->addWidget(rxdiedBackUp, 1, 1);
    m_texts.append({rxdiedProject, &opt::ProjectDirectory});
    m_texts.append({rxdiedBackUp, &opt::BackupDirectory});
    layout->addWidget(directory);
    layout->addStretch();
    return panel;
}

QWidget *TforOptions::buildEditorPage()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("paEditorOptions"));
    auto *layout = new QGridLayout(panel);

    QGroupBox *gutter = newGroup(QStringLiteral("Gutter"), panel);
    const struct {
        const char *name, *caption;
        const BoolOption *option;
    } gutterBoxes[] = {
        {"ckGutterVisible", "Visible", &opt::GutterVisible},
        {"ckGutterAutosize", "Autosize", &opt::AutoSize},
        {"ckGutterShowLineNumbers", "Show numbers", &opt::ShowLines},
        {"ckGutterShowLeaderZeros", "Show leading zeros", &opt::ShowLeadingZeros},
        {"ckGutterStartAtZero", "Start at zero", &opt::StartAtZero},
        {"ckspecialcharaters", "Special characters", &opt::ShowSpecialChars},
        {"chkAutoCorrect", "Auto correct", &opt::AutoCorrect},
    };
    // Seven boxes in one column, one per row.
    for (const auto &b : gutterBoxes)
        addToGrid(gutter, addCheck(gutter, b.name, QString::fromLatin1(b.caption), b.option), 1);
    // The gutter group spans rows 0 to 2 of column 0, beside the three right-hand groups.
    layout->addWidget(gutter, 0, 0, 3, 1);

    QGroupBox *rightEdge = newGroup(QStringLiteral("Right Edge"), panel);
    eRightEdge = newEdit("eRightEdge", rightEdge);
    addToGrid(rightEdge, new QLabel(QStringLiteral("Edge Column:"), rightEdge), 2);
    addToGrid(rightEdge, eRightEdge, 2);
    layout->addWidget(rightEdge, 0, 1);

    QGroupBox *spacing = newGroup(QStringLiteral("Line spacing / Tab spacing"), panel);
    eLineSpacing = newEdit("eLineSpacing", spacing);
    eTabWidth = newEdit("eTabWidth", spacing);
    addToGrid(spacing, new QLabel(QStringLiteral("Extra Lines:"), spacing), 2);
    addToGrid(spacing, eLineSpacing, 2);
    addToGrid(spacing, new QLabel(QStringLiteral("Tab Width:"), spacing), 2);
    addToGrid(spacing, eTabWidth, 2);
    layout->addWidget(spacing, 1, 1);
    m_texts.append({eTabWidth, &opt::TabWidth});
    m_texts.append({eLineSpacing, &opt::ExtraLines});
    m_texts.append({eRightEdge, &opt::RightEdge});

    QGroupBox *font = newGroup(QStringLiteral("Editor Font"), panel);
    btnFont = new QPushButton(QStringLiteral("Font"), font);
    btnFont->setObjectName(QStringLiteral("btnFont"));
    labFont = new QLabel(font);
    labFont->setObjectName(QStringLiteral("labFont"));
    lblSieze = new QLabel(font);
    lblSieze->setObjectName(QStringLiteral("lblSieze"));
    // Both labels start in a monospaced type-writer font. btnFontClick later gives labFont the
    // chosen font.
    labFont->setFont(editorLabelFont());
    lblSieze->setFont(editorLabelFont());
    // One row of three columns: the button, the family name, the size.
    addToGrid(font, btnFont, 3);
    addToGrid(font, labFont, 3);
    addToGrid(font, lblSieze, 3);
    layout->addWidget(font, 2, 1);

    QGroupBox *options = newGroup(QStringLiteral("Options"), panel);
    const struct {
        const char *name, *caption;
        const BoolOption *option;
    } optionBoxes[] = {
        {"ckAutoIndent", "Auto indent", &opt::AutoIndent},
        {"ckDragAndDropEditing", "Drag and drop editing", &opt::DragAndDropEditing},
        {"ckDragAndDropFiles", "Drag and drop files", &opt::DragAndDropFiles},
        {"ckHalfPageScroll", "Half page scroll", &opt::HalfPageScroll},
        {"ckScrollByOneLess", "Scroll by one less", &opt::ScrollByOneLess},
        {"ckScrollPastEOF", "Scroll past end of file", &opt::ScrollPastEndOfFile},
        {"ckScrollPastEOL", "Scroll past end of line", &opt::ScrollPastEndOfLine},
        {"ckShowScrollHint", "Show scroll hint", &opt::ShowScrollHint},
        {"ckSmartTabs", "Smart tabs", &opt::SmartTabs},
        {"ckTabsToSpaces", "Tabs to spaces", &opt::TabsToSpaces},
        {"ckTrimTrailingSpaces", "Trim trailing spaces", &opt::TrimTrailingSpaces},
        {"ckWantTabs", "Want tabs", &opt::WantTabs},
        {"ckAltSetsColumnMode", "Alt sets column mode", &opt::AltSetsColumnMode},
        {"ckKeepCaretX", "Maintain caret column", &opt::MaintainCaretColumn},
        {"ckScrollHintFollows", "Scroll hint follows mouse", &opt::ScrollHintFollowsMouse},
        {"ckGroupUndo", "Group undo", &opt::GroupUndo},
        {"ckSmartTabDelete", "Smart tab delete", &opt::SmartTabDelete},
        {"ckRightMouseMoves", "Right mouse moves cursor", &opt::RightMouseMovesCursor},
        {"ckEnhanceHomeKey", "Enhance Home Key", &opt::EnhanceHomeKey},
        {"ckDisableScrollArrows", "Disable scroll arrows", &opt::DisableScrollArrows},
    };
    for (const auto &b : optionBoxes)
        addToGrid(options, addCheck(options, b.name, QString::fromLatin1(b.caption), b.option), 2);
    // The options group spans both columns in row 3, and row 4's stretch takes any extra height.
    layout->addWidget(options, 3, 0, 1, 2);
    layout->setRowStretch(4, 1);
    return panel;
}

QWidget *TforOptions::buildQueryBuilderPage()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("paneaqb"));
    auto *layout = new QVBoxLayout(panel);

    QGroupBox *general = newGroup(QStringLiteral("General"), panel);
    auto *grid = static_cast<QGridLayout *>(general->layout());
    coboSyntax = newDropDownList("coboSyntax", opt::syntaxItems(), general);
    cbLinkPainter = newDropDownList("cbLinkPainter", opt::linkPaintingItems(), general);
    cbAddObjectWindow = newDropDownList("cbAddObjectWindow", opt::addObjectListItems(), general);
    cbBkDarkness = newDropDownList("cbBkDarkness", opt::bkImageDarknessItems(), general);
    cbBkDarkness->setToolTip(QStringLiteral("This option works only for Free Edition of Active Query Builder"));
    cbBorderStyle = newDropDownList("cbBorderStyle", opt::borderStyleItems(), general);
    coboCaseSens = newDropDownList("coboCaseSens", opt::identCaseItems(), general);
    const QList<QPair<QString, QComboBox *>> combos = {
        {QStringLiteral("Syntax SQL provider"), coboSyntax},
        {QStringLiteral("Link painting style"), cbLinkPainter},
        {QStringLiteral("Add object list style:"), cbAddObjectWindow},
        {QStringLiteral("Bk image darkness"), cbBkDarkness},
        {QStringLiteral("Border style"), cbBorderStyle},
        {QStringLiteral("Case Sensitive"), coboCaseSens},
    };
    // The row counter continues past the six combos, so the three check boxes take rows 6, 7 and 8
    // across both columns.
    int row = 0;
    for (const auto &[label, combo] : combos) {
        grid->addWidget(new QLabel(label, general), row, 0);
        grid->addWidget(combo, row++, 1);
    }
    grid->addWidget(addCheck(general, "chkSystem", QStringLiteral("Include system objects"), &opt::IncludeSystemObjects),
                    row++, 0, 1, 2);
    grid->addWidget(addCheck(general, "chkAutoExpandSchema", QStringLiteral("Schema autoexpand"), &opt::SchemaAutoExpand),
                    row++, 0, 1, 2);
    grid->addWidget(addCheck(general, "chkDeny", QStringLiteral("Deny Into Clause"), &opt::DenyIntoClause), row++, 0, 1, 2);
    layout->addWidget(general);

    QGroupBox *tree = newGroup(QStringLiteral("Tree SQL options"), panel);
    const struct {
        const char *name, *caption;
        const BoolOption *option;
    } treeBoxes[] = {
        {"chkShowFields", "Show fields", &opt::ShowFields},
        {"chkShowFrom", "Show from", &opt::ShowFrom},
        {"chkExpandFieldsNodes", "Expand fields nodes", &opt::ExpandFieldsNodes},
        {"chkExpandFromNodes", "Expand from nodes", &opt::ExpandFromNodes},
        {"chkExpandQueryNodes", "Expand query nodes", &opt::ExpandUeryNodes},
        {"chkExpandUnionsNodes", "Expand unions nodes", &opt::ExpandUnionsNodes},
    };
    for (const auto &b : treeBoxes)
        addToGrid(tree, addCheck(tree, b.name, QString::fromLatin1(b.caption), b.option), 2);
    layout->addWidget(tree);
    layout->addStretch();
    return panel;
}

// A stored text missing from the list is appended and its new index returned, so any stored value
// survives a read and a write. An empty stored text adds an empty item.
int TforOptions::SelectComboText(QComboBox *combo, const QString &text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == text)
            return i;
    combo->addItem(text);
    return combo->count() - 1;
}

void TforOptions::FormCreate()
{
    tvOptions->expandAll();
    tvOptions->setCurrentItem(tvOptions->topLevelItem(0));
    // Calling it after setCurrentItem may fire the connected signal too, which does no harm: the
    // shown panel goes back to its page and then into paAlign again.
    tvOptionsChange(tvOptions->topLevelItem(0));
    readValues();
}

void TforOptions::readValues()
{
    // The port has no binding and is read on its own.
    edPort->setText(opt::DefaultDataBasePort.read());
    for (const BoolBinding &b : m_bools)
        b.box->setChecked(boolOption(b.option).read());
    for (const TextBinding &t : m_texts)
        t.edit->setText(textOption(t.option).read());

    // The skin text is set first from the user string, then the index from SkinType. When both are
    // stored, the index decides the selection.
    coboSkinStyle->setCurrentText(ReadUserString(opt::MenuSkin.valueName(), coboSkinStyle->currentText(),
                                                 opt::keyPath(opt::MenuSkin.key)));
    coboSkinStyle->setCurrentIndex(StrToInt(opt::SkinType.read()));

    labFont->setText(opt::EditorFont.read());
    lblSieze->setText(opt::FontSize.read());

    const QList<QPair<QComboBox *, const TextOption *>> textCombos = {
        {coboSyntax, &opt::SyntaxSQLProvider},     {cbLinkPainter, &opt::LinkPaintingStyle},
        {cbAddObjectWindow, &opt::AddObjectListStyleDialog}, {cbBkDarkness, &opt::BkImageDarkness},
        {cbBorderStyle, &opt::BorderStyle},
    };
    for (const auto &[combo, option] : textCombos)
        combo->setCurrentIndex(SelectComboText(combo, option->read()));
    coboCaseSens->setCurrentIndex(StrToInt(opt::IdentCaseSensitive.read()));
}

void TforOptions::writeValues()
{
    opt::DefaultDataBasePort.write(edPort->text());
    for (const BoolBinding &b : m_bools)
        boolOption(b.option).write(b.box->isChecked());
    for (const TextBinding &t : m_texts)
        textOption(t.option).write(t.edit->text());

    // The skin is stored twice, as an index in SkinType and as text in MenuSkin.
    opt::SkinType.write(QString::number(coboSkinStyle->currentIndex()));
    opt::MenuSkin.write(coboSkinStyle->currentText());

    // The editor font is stored as the two label texts: the family name and the point size.
    opt::EditorFont.write(labFont->text());
    opt::FontSize.write(lblSieze->text());

    opt::SyntaxSQLProvider.write(coboSyntax->currentText());
    opt::LinkPaintingStyle.write(cbLinkPainter->currentText());
    opt::AddObjectListStyleDialog.write(cbAddObjectWindow->currentText());
    opt::BkImageDarkness.write(cbBkDarkness->currentText());
    opt::BorderStyle.write(cbBorderStyle->currentText());
    opt::IdentCaseSensitive.write(QString::number(coboCaseSens->currentIndex()));
}

void TforOptions::tvOptionsChange(QTreeWidgetItem *node)
{
    // currentItemChanged passes null when the tree has no current item.
    if (!node)
        return;
    const int page = node->data(0, Qt::UserRole).toInt();
    // A page number outside 0..5 is ignored.
    if (page < 0 || page >= kPageCount)
        return;
    if (m_shownPanel) {   // back onto its own page
        const int own = m_panels.indexOf(m_shownPanel);
        // addWidget re-parents the panel into its page's layout, which takes it out of paAlign.
        pcOptions->widget(own)->layout()->addWidget(m_shownPanel);
    }
    pcOptions->setCurrentIndex(page);
    m_shownPanel = m_panels[page];
    if (m_shownPanel) {
        paAlign->layout()->addWidget(m_shownPanel);
        m_shownPanel->show();
        // at least the design size, and never so small that a caption is cut
        layout()->activate();
        // expandedTo only grows the window; one the user made larger keeps its size.
        resize(size().expandedTo(sizeHint()));
    }
}

void TforOptions::coboSkinStyleChange(int index)
{
    // The skin changes as soon as the selection changes, before OK is pressed.
    guarded([&] { tbSkin().setSkinType(index); });
}

void TforOptions::btnFontClick()
{
    QFontDialog dialog(labFont->font(), this);
    dialog.setObjectName(QStringLiteral("FontDialog"));
    // The dialog offers only monospaced fonts.
    dialog.setOption(QFontDialog::MonospacedFonts);
    if (prompts().execDialog(dialog) != QDialog::Accepted)
        return;
    const QFont chosen = dialog.currentFont();
    labFont->setFont(chosen);
    labFont->setText(chosen.family());
    // The size shows as whole points, taken from pointSize.
    lblSieze->setText(QString::number(chosen.pointSize()));
}

void TforOptions::butOKClick()
{
    // Writing comes first, so an exception from writeValues skips accept and the dialog stays
    // open.
    writeValues();
    accept();
}

} // namespace qv
