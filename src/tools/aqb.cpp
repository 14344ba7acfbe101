/*
 * A document window for the visual query builder, with the builder above and tabs for a SQL editor
 * and a data grid below. Text flows both ways. Typing in the editor restarts a 400 ms single-shot
 * timer whose timeout hands the text to the builder's followSQL. The builder's SQLUpdated writes
 * its own text back through setEditorText, which raises m_settingEditor so that this write does
 * not restart the timer. Commands are actions whose handlers run inside guarded. Settings under
 * FRegPath are read at construction, and choosing a syntax provider reads the metadata again.
 * Execute runs the editor's text in the grid's query.
 */
#include "aqb.h"

#include "acquerybuilder.h"
#include "frmaqbfilter.h"

#include "common/charsets.h"
#include "common/frmerrormanagerex.h"
#include "common/iformppal.h"
#include "common/guard.h"
#include "common/options.h"
#include "common/registry.h"
#include "editor/fraecsql.h"
#include "grid/fracxdbgrid.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/ui/prompts.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QMenu>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

const QString kAqbQueryFilter = QStringLiteral("SQL query files (*.sql)|*.sql|All files (*.*)|*.*");

// A file name from a save dialog with the default extension added when it has none.
QString withDefaultExtension(const QString &path, const QString &extension)
{
    return QFileInfo(path).suffix().isEmpty() ? path + QLatin1Char('.') + extension : path;
}

} // namespace

// The layout and the actions are built before the F fields are set. wireConnection and
// applyOptions then read FSession and FRegPath, and applyOptions ticks provider items that
// createActions must already have made.
Tfrmaq::Tfrmaq(QWidget *Owner, int indbVersion, const QString &indbOption, const QString &inRegPath,
               const QString &indbType, QObject *inSession)
    : QWidget(Owner)
{
    setObjectName(QStringLiteral("frmaq"));
    setAttribute(Qt::WA_DeleteOnClose);
    // the main window takes the editing keys (Ctrl+A, Ctrl+C, Ctrl+Z...) from its documents and
    // acts on their focused editor only while this is set: the SQL pane needs them
    setProperty("usesEditMenu", true);
    setWindowTitle(kCaption);
    buildLayout();
    createActions();
    FdbVersion = indbVersion;
    FdbOption = indbOption;
    FRegPath = inRegPath;
    FdbType = indbType;
    FSession = inSession;
    wireConnection();
    applyOptions();
    FormCreate();
}

Tfrmaq::~Tfrmaq() = default;

void Tfrmaq::buildLayout()
{
    TBToolbarColumns = new QToolBar(this);
    TBToolbarColumns->setObjectName(QStringLiteral("TBToolbarColumns"));
    acQueryBuilder = new TacQueryBuilder;
    pacoaqb = new QTabWidget;
    pacoaqb->setObjectName(QStringLiteral("pacoaqb"));
    fraSQL = new TframeecSQL;
    fraSQL->setObjectName(QStringLiteral("fraSQL"));
    cxGrid = new TframeCxdbgrid;
    cxGrid->setObjectName(QStringLiteral("cxGrid"));
    // PgQuery is the grid's own query, so the text that executeQuery runs shows its rows in the
    // grid.
    PgQuery = cxGrid->PgQuery;
    pacoaqb->addTab(fraSQL, QStringLiteral("SQL"));
    pacoaqb->addTab(cxGrid, QStringLiteral("Data"));
    pacoaqb->resize(pacoaqb->width(), 193);

    auto *splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(acQueryBuilder);
    splitter->addWidget(pacoaqb);
    splitter->setStretchFactor(0, 1);
    // The builder starts 400 high and the tabs 193. Only the builder grows when the window is
    // resized.
    splitter->setSizes({400, 193});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(TBToolbarColumns);
    layout->addWidget(splitter, 1);

    m_typingTimer = new QTimer(this);
    m_typingTimer->setObjectName(QStringLiteral("tmTyping"));
    m_typingTimer->setSingleShot(true);
    // Typing is handed to the builder only after 400 ms without a change, not on every keystroke.
    m_typingTimer->setInterval(400);
    connect(m_typingTimer, &QTimer::timeout, this, [this] { guarded([&] { fraSQLTextChanged(); }); });
    connect(fraSQL->SynecSQL, &QsciScintilla::textChanged, this, [this] {
        // Text that the form writes itself, while m_settingEditor is raised, does not start the
        // timer. Those callers decide whether to hand the text on.
        if (!m_settingEditor)
            m_typingTimer->start();
    });
    connect(acQueryBuilder, &TacQueryBuilder::SQLUpdated, this,
            [this](const QString &sql) { guarded([&] { acSQLBuilderPlainTextSQLUpdated(sql); }); });
    connect(acQueryBuilder, &TacQueryBuilder::changeRequested, this, [this] {
        if (m_typingTimer->isActive()) {   // typing has not paused yet: the builder reads the text now
            m_typingTimer->stop();
            fraSQLTextChanged();
        }
    });
    // the replaced text is where Undo (which works on the focused text) brings it back
    connect(acQueryBuilder, &TacQueryBuilder::typedTextReplaced, this, [this] { fraSQL->SynecSQL->setFocus(); });
    connect(acQueryBuilder, &TacQueryBuilder::SQLError, this,
            [this](const QString &message, int position) { guarded([&] { acQueryBuilderSQLError(message, position); }); });
}

