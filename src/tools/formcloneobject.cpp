#include "formcloneobject.h"
#include "tooldialogs.h"

#include "fralistviewdata.h"

#include "catalog/catalogaccess.h"
#include "catalog/pgdumper.h"
#include "catalog/querytier.h"
#include "common/charsets.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/listhelpers.h"
#include "platform/db/pgconnection.h"
#include "platform/ui/prompts.h"
#include "platform/ui/themeicons.h"

#include <QCheckBox>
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
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addWidget(properties);
    layout->addLayout(buttons);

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
    if (list->property("listViewColumns").toInt() == 0)
        AddListViewColumn(list, QStringLiteral("Available tables"), fraListView->width() - 12);
    PgConnection &connection = connectedMainConnection();
    Ddb = connection.currentSchema();
    for (const QString &table : GetTables(Ddb))
        AddListViewItem(list, table, kTableImage);
    cobodb->clear();
    cobodb->addItems(GetSchemas(false));
    cobodb->setCurrentIndex(ComboIndexOf(cobodb, Ddb));
}

void TfrmCloneObject::fraListViewliviDataChange(QTreeWidgetItem *item)
{
    if (item)
        ednewname->setText(item->text(0) + QStringLiteral("_new"));
}

QString TfrmCloneObject::CloneScript(const QString &table)
{
    PgDumper dump(connectedMainConnection());
    dump.ObjectTypes = doTables;
    dump.GenerateHeader = false;
    dump.AddDrop = false;   // never drop a table that already has the new name
    dump.Mode = chkdata->isChecked() ? dmAll : dmSchema;
    dump.SchemaNames = QStringList{Ddb};
    dump.TableNames = QStringList{table};
    dump.TargetSchema = cobodb->currentText();
    dump.TargetTableName = ednewname->text();
    dump.ReferencesStayInSource = true;   // the copy points at the same tables as its original
    const QString script = dump.Backup();
    m_rows = dump.RowsWritten;
    return script;
}

// The whole script or nothing: inside the user's open transaction through a savepoint.
bool TfrmCloneObject::runCloneScript(const QString &script)
{
    PgConnection &connection = connectedMainConnection();
    const bool ownTransaction = !connection.inTransaction();
    if (ownTransaction)
        connection.startTransaction();
    else
        connection.executeCommand(QStringLiteral("SAVEPOINT qv_clone"));
    const bool ok = ExecuteScript(script);
    if (ownTransaction) {
        if (ok)
            connection.commit();
        else
            connection.rollback();
    } else {
        if (!ok)
            connection.executeCommand(QStringLiteral("ROLLBACK TO SAVEPOINT qv_clone"));
        connection.executeCommand(QStringLiteral("RELEASE SAVEPOINT qv_clone"));
    }
    return ok;
}

void TfrmCloneObject::Button2Click()
{
    DCloneState = false;
    QTreeWidgetItem *selected = fraListView->liviData->currentItem();
    if (!selected)
        return;
    try {
        if (ednewname->text().trimmed().isEmpty())
            throw std::runtime_error("Type the name of the new table");
        if (cobodb->currentText().isEmpty())
            throw std::runtime_error("Choose the schema of the new table");
        WaitCursor wait;
        const QString script = CloneScript(selected->text(0));
        DCloneState = runCloneScript(script);
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
    }
    if (formppal && formppal->PgConn && formppal->PgConn->isConnected() && !Ddb.isEmpty())
        formppal->PgConn->setSchema(Ddb);
    if (DCloneState) {
        const QString copy = cobodb->currentText() + QLatin1Char('.') + ednewname->text();
        const QString rows = chkdata->isChecked()
                                 ? countText(m_rows) + QStringLiteral(" rows")
                                 : QStringLiteral("no rows");
        showInformation(windowTitle(), QStringLiteral("Table ") + Ddb + QLatin1Char('.') + selected->text(0) +
                                           QStringLiteral(" was cloned as ") + copy + QStringLiteral(" with ") + rows +
                                           QLatin1Char('.'));
        accept();
    }
}

void TfrmCloneObject::btnCloseClick() { reject(); }

} // namespace qv
