#include "frmsynchronization.h"
#include "tooldialogs.h"

#include "catalog/catalogaccess.h"
#include "catalog/querytier.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "editor/fraecsql.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquery.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace qv {

namespace {

// The table statement: the ordinary tables of a schema by name.
const QString kTablesSql = QStringLiteral(
    "SELECT DISTINCT c.relname AS name\r\n"
    "FROM pg_class c LEFT OUTER JOIN pg_user u ON u.usesysid = c.relowner LEFT OUTER JOIN\r\n"
    "pg_description ds ON ds.objoid = c.oid  AND ds.objsubid = 0 LEFT OUTER JOIN\r\n"
    "pg_tablespace ts ON ts.oid = c.reltablespace INNER JOIN\r\n"
    "pg_namespace n ON c.relnamespace = n.oid LEFT OUTER JOIN\r\n"
    "pg_constraint t ON t.confrelid = c.oid\r\n"
    "WHERE c.relkind = 'r' \r\n"
    "and n.nspname =:schema  ORDER BY c.relname");

// The cells of the pair list are chosen from fixed lists of table names.
class TableComboDelegate : public QStyledItemDelegate {
public:
    TableComboDelegate(std::function<QStringList(int)> items, QObject *parent)
        : QStyledItemDelegate(parent), m_items(std::move(items))
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *box = new QComboBox(parent);
        box->addItem(QString());
        box->addItems(m_items(index.column()));
        return box;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *box = static_cast<QComboBox *>(editor);
        box->setCurrentIndex(std::max(0, box->findText(index.data().toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QComboBox *>(editor)->currentText());
    }

private:
    std::function<QStringList(int)> m_items;
};

QRadioButton *radio(QWidget *parent, QLayout *layout, const char *name, const QString &caption, bool on)
{
    auto *r = new QRadioButton(caption, parent);
    r->setObjectName(QLatin1String(name));
    r->setChecked(on);
    layout->addWidget(r);
    return r;
}

QProgressBar *progressBar(QWidget *parent, QFormLayout *form, const char *name, const QString &caption)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setValue(0);
    form->addRow(caption, bar);
    return bar;
}

} // namespace

TformSynchronization::TformSynchronization(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("formSynchronization"));
    setWindowTitle(QStringLiteral("Database synchronization wizard"));
    resize(788, 455);
    JvWizard = addWizard(this, QStringLiteral("JvWizard"));
    buildPages();
    JvWizard->OnNext = [this] { JvWizardNextButtonClick(); };
    JvWizard->OnBack = [this] { JvWizardBackButtonClick(); };
    JvWizard->OnFinish = [this] { JvWizardFinishButtonClick(); };
    JvWizard->setActivePage(0);
    FormCreate();
}

TformSynchronization::~TformSynchronization() = default;

