/*
 * Holds the helpers the property windows share, and TformObjectDialog, the base of the modal ones.
 * OpenCatalogQuery checks the main connection, binds the named parameters and opens the statement.
 * The other free functions build source and dependencies frames or load and style the latter. The
 * dialog's constructor builds the General page, the Source page, an optional Dependencies page and
 * the Close button. A subclass adds its rows with addField and addCheck in its own constructor and
 * fills them in load, which showEvent runs through FormShow on the first show only.
 */
#include "objectdialog.h"

#include "fracxgrid.h"
#include "fradependencies.h"

#include "common/charsets.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

std::unique_ptr<PgQuery> OpenCatalogQuery(const QString &sql, const QList<QPair<QString, QString>> &params,
                                          bool oidAsInt)
{
    // A missing main window counts as not connected. Both cases throw with SQLSTATE 08003 before
    // any query is made.
    PgConnection *connection = formppal ? formppal->PgConn : nullptr;
    if (!connection || !connection->isConnected())
        throw PgError(QStringLiteral("Not connected to a database"), QStringLiteral("08003"));
    auto query = std::make_unique<PgQuery>(connection);
    query->setSQL(sql);
    query->setOIDAsInt(oidAsInt);
    // Every parameter is bound by name before open(), which runs the statement.
    for (const auto &[name, value] : params)
        query->setParam(name, value);
    query->open();
    return query;
}

bool CatalogFlag(const QString &text)
{
    // Only "f" and "false" in any case give false: "t" gives true, "F" gives false, and "" or "0"
    // give true.
    const QString lower = text.toLower();
    return lower != u"false" && lower != u"f";
}

void ApplyDependencyCharset(TframeDependencies *frame)
{
    // A null frame does nothing, so windows without a dependencies page may call this.
    if (!frame)
        return;
    // With no main window the charset is looked up by an empty name.
    const int charset = GetCharsetByName(formppal ? formppal->edCharset : QString());
    frame->fraRefUp->setDCharset(charset);
    frame->fraRefDown->setDCharset(charset);
}

void LoadDependenciesWhileEmpty(TframeDependencies *frame, const QString &schema, const QString &name,
                                const QString &oid)
{
    // The load is skipped only when both grids have rows. An object with rows in just one grid is
    // loaded again on every call.
    if (frame->fraRefUp->cxGridTable->RecordCount() > 0 && frame->fraRefDown->cxGridTable->RecordCount() > 0)
        return;
    // The frame's identity is set before loadref, which loads the grids for it.
    frame->setDSchema(schema);
    frame->setDObjName(name);
    frame->setDoid(oid);
    frame->loadref();
}

TframeecSQL *NewSourceFrame(QWidget *parent, lexer::RuleSetId ruleSet)
{
    auto *source = new TframeecSQL(parent, ruleSet);
    source->setObjectName(QStringLiteral("fraSQL"));
    source->SynecSQL->setReadOnly(true);
    source->setMemoPopup(source->PopupEditorLight);
    return source;
}

TframeDependencies *NewDependenciesFrame(QWidget *parent)
{
    auto *dependencies = new TframeDependencies(parent);
    dependencies->setObjectName(QStringLiteral("fraRef"));
    return dependencies;
}

TframeecSQL *AddSourcePage(QTabWidget *pages)
{
    // A plain page with zero margins holds the memo, so the memo fills the whole tab.
    auto *tabSource = new QWidget(pages);
    tabSource->setObjectName(QStringLiteral("tabSource"));
    auto *sourceLayout = new QVBoxLayout(tabSource);
    sourceLayout->setContentsMargins(0, 0, 0, 0);
    TframeecSQL *source = NewSourceFrame(tabSource, lexer::RuleSetId::PlSql);
    sourceLayout->addWidget(source);
    pages->addTab(tabSource, QStringLiteral("&Source"));
    return source;
}

