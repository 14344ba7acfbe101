#pragma once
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

inline const QString kObjectsDb = QStringLiteral("qvt_objects_rel");
inline const QString kHostileSchema = QStringLiteral("S \"p");
inline const QString kHostileTable = QStringLiteral("Ta\"ble; --");
inline const QString kHostileView = QStringLiteral("V \"w");

// The main window as the object windows see it: the main connection on the fixture
// database tests/fixtures/objects_relations.sql (built once per run).
struct ObjectsMainWindow : IFormPpal {
    ObjectsMainWindow();
    ~ObjectsMainWindow() override;
    std::unique_ptr<PgConnection> connection;
};

// A grid's rows as "cell|cell|..." lines.
QStringList gridRows(const TframeCxGrid &grid);
QStringList gridCaptions(const TframeCxGrid &grid);

} // namespace qv::test
