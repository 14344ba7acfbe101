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
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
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
    // Rows and fields are read by index once fetchAll has run. Example: customer Ann, item ink and
    // a null note give the fields "Ann", "ink" and "" and the row "Ann/ink/".
    for (qint64 row = 0; row < q.recordCount(); ++row) {
        QStringList fields;
        for (int f = 0; f < q.fieldCount(); ++f)
            fields << q.value(row, f);
        rows << fields.join('/');
    }
    // Sorting means a case's ORDER BY is checked only through the expected SQL text, never through
    // the row order.
    rows.sort();
    return rows;
}

// What the query holds, as text to compare.
QStringList describe(const TacQuery &q)
{
    // Writes one line per source, per field and per link, in the query's own order, so a read-back
    // query that differs in row order, alias, flags or link columns fails the comparison. Sort,
    // aggregate and link kind appear as the integer values of their enums.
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

// Any name other than "PostgreSQL" and "ANSI 92" falls through to the SQL-89 provider, and "ANSI
// 89" relies on that fall-through. Each call makes a new provider, which the callers dereference
// for one toSql call.
std::unique_ptr<TacSyntaxProvider> provider(const QString &name)
{
    if (name == "PostgreSQL")
        return std::make_unique<TacPGSQLSyntaxProvider>();
    if (name == "ANSI 92")
        return std::make_unique<TacSQL92SyntaxProvider>();
    return std::make_unique<TacSQL89SyntaxProvider>();
}

// The FROM clause of customerLines() below.
const QString kCustomerLinesFrom =
    " FROM qb_sales.customer INNER JOIN qb_sales.\"Order Line\" ON customer.id = \"Order Line\".customer_id";

// An edit of customerLines() below, the statement it writes and the rows that statement reads.
struct GridCase {
    // Label passed to SCOPED_TRACE, so a failing case names itself.
    const char *what;
    // Applied to a fresh customerLines() query before it is written.
    std::function<void(TacQuery &)> edit;
    // The exact text toSql must produce.
    QString sql;
    // The expected rows, already sorted as rowsOf returns them.
    QStringList rows;
};

// Fixture over the query builder. add() finds a qb_sales relation in the builder's metadata and
// returns the source index that addSource gives it. The helpers below use those indexes to tick
// columns and draw links.
struct AqbDesign : AqbFixture {
    TacMetadataContainer &meta() { return qb().MetadataContainer(); }
    int add(TacQuery &q, const QString &name)
    {
        TacMetadataObject *object = meta().findRelation("qb_sales", name);
        EXPECT_NE(object, nullptr) << name.toStdString();
        // The returned index is what setTicked and addLink take as a source number, so the order
        // of add calls fixes the numbers: 0, 1, 2.
        return q.addSource(object->schema, object->name, object->oid, meta().columnsOf(*object));
    }
    // customer, its order lines (inner join) and the notes of their items (join of `kind`),
    // built as the diagram does: boxes added, columns ticked, links dragged, a kind chosen.
    TacQuery threeTables(TacJoinKind kind)
    {
        // Three sources: c = 0, o = 1, n = 2.
        TacQuery q;
        const int c = add(q, "customer"), o = add(q, "Order Line"), n = add(q, "item_note");
        q.setTicked(c, "name", true);
        q.setTicked(o, "item", true);
        q.setTicked(n, "note", true);
        // The customer-to-order-line link keeps the default kind, which every case writes as INNER
        // JOIN or, in ANSI 89, as a WHERE condition.
        q.addLink(c, "id", o, "customer_id");
        const int link = q.addLink(n, "item", o, "item");   // dragged from the note onto the order line
        q.setJoinKind(link, kind);                           // the kind seen from the order line
        return q;
    }
    // customer and its order lines (inner join), a name and an item ticked
    TacQuery customerLines()
    {
        // Source 0 is customer and source 1 is the order line. The field rows are 0 =
        // customer.name and 1 = item, which the grid cases index directly.
        TacQuery q;
        const int customer = add(q, "customer"), line = add(q, "Order Line");
        q.setTicked(customer, "name", true);
        q.setTicked(line, "item", true);
        q.addLink(customer, "id", line, "customer_id");
        return q;
    }
    // Maps a point given in a box's own coordinates to the scene and then to the view. QTest mouse
    // events sent to the viewport expect coordinates of that kind.
    QPoint viewPoint(TacTableBox *box, const QPointF &local)
    {
        return qb().gvDesign->mapFromScene(box->mapToScene(local));
    }
};

TEST_F(AqbDesign, ThreeTablesWithAnInnerAndAnOuterJoinWriteRunAndReadBack)
{
    // Shared prefixes of the expected statements: the shown columns in tick order, then the inner
    // join that every dialect but ANSI 89 writes the same way.
    const QString select = "SELECT customer.name, \"Order Line\".item, item_note.note FROM ";
    const QString joined = "qb_sales.customer INNER JOIN qb_sales.\"Order Line\" ON customer.id = \"Order Line\".customer_id ";
    // Each case names a dialect, the join kind of the note-to-order-line link, the exact SQL and
    // its sorted rows. Example: the right outer join keeps the note "soft", which matches no order
    // line, so that row reads "//soft".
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
    // Every case is built, written, run, read back and written again. The two describe lists must
    // match, and the rewritten SQL must equal the first, so the round trip is stable in both
    // directions.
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
    // Checks the same rule through the live builder. Adding the two related tables makes their
    // link without a drag, as the assert on one link shows.
    window->ChooseSyntaxProvider("ANSI 89");
    qb().addObject("qb_sales", "customer");
    qb().addObject("qb_sales", "Order Line");
    ASSERT_EQ(qb().query().links.size(), 1);
    // setJoinKind must throw an error whose text contains "inner joins only". ADD_FAILURE is
    // reached only if no exception comes, and the lines after the catch check that the link kept
    // its inner kind and the editor kept the WHERE join.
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
    const QString from = kCustomerLinesFrom;
    // Each case edits customerLines(): field 0 is customer.name and field 1 is "Order Line".item,
    // both shown.
    const GridCase cases[] = {
        {"criteria on a ticked column",
         [](TacQuery &q) { q.fields[0].criteria = "like 'A%'"; },
         "SELECT customer.name, \"Order Line\".item" + from + " WHERE customer.name like 'A%'", {"Ann/ink", "Ann/pen"}},
        {"criteria on a row that is not shown, and an alias",
         [](TacQuery &q) {
             // Source 1 is the order line. The appended row is not shown, so its column appears
             // only in WHERE, after the join.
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
             // Criteria on the counted row go to HAVING, not WHERE. setSort is called for row 1
             // before row 0, and the ORDER BY keeps that order: COUNT DESC first, then name ASC.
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
             // Field 1 stays as a hidden filter. addExpression returns the new row's index, 2. The
             // move puts the hidden row after it, the order readQuerySql rebuilds.
             q.fields[1].output = false;
             q.fields[1].criteria = "is not null";
             const int e = q.addExpression("upper(customer.name) || '!'");
             q.fields[e].alias = "loud";
             q.fields.move(1, 2);   // rows that are not shown read back after the shown ones
         },
         "SELECT customer.name, upper(customer.name) || '!' AS loud" + from + " WHERE \"Order Line\".item is not null",
         {"Ann/ANN!", "Ann/ANN!", "Bob/BOB!"}},
        {"criteria on an expression row, shown and not shown",
         [](TacQuery &q) {
             // Criteria on an expression row are written with the expression in parentheses, both
             // for the shown row and for the hidden one.
             const int e = q.addExpression("upper(customer.name)");
             q.fields[e].criteria = "<> 'BOB'";
             const int hidden = q.addExpression("length(\"Order Line\".item) + 1");
             q.fields[hidden].output = false;
             q.fields[hidden].criteria = "= 4";
         },
         "SELECT customer.name, \"Order Line\".item, upper(customer.name)" + from
             + " WHERE (upper(customer.name)) <> 'BOB' AND (length(\"Order Line\".item) + 1) = 4",
         {"Ann/ink/ANN", "Ann/pen/ANN"}},
        {"an aggregate of an expression row with criteria and a sort",
         [](TacQuery &q) {
             // Making one row an aggregate groups the other shown rows. Worked numbers: Ann has id
             // 1, so MAX is 10, which fails "> 10"; Bob has id 2 and gives 20, the only row left.
             const int e = q.addExpression("customer.id * 10");
             q.setAggregate(e, TacAggregate::Max);
             q.fields[e].criteria = "> 10";
             q.setSort(e, TacSortType::Desc);
         },
         "SELECT customer.name, \"Order Line\".item, MAX(customer.id * 10)" + from
             + " GROUP BY customer.name, \"Order Line\".item HAVING (MAX(customer.id * 10)) > 10 ORDER BY MAX(customer.id * 10) DESC",
         {"Bob/pad/20"}},
        {"a criteria row of a grouped query ticked: shown and grouped",
         [](TacQuery &q) {
             // A hidden criteria row for customer_id already exists when the column is ticked. The
             // expected statement lists customer_id once: shown, filtered in WHERE and added to
             // GROUP BY, while the counted row stays out of the grouping.
             q.fields[0].grouping = true;
             q.setAggregate(1, TacAggregate::Count);
             q.fields[1].alias = "n";
             TacQueryField hidden;
             hidden.source = 1;
             hidden.column = "customer_id";
             hidden.output = false;
             hidden.criteria = "between 1 and 2";
             q.fields << hidden;
             q.setTicked(1, "customer_id", true);
         },
         "SELECT customer.name, COUNT(\"Order Line\".item) AS n, \"Order Line\".customer_id" + from
             + " WHERE \"Order Line\".customer_id between 1 and 2 GROUP BY customer.name, \"Order Line\".customer_id",
         {"Ann/2/1", "Bob/1/2"}},
        {"an expression row grouped and sorted",
         [](TacQuery &q) {
             // Unticking name removes its row, so index 0 is then the item row. That is why
             // setAggregate(0, Count) gives COUNT("Order Line".item) as the first column.
             q.setTicked(0, "name", false);
             const int e = q.addExpression("upper(customer.name)");
             q.fields[e].grouping = true;
             q.setSort(e, TacSortType::Desc);
             q.setAggregate(0, TacAggregate::Count);
         },
         "SELECT COUNT(\"Order Line\".item), upper(customer.name)" + from
             + " GROUP BY upper(customer.name) ORDER BY upper(customer.name) DESC",
         {"1/BOB", "2/ANN"}},
    };
    // Both dialects must write the same text for these cases, and each statement must run and read
    // back to the same query.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TacQuery q = customerLines();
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

// Names that need quoting everywhere, a key of two columns, a table joined to itself and the
// same long-named table three times: the SQL runs in each dialect and reads back the same.
TEST_F(AqbDesign, AwkwardNamesAndKeysWriteRunAndReadBack)
{
    // The names hold quotes, a semicolon and "%1", and the data rows must keep them unchanged.
    // longName builds the name that the fourth case adds three times.
    const QString odd = "Odd 'S\";%1", longName = QString(31, QChar(0xfc)) + "x";
    const struct {
        const char *what;
        std::function<void()> build;
        QStringList rows;
    } cases[] = {
        {"quoted names and a foreign key between them",
         [&] {
             // No addLink call here: the two rows seen depend on the builder joining Tab and Ref
             // by their foreign key. The alias holds double quotes and the criteria holds a
             // doubled single quote, so both must be quoted correctly in each dialect.
             qb().addObject(odd, "Tab 'T\";%1");
             qb().addObject(odd, "Ref %1");
             qb().setFieldTicked(0, "Val 'V\";%1", true);
             qb().setFieldTicked(1, "id", true);
             qb().changeQuery([](TacQuery &q) {
                 q.fields[0].alias = "A \"%1\";";
                 q.fields[0].criteria = "like 'o''%1%'";
             });
         },
         {"o'ne;%1/10", "o'ne;%1/11"}},
        {"a key of two columns",
         [&] {
             // As in the first case, the link comes from the key, here one of two columns, checked
             // in detail after the loop.
             qb().addObject("qb_sales", "pair_parent");
             qb().addObject("qb_sales", "pair_child");
             qb().setFieldTicked(0, "label", true);
             qb().setFieldTicked(1, "id", true);
         },
         {"1a/100", "1b/101"}},
        {"a table joined to itself",
         [&] {
             // The second staff box gets an alias of its own. The explicit link boss = id pairs
             // each employee with the boss's name.
             qb().addObject("qb_sales", "staff");
             qb().addObject("qb_sales", "staff");
             qb().setFieldTicked(0, "name", true);
             qb().setFieldTicked(1, "name", true);
             qb().addLink(0, "boss", 1, "id");
         },
         {"Ida/Eve", "Max/Eve"}},
        {"a name of 63 bytes three times",
         [&] {
             // The same table three times needs three distinct names in FROM. Only the third
             // copy's id is ticked, and the single expected row shows that the copies joined
             // without multiplying rows.
             for (int i = 0; i < 3; ++i)
                 qb().addObject("qb_sales", longName);
             qb().setFieldTicked(2, "id", true);
         },
         {"7"}},
    };
    // Every case runs under every dialect, starting from a cleared query. followSQL must accept
    // the builder's own statement, and its result must describe the same query; cannotFollowReason
    // explains a refusal.
    for (const QString provider : {"ANSI 89", "ANSI 92", "PostgreSQL"})
        for (const auto &c : cases) {
            SCOPED_TRACE(provider.toStdString() + ": " + c.what);
            window->ChooseSyntaxProvider(provider);
            qb().clearQuery();
            c.build();
            const QString sql = qb().SQL();
            EXPECT_EQ(rowsOf(*main.connection, sql), c.rows) << sql.toStdString();
            const TacQuery built = qb().query();
            ASSERT_TRUE(qb().followSQL(sql)) << sql.toStdString() << ": " << qb().cannotFollowReason().toStdString();
            EXPECT_EQ(describe(qb().query()), describe(built));
        }
    // The automatic link of the two-column key keeps the key's pairs in step by position: k2 goes
    // with p2 and k1 with p1.
    qb().clearQuery();
    qb().addObject("qb_sales", "pair_parent");
    qb().addObject("qb_sales", "pair_child");
    ASSERT_EQ(qb().query().links.size(), 1);
    EXPECT_EQ(qb().query().links[0].leftColumns, QStringList({"k2", "k1"}));
    EXPECT_EQ(qb().query().links[0].rightColumns, QStringList({"p2", "p1"}));
}

// Once a row is aggregated or grouped, every other column the query shows or sorts by is
// grouped too, so what the grid builds is a statement the server runs.
TEST_F(AqbDesign, AGroupedQueryGroupsTheColumnsItShowsOrSorts)
{
    // All cases are written for PostgreSQL only, and each statement must be accepted by the server
    // as grouped.
    const QString from = kCustomerLinesFrom;
    const GridCase cases[] = {
        {"an aggregate",
         [](TacQuery &q) { q.setAggregate(1, TacAggregate::Count); },
         "SELECT customer.name, COUNT(\"Order Line\".item)" + from + " GROUP BY customer.name", {"Ann/2", "Bob/1"}},
        {"an aggregate sorted, a column ticked after it",
         [](TacQuery &q) {
             // The column ticked after the aggregate joins GROUP BY, so the statement still runs.
             q.setAggregate(1, TacAggregate::Max);
             q.setSort(1, TacSortType::Desc);
             q.setTicked(0, "id", true);
         },
         "SELECT customer.name, MAX(\"Order Line\".item), customer.id" + from
             + " GROUP BY customer.name, customer.id ORDER BY MAX(\"Order Line\".item) DESC",
         {"Ann/pen/1", "Bob/pad/2"}},
        {"expressions: one of columns is grouped, an aggregate one and a constant are not",
         [](TacQuery &q) {
             // Of the added expressions, upper(...) and the sorted length(...) read columns and
             // are grouped. count(*) is already an aggregate and 'x' is a constant, so neither is
             // grouped. setSort takes the index that addExpression returns.
             q.addExpression("upper(customer.name)");
             q.addExpression("count(*)");
             q.addExpression("'x'");
             q.setAggregate(1, TacAggregate::Count);
             q.setSort(q.addExpression("length(customer.name)"), TacSortType::Asc);
         },
         "SELECT customer.name, COUNT(\"Order Line\".item), upper(customer.name), count(*), 'x', length(customer.name)" + from
             + " GROUP BY customer.name, upper(customer.name), length(customer.name) ORDER BY length(customer.name) ASC",
         {"Ann/2/ANN/2/x/3", "Bob/1/BOB/1/x/3"}},
        {"a grouping, and a sort on a column that is not shown",
         [](TacQuery &q) {
             // Unticking item removes row 1, so the appended hidden id row becomes index 1.
             // Sorting by that row adds customer.id to GROUP BY even though it is not shown.
             q.setGrouping(0, true);
             q.setTicked(1, "item", false);
             TacQueryField hidden;
             hidden.source = 0;
             hidden.column = "id";
             hidden.output = false;
             q.fields << hidden;
             q.setSort(1, TacSortType::Asc);
         },
         "SELECT customer.name" + from + " GROUP BY customer.name, customer.id ORDER BY customer.id ASC", {"Ann", "Bob"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TacQuery q = customerLines();
        c.edit(q);
        const QString sql = q.toSql(TacPGSQLSyntaxProvider());
        EXPECT_EQ(sql, c.sql);
        EXPECT_EQ(rowsOf(*main.connection, sql), c.rows);
    }

    // a constant is no sort or grouping the server takes as such ("2" would be a position)
    for (const QString constant : {"2", "'x'"}) {
        // The customer source has no ticked column, so the constant is field 0, the only row. It
        // is refused first as a sort; then, with the sort cleared, it is refused again as a
        // grouping.
        TacQuery q;
        add(q, "customer");
        q.setSort(q.addExpression(constant), TacSortType::Asc);
        EXPECT_THROW(q.toSql(TacPGSQLSyntaxProvider()), EAqbCannotWrite) << constant.toStdString();
        q.setSort(0, TacSortType::None);
        q.fields[0].grouping = true;
        EXPECT_THROW(q.toSql(TacPGSQLSyntaxProvider()), EAqbCannotWrite) << constant.toStdString();
    }

    // a grouped query that shows no column cannot show "*" either
    {
        // The only row is a hidden COUNT with criteria, which leaves nothing to show. A "*" list
        // would not be valid alongside a grouping, so writing is refused.
        TacQuery q;
        add(q, "customer");
        q.setTicked(0, "name", true);
        q.setAggregate(0, TacAggregate::Count);
        q.fields[0].criteria = "> 0";
        q.fields[0].output = false;
        EXPECT_THROW(q.toSql(TacPGSQLSyntaxProvider()), EAqbCannotWrite);
    }

    // the grid's aggregate cell takes the same road
    window->ChooseSyntaxProvider("PostgreSQL");
    // The typed statement fills the grid: two rows plus the empty row for a new expression, hence
    // three.
    type("select customer.name, \"Order Line\".item" + from);
    ASSERT_EQ(qb().grColumns->rowCount(), 3);
    // Emitting activated with Count's enum value acts like a pick in the combo. Row 0 then gets
    // its grouping box ticked, and the editor's SQL runs and counts.
    qb().grColumns->aggregateCombo(1)->activated(int(TacAggregate::Count));
    EXPECT_EQ(qb().grColumns->item(0, TacColumnsGrid::colGrouping)->checkState(), Qt::Checked);
    EXPECT_EQ(rowsOf(*main.connection, editor()), QStringList({"Ann/2", "Bob/1"}));
}

TEST_F(AqbDesign, TypedConditionsKeepTheirTextAsCriteria)
{
    // Each case appends to one WHERE prefix. The expected criteria are what remains of each
    // condition once its column is taken off.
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
    // Criteria are collected from every field and sorted on both sides, so the test does not
    // depend on the field order. The statement rewritten from the grid must then return the same
    // rows as the typed one.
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
    // The dialect is set first, so the rewritten SQL uses PostgreSQL's forms.
    window->ChooseSyntaxProvider("PostgreSQL");
    type("select c.name, count(o.id) as n from qb_sales.customer c left join qb_sales.\"Order Line\" o on c.id = o.customer_id "
         "where c.name like 'A%' group by c.name having count(o.id) > 0 order by n desc");
    // A hidden follow label means the builder read the statement. Otherwise the message shows the
    // reason it gave.
    ASSERT_TRUE(qb().lblFollow->isHidden()) << qb().cannotFollowReason().toStdString();
    TacColumnsGrid &grid = *qb().grColumns;
    ASSERT_EQ(grid.rowCount(), 3);   // two rows and the row for a new expression
    EXPECT_EQ(grid.item(0, TacColumnsGrid::colExpression)->text(), "c.name");
    EXPECT_EQ(grid.item(0, TacColumnsGrid::colGrouping)->checkState(), Qt::Checked);
    EXPECT_EQ(grid.item(0, TacColumnsGrid::colCriteria)->text(), "like 'A%'");
    // The aggregate is read from count(o.id), and the alias n in ORDER BY is matched to that row
    // as a descending sort, first in order.
    EXPECT_EQ(grid.aggregateCombo(1)->currentText(), "Count");
    EXPECT_EQ(grid.item(1, TacColumnsGrid::colAlias)->text(), "n");
    EXPECT_EQ(grid.item(1, TacColumnsGrid::colCriteria)->text(), "> 0");
    EXPECT_EQ(grid.sortCombo(1)->currentText(), "Descending");
    EXPECT_EQ(grid.item(1, TacColumnsGrid::colSortOrder)->text(), "1");
    ASSERT_EQ(qb().query().links.size(), 1);
    EXPECT_EQ(qb().query().links[0].kind, TacJoinKind::Left);

    // editing a cell rewrites the SQL; a criteria that is not one condition is refused
    grid.item(0, TacColumnsGrid::colCriteria)->setText("= 'Bob'");
    // The cell edit rewrites the whole statement. "left join" becomes LEFT OUTER JOIN, and ORDER
    // BY names the aggregate itself rather than its alias.
    EXPECT_EQ(editor(), "SELECT c.name, COUNT(o.id) AS n FROM qb_sales.customer c LEFT OUTER JOIN qb_sales.\"Order Line\" o "
                        "ON c.id = o.customer_id WHERE c.name = 'Bob' GROUP BY c.name HAVING COUNT(o.id) > 0 ORDER BY COUNT(o.id) DESC");
    EXPECT_EQ(rowsOf(*main.connection, editor()), QStringList{"Bob/1"});
    // Each text is more than one condition, or is not a condition at all. Each must raise the
    // error dialog and leave the stored criteria unchanged.
    for (const QString bad : {"= 1; drop table qb_sales.customer", "= 1;", "= 1 -- the rest", "= 1 /* the rest */", "= 1 or true",
                              "order by 1", "+ 1 = 2"}) {
        // The answer is registered before setText, because the dialog opens while the cell change
        // is handled.
        expectErrorDialog(prompter, "is not one condition");
        grid.item(0, TacColumnsGrid::colCriteria)->setText(bad);
        EXPECT_EQ(qb().query().fields[0].criteria, "= 'Bob'");
        EXPECT_TRUE(prompter.allAnswersUsed());
    }
    // The cell's text goes back to the kept criteria, possibly after the refusal returns, so the
    // test waits for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.item(0, TacColumnsGrid::colCriteria)->text() == "= 'Bob'"; }));

    // a new expression typed in the last row becomes a row of its own; one that ends the
    // statement is refused
    expectErrorDialog(prompter, "is not one expression");
    // A refused expression adds no row, so the query keeps its two fields.
    grid.item(2, TacColumnsGrid::colExpression)->setText("1; drop table qb_sales.customer");
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompter.allAnswersUsed(); }));
    EXPECT_EQ(qb().query().fields.size(), 2);
    // An accepted expression becomes row 2, and a new empty row follows, making four.
    grid.item(2, TacColumnsGrid::colExpression)->setText("length(c.name)");
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid.rowCount() == 4; }));
    EXPECT_TRUE(editor().startsWith("SELECT c.name, COUNT(o.id) AS n, length(c.name) FROM"));
    // Combo index 1 is Ascending, as the ORDER BY shows. The new sort comes after the existing
    // descending one.
    grid.sortCombo(2)->activated(1);
    EXPECT_TRUE(editor().endsWith("ORDER BY COUNT(o.id) DESC, length(c.name) ASC"));

    // the structure tree follows
    QTreeWidgetItem *query = qb().tvQueryStructure->topLevelItem(0)->child(0);
    // The tree shows a UNIONS node over the query, with FIELDS holding the three rows and FROM
    // holding the join.
    EXPECT_EQ(qb().tvQueryStructure->topLevelItem(0)->text(0), "UNIONS");
    EXPECT_EQ(query->child(0)->text(0), "FIELDS");
    EXPECT_EQ(query->child(0)->childCount(), 3);
    EXPECT_EQ(query->child(1)->text(0), "FROM");
    EXPECT_EQ(query->child(1)->child(1)->child(0)->text(0), "LEFT OUTER JOIN c");
}

