/*
 * Builds the formatter options dialog. A tree of three page names on the left switches a stacked
 * widget holding the General, Operators and Statements pages. After building every control, the
 * constructor calls FormCreate, which fills the controls from the options file's raw element texts
 * through FormatOptionsFile rather than through FormatOptions' rules. Ok collects the controls
 * into FormatFileValues with currentValues and writes them with writeFormatOptionsFile, and the
 * dialog closes only when no error message comes back. Radio groups and lists are read and stored
 * as 0-based indexes equal to the file's codes.
 */
#include "formatter/frmformatoptions.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// The role under which each tree item stores the index of its page in pcOptions.
constexpr int kPageRole = Qt::UserRole + 1;

QGroupBox *group(QWidget *parent, const QString &name, const QString &title)
{
    auto *g = new QGroupBox(title, parent);
    // An empty name leaves the object name unset.
    if (!name.isEmpty())
        g->setObjectName(name);
    return g;
}

// Returns the base button type so that the result can be stored in the dialog's QAbstractButton
// fields.
QAbstractButton *radio(QWidget *parent, const QString &name, const QString &caption, bool checked = false)
{
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(name);
    b->setChecked(checked);
    return b;
}

// A group of the two alignment choices, "Alignment Compact" (checked) and "Alignment Fixed".
QGroupBox *alignmentGroup(QWidget *page, const QString &name, const QString &title, const QString &compactName,
                          const QString &fixedName, QAbstractButton *&compact, QAbstractButton *&fixed)
{
    auto *g = group(page, name, title);
    auto *layout = new QVBoxLayout(g);
    // Both radios have the group as parent, so auto-exclusivity makes them a single choice, with
    // Compact as index 0.
    compact = radio(g, compactName, QStringLiteral("Alignment Compact"), true);
    fixed = radio(g, fixedName, QStringLiteral("Alignment Fixed"));
    layout->addWidget(compact);
    layout->addWidget(fixed);
    return g;
}

QAbstractButton *check(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(name);
    return b;
}

QSpinBox *numberEdit(QWidget *parent, const QString &name, int value, int min, int max)
{
    auto *e = new QSpinBox(parent);
    e->setObjectName(name);
    e->setRange(min, max);
    e->setValue(value);
    return e;
}

// The list is not editable and starts on item 0; its current index is the value written to the
// file.
QComboBox *list(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->addItems(items);
    c->setEditable(false);
    c->setCurrentIndex(0);
    return c;
}

// The item index is the stored code: Wrapped is 0 and Stacked is 1, and in kAligns Left is 0.
const QStringList kStyles = {QStringLiteral("Wrapped"), QStringLiteral("Stacked")};
const QStringList kAligns = {QStringLiteral("Left"), QStringLiteral("Rigt")};

// Checks the button whose number matches, unchecking the others (so a value that
// matches none leaves the whole group unchecked).
void checkOnly(std::initializer_list<QAbstractButton *> buttons, int index)
{
    // An auto-exclusive radio button cannot be unchecked by setChecked(false), so exclusivity is
    // switched off while the states are set and restored afterwards.
    int i = 0;
    for (QAbstractButton *b : buttons) {
        b->setAutoExclusive(false);
        b->setChecked(i++ == index);
    }
    for (QAbstractButton *b : buttons)
        b->setAutoExclusive(true);
}

// Returns -1 when no button is checked. currentValues passes that value on, and the writer codes
// it as 3 for the case groups.
int checkedIndex(std::initializer_list<QAbstractButton *> buttons)
{
    int i = 0;
    for (QAbstractButton *b : buttons) {
        if (b->isChecked())
            return i;
        ++i;
    }
    return -1;
}

} // namespace

