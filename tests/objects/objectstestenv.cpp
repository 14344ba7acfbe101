/*
 * Sets up the main window that the object windows reach through the global formppal, and flattens
 * grids into comparable strings. The constructor connects to a database built from the named
 * fixture, points PgConn at that connection and sets the editor charset before publishing itself;
 * the destructor clears formppal. gridRows joins a row's cells with bars, so empty cells leave
 * adjacent bars, as in "a|int4||No||".
 */
#include "objectstestenv.h"

#include "objects/fracxgrid.h"


#include <QTableView>

namespace qv::test {

ObjectsFixtureMain::ObjectsFixtureMain(const QString &database, const QString &fixture)
    : connection(connectTo(fixtureDatabase(database, fixture, true)))
{
    PgConn = connection.get();
    edCharset = QStringLiteral("Baltic");
    formppal = this;
}

ObjectsFixtureMain::~ObjectsFixtureMain() { formppal = nullptr; }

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

} // namespace qv::test