TEST_F(AqbDesign, DraggingAColumnOntoAnotherBoxWithTheMouseJoinsThem)
{
    // The window is sized and shown so that mouse events reach real positions in the view.
    window->ChooseSyntaxProvider("ANSI 92");
    window->resize(1200, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    qb().addObject("qb_sales", "customer");
    qb().addObject("qb_sales", "item_note");   // no key between them: no link yet
    ASSERT_TRUE(qb().query().links.isEmpty());
    TacTableBox *customer = qb().scDesign->box(0), *note = qb().scDesign->box(1);
    ASSERT_TRUE(customer && note);
    // The default box width, compared after the resize below.
    EXPECT_EQ(customer->boxSize().width(), 120);
    QWidget *viewport = qb().gvDesign->viewport();

    // a click on a check box ticks the column
    QTest::mouseClick(viewport, Qt::LeftButton, {}, viewPoint(customer, customer->checkRect(1).center()));
    // Check box 1 is the name row, the same row the drag below starts from. With no link the two
    // boxes are written as a CROSS JOIN.
    EXPECT_TRUE(qb().query().isTicked(0, "name"));
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer CROSS JOIN qb_sales.item_note");

    // customer.name dragged onto item_note.item
    const QPoint from = viewPoint(customer, customer->rowRect(1).center());
    // Row 0 of item_note is its item column, the target of the join.
    const QPoint to = viewPoint(note, note->rowRect(0).center());
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // The midpoint move gives the scene a move event between press and release, as a real drag
    // does.
    QTest::mouseMove(viewport, (from + to) / 2);
    QTest::mouseMove(viewport, to);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    ASSERT_EQ(qb().query().links.size(), 1);
    ASSERT_EQ(qb().scDesign->linkItems().size(), 1);
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer INNER JOIN qb_sales.item_note ON customer.name = item_note.item");

    // the title moves the box and the link follows
    const QPolygonF before = qb().scDesign->linkItems()[0]->route();
    // A point 8 pixels down lies in the box title, where a press starts a move rather than a tick
    // or a link drag.
    const QPoint title = viewPoint(note, QPointF(30, 8));
    QTest::mousePress(viewport, Qt::LeftButton, {}, title);
    QTest::mouseMove(viewport, title + QPoint(40, 120));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, title + QPoint(40, 120));
    // The source's stored position follows the box, so the query keeps where it was dropped.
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
    // An angle delta of -120 is one wheel notch down, which scrolls the box by one row.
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
    // The kind chosen from the menu rewrites the join in the editor.
    qb().scDesign->linkMenu(qb().scDesign->linkItems()[0], QPoint(100, 100));
    EXPECT_EQ(editor(), "SELECT customer.name FROM qb_sales.customer LEFT OUTER JOIN qb_sales.item_note ON customer.name = item_note.item");

    // Delete removes the selected box with its link
    qb().scDesign->clearSelection();
    // The key press reaches the scene only when the view has focus. Deleting the box also removes
    // its link, and the editor falls back to "*" for the remaining table.
    customer->setSelected(true);
    qb().gvDesign->setFocus();
    QTest::keyClick(viewport, Qt::Key_Delete);
    ASSERT_EQ(qb().query().sources.size(), 1);
    EXPECT_TRUE(qb().scDesign->linkItems().isEmpty());
    EXPECT_EQ(editor(), "SELECT * FROM qb_sales.item_note");
}