// Builds the whole form with its design size and the object names used for each control, then
// loads the options file into it.
TfrmFormatOptions::TfrmFormatOptions(const QString &optionsFile, QWidget *parent,
                                     std::function<void(const QString &)> reportError)
    : QDialog(parent), path(optionsFile), m_reportError(std::move(reportError))
{
    setObjectName(QStringLiteral("frmFormatOptions"));
    setWindowTitle(QStringLiteral("Formatter Options"));
    resize(537, 360);

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    // A stretch of 1 gives the tree and the pages all the extra height, leaving the button row at
    // its natural height.
    outer->addLayout(body, 1);

    tvOptions = new QTreeWidget(this);
    tvOptions->setObjectName(QStringLiteral("tvOptions"));
    tvOptions->setHeaderHidden(true);
    tvOptions->setFixedWidth(132);
    tvOptions->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvOptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const char *pages[] = {"General", "Operators", "Statements"};
    // Each item's page index equals its position in pcOptions, because the pages are added below
    // in the same order.
    for (int i = 0; i < 3; ++i) {
        auto *item = new QTreeWidgetItem(tvOptions, QStringList{QString::fromLatin1(pages[i])});
        item->setData(0, kPageRole, i);
    }
    body->addWidget(tvOptions);

    auto *paAlign = new QWidget(this);
    paAlign->setObjectName(QStringLiteral("paAlign"));
    auto *alignLayout = new QVBoxLayout(paAlign);
    alignLayout->setContentsMargins(5, 5, 5, 5);
    pcOptions = new QStackedWidget(paAlign);
    pcOptions->setObjectName(QStringLiteral("pcOptions"));
    alignLayout->addWidget(pcOptions);
    body->addWidget(paAlign, 1);

    const char *pageNames[][2] = {{"tsGeneral", "paOthers"}, {"tsOperators", "paOperators"},
                                  {"tsStatements", "paStatements"}};
    // Each page is an outer widget in the stack with one inner panel, and the builder fills that
    // panel.
    for (int i = 0; i < 3; ++i) {
        auto *ts = new QWidget(pcOptions);
        ts->setObjectName(QString::fromLatin1(pageNames[i][0]));
        auto *tsLayout = new QVBoxLayout(ts);
        tsLayout->setContentsMargins(0, 0, 0, 0);
        auto *panel = new QWidget(ts);
        panel->setObjectName(QString::fromLatin1(pageNames[i][1]));
        tsLayout->addWidget(panel);
        pcOptions->addWidget(ts);
        if (i == 0)
            buildGeneralPage(panel);
        else if (i == 1)
            buildOperatorsPage(panel);
        else
            buildStatementsPage(panel);
    }

    auto *paBottom = new QWidget(this);
    paBottom->setObjectName(QStringLiteral("paBottom"));
    auto *bottom = new QHBoxLayout(paBottom);
    lblError = new QLabel(paBottom);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    bottom->addWidget(lblError, 1);
    auto *btnCancel = new QPushButton(QStringLiteral("&Cancel"), paBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto *btnOk = new QPushButton(QStringLiteral("&Ok"), paBottom);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    bottom->addWidget(btnCancel);
    bottom->addWidget(btnOk);
    outer->addWidget(paBottom);

    connect(tvOptions, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *current, QTreeWidgetItem *) { tvOptionsChange(current); });
    connect(btnOk, &QPushButton::clicked, this, &TfrmFormatOptions::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmFormatOptions::btnCancelClick);

    // Runs after every control pointer has been set and the signals connected, because readFile
    // writes to all the controls.
    FormCreate();
    // Setting the current item emits currentItemChanged. That reaches tvOptionsChange through the
    // connection above and shows page 0.
    tvOptions->setCurrentItem(tvOptions->topLevelItem(0));   // open on the General page
    // the design size at least, and room for every caption with the fonts in use
    layout()->activate();
    resize(size().expandedTo(sizeHint()));
}

