#include "tools/tabledatacomparer.h"

#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "support/pgtestdb.h"
#include "support/qstringprinter.h"
#include "tools/wizardpages.h"

#include <gtest/gtest.h>
#include <optional>

using namespace qv;
using namespace qv::test;

namespace {

const QString kMasterDb = QStringLiteral("qvt_tools_tdc_master");
const QString kTargetDb = QStringLiteral("qvt_tools_tdc_target");
// Names that break a statement assembled in more than one substitution step or without quoting.
const QString kSchema = QStringLiteral("Sch\"em %1;");
const QString kTable = QStringLiteral("Ta'b %2\\x");
const QStringList kColumns = {QStringLiteral("K%3 \"k\""), QStringLiteral("n;%1"), QStringLiteral("V\\al %2'")};

using Cell = std::optional<QString>;
using TestRow = QVector<Cell>;   // one value per column of kColumns, nullopt = NULL

struct SyncCase {
    const char *name;
    const char *key;   // column indexes of the primary key, "" = keyless
    QVector<TestRow> master, target;
    int inserted, updated, deleted;
};

TestRow row(const char *k, const char *n, const char *v)
{
    auto cell = [](const char *s) { return s ? Cell(QString::fromUtf8(s)) : Cell(); };
    return {cell(k), cell(n), cell(v)};
}

void createTable(PgConnection &c, const SyncCase &sc, const QVector<TestRow> &rows)
{
    c.executeCommand(QStringLiteral("CREATE SCHEMA ") + quoteIdent(kSchema));
    QStringList keyColumns;
    for (const char *k = sc.key; *k; ++k)
        keyColumns << quoteIdent(kColumns.at(*k - '0'));
    c.executeCommand(QStringLiteral("CREATE TABLE ") + qualified(kSchema, kTable) + QStringLiteral(" (") +
                     quoteIdent(kColumns.at(0)) + QStringLiteral(" text, ") + quoteIdent(kColumns.at(1)) +
                     QStringLiteral(" int, ") + quoteIdent(kColumns.at(2)) + QStringLiteral(" text") +
                     (keyColumns.isEmpty() ? QString()
                                           : QStringLiteral(", PRIMARY KEY (") + keyColumns.join(QStringLiteral(", ")) +
                                                 QLatin1Char(')')) +
                     QLatin1Char(')'));
    for (const TestRow &r : rows) {
        QStringList values, params;
        for (const Cell &v : r) {
            if (v)
                params << *v;
            values << (v ? QLatin1Char('$') + QString::number(params.size()) : QStringLiteral("NULL"));
        }
        queryColumn(c,
                    QStringLiteral("INSERT INTO ") + qualified(kSchema, kTable) + QStringLiteral(" VALUES (") +
                        values.join(QStringLiteral(", ")) + QStringLiteral(") RETURNING 1"),
                    params);
    }
}

QStringList tableRows(PgConnection &c)
{
    return queryColumn(c, QStringLiteral("SELECT t::text FROM ") + qualified(kSchema, kTable) +
                              QStringLiteral(" t ORDER BY t::text COLLATE \"C\""));
}

TTableDataComparer comparer(PgConnection &master, PgConnection &target)
{
    TTableDataComparer c;
    c.MasterConnection = &master;
    c.TargetConnection = &target;
    c.MasterSchema = c.TargetSchema = kSchema;
    c.MasterTableName = c.TargetTableName = kTable;
    return c;
}

} // namespace

// The script makes the target table equal to the master, duplicates counted, for keyless,
// keyed and composite-key tables whose names and values hold %1..%3, quotes, blanks,
// capitals, semicolons and backslashes; comparing again finds nothing to do.
TEST(TableDataComparer, ScriptMakesTheTargetEqualWithHostileNamesAndValues)
{
    const QVector<SyncCase> cases = {
        // the surplus copy of 'a%3' goes, the good row 'a1' stays
        {"keyless, a surplus row holding %3", "",
         {row("a%3", "1", "x"), row("a1", "1", "x")},
         {row("a%3", "1", "x"), row("a%3", "1", "x"), row("a1", "1", "x")}, 0, 0, 1},
        {"keyless, several surplus copies, NULLs and hostile text", "",
         {row(nullptr, "2", "%1"), row("50%3 off", nullptr, "%3D"), row("it's", "3", "q\"uote;")},
         {row(nullptr, "2", "%1"), row(nullptr, "2", "%1"), row(nullptr, "2", "%1"), row("50%3 off", nullptr, "%3D"),
          row("%2%1", "9", "back\\slash"), row("it's", "3", "q\"uote;")},
         0, 0, 3},
        {"keyless, rows missing from the target", "",
         {row("%1", "1", ""), row("%1", "1", ""), row("Cap %2", nullptr, nullptr)},
         {row("%1", "1", "")}, 2, 0, 0},
        {"keyed on a text column", "0",
         {row("k%1", "1", "v%2"), row("k2", "2", "it's"), row("new %3", "3", "a\\b;")},
         {row("k%1", "1", "old %1"), row("k%3", "5", "gone"), row("k2", "2", "it's")}, 1, 1, 1},
        {"composite key", "01",
         {row("a%1", "1", "x%2"), row("a%1", "2", "y"), row("b", "1", nullptr)},
         {row("a%1", "1", "old"), row("a%1", "3", "gone %3"), row("b", "1", "not null")}, 1, 2, 1},
    };
    for (const SyncCase &sc : cases) {
        SCOPED_TRACE(sc.name);
        recreateDatabase(kMasterDb);
        recreateDatabase(kTargetDb);
        auto master = connectTo(kMasterDb);
        auto target = connectTo(kTargetDb);
        createTable(*master, sc, sc.master);
        createTable(*target, sc, sc.target);
        const QStringList masterBefore = tableRows(*master);

        TTableDataComparer c = comparer(*master, *target);
        ASSERT_TRUE(c.CompareTables());
        EXPECT_EQ(c.insertedCount(), sc.inserted);
        EXPECT_EQ(c.updatedCount(), sc.updated);
        EXPECT_EQ(c.deletedCount(), sc.deleted);
        applyScriptInTransaction(*target, c.scriptLines().join(QLatin1Char('\n')));

        EXPECT_EQ(tableRows(*target), masterBefore);
        EXPECT_EQ(tableRows(*master), masterBefore);
        TTableDataComparer again = comparer(*master, *target);
        ASSERT_TRUE(again.CompareTables());
        EXPECT_EQ(again.scriptLines(), QStringList());
    }
}