TformObjectDialog::TformObjectDialog(QWidget *parent, const QString &pageControlName, const QString &heading,
                                     bool withDependencies)
    : QDialog(parent)
{
    // A fixed-size dialog hint on Windows.
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(pageControlName);

    tabGeneral = new QWidget(m_pages);
    tabGeneral->setObjectName(QStringLiteral("tabGeneral"));
    auto *generalLayout = new QVBoxLayout(tabGeneral);
    auto *group = new QGroupBox(QStringLiteral("General information"), tabGeneral);
    group->setObjectName(QStringLiteral("gbGeneral"));
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 8);
    cxlaHeading = new QLabel(heading, group);
    cxlaHeading->setObjectName(QStringLiteral("cxlaHeading"));
    cxlaHeading->setToolTip(QStringLiteral("Connection"));
    cxlaHeading->setStyleSheet(QStringLiteral("background-color: grey; color: white; font-weight: bold; padding: 4px;"));
    groupLayout->addWidget(cxlaHeading);
    // Column 0 takes the captions and column 1 the edits and check boxes; stretch 1 gives all
    // extra width to column 1.
    m_fields = new QGridLayout;
    m_fields->setContentsMargins(8, 4, 8, 0);
    m_fields->setColumnStretch(1, 1);
    groupLayout->addLayout(m_fields);
    generalLayout->addWidget(group);
    // The stretch keeps the group at the top of the page.
    generalLayout->addStretch(1);
    m_pages->addTab(tabGeneral, QStringLiteral("&General"));

    // The Source page is always the second tab; Dependencies, when present, is the third.
    fraSQL = AddSourcePage(m_pages);

    if (withDependencies) {
        fraRef = NewDependenciesFrame(m_pages);
        // Both dependency grids lose their footers in this window.
        for (TframeCxGrid *grid : {fraRef->fraRefUp, fraRef->fraRefDown})
            grid->setFooterVisible(false);
        m_pages->addTab(fraRef, QStringLiteral("&Dependencies"));
    }

    btnCancel = new QPushButton(QStringLiteral("&Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setToolTip(QStringLiteral("Cancel"));
    // Not auto-default, so Close does not become the button Enter presses.
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, [this] { guarded([&] { btnCancelClick(); }); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons);

    // A failure here is caught by guarded and does not stop the construction.
    guarded([&] { fraSQL->InitEditorCharset(); });   // FormCreate
    // with the dependencies page: wide enough for its four columns side by side, none behind a scroll bar
    resize(withDependencies ? 860 : 520, 440);
}

QLineEdit *TformObjectDialog::addField(const QString &caption, const QString &objectName)
{
    // Each field takes a new row below the rows already used: its label in column 0, its read-only
    // edit in column 1, and the label is the edit's buddy.
    const int row = m_fields->rowCount();
    auto *label = new QLabel(caption, tabGeneral);
    auto *edit = new QLineEdit(tabGeneral);
    edit->setObjectName(objectName);
    edit->setReadOnly(true);
    label->setBuddy(edit);
    m_fields->addWidget(label, row, 0);
    m_fields->addWidget(edit, row, 1);
    return edit;
}

QCheckBox *TformObjectDialog::addCheck(const QString &caption, const QString &objectName)
{
    auto *check = new QCheckBox(caption, tabGeneral);
    check->setObjectName(objectName);
    // read-only: the box shows a catalog flag and takes no clicks or keys
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    check->setFocusPolicy(Qt::NoFocus);
    // m_checkRow stays 0 until the first box. That box takes the next free row, and each later box
    // takes the row below the one before, all in column 1.
    if (m_checkRow == 0)
        m_checkRow = m_fields->rowCount();
    m_fields->addWidget(check, m_checkRow++, 1);
    return check;
}

void TformObjectDialog::setSourceText(const QString &text)
{
    // The memo is cleared before the new text is set.
    fraSQL->SynecSQL->clear();
    fraSQL->SynecSQL->setText(text);
}

QString TformObjectDialog::sourceText() const { return fraSQL->SynecSQL->text(); }

void TformObjectDialog::loadDependencies(const QString &oid)
{
    // Runs only when the window has a dependencies page and that page is current; the oid comes
    // from the caller.
    if (fraRef && m_pages->currentWidget() == fraRef)
        LoadDependenciesWhileEmpty(fraRef, m_schema, m_objName, oid);
}

void TformObjectDialog::FormShow()
{
    if (m_loaded)
        return;
    // The flag is set before load runs, so a load that throws is not tried again on a later show.
    m_loaded = true;
    guarded([&] { load(); });
}

void TformObjectDialog::btnCancelClick() { reject(); }

void TformObjectDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The first show centres the window on its screen and then loads it.
    if (!m_loaded) {
        if (QScreen *screen = this->screen())   // centred on the screen
            move(screen->availableGeometry().center() - rect().center());
        FormShow();
    }
}

} // namespace qv