void TfrmFormatOptions::buildGeneralPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);

    auto *tabs = group(page, QStringLiteral("gbGeneralTabs"), QStringLiteral("Tabs"));
    auto *tl = new QGridLayout(tabs);
    tl->addWidget(new QLabel(QStringLiteral("Tab size"), tabs), 0, 0);
    // The range comes from the option limits, and QSpinBox clamps whatever it is given to that
    // range, so a tab size of 100 read from the file shows as 32.
    eTabSize = numberEdit(tabs, QStringLiteral("eTabSize"), 3, kMinTabSize, kMaxTabSize);
    tl->addWidget(eTabSize, 0, 1);
    // Neither radio starts checked. When the file cannot be loaded both stay unchecked, and
    // currentValues then records useSpaces as false.
    rbUseSpaces = radio(tabs, QStringLiteral("rbUseSpaces"), QStringLiteral("Insert Spaces"));
    rbUseTabs = radio(tabs, QStringLiteral("rbUseTabs"), QStringLiteral("Insert Tabs"));
    tl->addWidget(rbUseSpaces, 1, 0, 1, 2);
    tl->addWidget(rbUseTabs, 2, 0, 1, 2);
    grid->addWidget(tabs, 0, 0);

    auto *margins = group(page, QStringLiteral("gbMargins"), QStringLiteral("Margins"));
    auto *ml = new QGridLayout(margins);
    ml->addWidget(new QLabel(QStringLiteral("Right Margin"), margins), 0, 0);
    eRightMargin = numberEdit(margins, QStringLiteral("eRightMargin"), 78, kMinMargin, kMaxMargin);
    ml->addWidget(eRightMargin, 0, 1);
    ml->addWidget(new QLabel(QStringLiteral("Comment Margin"), margins), 1, 0);
    eCommentMargin = numberEdit(margins, QStringLiteral("eCommentMargin"), 78, kMinMargin, kMaxMargin);
    ml->addWidget(eCommentMargin, 1, 1);
    grid->addWidget(margins, 0, 1);

    auto *indenting = group(page, QStringLiteral("gbIndenting"), QStringLiteral("Indenting"));
    auto *il = new QGridLayout(indenting);
    il->addWidget(new QLabel(QStringLiteral("Indent Size"), indenting), 0, 0);
    eIndentSize = numberEdit(indenting, QStringLiteral("eIndentSize"), 3, kMinIndentSize, kMaxIndentSize);
    il->addWidget(eIndentSize, 0, 1);
    // A checked box is written as a present element, and readFile checks a box when its element is
    // present.
    cbThen = check(indenting, QStringLiteral("cbThen"), QStringLiteral("Position the THEN on the same line"));
    cbLoop = check(indenting, QStringLiteral("cbLoop"), QStringLiteral("Position the LOOP on the same line"));
    cbIsAs = check(indenting, QStringLiteral("cbIsAs"), QStringLiteral("Position the IS or AS on the same line"));
    il->addWidget(cbThen, 1, 0, 1, 2);
    il->addWidget(cbLoop, 2, 0, 1, 2);
    il->addWidget(cbIsAs, 3, 0, 1, 2);
    grid->addWidget(indenting, 1, 0, 1, 2);

    // buttons points at one of the dialog's four-button arrays, which the loop below fills.
    struct CaseGroup { const char *title; const char *prefix; QAbstractButton **buttons; };
    const CaseGroup cases[] = {{"Keywords", "rbKeywords", rbKeywords},
                               {"Built-ins", "rbBuiltins", rbBuiltins},
                               {"Built-in packages", "rbPackages", rbPackages},
                               {"Others", "rbOthers", rbOthers},
                               {"Exceptions", "rbExceptions", rbExceptions}};
    auto *caseRow = new QHBoxLayout;
    for (const CaseGroup &c : cases) {
        // Adding 2 to the prefix skips "rb", so the prefix "rbKeywords" gives the group name
        // "gbKeywords".
        auto *g = group(page, QStringLiteral("gb") + QString::fromLatin1(c.prefix + 2),
                        QString::fromLatin1(c.title));
        auto *gl = new QVBoxLayout(g);
        // Button i carries case code i, in the order of YCases: upper, lower, inits, unchanged.
        const char *suffix[] = {"U", "L", "I", "N"};
        const char *caption[] = {"Upper", "Lower", "Caps", "Same"};
        for (int i = 0; i < 4; ++i) {
            c.buttons[i] = radio(g, QString::fromLatin1(c.prefix) + QString::fromLatin1(suffix[i]),
                                 QString::fromLatin1(caption[i]), i == 0);
            gl->addWidget(c.buttons[i]);
        }
        caseRow->addWidget(g);
    }
    grid->addLayout(caseRow, 2, 0, 1, 2);
}