void Tfrmaq::createActions()
{
    auto make = [this](QAction *&action, const char *name, const QString &caption, const QString &hint,
                       void (Tfrmaq::*handler)()) {
        // Each command is added to the window, so its shortcut can fire while focus is inside the
        // window. A null handler leaves the action to be wired up separately, as the two toggles
        // are.
        action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint.isEmpty() ? caption : hint);
        if (handler)
            connect(action, &QAction::triggered, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
        addAction(action);
    };
    make(actnew, "actnew", QStringLiteral("New"), {}, &Tfrmaq::actnewExecute);
    make(actOpen, "actOpen", QStringLiteral("Open"), {}, &Tfrmaq::actOpenExecute);
    make(actSave, "actSave", QStringLiteral("Save"), {}, &Tfrmaq::actSaveExecute);
    make(actTreeSQL, "actTreeSQL", QStringLiteral("Tree SQL"), QStringLiteral("SQL tree"), nullptr);
    make(actFilter, "actFilter", QStringLiteral("Filter builder"), {}, &Tfrmaq::actFilterExecute);
    make(actExecute, "actExecute", QStringLiteral("Execute"), {}, &Tfrmaq::actExecuteExecute);
    make(actCopyToClipboard, "actCopyToClipboard", QStringLiteral("Copy to clipboard"), {},
         &Tfrmaq::actCopyToClipboardExecute);
    make(actPasteToClipboard, "actPasteToClipboard", QStringLiteral("Paste to clipboard"), {},
         &Tfrmaq::actPasteToClipboardExecute);
    make(actExport, "actExport", QStringLiteral("Export"), QStringLiteral("Export data"), &Tfrmaq::actExportExecute);
    make(actReload, "actReload", QStringLiteral("Reload objects"), {}, &Tfrmaq::actReloadExecute);
    make(actLoadAllschemas, "actLoadAllschemas", QStringLiteral("Load all schemas"), {}, nullptr);
    make(actExpMetadataToXML, "actExpMetadataToXML", QStringLiteral("Export metadata to XML "), {},
         &Tfrmaq::actExpMetadataToXMLExecute);
    actExpMetadataToXML->setVisible(false);

    // The two toggles: the tick is the state, the toggle applies it.
    tbiTree = actTreeSQL;
    tbiTree->setCheckable(true);
    // toggled fires both on a click and on setChecked from code, so ticking the action anywhere
    // also shows or hides the tree. tbiTree is the same action as actTreeSQL.
    connect(tbiTree, &QAction::toggled, this, &Tfrmaq::actTreeSQLExecute);
    actLoadAllschemas->setCheckable(true);
    connect(actLoadAllschemas, &QAction::toggled, this, &Tfrmaq::actLoadAllschemasExecute);

    actExecute->setShortcut(QKeySequence(Qt::Key_F9));
    // F9 works anywhere in the window, the editor included. The editor frame is told to drop its
    // own F9 so the two shortcuts do not compete for the key.
    actExecute->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    fraSQL->dropShortcuts({QKeySequence(Qt::Key_F9)});

    tbiSyntaxProvider = new QMenu(QStringLiteral("Syntax SQL provider"), this);
    tbiSyntaxProvider->setObjectName(QStringLiteral("tbiSyntaxProvider"));
    // The three provider items are checkable but in no exclusive group. Each click passes the
    // clicked action to one handler, and the ticks of all items are then set by hand.
    auto item = [this](QAction *&action, const char *name, const QString &caption) {
        action = tbiSyntaxProvider->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action] { guarded([&] { tbiProviderPostgreSQLClick(action); }); });
    };
    item(tbiProviderPostgreSQL, "tbiProviderPostgreSQL", QStringLiteral("PostgreSQL"));
    item(tbiProvider92, "tbiProvider92", QStringLiteral("ANSI 92"));
    item(tbiProvider89, "tbiProvider89", QStringLiteral("ANSI 89"));

    TBToolbarColumns->addActions({actnew, actOpen, actSave, actTreeSQL, actFilter});
    QAction *menuAction = tbiSyntaxProvider->menuAction();
    TBToolbarColumns->addAction(menuAction);
    if (auto *button = qobject_cast<QToolButton *>(TBToolbarColumns->widgetForAction(menuAction)))
        button->setPopupMode(QToolButton::InstantPopup);
    TBToolbarColumns->addActions({actExecute, actCopyToClipboard, actPasteToClipboard, actExport, actReload,
                                  actLoadAllschemas, actExpMetadataToXML});
}

