#include "objectstestenv.h"

#include "common/frmerrormanagerex.h"
#include "objects/fracxgrid.h"
#include "platform/db/pgmonitor.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <QTableView>

namespace qv::test {

ObjectsMainWindow::ObjectsMainWindow()
{
    static bool built = false;
    if (!built) {
        recreateDatabase(kObjectsDb);
        auto super = connectTo(kObjectsDb, true);
        runFixture(*super, QStringLiteral("objects_relations.sql"));
        built = true;
    }
    connection = connectTo(kObjectsDb);
    PgConn = connection.get();
    edCharset = QStringLiteral("Baltic");
    formppal = this;
}

ObjectsMainWindow::~ObjectsMainWindow() { formppal = nullptr; }

QStringList gridRows(const TframeCxGrid &grid)
{
    QStringList rows;
    const TcxGridTableView &view = *grid.cxGridTable;
    for (int r = 0; r < view.RecordCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < view.ColumnCount(); ++c)
            cells << view.Value(r, c);
        rows << cells.join(u'|');
    }
    return rows;
}

QStringList gridCaptions(const TframeCxGrid &grid)
{
    QStringList captions;
    for (int c = 0; c < grid.cxGridTable->ColumnCount(); ++c)
        captions << grid.cxGridTable->ColumnCaption(c) + u' ' + QString::number(grid.cxGrid->columnWidth(c));
    return captions;
}

StatementRecorder::StatementRecorder() : m_wasActive(PgMonitor::instance().isActive())
{
    PgMonitor::instance().setActive(true);
    m_connection = QObject::connect(&PgMonitor::instance(), &PgMonitor::sql,
                                    [this](QObject *, const QString &text, PgTraceKind kind) {
                                        if (kind == PgTraceKind::Execute)
                                            statements << text;
                                    });
}

StatementRecorder::~StatementRecorder()
{
    QObject::disconnect(m_connection);
    PgMonitor::instance().setActive(m_wasActive);
}

void expectErrorDialog(ScriptedPrompter &prompter, const QString &part)
{
    prompter.answerDialog([part](QDialog &dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Error Manager"));
        QString text;
        if (auto *error = dynamic_cast<TExceptionDialog *>(&dialog))
            text = error->TextLabel->toPlainText();
        EXPECT_TRUE(text.contains(part)) << text.toStdString() << "\n  expected: " << part.toStdString();
        return int(QDialog::Accepted);
    });
}

} // namespace qv::test