void TformSynchronization::buildPages()
{
    // 0: the second connection
    auto *p0 = JvWizard->addPage(new TWizardPage(QStringLiteral("Data synchronization wizard"),
                                                 QStringLiteral("Synchronization  server source"), wbNext | wbCancel));
    server2.create(p0, QStringLiteral("eddatabase"));

    // 1: source and target
    auto *p1 = JvWizard->addPage(new TWizardPage(QStringLiteral("Source and target"),
                                                 QStringLiteral("Define the source and target servers")));
    auto *l1 = new QVBoxLayout(p1);
    auto side = [&](const QString &caption, QComboBox *&server, const char *serverName, QComboBox *&schema,
                    const char *schemaName, QRadioButton *&v8, const char *v8Name, QRadioButton *&v7, const char *v7Name) {
        auto *g = new QGroupBox(caption, p1);
        auto *form = new QFormLayout(g);
        server = addComboRow(g, form, serverName, QStringLiteral("Server "));
        schema = addComboRow(g, form, schemaName, QStringLiteral("Schema"));
        auto *versions = new QGroupBox(QStringLiteral("Server version"), g);
        auto *vl = new QHBoxLayout(versions);
        v8 = radio(versions, vl, v8Name, QStringLiteral("8x"), true);
        v7 = radio(versions, vl, v7Name, QStringLiteral("7x"), false);
        form->addRow(versions);
        l1->addWidget(g);
    };
    side(QStringLiteral("Source"), coboServerSource, "coboServerSource", coboDatabaseSource, "coboDatabaseSource",
         cxradiserver8, "cxradiserver8", cxradiserver7, "cxradiserver7");
    side(QStringLiteral("Target"), coboServerTarget, "coboServerTarget", coboDatabaseTarget, "coboDatabaseTarget",
         cxradiTargetserver8, "cxradiTargetserver8", cxradiTargetserver7, "cxradiTargetserver7");
    cxGroupOptions = new QGroupBox(QStringLiteral("Options"), p1);
    cxGroupOptions->setObjectName(QStringLiteral("cxGroupOptions"));
    auto *ol = new QVBoxLayout(cxGroupOptions);
    chkAutoSelect = addCheckBox(cxGroupOptions, ol, "chkAutoSelect", QStringLiteral("Auto select tables"), true);
    l1->addWidget(cxGroupOptions);
    l1->addStretch(1);
    // picking another server shows that server's schemas
    for (auto [server, schema] : {std::pair{coboServerSource, coboDatabaseSource}, std::pair{coboServerTarget, coboDatabaseTarget}})
        connect(server, &QComboBox::activated, this, [this, server = server, schema = schema] {
            guarded([&] { fillSchemaBox(schema, connectionOf(server)); });
        });

    // 2: the pairs of tables
    auto *p2 = JvWizard->addPage(new TWizardPage(QStringLiteral("Tables synchronization"),
                                                 QStringLiteral("Choose the tables to data synchronization")));
    auto *l2 = new QVBoxLayout(p2);
    cxtrTables = new QTreeWidget(p2);
    cxtrTables->setObjectName(QStringLiteral("cxtrTables"));
    cxtrTables->setHeaderLabels({QStringLiteral("Tables Source"), QStringLiteral("Tables Target")});
    cxtrTables->header()->setSectionResizeMode(QHeaderView::Stretch);   // two halves, both captions whole
    cxtrTables->setRootIsDecorated(false);
    cxtrTables->setSortingEnabled(false);
    cxtrTables->setEditTriggers(QAbstractItemView::AllEditTriggers);
    cxtrTables->setItemDelegate(new TableComboDelegate(
        [this](int column) { return column == 0 ? m_sourceItems : m_targetItems; }, cxtrTables));
    l2->addWidget(cxtrTables, 1);
    auto *bars = new QFormLayout;
    l2->addLayout(bars);
    prgrbarSource = progressBar(p2, bars, "prgrbarSource", QStringLiteral("Source process"));
    prgrbarTarget = progressBar(p2, bars, "prgrbarTarget", QStringLiteral("Target process"));

    // 3: the result
    auto *p3 = JvWizard->addPage(new TWizardPage(QStringLiteral("Synchronization SQL"),
                                                 QStringLiteral("result of the synchronization process"),
                                                 wbBack | wbFinish | wbCancel));
    auto *l3 = new QVBoxLayout(p3);
    auto *checks = new QHBoxLayout;
    l3->addLayout(checks);
    chkApply = addCheckBox(p3, checks, "chkApply", QStringLiteral("Apply immediately"), false);
    chksaveResult = addCheckBox(p3, checks, "chksaveResult", QStringLiteral("Save the results"), false);
    chkCopyClbrd = addCheckBox(p3, checks, "chkCopyClbrd", QStringLiteral("Copy to clipboard"), false);
    auto *files = new QFormLayout;
    l3->addLayout(files);
    fiedResult = new TFileEdit(QStringLiteral("fiedResult"), kSqlFileFilter, true, p3);
    fiedLog = new TFileEdit(QStringLiteral("fiedLog"), kTextFileFilter, true, p3);
    files->addRow(QStringLiteral("Result file"), fiedResult);
    files->addRow(QStringLiteral("Log file"), fiedLog);
    resultTabs = new QTabWidget(p3);
    resultTabs->setTabPosition(QTabWidget::South);
    l3->addWidget(resultTabs, 1);
    fraSourceSQL = new TframeecSQL(resultTabs, lexer::RuleSetId::MySql);
    fraSourceSQL->setObjectName(QStringLiteral("fraSourceSQL"));
    resultTabs->addTab(fraSourceSQL, QStringLiteral("&Source"));
    cxtrStatistics = new QTreeWidget(resultTabs);
    cxtrStatistics->setObjectName(QStringLiteral("cxtrStatistics"));
    cxtrStatistics->setHeaderLabels({QStringLiteral("Table name"), QStringLiteral("Insert"), QStringLiteral("Delete"),
                                     QStringLiteral("Update")});
    cxtrStatistics->setRootIsDecorated(false);
    cxtrStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultTabs->addTab(cxtrStatistics, QStringLiteral("Summary"));
    fraLogSQL = new TframeecSQL(resultTabs, lexer::RuleSetId::MySql);
    fraLogSQL->setObjectName(QStringLiteral("fraLogSQL"));
    resultTabs->addTab(fraLogSQL, QStringLiteral("&Log"));

    // the comparer's events
    TableDataComparer.OnErrorMessage = [this](const QString &text) {
        logLine(QStringLiteral("Error compare tables ") + TableDataComparer.MasterTableName + QStringLiteral(" and ") +
                TableDataComparer.TargetTableName + QStringLiteral(" : ") + text);
    };
    TableDataComparer.OnProgressUpdateMaster = [this](int value, int maximum) {
        prgrbarSource->setMaximum(std::max(maximum, 1));
        prgrbarSource->setValue(value);
    };
    TableDataComparer.OnProgressUpdateTarget = [this](int value, int maximum) {
        prgrbarTarget->setMaximum(std::max(maximum, 1));
        prgrbarTarget->setValue(value);
    };
}

