// The query builder's query: built by the diagram's operations it writes SQL in each dialect
// that runs and reads back into the same boxes, rows and links; the grid's rows become WHERE,
// GROUP BY, HAVING and ORDER BY; the diagram answers real mouse gestures; the options show.
#include "aqbtestenv.h"
#include "support/errordialogs.h"
#include "support/qstringprinter.h"
#include "tools/acaddobjectwindow.h"
#include "tools/accolumnsgrid.h"
#include "tools/acdesignview.h"
#include "tools/aclinkitem.h"
#include "tools/acquerystructure.h"
#include "tools/acsqlreader.h"
#include "tools/actablebox.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QTableWidget>
#include <QWheelEvent>

using namespace qv;
using namespace qv::test;

namespace {

// The rows of a statement, fields joined by "/", sorted.
QStringList rowsOf(PgConnection &connection, const QString &sql)
{
    PgQuery q(&connection);
    q.setParamCheck(false);
    q.setSQL(sql);
    q.open();
    q.fetchAll();
    QStringList rows;
    for (qint64 row = 0; row < q.recordCount(); ++row) {
        QStringList fields;
        for (int f = 0; f < q.fieldCount(); ++f)
            fields << q.value(row, f);
        rows << fields.join('/');
    }
    rows.sort();
    return rows;
}

// What the query holds, as text to compare.
QStringList describe(const TacQuery &q)
{
    QStringList out;
    for (const TacQuerySource &s : q.sources)
        out << "source " + s.schema + "." + s.name + " " + s.alias;
    for (const TacQueryField &f : q.fields)
        out << QStringLiteral("field %1 %2 %3 alias=%4 out=%5 sort=%6/%7 group=%8 agg=%9 crit=%10")
                   .arg(QString::number(f.source), f.column, f.expression, f.alias, QString::number(f.output),
                        QString::number(int(f.sort)), QString::number(f.sortOrder), QString::number(f.grouping),
                        QString::number(int(f.aggregate)), f.criteria);
    for (const TacQueryLink &l : q.links)
        out << QStringLiteral("link %1 %2 %3=%4 kind=%5")
                   .arg(QString::number(l.left), QString::number(l.right), l.leftColumns.join(','), l.rightColumns.join(','),
                        QString::number(int(l.kind)));
    return out;
}

std::unique_ptr<TacSyntaxProvider> provider(const QString &name)
{
    if (name == "PostgreSQL")
        return std::make_unique<TacPGSQLSyntaxProvider>();
    if (name == "ANSI 92")
        return std::make_unique<TacSQL92SyntaxProvider>();
    return std::make_unique<TacSQL89SyntaxProvider>();
}

struct AqbDesign : AqbFixture {
    TacMetadataContainer &meta() { return qb().MetadataContainer(); }
    int add(TacQuery &q, const QString &name)
    {
        TacMetadataObject *object = meta().findRelation("qb_sales", name);
        EXPECT_NE(object, nullptr) << name.toStdString();
        return q.addSource(object->schema, object->name, object->oid, meta().columnsOf(*object));
    }
    // customer, its order lines (inner join) and the notes of their items (join of `kind`),
    // built as the diagram does: boxes added, columns ticked, links dragged, a kind chosen.
    TacQuery threeTables(TacJoinKind kind)
    {
        TacQuery q;
        const int c = add(q, "customer"), o = add(q, "Order Line"), n = add(q, "item_note");
        q.setTicked(c, "name", true);
        q.setTicked(o, "item", true);
        q.setTicked(n, "note", true);
        q.addLink(c, "id", o, "customer_id");
        const int link = q.addLink(n, "item", o, "item");   // dragged from the note onto the order line
        q.setJoinKind(link, kind);                           // the kind seen from the order line
        return q;
    }
    QPoint viewPoint(TacTableBox *box, const QPointF &local)
    {
        return qb().gvDesign->mapFromScene(box->mapToScene(local));
    }
};

TEST_F(AqbDesign, ThreeTablesWithAnInnerAndAnOuterJoinWriteRunAndReadBack)
{
    const QString select = "SELECT customer.name, \"Order Line\".item, item_note.note FROM ";
    const QString joined = "qb_sales.customer INNER JOIN qb_sales.\"Order Line\" ON customer.id = \"Order Line\".customer_id ";
    const struct {
        QString provider;
        TacJoinKind kind;
        QString sql;
        QStringList rows;
    } cases[] = {
        {"ANSI 92", TacJoinKind::Left,
         select + joined + "LEFT OUTER JOIN qb_sales.item_note ON \"Order Line\".item = item_note.item",
         {"Ann/ink/", "Ann/pen/blue", "Bob/pad/"}},
        {"PostgreSQL", TacJoinKind::Left,
         select + joined + "LEFT OUTER JOIN qb_sales.item_note ON \"Order Line\".item = item_note.item",
         {"Ann/ink/", "Ann/pen/blue", "Bob/pad/"}},
        {"PostgreSQL", TacJoinKind::Right,
         select + joined + "RIGHT OUTER JOIN qb_sales.item_note ON \"Order Line\".item = item_note.item",
         {"//soft", "Ann/pen/blue"}},
        {"ANSI 92", TacJoinKind::Full,
         select + joined + "FULL OUTER JOIN qb_sales.item_note ON \"Order Line\".item = item_note.item",
         {"//soft", "Ann/ink/", "Ann/pen/blue", "Bob/pad/"}},
        {"ANSI 89", TacJoinKind::Inner,
         select + "qb_sales.customer, qb_sales.\"Order Line\", qb_sales.item_note "
                  "WHERE customer.id = \"Order Line\".customer_id AND \"Order Line\".item = item_note.item",
         {"Ann/pen/blue"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.provider.toStdString() + " " + c.sql.toStdString());
        const TacQuery built = threeTables(c.kind);
        const QString sql = built.toSql(*provider(c.provider));
        EXPECT_EQ(sql, c.sql);
        EXPECT_EQ(rowsOf(*main.connection, sql), c.rows);
        const TacQuery read = readQuerySql(sql, meta());
        EXPECT_EQ(describe(read), describe(built));
        EXPECT_EQ(read.toSql(*provider(c.provider)), sql);
    }

    // ANSI 89 has no outer join the server takes: the query is not written, the kind is refused
    EXPECT_THROW(threeTables(TacJoinKind::Left).toSql(TacSQL89SyntaxProvider()), EAqbCannotWrite);
    window->ChooseSyntaxProvider("ANSI 89");
    qb().addObject("qb_sales", "customer");
    qb().addObject("qb_sales", "Order Line");
    ASSERT_EQ(qb().query().links.size(), 1);
    try {
        qb().setJoinKind(0, TacJoinKind::Left);
        ADD_FAILURE() << "an outer join was taken by ANSI 89";
    } catch (const std::runtime_error &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("inner joins only"));
    }
    EXPECT_EQ(qb().query().links[0].kind, TacJoinKind::Inner);
    EXPECT_TRUE(editor().contains("WHERE customer.id = \"Order Line\".customer_id"));
}

TEST_F(AqbDesign, GridRowsWriteWhereGroupingHavingAndOrderThatRunAndReadBack)
{
    const QString from = " FROM qb_sales.customer INNER JOIN qb_sales.\"Order Line\" ON customer.id = \"Order Line\".customer_id";
    const struct {
        const char *what;
        std::function<void(TacQuery &)> edit;
        QString sql;
        QStringList rows;
    } cases[] = {
        {"criteria on a ticked column",
         [](TacQuery &q) { q.fields[0].criteria = "like 'A%'"; },
         "SELECT customer.name, \"Order Line\".item" + from + " WHERE customer.name like 'A%'", {"Ann/ink", "Ann/pen"}},
        {"criteria on a row that is not shown, and an alias",
         [](TacQuery &q) {
             q.fields[1].alias = "What";
             TacQueryField hidden;
             hidden.source = 1;
             hidden.column = "customer_id";
             hidden.output = false;
             hidden.criteria = "between 2 and 3";
             q.fields << hidden;
         },
         "SELECT customer.name, \"Order Line\".item AS \"What\"" + from + " WHERE \"Order Line\".customer_id between 2 and 3",
         {"Bob/pad"}},
        {"a grouping with a counted, filtered and sorted aggregate",
         [](TacQuery &q) {
             q.fields[0].grouping = true;
             q.fields[1].aggregate = TacAggregate::Count;
             q.fields[1].alias = "n";
             q.fields[1].criteria = ">= 1";
             q.setSort(1, TacSortType::Desc);
             q.setSort(0, TacSortType::Asc);
         },
         "SELECT customer.name, COUNT(\"Order Line\".item) AS n" + from
             + " GROUP BY customer.name HAVING COUNT(\"Order Line\".item) >= 1 ORDER BY COUNT(\"Order Line\".item) DESC, customer.name ASC",
         {"Ann/2", "Bob/1"}},
        {"an expression row and a null test",
         [](TacQuery &q) {
             q.fields[1].output = false;
             q.fields[1].criteria = "is not null";
             const int e = q.addExpression("upper(customer.name) || '!'");
             q.fields[e].alias = "loud";
             q.fields.move(1, 2);   // rows that are not shown read back after the shown ones
         },
         "SELECT customer.name, upper(customer.name) || '!' AS loud" + from + " WHERE \"Order Line\".item is not null",
         {"Ann/ANN!", "Ann/ANN!", "Bob/BOB!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TacQuery q;
        const int customer = add(q, "customer"), line = add(q, "Order Line");
        q.setTicked(customer, "name", true);
        q.setTicked(line, "item", true);
        q.addLink(customer, "id", line, "customer_id");
        c.edit(q);
        for (const QString name : {"ANSI 92", "PostgreSQL"}) {
            const QString sql = q.toSql(*provider(name));
            EXPECT_EQ(sql, c.sql);
            EXPECT_EQ(rowsOf(*main.connection, sql), c.rows);
            const TacQuery read = readQuerySql(sql, meta());
            EXPECT_EQ(describe(read), describe(q));
        }
    }
}

TEST_F(AqbDesign, TypedConditionsKeepTheirTextAsCriteria)
{
    const QString from = "select c.name from qb_sales.customer c where ";
    const struct {
        QString where;
        QStringList criteria;
    } cases[] = {
        {"c.name = 'a and b' and c.id > 1", {"= 'a and b'", "> 1"}},
        {"c.id between 1 and 3 and c.name like 'A%'", {"between 1 and 3", "like 'A%'"}},
        {"c.id = case when c.name = 'x' and true then 1 else 2 end and c.name is not null",
         {"= case when c.name = 'x' and true then 1 else 2 end", "is not null"}},
        {"c.\"name\" in ('a;b', $$--$$, E'\\'')", {"in ('a;b', $$--$$, E'\\'')"}},
        {"c.id = 1 -- a note\n and c.name <> 'x'", {"= 1", "<> 'x'"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where.toStdString());
        const TacQuery q = readQuerySql(from + c.where, meta());
        QStringList criteria;
        for (const TacQueryField &f : q.fields)
            if (!f.criteria.isEmpty())
                criteria << f.criteria;
        QStringList expected = c.criteria;
        expected.sort();
        criteria.sort();
        EXPECT_EQ(criteria, expected);
        EXPECT_EQ(rowsOf(*main.connection, q.toSql(TacPGSQLSyntaxProvider())), rowsOf(*main.connection, from + c.where));
    }
}

TEST_F(AqbDesign, TypedStatementFillsTheGridAndGridEditsRewriteIt)
{
    window->ChooseSyntaxProvider("PostgreSQL");
    type("select c.name, count(o.id) as n from qb_sales.customer c left join qb_sales.\"Order Line\" o on c.id = o.customer_id "
         "where c.name like 'A%' group by c.name having count(o.id) > 0 order by n desc");
    ASSERT_TRUE(qb().lblFollow->isHidden()) << qb().cannotFollowReason().toStdString();
    TacColumnsGrid &grid = *qb().grColumns;
    ASSERT_EQ(grid.rowCount(), 3);   // two rows and the row for a new expression
    EXPECT_EQ(grid.item(0, TacColumnsGrid::colExpression)->text(), "c.name");
    EXPECT_EQ(grid.item(0, TacColumnsGrid::colGrouping)->checkState(), Qt::Checked);
    EXPECT_EQ(grid.item(0, TacColumnsGrid::colCriteria)->text(), "like 'A%'");
    EXPECT_EQ(grid.aggregateCombo(1)->currentText(), "Count");
    EXPECT_EQ(grid.item(1, TacColumnsGrid::colAlias)->text(), "n");
    EXPECT_EQ(grid.item(1, TacColumnsGrid::colCriteria)->text(), "> 0");
    EXPECT_EQ(grid.sortCombo(1)->currentText(), "Descending");
    EXPECT_EQ(grid.item(1, TacColumnsGrid::colSortOrder)->text(), "1");
    ASSERT_EQ(qb().query().links.size(), 1);
    EXPECT_EQ(qb().query().links[0].kind, TacJoinKind::Left);

    // editing a cell rewrites the SQL; a criteria that is not one condition is refused
    grid.item(0, TacColumnsGrid::colCriteria)->setText("= 'Bob'");
    EXPECT_EQ(editor(), "SELECT c.name, COUNT(o.id) AS n FROM qb_sales.customer c LEFT OUTER JOIN qb_sales.\"Order Line\" o "
                        "ON c.id = o.customer_id WHERE c.name = 'Bob' GROUP BY c.name HAVING COUNT(o.id) > 0 ORDER BY COUNT(o.id) DESC");
    EXPECT_EQ(rowsOf(*main.connection, editor()), QStringList{"Bob/1"});
    for (const QString bad : {"= 1; drop table qb_sales.customer", "= 1;", "= 1 -- the rest", "= 1 /* the rest */", "= 1 or true",
                              "order by 1", "+ 1 = 2"}) {
        expectErrorDialog(prompter, "is not one condition");
        grid.item(0, TacColumnsGrid::colCriteria)->setText(bad);
        EXPECT_EQ(qb().query().fields[0].criteria, "= 'Bob'");
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
    QTRY_COMPARE(grid.item(0, TacColumnsGrid::colCriteria)->text(), QString("= 'Bob'"));

    // a new expression typed in the last row becomes a row of its own; one that ends the
    // statement is refused
    expectErrorDialog(prompter, "is not one expression");
    grid.item(2, TacColumnsGrid::colExpression)->setText("1; drop table qb_sales.customer");
    QTRY_VERIFY(prompter.allAnswersUsed());
    EXPECT_EQ(qb().query().fields.size(), 2);
    grid.item(2, TacColumnsGrid::colExpression)->setText("length(c.name)");
    QTRY_COMPARE(grid.rowCount(), 4);
    EXPECT_TRUE(editor().startsWith("SELECT c.name, COUNT(o.id) AS n, length(c.name) FROM"));
    grid.sortCombo(2)->activated(1);
    EXPECT_TRUE(editor().endsWith("ORDER BY COUNT(o.id) DESC, length(c.name) ASC"));

    // the structure tree follows
    QTreeWidgetItem *query = qb().tvQueryStructure->topLevelItem(0)->child(0);
    EXPECT_EQ(qb().tvQueryStructure->topLevelItem(0)->text(0), "UNIONS");
    EXPECT_EQ(query->child(0)->text(0), "FIELDS");
    EXPECT_EQ(query->child(0)->childCount(), 3);
    EXPECT_EQ(query->child(1)->text(0), "FROM");
    EXPECT_EQ(query->child(1)->child(1)->child(0)->text(0), "LEFT OUTER JOIN c");
}

TEST_F(AqbDesign, DraggingAColumnOntoAnotherBoxWithTheMouseJoinsThem)
{
    window->ChooseSyntaxProvider("ANSI 92");
    window->resize(1200, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    qb().addObject("qb_sales", "customer");
    qb().addObject("qb_sales", "item_note");   // no key between them: no link yet
    ASSERT_TRUE(qb().query().links.isEmpty());
    TacTableBox *customer = qb().scDesign->box(0), *note = qb().scDesign->box(1);
    ASSERT_TRUE(customer && note);
    EXPECT_EQ(customer->boxSize().width(), 120);
    QWidget *viewport = qb().gvDesign->viewport();

    // a click on a check box ticks the column
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewPoint(customer, customer->checkRect(1).center()));
    EXPECT_TRUE(qb().query().isTicked(0, "name"));
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer CROSS JOIN qb_sales.item_note");

    // customer.name dragged onto item_note.item
    const QPoint from = viewPoint(customer, customer->rowRect(1).center());
    const QPoint to = viewPoint(note, note->rowRect(0).center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    ASSERT_EQ(qb().query().links.size(), 1);
    ASSERT_EQ(qb().scDesign->linkItems().size(), 1);
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer INNER JOIN qb_sales.item_note ON customer.name = item_note.item");

    // the title moves the box and the link follows
    const QPolygonF before = qb().scDesign->linkItems()[0]->route();
    const QPoint title = viewPoint(note, QPointF(30, 8));
    QTest::mousePress(viewport, Qt::LeftButton, {}, title);
    QTest::mouseMove(viewport, title + QPoint(40, 120));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, title + QPoint(40, 120));
    EXPECT_EQ(qb().query().sources[1].pos, QPointF(note->pos()));
    EXPECT_NE(qb().scDesign->linkItems()[0]->route().last(), before.last());

    // the grip resizes a box; the wheel scrolls the rows of a box too short for them all
    const QPoint grip = viewPoint(customer, QPointF(customer->boxSize().width() - 3, customer->boxSize().height() - 3));
    QTest::mousePress(viewport, Qt::LeftButton, {}, grip);
    QTest::mouseMove(viewport, grip + QPoint(60, -18));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, grip + QPoint(60, -18));
    EXPECT_EQ(customer->boxSize().width(), 180);
    EXPECT_EQ(qb().query().sources[0].size, customer->boxSize());
    ASSERT_EQ(customer->visibleRows(), 1);
    const QPoint inside = viewPoint(customer, customer->rowRect(0).center());
    QWheelEvent wheel(inside, viewport->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_EQ(customer->firstRow(), 1);
    EXPECT_EQ(customer->rowAt(customer->rowRect(1).center()), 1);   // "name" now where "id" stood

    // the link's pop-up menu sets the kind
    QTimer::singleShot(0, [] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions())
            if (action->text().startsWith("Left outer join"))
                action->trigger();
        menu->close();
    });
    qb().scDesign->linkMenu(qb().scDesign->linkItems()[0], QPoint(100, 100));
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer LEFT OUTER JOIN qb_sales.item_note ON customer.name = item_note.item");

    // Delete removes the selected box with its link
    qb().scDesign->clearSelection();
    customer->setSelected(true);
    qb().gvDesign->setFocus();
    QTest::keyClick(viewport, Qt::Key_Delete);
    ASSERT_EQ(qb().query().sources.size(), 1);
    EXPECT_TRUE(qb().scDesign->linkItems().isEmpty());
    EXPECT_EQ(editor(), "SELECT * FROM qb_sales.item_note");
}

TEST_F(AqbDesign, TheThreeLinkStylesDrawDifferentLines)
{
    qb().addObject("qb_sales", "customer");
    qb().addObject("qb_sales", "Order Line");
    const struct {
        QString option;
        TacLinkPainter painter;
        int points;
    } cases[] = {{"MS Access style", TacLinkPainter::Access, 4},
                 {"SQL Server Enterpise Manager style", TacLinkPainter::MSSQL, 4},
                 {"Simple style", TacLinkPainter::Simple, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option.toStdString());
        WriteUserString("Link painting style", c.option, kAqbKey);
        open();
        EXPECT_EQ(qb().LinkPainter, c.painter);
        qb().addObject("qb_sales", "customer");
        qb().addObject("qb_sales", "Order Line");
        ASSERT_EQ(qb().scDesign->linkItems().size(), 1);
        const QPolygonF route = qb().scDesign->linkItems()[0]->route();
        ASSERT_EQ(route.size(), c.points);
        if (c.painter == TacLinkPainter::Access) {   // stubs out of both rows, a line between them
            EXPECT_EQ(route[0].y(), route[1].y());
            EXPECT_EQ(route[2].y(), route[3].y());
            EXPECT_NE(route[1].y(), route[2].y());
        } else if (c.painter == TacLinkPainter::MSSQL) {   // an orthogonal connector
            EXPECT_EQ(route[0].y(), route[1].y());
            EXPECT_EQ(route[1].x(), route[2].x());
            EXPECT_EQ(route[2].y(), route[3].y());
        }
    }
}

TEST_F(AqbDesign, AppearanceOptionsShowAndTheAddObjectWindowAddsInItsListStyle)
{
    const struct {
        QString darkness, border, list;
        QColor ground;
        int frame;
        QListView::ViewMode mode;
    } cases[] = {
        {"Light gray on White", "3D style", "Icon style", Qt::white, QFrame::Panel | QFrame::Sunken, QListView::IconMode},
        {"Dark gray on Light gray", "Flat style", "List style", QColor(0xd8, 0xd8, 0xd8), QFrame::Box | QFrame::Plain, QListView::ListMode},
        {"Light gray on Dark gray", "No border", "Small Icon style", QColor(0x80, 0x80, 0x80), QFrame::NoFrame, QListView::ListMode},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.darkness.toStdString());
        WriteUserString("Bk image darkness", c.darkness, kAqbKey);
        WriteUserString("Border style", c.border, kAqbKey);
        WriteUserString("Add object list style", c.list, kAqbKey);
        open();
        EXPECT_EQ(qb().gvDesign->frameStyle(), c.frame);
        const QImage shot = qb().gvDesign->viewport()->grab().toImage();
        EXPECT_EQ(QColor(shot.pixel(8, 8)), c.ground);

        prompter.answerDialog([&](QDialog &d) {
            auto &w = dynamic_cast<TacAddObjectWindow &>(d);
            EXPECT_GE(w.minimumWidth(), 430);
            EXPECT_GE(w.minimumHeight(), 430);
            auto *tables = qobject_cast<QListWidget *>(w.pages[0]);
            EXPECT_NE(tables, nullptr);
            if (!tables)
                return int(QDialog::Rejected);
            EXPECT_EQ(tables->viewMode(), c.mode);
            const auto found = tables->findItems("qb_sales.customer", Qt::MatchExactly);
            EXPECT_EQ(found.size(), 1);
            if (found.isEmpty())
                return int(QDialog::Rejected);
            found[0]->setSelected(true);
            w.btnAdd->click();
            found[0]->setSelected(true);
            w.btnAdd->click();   // the same table twice
            return int(QDialog::Accepted);
        });
        qb().showAddObjectWindow();
        ASSERT_EQ(qb().query().sources.size(), 2);
        EXPECT_EQ(qb().query().sources[1].alias, "customer_1");
        EXPECT_EQ(editor(), "SELECT * FROM qb_sales.customer, qb_sales.customer customer_1");
    }
    WriteUserString("Add object list style", "Report style", kAqbKey);
    open();
    prompter.answerDialog([](QDialog &d) {
        EXPECT_NE(qobject_cast<QTreeWidget *>(dynamic_cast<TacAddObjectWindow &>(d).pages[0]), nullptr);
        return int(QDialog::Rejected);
    });
    qb().showAddObjectWindow();
}

} // namespace