void TfrmFormatOptions::buildOperatorsPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);

    grid->addWidget(alignmentGroup(page, QStringLiteral("gbVars"), QStringLiteral("Variable declarations"),
                                   QStringLiteral("rbVarsCompact"), QStringLiteral("rbVarsFixed"), rbVarsCompact,
                                   rbVarsFixed),
                    0, 0);

    // compact, fixed and sel are references, so the lambda stores the new controls in the dialog's
    // own fields.
    auto styledGroup = [&](const QString &name, const QString &title, QAbstractButton *&compact,
                           QAbstractButton *&fixed, const QString &compactName,
                           const QString &fixedName, QComboBox *&sel, const QString &selName) {
        auto *g = group(page, name, title);
        auto *gl = new QGridLayout(g);
        compact = radio(g, compactName, QStringLiteral("Alignment Compact"), true);
        fixed = radio(g, fixedName, QStringLiteral("Alignment Fixed"));
        gl->addWidget(compact, 0, 0, 1, 2);
        gl->addWidget(fixed, 1, 0, 1, 2);
        gl->addWidget(new QLabel(QStringLiteral("Style "), g), 2, 0);
        sel = list(g, selName, kStyles);
        gl->addWidget(sel, 2, 1);
        return g;
    };
    grid->addWidget(styledGroup(QStringLiteral("gbArgs"), QStringLiteral(" Parameter declarations"),
                                rbArgsCompact, rbArgsFixed, QStringLiteral("rbArgsCompact"),
                                QStringLiteral("rbArgsFixed"), selArgs, QStringLiteral("selArgs")),
                    0, 1);
    grid->addWidget(styledGroup(QStringLiteral("gbParams"), QStringLiteral(" Parameters"),
                                rbParamsCompact, rbParamsFixed, QStringLiteral("rbParamsCompact"),
                                QStringLiteral("rbParamsFixed"), selParams, QStringLiteral("selParams")),
                    1, 0);

    auto *parens = group(page, QStringLiteral("gbParentheses"), QStringLiteral("Parentheses"));
    auto *pl = new QGridLayout(parens);
    pl->addWidget(new QLabel(QStringLiteral("Style "), parens), 0, 0);
    selFunParams = list(parens, QStringLiteral("selFunParams"), kStyles);
    pl->addWidget(selFunParams, 0, 1);
    cbSpaceInside = check(parens, QStringLiteral("cbSpaceInside"), QStringLiteral("Space Inside"));
    cbSpaceBefore = check(parens, QStringLiteral("cbSpaceBefore"), QStringLiteral("Space Before"));
    pl->addWidget(cbSpaceInside, 1, 0, 1, 2);
    pl->addWidget(cbSpaceBefore, 2, 0, 1, 2);
    grid->addWidget(parens, 1, 1);

    // Trailing is checked by default and is index 0, matching comma code 0.
    auto *commas = group(page, QStringLiteral("gbCommas"), QStringLiteral("Commas"));
    auto *cl = new QVBoxLayout(commas);
    rbCommaTrailing = radio(commas, QStringLiteral("rbCommaTrailing"), QStringLiteral("Trailing"), true);
    rbCommaLeading = radio(commas, QStringLiteral("rbCommaLeading"), QStringLiteral("Leading"));
    rbCommaLeadingCDM = radio(commas, QStringLiteral("rbCommaLeadingCDM"), QStringLiteral("Leading CDM Style"));
    cl->addWidget(rbCommaTrailing);
    cl->addWidget(rbCommaLeading);
    cl->addWidget(rbCommaLeadingCDM);
    grid->addWidget(commas, 2, 0);

    auto *bools = group(page, QStringLiteral("gbAndOr"), QStringLiteral("AND and OR"));
    auto *bl = new QGridLayout(bools);
    bl->addWidget(new QLabel(QStringLiteral("Style "), bools), 0, 0);
    selBoolStyle = list(bools, QStringLiteral("selBoolStyle"), kStyles);
    bl->addWidget(selBoolStyle, 0, 1);
    bl->addWidget(new QLabel(QStringLiteral("Arrangement Operators"), bools), 1, 0);
    selBoolAlign = list(bools, QStringLiteral("selBoolAlign"), kAligns);
    bl->addWidget(selBoolAlign, 1, 1);
    grid->addWidget(bools, 2, 1);
}