void TformSynchronization::FormCreate()
{
    const QString folder = programFolder() + QLatin1Char('/');
    TableDataComparer.BlobFileName = folder + QStringLiteral("result.log");
    TableDataComparer.ScriptFileName = folder + QStringLiteral("resultscript.sql");
    fraSourceSQL->InitEditorCharset();
}

void TformSynchronization::logLine(const QString &text)
{
    QsciScintilla *memo = fraLogSQL->SynecSQL;
    memo->append((memo->text().isEmpty() ? QString() : QStringLiteral("\n")) + text);
    memo->setCursorPosition(memo->lines() - 1, 0);
    memo->ensureCursorVisible();
}

PgConnection *TformSynchronization::connectionOf(const QComboBox *serverCombo) const
{
    return connectionOfServerBox(serverCombo, FSession, FSessionServer2.get());
}

void TformSynchronization::JvWizardNextButtonClick()
{
    switch (JvWizard->activePageIndex()) {
    case 0:
        nextOnConnection();
        break;
    case 1:
        nextOnSourceAndTarget();
        break;
    case 2:
        comparePairs();
        break;
    default:
        break;
    }
}

void TformSynchronization::JvWizardBackButtonClick()
{
    if (JvWizard->activePageIndex() == 3) {
        prgrbarSource->setValue(0);
        prgrbarTarget->setValue(0);
    }
}

void TformSynchronization::nextOnConnection()
{
    if (!server2.chkUseConnection->isChecked()) {
        const std::pair<QLineEdit *, const char *> required[] = {{server2.edUsername, "Missing username"},
                                                                 {server2.edPassword, "Missing password"},
                                                                 {server2.edServer, "Missing server"},
                                                                 {server2.edPort, "Missing port"}};
        for (const auto &[edit, message] : required)
            if (edit->text().isEmpty()) {
                ShowErrorDialog(QLatin1String(message));
                throw WizardAbort();
            }
    }
    WaitCursor wait;
    openSecondServer(FSessionServer2, server2, *FSession, coboServerSource, coboDatabaseSource, coboServerTarget,
                     coboDatabaseTarget);
}

QStringList TformSynchronization::tableNames(PgConnection *connection, const QString &schema)
{
    connection->setSchema(schema);
    auto query = OpenQueryParamOn(kTablesSql, QStringLiteral("schema"), schema, false, connection);
    if (!query->isOpen())
        throw WizardAbort();   // the query tier has shown its message
    QStringList names;
    for (query->first(); !query->eof(); query->next())
        names << query->fieldByName(QStringLiteral("name"));
    return names;
}