// A table dragged from the metadata tree onto the design pane becomes a box where it is
// dropped, whatever its name holds.
TEST_F(AqbDesign, TablesDraggedFromTheTreeAreAddedWhereDropped)
{
    window->resize(1200, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The second name holds a line break, so it must pass through the tree's mime data unchanged.
    const QStringList names = {"customer", "two\nlines"};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        QTreeWidgetItem *item = metadataItem("qb_sales", names[i]);
        ASSERT_NE(item, nullptr);
        QTreeWidget *tree = qb().tvMetadata;
        // The mime data comes from the tree's model for that one item, the same data a real drag
        // would carry.
        std::unique_ptr<QMimeData> mime(tree->model()->mimeData({tree->indexFromItem(item)}));
        ASSERT_NE(mime, nullptr);
        // Each drop is 200 pixels further right, so the boxes land apart.
        const QPoint at(60 + 200 * i, 80);
        // as a drag does: the pane accepts it on entering, then takes the drop
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(qb().gvDesign->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(qb().gvDesign->viewport(), &drop);
        ASSERT_EQ(qb().query().sources.size(), i + 1);
        EXPECT_EQ(qb().query().sources[i].name, names[i]);
        // The box's top-left corner is the drop point mapped to scene coordinates.
        EXPECT_EQ(qb().scDesign->box(i)->pos(), qb().gvDesign->mapToScene(at));
    }
}

// A box added without a place goes where it covers no other box, also beside boxes the user
// dropped lower down the pane.
TEST_F(AqbDesign, BoxesAddedWithoutAPlaceCoverNoOtherBox)
{
    window->resize(1200, 800);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Two boxes are placed by hand, one of them lower down, before six boxes without a place,
    // including a second customer.
    qb().addObject("qb_sales", "customer", QPointF(30, 150));
    qb().addObject("qb_sales", "Order Line", QPointF(400, 60));
    for (const QString name : {"item_note", "staff", "pair_parent", "pair_child", "big_customer", "customer"})
        qb().addObject("qb_sales", name);
    // The visible scene area. Every box must end inside it on the right and must not overlap any
    // box added before it.
    const QRectF seen = qb().gvDesign->mapToScene(qb().gvDesign->viewport()->rect()).boundingRect();
    const auto &boxes = qb().scDesign->boxes();
    ASSERT_EQ(boxes.size(), 8);
    for (int i = 0; i < boxes.size(); ++i) {
        const QRectF r = boxes[i]->sceneBoundingRect();
        EXPECT_LE(r.right(), seen.right()) << boxes[i]->title().toStdString();
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(r.intersects(boxes[j]->sceneBoundingRect()))
                << boxes[i]->title().toStdString() << " covers " << boxes[j]->title().toStdString();
    }
}

// A link between two boxes with a third one between them goes round that box, so it is not
// taken for a link of the middle box and its join mark shows.
TEST_F(AqbDesign, ALinkGoesRoundTheBoxesBetweenItsEnds)
{
    // A segment counts as crossing when either end lies inside the rectangle or it meets an edge.
    // BoundedIntersection means the crossing point lies within both segments, not on their
    // extensions.
    auto crosses = [](const QLineF &line, const QRectF &r) {
        if (r.contains(line.p1()) || r.contains(line.p2()))
            return true;
        const QLineF edges[] = {{r.topLeft(), r.topRight()}, {r.topRight(), r.bottomRight()},
                                {r.bottomRight(), r.bottomLeft()}, {r.bottomLeft(), r.topLeft()}};
        return std::any_of(std::begin(edges), std::end(edges),
                           [&](const QLineF &e) { return line.intersects(e, nullptr) == QLineF::BoundedIntersection; });
    };
    for (const QString style : {"MS Access style", "SQL Server Enterpise Manager style"}) {
        SCOPED_TRACE(style.toStdString());
        // The style is written to the settings, and open() starts the builder again so the setting
        // is read.
        WriteUserString("Link painting style", style, kAqbKey);
        open();
        window->resize(1200, 800);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Three boxes in a row at the same height, with item_note between the two ends of the
        // link.
        qb().addObject("qb_sales", "customer", QPointF(20, 40));
        qb().addObject("qb_sales", "item_note", QPointF(200, 40));
        qb().addObject("qb_sales", "pair_parent", QPointF(380, 40));
        qb().addLink(0, "name", 2, "label");
        ASSERT_EQ(qb().scDesign->linkItems().size(), 1);
        const QPolygonF route = qb().scDesign->linkItems()[0]->route();
        const QRectF middle = qb().scDesign->box(1)->sceneBoundingRect();
        for (int i = 0; i + 1 < route.size(); ++i)
            EXPECT_FALSE(crosses(QLineF(route[i], route[i + 1]), middle)) << "segment " << i;
        // it still starts and ends at the rows it joins
        EXPECT_EQ(route.first(), qb().scDesign->box(0)->rowAnchor(1, true));
        EXPECT_EQ(route.last(), qb().scDesign->box(2)->rowAnchor(2, false));
        // and follows when the middle box moves away
        qb().scDesign->box(1)->setPos(200, 300);
        EXPECT_EQ(qb().scDesign->linkItems()[0]->route().size(), 4);
    }
}

// In the main window on a 1280 x 800 screen, beside the schema browser, every column of the
// grid shows whole, the criteria cell last, also with the query structure tree open.
TEST_F(AqbDesign, TheColumnsGridFitsTheWindowOnASmallScreen)
{
    // The window is sized so that the grid fits the space that the comment above describes.
    window->resize(990, 690);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    TacColumnsGrid &grid = *qb().grColumns;
    const QHeaderView *header = grid.horizontalHeader();
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "with the structure tree" : "without the structure tree");
        // The tree is shown or hidden through the window's action, as a user does.
        window->actTreeSQL->setChecked(tree);
        // (QTRY_* failures do not reach the test runner: the waits assert)
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // the splitter has made room for the tree
            return qb().tvQueryStructure->isVisible() == tree
                   && (!tree || (qb().tvQueryStructure->width() > 0 && qb().tvQueryStructure->x() + qb().tvQueryStructure->width() <= qb().width()
                                 && grid.mapTo(&qb(), QPoint(grid.width(), 0)).x() <= qb().tvQueryStructure->x()));
        }));
        // The criteria column, the last one, ends within the viewport and is at least 60 pixels
        // wide.
        EXPECT_LE(header->sectionViewportPosition(TacColumnsGrid::colCriteria) + header->sectionSize(TacColumnsGrid::colCriteria),
                  grid.viewport()->width());
        EXPECT_GE(header->sectionSize(TacColumnsGrid::colCriteria), 60);
        for (int c = 0; c < grid.columnCount(); ++c) {
            const QString caption = grid.horizontalHeaderItem(c)->text();
            // Each column is at least its caption's width plus 8 pixels.
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(caption) + 8) << caption.toStdString();
        }
    }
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
    // For each option the settings are written and the builder reopened. The reopened builder's
    // LinkPainter must match the option, and the two related tables are added again to draw their
    // link.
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
        // Access and MSSQL both use four points but differ in shape. Only the MSSQL route needs
        // its middle segment vertical.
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
    // Each case writes three options and lists the frame style, background colour and list view
    // mode they must give.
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
        // The options are written before open() because the reopened builder reads them.
        WriteUserString("Bk image darkness", c.darkness, kAqbKey);
        WriteUserString("Border style", c.border, kAqbKey);
        WriteUserString("Add object list style", c.list, kAqbKey);
        open();
        EXPECT_EQ(qb().gvDesign->frameStyle(), c.frame);
        const QImage shot = qb().gvDesign->viewport()->grab().toImage();
        // The pixel at (8, 8) of the viewport's image shows the background colour.
        EXPECT_EQ(QColor(shot.pixel(8, 8)), c.ground);

        // The answer runs when the add-object window opens. It checks the minimum size and the
        // view mode of the first page, then adds qb_sales.customer twice. If the list or the item
        // is missing it rejects the dialog, so the test does not hang.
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
        // The second customer gets the alias customer_1. With no link between them, the two appear
        // as a comma list.
        qb().showAddObjectWindow();
        ASSERT_EQ(qb().query().sources.size(), 2);
        EXPECT_EQ(qb().query().sources[1].alias, "customer_1");
        EXPECT_EQ(editor(), "SELECT * FROM qb_sales.customer, qb_sales.customer customer_1");
    }
    // Report style is the one style in which the first page is a tree widget, not a list.
    WriteUserString("Add object list style", "Report style", kAqbKey);
    open();
    prompter.answerDialog([](QDialog &d) {
        EXPECT_NE(qobject_cast<QTreeWidget *>(dynamic_cast<TacAddObjectWindow &>(d).pages[0]), nullptr);
        return int(QDialog::Rejected);
    });
    qb().showAddObjectWindow();
}

// A criteria row of a grouped query shown from the grid's Output box (as from the diagram) is
// grouped: the query runs on the server.
TEST_F(AqbDesign, ARowShownFromTheGridInAGroupedQueryIsGrouped)
{
    // The typed statement gives three rows: name, the count and a hidden criteria row for
    // customer.id.
    type("select customer.name, count(customer.id) from qb_sales.customer where customer.id > 0 group by customer.name");
    ASSERT_EQ(qb().query().fields.size(), 3);
    QTableWidgetItem *output = qb().grColumns->item(2, TacColumnsGrid::colOutput);
    // Ticking Output shows the hidden row, and processEvents lets the change reach the query
    // before the editor is read.
    output->setCheckState(Qt::Checked);
    QCoreApplication::processEvents();
    EXPECT_EQ(editor(), QString("SELECT customer.name, COUNT(customer.id), customer.id FROM qb_sales.customer "
                                "WHERE customer.id > 0 GROUP BY customer.name, customer.id"));
    // The query is re-run on the server: with customer.id grouped, the statement must run without
    // throwing.
    EXPECT_NO_THROW(rowsOf(*main.connection, editor()));
}

} // namespace