void TfrmFormatOptions::buildStatementsPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);

    grid->addWidget(alignmentGroup(page, QStringLiteral("gbAssignments"), QStringLiteral("Assigments"),
                                   QStringLiteral("rbAssignCompact"), QStringLiteral("rbAssignFixed"),
                                   rbAssignCompact, rbAssignFixed),
                    0, 0);

    // target is the address of a dialog field, so the lambda can assign the list it creates to
    // that member.
    struct Row { const char *label; const QStringList *items; QComboBox **target; const char *name; };
    // The rows go down the grid in the order given, with a label in column 0 and the list in
    // column 1.
    auto statementGroup = [&](const QString &name, const QString &title, std::initializer_list<Row> rows) {
        auto *g = group(page, name, title);
        auto *gl = new QGridLayout(g);
        int r = 0;
        for (const Row &row : rows) {
            gl->addWidget(new QLabel(QString::fromLatin1(row.label), g), r, 0);
            *row.target = list(g, QString::fromLatin1(row.name), *row.items);
            gl->addWidget(*row.target, r, 1);
            ++r;
        }
        return g;
    };
    grid->addWidget(statementGroup(QStringLiteral("gbSelect"), QStringLiteral("SELECT/FETCH/EXECUTE "),
                                   {{"Style ", &kStyles, &selSelectStyle, "selSelectStyle"},
                                    {"Aligned", &kAligns, &selSelectAlign, "selSelectAlign"},
                                    {"TABLE/ORDER BY / RETURNING", &kStyles, &selOrderStyle, "selOrderStyle"}}),
                    0, 1);
    grid->addWidget(statementGroup(QStringLiteral("gbInsert"), QStringLiteral("INSERT "),
                                   {{"Style ", &kStyles, &selInsertStyle, "selInsertStyle"},
                                    {"Aligned", &kAligns, &selInsertAlign, "selInsertAlign"},
                                    {"RETURNING and INTO", &kStyles, &selIntoStyle, "selIntoStyle"}}),
                    1, 0);
    grid->addWidget(statementGroup(QStringLiteral("gbUpdate"), QStringLiteral("UPDATE "),
                                   {{"Style ", &kStyles, &selUpdateStyle, "selUpdateStyle"},
                                    {"Aligned", &kAligns, &selUpdateAlign, "selUpdateAlign"}}),
                    1, 1);
    grid->addWidget(statementGroup(QStringLiteral("gbDelete"), QStringLiteral("DELETE"),
                                   {{"Style ", &kStyles, &selDeleteStyle, "selDeleteStyle"},
                                    {"Aligned", &kAligns, &selDeleteAlign, "selDeleteAlign"}}),
                    2, 0);
}

void TfrmFormatOptions::FormCreate()
{
    try {
        readFile();
    } catch (...) {
        // a broken file leaves the controls as far as they were read
    }
}