void Tfrmaq::wireConnection()
{
    auto *connection = qobject_cast<PgConnection *>(FSession);
    if (!connection)
        return;   // any other object leaves the builder without metadata
    acQueryBuilder->setConnection(connection);
    PgQuery->setConnection(connection);
    cxGrid->DataSource1->setDataSet(PgQuery);
}

void Tfrmaq::applyOptions()
{
    TacQueryBuilder &qb = *acQueryBuilder;
    guarded([&] {
        const QString link = ReadUserString(QStringLiteral("Link painting style"), QStringLiteral("MS Access style"), FRegPath);
        // Each setting is read with a default. A stored value matching none of the names falls to
        // the last branch of its chain; for example, any link style other than the two named ones
        // gives Simple.
        qb.LinkPainter = link == QLatin1String("MS Access style")                     ? TacLinkPainter::Access
                         : link == QLatin1String("SQL Server Enterpise Manager style") ? TacLinkPainter::MSSQL
                                                                                       : TacLinkPainter::Simple;
        const QString list = ReadUserString(QStringLiteral("Add object list style"), QStringLiteral("Icon style"), FRegPath);
        qb.AddObjectListStyle = list == QLatin1String("Icon style")         ? TacListStyle::vsIcon
                                : list == QLatin1String("Small Icon style") ? TacListStyle::vsSmallIcon
                                : list == QLatin1String("List style")       ? TacListStyle::vsList
                                                                            : TacListStyle::vsReport;
        const QString dark = ReadUserString(QStringLiteral("Bk image darkness"), QStringLiteral("Light gray on White"), FRegPath);
        qb.BkImageDarkness = dark == QLatin1String("Light gray on White")       ? TacBkImageDarkness::bgidWhite
                             : dark == QLatin1String("Dark gray on Light gray") ? TacBkImageDarkness::bgidLight
                                                                                : TacBkImageDarkness::bgidDark;
        const QString border = ReadUserString(QStringLiteral("Border style"), QStringLiteral("3D style"), FRegPath);
        qb.BorderStyle = border == QLatin1String("3D style")          ? TacBorderStyle::qbbs3D
                         : border == QLatin1String("Flat style")      ? TacBorderStyle::qbbsFlat
                         : border == QLatin1String("Ultraflat style") ? TacBorderStyle::qbbsUltraFlat
                                                                      : TacBorderStyle::qbbsNone;
        qb.ShowFields = ReadUserBool(QStringLiteral("Show Fields"), true, FRegPath);
        qb.ShowFrom = ReadUserBool(QStringLiteral("Show From"), true, FRegPath);
        qb.ExpandFieldsNodes = ReadUserBool(QStringLiteral("Expand Fields Nodes"), true, FRegPath);
        qb.ExpandFromNodes = ReadUserBool(QStringLiteral("Expand From Nodes"), true, FRegPath);
        qb.ExpandQueryNodes = ReadUserBool(QStringLiteral("Expand uery Nodes"), true, FRegPath);
        qb.ExpandUnionsNodes = ReadUserBool(QStringLiteral("Expand Unions Nodes"), true, FRegPath);
        // The appearance settings are applied once, after all of them are read.
        qb.applyAppearance();
        // These two values are only stored here. ChooseSyntaxProvider hands them to the PostgreSQL
        // provider whenever that provider is chosen.
        Fdeny = opt::DenyIntoClause.read();
        FCaseSens = opt::IdentCaseSensitive.readInteger();
        const bool system = ReadUserBool(QStringLiteral("Include System Objects"), false, FRegPath);
        qb.setShowSystemObjects(system);
        // The expand level is set only when system objects are shown: 3 with schema auto-expand
        // on, otherwise 1. When system objects are hidden, the level keeps its previous value.
        if (system)
            qb.DefaultExpandLevel = opt::SchemaAutoExpand.read() ? 3 : 1;
    });
    // the provider is chosen (and the metadata read) even when a read above failed
    guarded([&] { ChooseSyntaxProvider(ReadUserString(QStringLiteral("Syntax SQL provider"), QStringLiteral("ANSI 89"), FRegPath)); });
}

