// The index, sequence, tablespace and user windows against the test server: the general page,
// the source text and the dependencies, for names that need quoting.
#include "objwin2testenv.h"

#include "objects/fracxgrid.h"
#include "objects/fradependencies.h"
#include "objects/frmindex.h"
#include "objects/frmsequences.h"
#include "objects/frmtablespace.h"
#include "objects/frmuser.h"

#include "browser/objectwindows.h"
#include "browser/treeutils.h"
#include "editor/fraecsql.h"
#include "objects/objectwindowfactory.h"
#include "platform/db/pgquote.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <Qsci/qsciscintilla.h>
#include <QHeaderView>
#include <QTableView>
#include <QApplication>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Opens the window as the schema browser does (caption and names set, then shown).
template <class D> std::unique_ptr<D> opened(const QString &caption, const QString &name, const QString &schema)
{
    // The names must be set before show(), since showing is what loads the object; the
    // lost-connection test gets its error from show() itself.
    auto dialog = std::make_unique<D>();
    dialog->setWindowTitle(caption);
    dialog->setDObjName(name);
    dialog->setDSchema(schema);
    dialog->show();
    return dialog;
}

// Finds the edit by object name. A missing one fails the test and returns "<missing>", so the
// comparison fails too rather than dereferencing null. Every field must also be read-only.
QString field(QWidget &w, const char *name)
{
    auto *edit = w.findChild<QLineEdit *>(name);
    EXPECT_TRUE(edit) << name;
    if (!edit)
        return "<missing>";
    EXPECT_TRUE(edit->isReadOnly()) << name;
    return edit->text();
}

// A missing box fails the test and counts as unticked.
bool ticked(QWidget &w, const char *name)
{
    auto *box = w.findChild<QCheckBox *>(name);
    EXPECT_TRUE(box) << name;
    return box && box->isChecked();
}

QStringList tabs(QTabWidget *pages)
{
    QStringList captions;
    for (int i = 0; i < pages->count(); ++i)
        captions << pages->tabText(i);
    return captions;
}

// Each test gets a fresh ObjWin2Main, which connects and sets formppal, and a ScriptedPrompter
// whose records show whether any dialog or message was raised.
class ObjectDialogs : public ::testing::Test {
protected:
    ObjWin2Main main;
    ScriptedPrompter prompter;
};

TEST_F(ObjectDialogs, TheIndexWindowShowsTheIndexAndItsDependencies)
{
    // The caption joins schema and name unquoted. Both contain double quotes, so the window has to
    // quote or bind them to find Ta"ble_pkey.
    auto w = opened<TformIndex>(kOddSchema + ".Ta\"ble_pkey", "Ta\"ble_pkey", kOddSchema);
    EXPECT_EQ(tabs(w->cxpacoIndex), QStringList({"&General", "&Source", "&Dependencies"}));
    EXPECT_EQ(w->cxlaHeading->text(), "Index ");
    EXPECT_EQ(w->btnCancel->text(), "&Close");
    EXPECT_EQ(field(*w, "cxteedname"), "Ta\"ble_pkey");
    EXPECT_EQ(field(*w, "cxteedTable"), "Ta\"ble");
    EXPECT_EQ(field(*w, "cxteedTablespace"), "");
    EXPECT_EQ(field(*w, "cxteedType"), "btree");
    EXPECT_TRUE(ticked(*w, "cxchkPrimary"));
    EXPECT_TRUE(ticked(*w, "cxchkUnique"));
    // In server notation an embedded quote is doubled: Ta"ble_pkey becomes "Ta""ble_pkey". That
    // name is bound as $1 and cast to regclass.
    EXPECT_EQ(w->sourceText(),
              queryValue(*main.connection, "SELECT pg_get_indexdef($1::regclass)", {"\"Odd \"\"Schema\".\"Ta\"\"ble_pkey\""}));
    EXPECT_EQ(w->Doid(), regOid(*main.connection, "regclass", "\"Odd \"\"Schema\".\"Ta\"\"ble_pkey\""));
    // This is the same charset value table_test expects for the editor charset "Baltic" that the
    // fixture sets.
    EXPECT_EQ(w->fraRef->fraRefUp->DCharset(), 186);

    w->cxpacoIndex->setCurrentIndex(2);
    const QStringList down = gridRows(*w->fraRef->fraRefDown);
    EXPECT_TRUE(down.contains(kOddSchema + "|Primary Key|Ta\"ble|Ta\"ble_pkey")) << down.join('\n').toStdString();
    // the four columns side by side: "Reference" is not behind a scroll bar
    w->show();
    // Showing and processing events lets the layout run, so the header has real geometry. The
    // right edge of the fourth section must lie within the viewport.
    QApplication::processEvents();
    QHeaderView *header = w->fraRef->fraRefDown->cxGrid->horizontalHeader();
    EXPECT_LE(header->sectionViewportPosition(3) + header->sectionSize(3), header->viewport()->width());

    // A plain index whose name holds a space and a quote leaves both boxes unticked. ix_label is
    // unique on an expression, and its source shows lower(label).
    auto plain = opened<TformIndex>(kOddSchema + ".Ix \"q", "Ix \"q", kOddSchema);
    EXPECT_EQ(field(*plain, "cxteedname"), "Ix \"q");
    EXPECT_FALSE(ticked(*plain, "cxchkPrimary"));
    EXPECT_FALSE(ticked(*plain, "cxchkUnique"));
    auto unique = opened<TformIndex>(kOddSchema + ".ix_label", "ix_label", kOddSchema);
    EXPECT_FALSE(ticked(*unique, "cxchkPrimary"));
    EXPECT_TRUE(ticked(*unique, "cxchkUnique"));
    EXPECT_TRUE(unique->sourceText().contains("lower(label)")) << unique->sourceText().toStdString();
}