void TfrmFormatOptions::readFile()
{
    using E = FormatElement;
    FormatOptionsFile file;
    // A missing or unparsable file leaves every control at the value it was built with.
    if (!file.load(path))
        return;
    // A text that is not a number only skips that one control, and reading goes on;
    // readFormatOptionsFile instead stops at such a value.
    auto number = [&](E element, auto apply) {
        bool ok = false;
        const int v = file.number(element, &ok);
        if (ok)
            apply(v);
    };
    auto spin = [&](E element, QSpinBox *e) { number(element, [e](int v) { e->setValue(v); }); };
    // A code outside the list, such as "5" for a two-item list, leaves the current selection as it
    // is.
    auto sel = [&](E element, QComboBox *c) {
        number(element, [c](int v) {
            if (v >= 0 && v < c->count())
                c->setCurrentIndex(v);
        });
    };
    // Only the exact texts "0" to "3" check a button. Any other text, or an absent element, leaves
    // all four buttons unchecked.
    auto caseGroup = [&](E element, QAbstractButton *const *b) {
        const QString v = file.text(element);
        int index = -1;
        for (int i = 0; i < 4; ++i)
            if (v == QString::number(i))
                index = i;
        checkOnly({b[0], b[1], b[2], b[3]}, index);
    };
    // Only the exact text "0" or "1" checks a button; anything else leaves both unchecked.
    auto pair = [&](E element, QAbstractButton *zero, QAbstractButton *one) {
        const QString v = file.text(element);
        checkOnly({zero, one}, v == QLatin1String("0") ? 0 : v == QLatin1String("1") ? 1 : -1);
    };

    spin(E::Tabs, eTabSize);
    // Exactly one of the two buttons is always checked here: spaces when the attribute is "1",
    // otherwise tabs.
    checkOnly({rbUseSpaces, rbUseTabs}, file.useSpaces() ? 0 : 1);
    spin(E::Margin, eRightMargin);
    spin(E::Comment, eCommentMargin);
    spin(E::IndentSize, eIndentSize);
    cbThen->setChecked(file.present(E::Then));
    cbLoop->setChecked(file.present(E::Loop));
    cbIsAs->setChecked(file.present(E::IsAs));
    caseGroup(E::CaseKeyword, rbKeywords);
    caseGroup(E::CaseBuiltin, rbBuiltins);
    caseGroup(E::CasePackage, rbPackages);
    caseGroup(E::CaseOther, rbOthers);
    caseGroup(E::CaseException, rbExceptions);
    pair(E::VarsPlace, rbVarsCompact, rbVarsFixed);
    pair(E::ArgsPlace, rbArgsCompact, rbArgsFixed);
    sel(E::ArgsStyle, selArgs);
    pair(E::ParamsPlace, rbParamsCompact, rbParamsFixed);
    sel(E::ParamsStyle, selParams);
    cbSpaceInside->setChecked(file.present(E::SpaceInside));
    cbSpaceBefore->setChecked(file.present(E::SpaceBefore));
    sel(E::FunParamsStyle, selFunParams);
    const QString comma = file.text(E::Comma);
    // A comma code other than "0", "1" or "2" leaves all three unchecked, and currentValues then
    // reads that state as 2.
    checkOnly({rbCommaTrailing, rbCommaLeading, rbCommaLeadingCDM},
              comma == QLatin1String("0") ? 0 : comma == QLatin1String("1") ? 1
                                                : comma == QLatin1String("2") ? 2 : -1);
    sel(E::BoolStyle, selBoolStyle);
    sel(E::BoolAlign, selBoolAlign);
    pair(E::AssignPlace, rbAssignCompact, rbAssignFixed);
    sel(E::SelectStyle, selSelectStyle);
    sel(E::SelectAlign, selSelectAlign);
    sel(E::OrderStyle, selOrderStyle);
    sel(E::InsertStyle, selInsertStyle);
    sel(E::InsertAlign, selInsertAlign);
    sel(E::IntoStyle, selIntoStyle);
    sel(E::UpdateStyle, selUpdateStyle);
    sel(E::UpdateAlign, selUpdateAlign);
    sel(E::DeleteStyle, selDeleteStyle);
    sel(E::DeleteAlign, selDeleteAlign);
}