void Tfrmaq::FormCreate()
{
    fraSQL->InitEditorCharset();
    // Qt fonts are Unicode: the charset number travels with the grid, box and tree fonts' widgets
    const int charset = GetCharsetByName(formppal ? formppal->edCharset : QString());
    cxGrid->setProperty("fontCharset", charset);
    acQueryBuilder->FontCharset = charset;
    // Appearance is applied again so the charset set just above reaches the builder's fonts.
    acQueryBuilder->applyAppearance();
}

void Tfrmaq::ChooseSyntaxProvider(const QString &name)
{
    TacSyntaxProvider *current = acQueryBuilder->SyntaxProvider();
    QAction *tick = nullptr;
    if (name == QLatin1String("PostgreSQL")) {
        // A provider already of the wanted kind is kept and only its settings are updated. A
        // provider of another kind is replaced.
        auto *pg = dynamic_cast<TacPGSQLSyntaxProvider *>(current);
        if (!pg) {
            acQueryBuilder->setSyntaxProvider(std::make_unique<TacPGSQLSyntaxProvider>());
            pg = static_cast<TacPGSQLSyntaxProvider *>(acQueryBuilder->SyntaxProvider());
        }
        pg->DenyIntoClause = Fdeny;
        // The stored number is clamped to the enum's three values: 5 becomes 2 (lower case) and −1
        // becomes 0.
        pg->IdentCaseSensitivity = TacPGSQLSyntaxProvider::IdentCaseSens(std::clamp(FCaseSens, 0, 2));
        tick = tbiProviderPostgreSQL;
    } else if (name == QLatin1String("ANSI 92")) {
        auto *sql92 = dynamic_cast<TacSQL92SyntaxProvider *>(current);
        if (!sql92) {
            acQueryBuilder->setSyntaxProvider(std::make_unique<TacSQL92SyntaxProvider>());
            sql92 = static_cast<TacSQL92SyntaxProvider *>(acQueryBuilder->SyntaxProvider());
        }
        // This is set to false on every choice of ANSI 92, for a new provider and a kept one
        // alike.
        sql92->UseInformationSchema = false;
        tick = tbiProvider92;
    } else if (name == QLatin1String("ANSI 89")) {
        if (!dynamic_cast<TacSQL89SyntaxProvider *>(current))
            acQueryBuilder->setSyntaxProvider(std::make_unique<TacSQL89SyntaxProvider>());
        tick = tbiProvider89;
    }
    // an unknown name keeps the provider there is; its item shows ticked
    const QString current_name = acQueryBuilder->SyntaxProvider()->name();
    for (QAction *item : tbiSyntaxProvider->actions())
        item->setChecked(tick ? item == tick : item->text() == current_name);
    // Metadata is read again on every call, even when the provider kept its kind.
    acQueryBuilder->RefreshMetadata();
}

