#pragma once
#include "browser/objectwindows.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "support/errordialogs.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "support/scriptedprompter.h"
#include "support/statementrecorder.h"

#include <QString>
#include <memory>


namespace qv {
class TframeCxGrid;
}

namespace qv::test {

inline const QString kObjectsDb = qv::test::runDatabaseName(QStringLiteral("qvt_objects_rel"));
inline const QString kHostileSchema = QStringLiteral("S \"p");
inline const QString kHostileTable = QStringLiteral("Ta\"ble; --");
inline const QString kHostileView = QStringLiteral("V \"w");

// The main window as the object windows see it: the main connection (the application role)
// on a database built once per run from tests/fixtures/<fixture>, editor charset "Baltic".
struct ObjectsFixtureMain : IFormPpal {
    ObjectsFixtureMain(const QString &database, const QString &fixture);
    ~ObjectsFixtureMain() override;
    std::unique_ptr<PgConnection> connection;
};

// ... on the database of tests/fixtures/objects_relations.sql.
struct ObjectsMainWindow : ObjectsFixtureMain {
    ObjectsMainWindow() : ObjectsFixtureMain(kObjectsDb, QStringLiteral("objects_relations.sql")) {}
};

// The window of the relation (table or view) the browser would open for a node of `kind`.
template <class Window>
std::unique_ptr<Window> openRelationWindow(int kind, const QString &schema, const QString &name)
{
    const auto request = ObjectWindowFor(kind, schema, name, QString(), formppal->PgConn);
    return std::make_unique<Window>(nullptr, request->InSQL, request->inDSchema, request->inDObjectType,
                                    request->inDObject, request->inDatabase);
}

// A grid's rows as "cell|cell|..." lines.
QStringList gridRows(const TframeCxGrid &grid);
QStringList gridCaptions(const TframeCxGrid &grid);

} // namespace qv::test