TEST_F(ObjectDialogs, AnIndexWithoutSchemaIsNotFound)
{
    // With no schema the caption starts with a dot. Nothing is found, the pages stay empty and no
    // dialog is raised.
    auto w = opened<TformIndex>(".Ix \"q", "Ix \"q", QString());
    EXPECT_EQ(field(*w, "cxteedname"), "");
    EXPECT_EQ(w->sourceText(), "");
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(ObjectDialogs, TheSequenceWindowShowsItsSettingsAndTheValueNextvalGives)
{
    PgConnection &c = *main.connection;
    // With is_called false, the next nextval returns 20 itself, which is what the window must
    // show.
    c.executeCommand("SELECT setval('\"Odd \"\"Schema\".\"Se\"\"q\"', 20, false)");
    {
        auto w = opened<TformSequences>(kOddSchema + ".Se\"q", "Se\"q", kOddSchema);
        EXPECT_EQ(tabs(w->cxpacoSequence), QStringList({"&General", "&Source", "&Dependencies"}));
        EXPECT_EQ(w->cxlaHeading->text(), "Sequence");
        EXPECT_EQ(field(*w, "cxteedname"), "Se\"q");
        EXPECT_EQ(field(*w, "cxteedschema"), kOddSchema);
        EXPECT_EQ(field(*w, "cxteednextvalue"), "20");
        EXPECT_EQ(field(*w, "cxteedincrement"), "5");
        EXPECT_EQ(field(*w, "cxteedminvalue"), "10");
        EXPECT_EQ(field(*w, "cxteedmaxvalue"), "1000");
        EXPECT_EQ(field(*w, "cxteedcache"), "3");
        EXPECT_TRUE(ticked(*w, "cxchkCycle"));
        EXPECT_FALSE(ticked(*w, "cxchkTemporary"));
        EXPECT_TRUE(w->sourceText().contains("CREATE SEQUENCE \"Odd \"\"Schema\".\"Se\"\"q\"")) << w->sourceText().toStdString();
        EXPECT_EQ(w->Doid(), regOid(c, "regclass", "\"Odd \"\"Schema\".\"Se\"\"q\""));
        w->cxpacoSequence->setCurrentIndex(2);
        EXPECT_TRUE(gridRows(*w->fraRef->fraRefDown).contains("|Schema||" + kOddSchema))
            << gridRows(*w->fraRef->fraRefDown).join('\n').toStdString();
    }
    // Now is_called is true, so the next value is 25 + increment 5 = 30. Each opened window is a
    // temporary, destroyed once its field is read.
    c.executeCommand("SELECT setval('\"Odd \"\"Schema\".\"Se\"\"q\"', 25)");   // 25 handed out
    EXPECT_EQ(field(*opened<TformSequences>("", "Se\"q", kOddSchema), "cxteednextvalue"), "30");
    // 998 + 5 = 1003 passes the maximum 1000, and the sequence cycles, so the next value wraps to
    // the minimum 10.
    c.executeCommand("SELECT setval('\"Odd \"\"Schema\".\"Se\"\"q\"', 998)");
    EXPECT_EQ(field(*opened<TformSequences>("", "Se\"q", kOddSchema), "cxteednextvalue"), "10");   // it cycles

    // the serial column's sequence belongs to its table
    auto serial = opened<TformSequences>("", "Ta\"ble_id_seq", kOddSchema);
    EXPECT_EQ(field(*serial, "cxteedincrement"), "1");
    serial->cxpacoSequence->setCurrentIndex(2);
    const QStringList down = gridRows(*serial->fraRef->fraRefDown);
    EXPECT_TRUE(down.contains(kOddSchema + "|Table||Ta\"ble")) << down.join('\n').toStdString();
}

TEST_F(ObjectDialogs, ATemporarySequenceIsTickedTemporary)
{
    main.connection->executeCommand("CREATE TEMP SEQUENCE scratch_seq");
    // The temporary schema is per session, so its name is asked of the server. A fresh sequence
    // has not been called, so its next value is its start, 1.
    const QString schema = queryValue(*main.connection, "SELECT nspname FROM pg_namespace WHERE oid = pg_my_temp_schema()");
    auto w = opened<TformSequences>("", "scratch_seq", schema);
    EXPECT_TRUE(ticked(*w, "cxchkTemporary"));
    EXPECT_FALSE(ticked(*w, "cxchkCycle"));
    EXPECT_EQ(field(*w, "cxteednextvalue"), "1");
}

// NextValue is static, so it is checked without a server. Not yet called gives last itself, and
// called adds the increment. Stepping past a bound wraps to the other bound with cycle and gives
// no value without it.
TEST(TformSequences, NextValueStepsCyclesAndEnds)
{
    struct Case {
        qint64 last;
        bool called;
        qint64 increment, min, max;
        bool cycle;
        std::optional<qint64> next;
    };
    // big - 1 + 5 would overflow qint64. The cases require this to count as passing the maximum:
    // nullopt without cycle, the minimum 1 with it.
    const qint64 big = std::numeric_limits<qint64>::max();
    // In the descending case, -5 + -3 = -8 lies below the minimum -7, so with cycle the value
    // wraps to the maximum 0.
    const Case cases[] = {
        {20, false, 5, 10, 1000, true, 20},   {20, true, 5, 10, 1000, true, 25},
        {998, true, 5, 10, 1000, true, 10},   {998, true, 5, 10, 1000, false, std::nullopt},
        {-5, true, -3, -7, 0, true, 0},       {-5, true, -3, -7, 0, false, std::nullopt},
        {big - 1, true, 5, 1, big, false, std::nullopt}, {big - 1, true, 5, 1, big, true, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TformSequences::NextValue(c.last, c.called, c.increment, c.min, c.max, c.cycle), c.next)
            << c.last << " " << c.increment;
}

TEST_F(ObjectDialogs, ASequenceTheUserMayNotReadShowsItsSettingsWithoutANextValue)
{
    // The superuser creates the sequence, so the main connection's role may not read it. Dropping
    // it first lets every run start from a fresh sequence.
    auto super = connectTo(kObjWin2Db, true);
    super->executeCommand("DROP SEQUENCE IF EXISTS private_seq");
    super->executeCommand("CREATE SEQUENCE private_seq");
    // inside an open transaction: a refused read would fail it
    main.connection->startTransaction();
    auto w = opened<TformSequences>("", "private_seq", "public");
    EXPECT_EQ(field(*w, "cxteedincrement"), "1");
    // The settings still show, while the next value, which needs a read of the sequence, stays
    // empty.
    EXPECT_EQ(field(*w, "cxteednextvalue"), "");
    // The transaction still answers, so the refused read did not abort it.
    EXPECT_EQ(queryValue(*main.connection, "SELECT 1"), "1");
    main.connection->rollback();
}

TEST_F(ObjectDialogs, TheTablespaceWindowShowsOwnerAndLocation)
{
    auto w = opened<TformTableSpace>("pg_default", "pg_default", QString());
    EXPECT_EQ(tabs(w->cxpacoIndex), QStringList({"&General", "&Source"}));
    EXPECT_EQ(w->cxlaHeading->text(), "Tablespace");
    EXPECT_EQ(field(*w, "cxteedname"), "pg_default");
    EXPECT_EQ(field(*w, "cxteedOwner"), pgServer().superUser);
    EXPECT_EQ(field(*w, "cxteedLocation"), "");
    EXPECT_EQ(w->sourceText(), "CREATE TABLESPACE pg_default\nOWNER  \"" + pgServer().superUser + "\";");
    EXPECT_EQ(w->fraRef, nullptr);

    // Identifiers are quoted with inner double quotes doubled, and the location is a literal with
    // its apostrophe doubled. A plain name like ts stays unquoted, and an empty owner still prints
    // as "". An empty location leaves out the LOCATION line.
    EXPECT_EQ(TformTableSpace::TablespaceDDL("My \"Space", "o\"wner", "/data/it's"),
              "CREATE TABLESPACE \"My \"\"Space\"\nOWNER  \"o\"\"wner\"\nLOCATION '/data/it''s';");
    EXPECT_EQ(TformTableSpace::TablespaceDDL("ts", "", "/d"), "CREATE TABLESPACE ts\nOWNER  \"\"\nLOCATION '/d';");
}

TEST_F(ObjectDialogs, TheUserWindowShowsTheFlagsAndNeverThePassword)
{
    auto w = opened<TformUser>(kOddUser, kOddUser, QString());
    EXPECT_EQ(tabs(w->cxpacoUser), QStringList({"&General", "&Source"}));
    EXPECT_EQ(w->cxlaHeading->text(), "User");
    EXPECT_EQ(field(*w, "cxteedname"), kOddUser);
    // The Id field is the role's oid, looked up with the name quoted since it holds a space and a
    // quote.
    EXPECT_EQ(field(*w, "cxteedId"), regOid(*main.connection, "regrole", quoteIdent(kOddUser)));
    EXPECT_TRUE(ticked(*w, "cxchkcreatedb"));
    EXPECT_FALSE(ticked(*w, "cxchkcreateuser"));
    EXPECT_TRUE(ticked(*w, "cxchkencrytep"));
    EXPECT_EQ(w->sourceText(), "CREATE USER " + quoteIdent(kOddUser) + "\n-- the password is not shown\nCREATEDB NOSUPERUSER ;");
    EXPECT_FALSE(w->sourceText().contains("PASSWORD"));
    EXPECT_FALSE(w->sourceText().contains("not-shown-anywhere"));

    auto super = opened<TformUser>("", pgServer().superUser, QString());
    EXPECT_TRUE(ticked(*super, "cxchkcreateuser"));
    EXPECT_TRUE(super->sourceText().endsWith("CREATEDB SUPERUSER ;")) << super->sourceText().toStdString();
}

TEST_F(ObjectDialogs, CheckBoxesAreReadOnlyAndCloseEndsTheWindow)
{
    auto w = opened<TformUser>(kOddUser, kOddUser, QString());
    QCheckBox *box = w->cxchkcreatedb;
    // The boxes take neither mouse clicks nor focus, so they cannot be toggled. Clicking Close
    // hides the dialog with Rejected.
    EXPECT_TRUE(box->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(box->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(w->btnCancel->toolTip(), "Cancel");
    w->btnCancel->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->result(), QDialog::Rejected);
}

TEST_F(ObjectDialogs, ObjectsThatAreNotFoundLeaveThePagesEmpty)
{
    auto user = opened<TformUser>("nobody_here", "nobody_here", QString());
    EXPECT_EQ(field(*user, "cxteedname"), "");
    EXPECT_EQ(user->sourceText(), "");
    auto space = opened<TformTableSpace>("nowhere", "nowhere", QString());
    EXPECT_EQ(space->sourceText(), "");
    // a name that needs quoting is bound, never pasted: nothing is found and nothing fails
    auto sequence = opened<TformSequences>("", "no \"such", kOddSchema);
    EXPECT_EQ(field(*sequence, "cxteedname"), "");
    // No records means no error dialog or message was raised for any of the three lookups.
    EXPECT_TRUE(prompter.records().empty());
}

TEST_F(ObjectDialogs, ALostConnectionIsReportedInTheErrorDialog)
{
    auto w = std::make_unique<TformUser>();
    w->setDObjName(kOddUser);
    // The connection is closed before show(), so the first catalog query fails inside show(). The
    // error dialog's answer is scripted first to capture its message.
    main.connection->close();
    QString message;
    answerErrorDialog(prompter, message);
    w->show();
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(w->sourceText(), "");
}

TEST_F(ObjectDialogs, TheFactoryShowsTheModalWindowsWithTheirCaptionAndNames)
{
    struct Case {
        int kind;
        QString schema, name, caption, className;
    };
    const Case cases[] = {
        {nkIndex, kOddSchema, "Ix \"q", kOddSchema + ".Ix \"q", "qv::TformIndex"},
        {nkSequence, kOddSchema, "Se\"q", kOddSchema + ".Se\"q", "qv::TformSequences"},
        {nkTablespace, "", "pg_default", "pg_default", "qv::TformTableSpace"},
        {nkUser, "", kOddUser, kOddUser, "qv::TformUser"},
    };
    for (const Case &c : cases) {
        QString caption, name, className;
        // The factory runs these windows modally inside openObjectWindow, so each iteration
        // scripts its answer first. The answer reads the caption, the class name with its qv
        // namespace, and, after FormShow, the name field.
        prompter.answerDialog([&](QDialog &dialog) {
            caption = dialog.windowTitle();
            className = dialog.metaObject()->className();
            auto &window = static_cast<TformObjectDialog &>(dialog);
            window.FormShow();
            name = window.findChild<QLineEdit *>("cxteedname")->text();
            return int(QDialog::Rejected);
        });
        const auto request = ObjectWindowFor(c.kind, c.schema, c.name, QString(), main.PgConn);
        ASSERT_TRUE(request.has_value());
        objectWindows().openObjectWindow(nullptr, *request);
        EXPECT_EQ(className, c.className);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(name, c.name);
    }
}

} // namespace
} // namespace qv::test
