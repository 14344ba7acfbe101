/*
 * Gives each query builder test a fresh window on the qbuilder fixture database, plus helpers that
 * drive and read it. QbMain connects to the database and installs itself as the global main window
 * before the fixture opens a Tfrmaq on that connection. Helpers read the editor text, type text
 * and wait for the builder's typing timer, walk the metadata tree, read the result grid and tick
 * design columns. The window is deleted in TearDown, before the members are destroyed, so it goes
 * while QbMain is still the installed main window.
 */
#pragma once
// The query builder window over the query builder fixture database, as the tests open it.
#include "common/iformppal.h"
#include "common/registry.h"
#include "editor/fraecsql.h"
#include "platform/db/pgquery.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/testenv.h"
#include "tools/acdesignscene.h"
#include "tools/acmetadatatree.h"
#include "tools/acquerybuilder.h"
#include "tools/aqb.h"

#include <QApplication>
#include <QTimer>
#include <QTreeWidget>
#include <Qsci/qsciscintilla.h>
#include <QtTest/QTest>
#include <functional>
#include <gtest/gtest.h>

namespace qv::test {

inline QString qbuilderDatabase()
{
    return fixtureDatabase(qv::test::runDatabaseName(QStringLiteral("qvt_qbuilder")), QStringLiteral("qbuilder.sql"), false);
}

struct QbMain : IFormPpal {
    QbMain() : connection(connectTo(qbuilderDatabase()))
    {
        PgConn = connection.get();
        // The previous main window is kept so that the destructor can put it back, which restores
        // whatever was installed before this instance.
        previous = formppal;
        formppal = this;
    }
    ~QbMain() override { formppal = previous; }
    std::unique_ptr<PgConnection> connection;
    IFormPpal *previous = nullptr;
};

struct AqbFixture : ::testing::Test {
    TempProgramFolders folders;
    QbMain main;
    ScriptedPrompter prompter;
    Tfrmaq *window = nullptr;

    void SetUp() override { open(); }
    void TearDown() override { delete window; }
    void open()
    {
        // open() may be called again to reopen the window, so any earlier one is deleted first; on
        // the first call this deletes nullptr.
        delete window;
        window = new Tfrmaq(nullptr, 0, QString(), kAqbKey, QStringLiteral("PostgreSQL"), main.PgConn);
        // The fixture owns the window and deletes it itself, so closing it must not delete it as
        // well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
    }
    TacQueryBuilder &qb() { return *window->acQueryBuilder; }
    QString editor() { return window->fraSQL->SynecSQL->text(); }
    // Types text into the editor and waits until the builder has read it.
    void type(const QString &text)
    {
        auto *typing = window->findChild<QTimer *>("tmTyping");
        ASSERT_NE(typing, nullptr);
        window->fraSQL->SynecSQL->setText(text);
        ASSERT_TRUE(typing->isActive());   // the builder reads the text once typing pauses
        ASSERT_TRUE(QTest::qWaitFor([&] { return !typing->isActive(); }, 5000));
    }
    QStringList metadataNames(int depth)
    {
        QStringList out;
        // A std::function lets the lambda call itself; level 0 is a top-level item, so depth 2
        // collects only grandchildren.
        std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
            if (level == depth)
                out << item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                walk(item->child(i), level + 1);
        };
        for (int i = 0; i < qb().tvMetadata->topLevelItemCount(); ++i)
            walk(qb().tvMetadata->topLevelItem(i), 0);
        return out;
    }
    QStringList gridColumn(int field)
    {
        qv::PgQuery *q = window->PgQuery;
        // Every row is fetched first, so that recordCount covers the whole result and not only
        // what has arrived so far.
        q->fetchAll();
        QStringList out;
        for (qint64 row = 0; row < q->recordCount(); ++row)
            out << q->value(row, field);
        return out;
    }
    // Ticks a column as its box's check box does.
    void tick(int source, const QString &column)
    {
        // Toggling flips the state, so the column must start unticked for the toggle to tick it.
        ASSERT_FALSE(qb().query().isTicked(source, column));
        qb().scDesign->toggleTick(source, column);
        ASSERT_TRUE(qb().query().isTicked(source, column));
    }
    QTreeWidgetItem *metadataItem(const QString &schema, const QString &name)
    {
        const auto hits = qb().tvMetadata->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        // The first hit whose grandparent is titled with the schema is returned, or nullptr if
        // none is.
        for (QTreeWidgetItem *item : hits)
            if (item->parent() && item->parent()->parent() && item->parent()->parent()->text(0) == schema)
                return item;
        return nullptr;
    }
};

} // namespace qv::test