void TfrmFormatOptions::tvOptionsChange(QTreeWidgetItem *node)
{
    // The current item can be null, for example while the tree is being cleared.
    if (!node)
        return;
    const int page = node->data(0, kPageRole).toInt();
    // Ignores an item whose stored page index lies outside the stack.
    if (page < 0 || page >= pcOptions->count())
        return;
    pcOptions->setCurrentIndex(page);
    // FPanel holds the page being shown.
    FPanel = pcOptions->currentWidget();
}

FormatFileValues TfrmFormatOptions::currentValues() const
{
    FormatFileValues v;
    // When neither tab radio is checked, this records false, meaning tabs.
    v.useSpaces = rbUseSpaces->isChecked();
    v.tabSize = eTabSize->value();
    v.rightMargin = eRightMargin->value();
    v.commentMargin = eCommentMargin->value();
    v.indentSize = eIndentSize->value();
    v.thenSameLine = cbThen->isChecked();
    v.loopSameLine = cbLoop->isChecked();
    v.isAsSameLine = cbIsAs->isChecked();
    // Each case value is the index of the checked button, or -1 when none is checked.
    auto caseOf = [](QAbstractButton *const *b) { return checkedIndex({b[0], b[1], b[2], b[3]}); };
    v.caseKeyword = caseOf(rbKeywords);
    v.caseBuiltin = caseOf(rbBuiltins);
    v.casePackage = caseOf(rbPackages);
    v.caseOther = caseOf(rbOthers);
    v.caseException = caseOf(rbExceptions);
    // A checked Compact gives 0; anything else, including no checked button, gives 1.
    v.varsPlace = rbVarsCompact->isChecked() ? 0 : 1;
    v.argsPlace = rbArgsCompact->isChecked() ? 0 : 1;
    v.argsStyle = selArgs->currentIndex();
    // When none of the three is checked this gives 2, the CDM style.
    v.comma = rbCommaTrailing->isChecked() ? 0 : rbCommaLeading->isChecked() ? 1 : 2;
    v.paramsPlace = rbParamsCompact->isChecked() ? 0 : 1;
    v.paramsStyle = selParams->currentIndex();
    v.funParamsStyle = selFunParams->currentIndex();
    v.spaceInside = cbSpaceInside->isChecked();
    v.spaceBefore = cbSpaceBefore->isChecked();
    v.boolStyle = selBoolStyle->currentIndex();
    v.boolAlign = selBoolAlign->currentIndex();
    v.assignPlace = rbAssignCompact->isChecked() ? 0 : 1;
    v.selectStyle = selSelectStyle->currentIndex();
    v.selectAlign = selSelectAlign->currentIndex();
    v.orderStyle = selOrderStyle->currentIndex();
    v.insertStyle = selInsertStyle->currentIndex();
    v.insertAlign = selInsertAlign->currentIndex();
    v.intoStyle = selIntoStyle->currentIndex();
    v.updateStyle = selUpdateStyle->currentIndex();
    v.updateAlign = selUpdateAlign->currentIndex();
    v.deleteStyle = selDeleteStyle->currentIndex();
    v.deleteAlign = selDeleteAlign->currentIndex();
    return v;
}

void TfrmFormatOptions::btnOkClick()
{
    QString error;
    try {
        // Write failures come back as a message. An exception derived from std::exception is
        // turned into a message as well.
        error = writeFormatOptionsFile(path, currentValues());
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // Only a write with no error message closes the dialog as accepted.
    if (error.isEmpty()) {
        accept();
        return;
    }
    // the dialog stays open with the user's choices, so nothing is lost
    lblError->setText(error);
    // The optional callback receives the same message that the label shows.
    if (m_reportError)
        m_reportError(error);
}

void TfrmFormatOptions::btnCancelClick()
{
    // Closes without writing, so the options file keeps its previous content.
    reject();
}

} // namespace qv