// ---- text exchange ---------------------------------------------------------------------------

QString Tfrmaq::editorText() const { return fraSQL->SynecSQL->text(); }

void Tfrmaq::setEditorText(const QString &text)
{
    // m_settingEditor stays raised for the whole replacement, so the textChanged signals it causes
    // do not start the typing timer.
    m_settingEditor = true;
    // one undoable step (setText would empty the undo history): Undo brings back what was there
    QsciScintilla *editor = fraSQL->SynecSQL;
    editor->beginUndoAction();
    editor->selectAll();
    editor->replaceSelectedText(text);
    // The caret goes back to the start of the new text.
    editor->setCursorPosition(0, 0);
    editor->endUndoAction();
    m_settingEditor = false;
    // A typing pause still pending is dropped. The text it would have handed on has just been
    // replaced.
    m_typingTimer->stop();
}

void Tfrmaq::handEditorTextToBuilder()
{
    try {
        // This is used after a load, a paste or New. EAqbCannotFollow, and EAqbSyntaxError as its
        // subclass, is caught here; other exceptions reach the caller's guarded.
        acQueryBuilder->setSQL(editorText());
    } catch (const EAqbCannotFollow &) {
        // the builder shows why it cannot follow (a syntax error was reported by SQLError);
        // the editor keeps the text
    }
}

void Tfrmaq::fraSQLTextChanged()
{
    // This runs from the typing timer's timeout and from changeRequested while that timer is still
    // running.
    acQueryBuilder->followSQL(editorText());
}

void Tfrmaq::acSQLBuilderPlainTextSQLUpdated(const QString &sql)
{
    setEditorText(sql);
    // EditorChanged marks the text as unsaved. A save clears it.
    EditorChanged = true;
}

void Tfrmaq::acQueryBuilderSQLError(const QString &message, int position)
{
    ShowErrorDialog(message);
    // The caret is placed at the error's position, and the editor then takes focus so correcting
    // can start there.
    fraSQL->setCaretChar(position);
    fraSQL->SynecSQL->setFocus();
}

// ---- commands ----------------------------------------------------------------------------------

void Tfrmaq::actExecuteExecute()
{
    cxGrid->throwIfBuildingText();   // the grid's records are still being copied or exported
    // the text as it is now runs, also when it runs once an edited record has been written
    cxGrid->SettlePendingEditThen(windowTitle(), [this, text = editorText()] { executeQuery(text); });
}

void Tfrmaq::executeQuery(const QString &text)
{
    // The check runs again because this may run later, once the pending record has been written.
    cxGrid->throwIfBuildingText();
    PgQuery->setSQL(text);
    PgQuery->setTypedText(true);
    cxGrid->DataSource1->setDataSet(PgQuery);
    {
        // The block limits the wait cursor to the open, so GetDefaultColumns and the tab switch
        // run without it.
        WaitCursor wait;
        PgQuery->open();
    }
    cxGrid->GetDefaultColumns(QString());
    // The Data tab is brought forward to show the result.
    pacoaqb->setCurrentWidget(cxGrid);
}

void Tfrmaq::actExportExecute() { cxGrid->actExportExecute(); }

void Tfrmaq::actOpenExecute()
{
    const QString path = prompts().openFileName(QStringLiteral("Open SQL Query"), QFileInfo(filePath).absolutePath(),
                                                qtFileFilter(kAqbQueryFilter));
    if (path.isEmpty())
        return;
    if (!QFileInfo(path).isFile()) {
        ShowErrorDialog(QStringLiteral("File %1 not found").arg(path));
        return;
    }
    guarded([&] {
        WaitCursor wait;
        // The flag is held only while loading, and lowered again if loading throws, so a failed
        // load does not leave later typing ignored.
        m_settingEditor = true;
        try {
            fraSQL->loadFromFile(path);
        } catch (...) {
            m_settingEditor = false;
            throw;
        }
        m_settingEditor = false;
        filePath = path;
        setWindowTitle(kCaption + path);
        // The loaded text goes to the builder directly rather than through the typing timer.
        handEditorTextToBuilder();
    });
}

