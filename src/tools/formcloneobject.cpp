/*
 * A dialog that copies one table of the main connection's current schema into a chosen schema
 * under a new name, with or without its rows. The first show fills the table list and the schema
 * box, and choosing a table proposes a name. Ok copies the inputs into an order and starts a
 * background job on two connections of its own. cloneEnded turns the outcome into a message and
 * closes on success, and Close acts as Cancel while the job runs.
 */
#include "formcloneobject.h"
#include "tooldialogs.h"

#include "fralistviewdata.h"
#include "tableclone.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "common/charsets.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "platform/db/pgconnection.h"
#include "wizardpages.h"
#include "platform/ui/prompts.h"
#include "platform/ui/themeicons.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QProgressBar>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

namespace {

// The table image's index in the list's image set; FormCreate sizes the set to reach it.
constexpr int kTableImage = 21;

} // namespace

TfrmCloneObject::TfrmCloneObject(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCloneObject"));
    setWindowTitle(QStringLiteral("Clone table"));

    auto *pages = new QTabWidget(this);
    fraListView = new TframeListViewData;
    pages->addTab(fraListView, QStringLiteral("&Tables"));

    auto *properties = new QGroupBox(QStringLiteral("Properties"), this);
    ednewname = new QLineEdit(properties);
    ednewname->setObjectName(QStringLiteral("ednewname"));
    cobodb = new QComboBox(properties);
    cobodb->setObjectName(QStringLiteral("cobodb"));
    chkdata = new QCheckBox(QStringLiteral("Include data"), properties);
    chkdata->setObjectName(QStringLiteral("chkdata"));
    chkdata->setChecked(true);
    auto *grid = new QGridLayout(properties);
    grid->addWidget(new QLabel(QStringLiteral("New table"), properties), 0, 0);
    grid->addWidget(ednewname, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Schema target"), properties), 1, 0);
    grid->addWidget(cobodb, 1, 1);
    grid->addWidget(chkdata, 2, 0, 1, 2);

    auto *buttons = newOkCloseRow(this, QStringLiteral("Button2"), QStringLiteral("&Ok"), Button2, btnClose);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgClone"));
    m_progress->setRange(0, 0);   // busy: the dump tells no total
    m_progress->setVisible(false);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(properties);
    layout->addWidget(m_progress);
    layout->addLayout(buttons);

    // A newly current item and an edited item both refill the proposed name.
    connect(fraListView->liviData, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem *item) { guarded([&] { fraListViewliviDataChange(item); }); });
    connect(fraListView->liviData, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { guarded([&] { fraListViewliviDataChange(item); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([&] { Button2Click(); }); });
    connect(btnClose, &QPushButton::clicked, this, [this] { guarded([&] { btnCloseClick(); }); });
    guarded([&] { FormCreate(); });
}

void TfrmCloneObject::FormCreate()
{
    // Qt fonts are Unicode: the charset is kept with the controls for what reads it
    if (formppal) {
        const int charset = GetCharsetByName(formppal->edCharset);
        fraListView->liviData->setProperty("fontCharset", charset);
        ednewname->setProperty("fontCharset", charset);
    }
    // the main window's small images: the table's is the one this list shows
    QList<QIcon> images(kTableImage + 1);
    images[kTableImage] = themeIcon(QStringLiteral("table"));
    fraListView->liviData->setProperty(kListViewImagesProperty, QVariant::fromValue(images));
}

void TfrmCloneObject::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormShow sets m_shown, so the list and the box are filled on the first show only and later
    // shows keep the user's choice.
    if (!m_shown)
        guarded([&] { FormShow(); });
}

void TfrmCloneObject::FormShow()
{
    m_shown = true;
    WaitCursor wait;
    QTreeWidget *list = fraListView->liviData;
    list->setFrameShape(QFrame::StyledPanel);
    list->clear();
    // The column is added only while the list's column count property is zero, so the list never
    // gets a second one.
    if (list->property("listViewColumns").toInt() == 0)
        AddListViewColumn(list, QStringLiteral("Available tables"), fraListView->width() - 12);
    PgConnection &connection = connectedMainConnection();
    // Ddb is both the schema whose tables are listed and the clone's source schema.
    Ddb = connection.currentSchema();
    for (const QString &table : GetTables(Ddb))
        AddListViewItem(list, table, kTableImage);
    cobodb->clear();
    cobodb->addItems(GetSchemas(false));
    // The current schema is preselected as the target.
    cobodb->setCurrentIndex(ComboIndexOf(cobodb, Ddb));
}

void TfrmCloneObject::fraListViewliviDataChange(QTreeWidgetItem *item)
{
    if (item)
        ednewname->setText(item->text(0) + QStringLiteral("_new"));
}

namespace {

// What the clone copies, taken from the window before the run starts.
struct CloneOrder {
    QString schema, table, targetSchema, targetName;
    bool withRows = false;
};

} // namespace

void TfrmCloneObject::Button2Click()
{
    // Stays false unless cloneEnded sees the run succeed.
    DCloneState = false;
    QTreeWidgetItem *selected = fraListView->liviData->currentItem();
    // With no table chosen or a run already going, the click does nothing.
    if (!selected || m_tool.isRunning())
        return;
    try {
        if (ednewname->text().trimmed().isEmpty())
            throw std::runtime_error("Type the name of the new table");
        if (cobodb->currentText().isEmpty())
            throw std::runtime_error("Choose the schema of the new table");
        // The job uses these copies, not the widgets.
        const CloneOrder order{Ddb, selected->text(0), cobodb->currentText(), ednewname->text(), chkdata->isChecked()};
        const PgConnectParams params = copyOfConnection(connectedMainConnection());
        // Shared with the job: the job writes the row count, and cloneEnded reads it through
        // m_rowsCopied.
        auto rows = std::make_shared<qint64>(0);
        // Built now from the order and completed with the row count on success.
        m_pendingMessage = QStringLiteral("Table ") + Ddb + QLatin1Char('.') + order.table +
                           QStringLiteral(" was cloned as ") + order.targetSchema + QLatin1Char('.') + order.targetName;
        m_rowsCopied = rows;
        m_withRows = order.withRows;
        // all or nothing: one transaction on a connection of the run's own, the rows read on another
        m_tool.start([order, params, rows](PgToolJob &job) {
            // Both connections come from the same parameters.
            PgConnection &source = job.connect(params);
            PgConnection &target = job.connect(params);
            TableClone clone(source, target, order.schema, order.table, order.targetSchema, order.targetName);
            clone.Rows = order.withRows;
            // The copy polls the job's cancel flag while it runs.
            clone.Cancelled = [&job] { return job.cancelled(); };
            *rows = clone.copy();
            job.passCancelPoint();   // a cancel from here on comes after the end: the copy is kept
            // Only this commit makes the new table exist; an earlier failure or cancel leaves
            // nothing behind.
            target.commit();
        });
    } catch (const std::exception &e) {
        // A missing name or schema shows here, and no job is started.
        ShowErrorDialog(QString::fromUtf8(e.what()));
    }
}

void TfrmCloneObject::setRunning(bool running)
{
    // The inputs are locked while a job runs; the close button stays enabled so it can cancel.
    for (QWidget *w : {static_cast<QWidget *>(Button2), static_cast<QWidget *>(fraListView),
                       static_cast<QWidget *>(ednewname), static_cast<QWidget *>(cobodb), static_cast<QWidget *>(chkdata)})
        w->setEnabled(!running);
    btnClose->setText(running ? QStringLiteral("&Cancel") : QStringLiteral("&Close"));
    btnClose->setEnabled(true);
    m_progress->setVisible(running);
}

void TfrmCloneObject::cloneEnded(PgToolRun::Outcome outcome, const QString &failure)
{
    // A cancel before the cancel point leaves the dialog open with nothing created.
    if (outcome == PgToolRun::Outcome::Cancelled) {
        showMessage(QStringLiteral("The clone was cancelled: no table was created."));
        return;
    }
    if (outcome == PgToolRun::Outcome::Failed) {
        ShowErrorDialog(failure);
        return;
    }
    DCloneState = true;
    // With rows off, the message says no rows whatever the count.
    const QString rows = m_withRows ? countText(*m_rowsCopied) + QStringLiteral(" rows") : QStringLiteral("no rows");
    showInformation(windowTitle(), m_pendingMessage + QStringLiteral(" with ") + rows + QLatin1Char('.'));
    // Closes the dialog as accepted, with DCloneState already true.
    accept();
}

void TfrmCloneObject::reject()
{
    // Escape also arrives here, so it too stops a running clone instead of closing.
    if (m_tool.cancel())
        return;   // "Cancel" while the clone runs stops it; the window stays
    QDialog::reject();
}

// The close button takes the same path as Escape.
void TfrmCloneObject::btnCloseClick() { reject(); }

} // namespace qv
