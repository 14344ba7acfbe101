#pragma once
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"

#include <QString>
#include <memory>
#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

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

// Records the statements sent to the server while it lives.
class StatementRecorder {
public:
    StatementRecorder();
    ~StatementRecorder();
    QStringList statements;

private:
    QMetaObject::Connection m_connection;
    bool m_wasActive;
};

// Queues the answer to one "Error Manager" dialog whose message holds `part`.
void expectErrorDialog(ScriptedPrompter &prompter, const QString &part);

} // namespace qv::test