void TformSynchronization::nextOnSourceAndTarget()
{
    WaitCursor wait;
    prgrbarSource->setValue(0);
    prgrbarTarget->setValue(0);
    if (coboServerSource->currentIndex() == coboServerTarget->currentIndex()) {
        showInformation(windowTitle(), QStringLiteral("Change the server connection"));
        JvWizard->setActivePage(0);   // the wizard's own move lands on this page again
        return;
    }
    PgConnection *source = connectionOf(coboServerSource);
    PgConnection *target = connectionOf(coboServerTarget);
    m_sourceItems = tableNames(source, coboDatabaseSource->currentText());
    m_targetItems = tableNames(target, coboDatabaseTarget->currentText());

    cxtrTables->clear();
    const int rows = int(std::max(m_sourceItems.size(), m_targetItems.size()));
    for (int i = 0; i < rows; ++i) {
        auto *item = new QTreeWidgetItem(cxtrTables);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    cxtrTables->setHeaderLabels(
        {QStringLiteral("Tables source (") + coboDatabaseSource->currentText() + QLatin1Char(':') + source->host() + QLatin1Char(')'),
         QStringLiteral("Tables target (") + coboDatabaseTarget->currentText() + QLatin1Char(':') + target->host() + QLatin1Char(')')});
    TableDataComparer.SourceServerVersion = cxradiserver7->isChecked() ? st_PostgreSQL_7x : st_PostgreSQL_8x;
    TableDataComparer.TargetServerVersion = cxradiTargetserver7->isChecked() ? st_PostgreSQL_7x : st_PostgreSQL_8x;
    if (chkAutoSelect->isChecked()) {
        int row = 0;
        for (const QString &name : std::as_const(m_sourceItems))
            if (m_targetItems.contains(name)) {
                cxtrTables->topLevelItem(row)->setText(0, name);
                cxtrTables->topLevelItem(row)->setText(1, name);
                ++row;
            }
    }
}

void TformSynchronization::comparePairs()
{
    WaitCursor wait;
    fraSourceSQL->SynecSQL->clear();
    fraLogSQL->SynecSQL->clear();
    TableDataComparer.MasterConnection = connectionOf(coboServerSource);
    TableDataComparer.TargetConnection = connectionOf(coboServerTarget);
    TableDataComparer.MasterSchema = coboDatabaseSource->currentText();
    TableDataComparer.TargetSchema = coboDatabaseTarget->currentText();
    cxtrStatistics->clear();
    QStringList script;
    for (int i = 0; i < cxtrTables->topLevelItemCount(); ++i) {
        const QString source = cxtrTables->topLevelItem(i)->text(0);
        const QString target = cxtrTables->topLevelItem(i)->text(1);
        if (source.isEmpty())
            continue;
        TableDataComparer.MasterTableName = source;
        TableDataComparer.TargetTableName = target;
        try {
            if (!TableDataComparer.CompareTables())
                continue;
            script << TableDataComparer.scriptLines();
            logLine(QStringLiteral("Compare tables ") + source + QStringLiteral(" and ") + target +
                    QStringLiteral(" finalized with out errors"));
            new QTreeWidgetItem(cxtrStatistics, {source + QStringLiteral(" : ") + target,
                                                 QString::number(TableDataComparer.insertedCount()),
                                                 QString::number(TableDataComparer.deletedCount()),
                                                 QString::number(TableDataComparer.updatedCount())});
        } catch (const std::exception &e) {
            logLine(QStringLiteral("Error compare tables ") + source + QStringLiteral(" and ") + target +
                    QStringLiteral(" : ") + QString::fromUtf8(e.what()));
        }
    }
    for (int c = 0; c < cxtrStatistics->columnCount(); ++c)
        cxtrStatistics->resizeColumnToContents(c);   // the pairs' names whole, not cut to the default width
    fraSourceSQL->SynecSQL->setText(script.join(QLatin1Char('\n')));
    const QString folder = programFolder() + QLatin1Char('/');
    fiedResult->setFileName(folder + QStringLiteral("SynSQL") + coboDatabaseSource->currentText() + QStringLiteral(".sql"));
    fiedLog->setFileName(folder + QStringLiteral("Log.txt"));
    saveSummary(folder + QStringLiteral("Summary.txt"));
    chkApply->setEnabled(!script.isEmpty());
}

void TformSynchronization::saveSummary(const QString &path) const
{
    QStringList lines;
    QStringList header;
    for (int c = 0; c < cxtrStatistics->columnCount(); ++c)
        header << cxtrStatistics->headerItem()->text(c);
    lines << header.join(QLatin1Char('\t'));
    for (int i = 0; i < cxtrStatistics->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < cxtrStatistics->columnCount(); ++c)
            cells << cxtrStatistics->topLevelItem(i)->text(c);
        lines << cells.join(QLatin1Char('\t'));
    }
    writeFileAtomically(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), false);
}

void TformSynchronization::JvWizardFinishButtonClick()
{
    {
        WaitCursor wait;
        const QString script = fraSourceSQL->SynecSQL->text();
        if (chksaveResult->isChecked()) {
            writeFileAtomically(fiedResult->fileName(), script.toUtf8(), false);
            writeFileAtomically(fiedLog->fileName(), fraLogSQL->SynecSQL->text().toUtf8(), false);
        }
        if (chkCopyClbrd->isChecked())
            QApplication::clipboard()->setText(script);
        int applied = -1;
        if (chkApply->isChecked() && chkApply->isEnabled())
            applied = applyScriptInTransaction(*connectionOf(coboServerTarget), script);
        showMessage(finishReport(chksaveResult->isChecked() ? fiedResult->fileName() : QString(), fiedLog->fileName(),
                                 chkCopyClbrd->isChecked(), applied));
    }
    accept();
}

} // namespace qv