void Tfrmaq::actSaveExecute()
{
    // Only the first save asks for a name. Later saves write over filePath without asking.
    if (filePath.isEmpty()) {
        const QString path = prompts().saveFileName(QStringLiteral("Save SQL Query"), QString(), qtFileFilter(kAqbQueryFilter));
        if (path.isEmpty())
            return;
        // "query" becomes "query.sql", while "query.txt" keeps its extension.
        filePath = withDefaultExtension(path, QStringLiteral("sql"));
        setWindowTitle(kCaption + filePath);
    }
    fraSQL->saveToFile(filePath);
    EditorChanged = false;
}

void Tfrmaq::actnewExecute()
{
    if (!confirmYesNo(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to clear the query builder desktop ?")))
        return;
    guarded([&] {
        WaitCursor wait;
        setEditorText(QString());
        filePath.clear();
        setWindowTitle(kCaption);
        // Handing over the empty text clears the builder as well.
        handEditorTextToBuilder();
    });
}

void Tfrmaq::tbiProviderPostgreSQLClick(QAction *item)
{
    // By the time this runs, the click has already flipped the clicked item's tick. The current
    // name is read first so the ticks can be put back if the user answers No.
    const QString current = acQueryBuilder->SyntaxProvider()->name();
    if (!confirmYesNo(QStringLiteral("Confirm"), QStringLiteral("Are you sure you want to change the Syntax SQL provider ?"))) {
        for (QAction *each : tbiSyntaxProvider->actions())
            each->setChecked(each->text() == current);
        return;
    }
    // Text not tied to a file is emptied, and the builder's query cleared, before the switch. Text
    // loaded from or saved to a file stays in the editor.
    if (filePath.isEmpty() && !editorText().isEmpty()) {
        setEditorText(QString());
        acQueryBuilder->clearQuery();
    }
    // The item's caption is the name that ChooseSyntaxProvider compares.
    ChooseSyntaxProvider(item->text());
}

void Tfrmaq::actTreeSQLExecute(bool on) { acQueryBuilder->setQueryStructureVisible(on); }

void Tfrmaq::actCopyToClipboardExecute() { QApplication::clipboard()->setText(editorText()); }

void Tfrmaq::actPasteToClipboardExecute()
{
    // The clipboard's text replaces the editor's text as one undoable step, then goes straight to
    // the builder.
    setEditorText(QApplication::clipboard()->text());
    handEditorTextToBuilder();
}

void Tfrmaq::actReloadExecute() { acQueryBuilder->RefreshMetadata(); }

void Tfrmaq::actLoadAllschemasExecute(bool on)
{
    guarded([&] {
        // The choice is stored first. The cached metadata is then cleared so the refresh reads the
        // objects again with the new setting.
        WriteUserBool(QStringLiteral("Include System Objects"), on, FRegPath);
        acQueryBuilder->setShowSystemObjects(on);
        acQueryBuilder->MetadataContainer().clear();
        acQueryBuilder->RefreshMetadata();
    });
}

void Tfrmaq::actExpMetadataToXMLExecute()
{
    const QString path = prompts().saveFileName(QStringLiteral("Export metadata to XML"), QString(),
                                                qtFileFilter(QStringLiteral("XML files (*.xml)|*.xml")));
    if (path.isEmpty())
        return;
    // "meta" becomes "meta.xml"; a name that already has an extension keeps it.
    acQueryBuilder->MetadataContainer().saveToXml(withDefaultExtension(path, QStringLiteral("xml")));
}

void Tfrmaq::actFilterExecute()
{
    TformAQBFilter dialog(this);
    dialog.setQueryBuilder(acQueryBuilder);
    // Metadata is read again only when the dialog is accepted.
    if (prompts().execDialog(dialog) == QDialog::Accepted)
        acQueryBuilder->RefreshMetadata();
}

void Tfrmaq::closeEvent(QCloseEvent *event)
{
    // The grid's query is closed before the window goes, since the window is deleted on close.
    if (PgQuery->isOpen())
        PgQuery->close();
    QWidget::closeEvent(event);
}

} // namespace qv
