// The schema comparison against script files, as a user meets it: the program's own dumps and
// pg_dump's, a whole-database script, two schema names, sequences left unticked. Each result
// script is run with psql (stopping at the first error) on a copy of the target; the compared
// schema must then dump like the source's, every other schema must be unchanged, and a second
// comparison must find nothing to do.
#include "tools/comparescript.h"
#include "tools/dbcomparer.h"
#include "tools/frmschemacompare.h"
#include "tools/scripttables.h"

#include "editor/fraecsql.h"
#include "platform/db/pgquote.h"
#include "platform/store/atomicfile.h"
#include "support/pgtestdb.h"
#include "support/scriptedprompter.h"
#include "support/qstringprinter.h"
#include "toolruntestenv.h"
#include <iostream>

#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;

namespace {

const QString kSourceDb = qv::test::runDatabaseName(QStringLiteral("qvt_cmp33_src"));
const QString kTargetDb = qv::test::runDatabaseName(QStringLiteral("qvt_cmp33_tgt"));
const QString kCopyDb = qv::test::runDatabaseName(QStringLiteral("qvt_cmp33_copy"));
const QString kRenamedDb = qv::test::runDatabaseName(QStringLiteral("qvt_cmp33_renamed"));

// ------------------------------------------------------------------ tools run as a user would

QByteArray runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), pgServer().superPassword);
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(300000);
    const QByteArray err = process.readAllStandardError();
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << program.toStdString() << " " << arguments.join(' ').toStdString() << ":\n" << err.toStdString();
    return process.readAllStandardOutput();
}

QString pgBin(const char *tool) { return requireEnv("PGBIN") + QLatin1Char('/') + QLatin1String(tool); }

QStringList serverArguments(const QString &database)
{
    const PgServer s = pgServer();
    return {QStringLiteral("-h"), s.host, QStringLiteral("-p"), QString::number(s.port), QStringLiteral("-U"), s.superUser,
            QStringLiteral("-d"), database};
}

QString conninfo(const QString &database)
{
    const PgServer s = pgServer();
    return QStringLiteral("host=%1 port=%2 user=%3 dbname=%4").arg(s.host, QString::number(s.port), s.superUser, database);
}

enum class Dump { QvWhole, QvSchema, PgDumpSchema, PgDumpWithData, AsWritten };

// A dump of `database` as a file a user would pick: the program's own dumper of the whole
// database or of one schema, or pg_dump of one schema (--schema-only, or with its rows); or
// the script `written` the database was made from, as a user wrote it.
QString dumpToFile(Dump kind, const QString &database, const QString &schema, const QString &path,
                   const char *written = nullptr)
{
    QByteArray script;
    if (kind == Dump::AsWritten)
        script = written;
    else if (kind == Dump::PgDumpSchema)
        script = runTool(pgBin("pg_dump"), serverArguments(database)
                                               << QStringLiteral("--schema-only") << QStringLiteral("-n") << quoteIdent(schema, true));
    else if (kind == Dump::PgDumpWithData)
        script = runTool(pgBin("pg_dump"), serverArguments(database) << QStringLiteral("-n") << quoteIdent(schema, true));
    else if (kind == Dump::QvSchema)
        script = runTool(QStringLiteral(QV_QVDUMP),
                         {QStringLiteral("--schema-only"), QStringLiteral("--schema"), schema, conninfo(database)});
    else
        script = runTool(QStringLiteral(QV_QVDUMP), {QStringLiteral("--schema-only"), conninfo(database)});
    writeFileAtomically(path, script, false);
    return path;
}

// pg_dump of a schema (or of all but it) without comments, settings and session keys; the
// schema named `shownAs` (renamed on a copy of the database, so that the server writes every
// reference to it), so that two schemas compare.
std::string oracle(const QString &database, const QString &schema, bool allButIt, const QString &shownAs)
{
    QString dumped = database;
    if (shownAs != schema) {
        dumped = kRenamedDb;
        auto admin = connectTo(QString(), true);
        runScript(*admin, QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdent(dumped) + QStringLiteral(" WITH (FORCE)"));
        runScript(*admin, QStringLiteral("CREATE DATABASE ") + quoteIdent(dumped) + QStringLiteral(" TEMPLATE ") + quoteIdent(database));
        runScript(*connectTo(dumped, true),
                  QStringLiteral("ALTER SCHEMA ") + quoteIdent(schema) + QStringLiteral(" RENAME TO ") + quoteIdent(shownAs));
    }
    const QByteArray dump = runTool(pgBin("pg_dump"), serverArguments(dumped)
                                                          << QStringLiteral("--schema-only")
                                                          << (allButIt ? QStringLiteral("-N") : QStringLiteral("-n"))
                                                          << quoteIdent(shownAs, true));
    QStringList lines;
    for (const QString &line : QString::fromUtf8(dump).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1String("--")) || line.startsWith(QLatin1String("SET ")) ||
            line.startsWith(QLatin1Char('\\')))
            continue;
        lines << line;
    }
    return lines.join(QLatin1Char('\n')).toStdString();
}

void buildDatabase(const QString &database, const char *sql)
{
    recreateDatabase(database);
    auto c = connectTo(database, true);
    runScript(*c, QString::fromUtf8(sql));
}

// ------------------------------------------------------------------ the wizard

enum class Mode { OnlineToOffline, OfflineToOffline };

struct ComparisonRun {
    QString script;
    QString log;
};

// One comparison through the wizard's pages; the result page must be reached.
ComparisonRun compareInWizard(Mode mode, const QString &sourceSchemaOrFile, const QString &targetFile, bool sequences,
                              bool everyKind = false)
{
    auto main = connectTo(kSourceDb, true);
    TformSchemaCompare w;
    w.setDSession(main.get());
    (mode == Mode::OnlineToOffline ? w.radiOnlineOffline : w.radiOfflineOffline)->setChecked(true);
    w.JvWizardCompare->next();
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 2);
    if (mode == Mode::OnlineToOffline)
        w.coboDatabaseSource->setCurrentText(sourceSchemaOrFile);
    else
        w.fiedScriptSource->setFileName(sourceSchemaOrFile);
    w.fiedScriptTarget->setFileName(targetFile);
    w.JvWizardCompare->next();
    // Set after the second Next, on the options page. Passing false clears a box too, so each
    // comparison sets all three boxes itself instead of relying on the wizard's defaults.
    w.chkSequence->setChecked(sequences);
    w.chkProc->setChecked(everyKind);
    w.chkTrigger->setChecked(everyKind);
    // This Next starts the comparison as a tool run, and toolRunEnded waits for it, bounded,
    // before the page is checked.
    w.JvWizardCompare->next();
    // These are expectations, not assertions: after a failed or unfinished run the function still
    // returns what the editors hold, and the caller's own checks then fail with the log.
    EXPECT_TRUE(toolRunEnded(w.toolRun()));
    // Index 4 is the result page. The log goes into the message because it says why the run
    // stopped elsewhere.
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 4) << w.MemoLog->toPlainText().toStdString();
    return {w.fraMemoScript->SynecSQL->text(), w.MemoLog->toPlainText()};
}

// ------------------------------------------------------------------ the cases

struct Case {
    const char *name;
    Mode mode;
    // Read only for OfflineToOffline. In OnlineToOffline the source is the live schema named by
    // sourceSchema.
    Dump sourceDump;   // offline to offline: how the source file is made
    Dump targetDump;
    bool sequences;
    // The compared schema's name in the source and in the target. They differ in the cases across
    // two schema names, where oracle renames the source's schema on a clone before the dumps are
    // compared.
    QString sourceSchema, targetSchema;
    // Each is run on its own freshly built database. With AsWritten the same text is also the
    // script file, as a user wrote it.
    const char *sourceSql, *targetSql;
    // 0 also means the first script must be empty and nothing is applied. A positive count is
    // checked against the blank-line separated blocks between the header and RESET.
    int statements;   // statements expected (-1: some)
    bool everyKind = false;   // functions, domains, types and triggers compared too
};

// Used as both source and target, so a comparison must find nothing: quoted mixed-case names, a
// semicolon in a column name, a serial, a self-referencing key, an identity, a partition, a
// sequence name with a doubled quote and a comment with a doubled quote.
const char *const kTypedObjects = R"sql(
    CREATE SCHEMA "S p";
    CREATE TABLE "S p"."MiXed" (id serial PRIMARY KEY, "a;b" text DEFAULT 'x', parent integer REFERENCES "S p"."MiXed"(id));
    CREATE TABLE "S p"."Ident" (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, v text);
    CREATE TABLE "S p".parted (k integer NOT NULL, v text) PARTITION BY RANGE (k);
    CREATE TABLE "S p"."part 1" PARTITION OF "S p".parted FOR VALUES FROM (0) TO (10);
    CREATE SEQUENCE "S p"."Seq""1";
    COMMENT ON TABLE "S p"."MiXed" IS 'it''s';
)sql";

// Comments on objects of every kind the options can leave out.
const char *const kCommentedObjects = R"sql(
    CREATE SCHEMA "S p";
    CREATE TABLE "S p".t (id serial, v text, CONSTRAINT ck CHECK (id > 0));
    COMMENT ON CONSTRAINT ck ON "S p".t IS 'check';
    CREATE FUNCTION "S p".f(a integer) RETURNS integer LANGUAGE sql AS $$ SELECT a $$;
    COMMENT ON FUNCTION "S p".f(integer) IS 'function';
    CREATE SEQUENCE "S p"."Seq""1";
    COMMENT ON SEQUENCE "S p"."Seq""1" IS 'sequence';
    CREATE FUNCTION "S p".tf() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;
    CREATE TRIGGER trg BEFORE INSERT ON "S p".t FOR EACH ROW EXECUTE FUNCTION "S p".tf();
    COMMENT ON TRIGGER trg ON "S p".t IS 'trigger';
    CREATE DOMAIN "S p".dm AS integer;
    COMMENT ON DOMAIN "S p".dm IS 'domain';
    CREATE TYPE "S p".en AS ENUM ('a');
    COMMENT ON TYPE "S p".en IS 'type';
)sql";

// Keys and indexes made on a partitioned table: the server makes them on its partitions too.
const char *const kPartitionedIndexes = R"sql(
    CREATE SCHEMA "S p";
    CREATE TABLE "S p".p (k integer NOT NULL, v text, PRIMARY KEY (k)) PARTITION BY RANGE (k);
    CREATE TABLE "S p"."p 1" PARTITION OF "S p".p FOR VALUES FROM (0) TO (10) PARTITION BY RANGE (k);
    CREATE TABLE "S p"."p 1a" PARTITION OF "S p"."p 1" FOR VALUES FROM (0) TO (5);
    CREATE INDEX pv ON "S p".p (v);
    CREATE UNIQUE INDEX "P k v" ON "S p".p (k, v);
)sql";

// A table named like its schema and a view over it: pg_dump writes the view's columns
// qualified by the table's name (b.id), which is no schema.
const char *const kTableLikeItsSchema = R"sql(
    CREATE SCHEMA b;
    CREATE TABLE b.b (id integer PRIMARY KEY, v text);
    CREATE TABLE b."MiXed" (id integer, b integer);
    CREATE VIEW b.vb AS SELECT b.id, b.v, "MiXed".b FROM b.b JOIN b."MiXed" USING (id);
    COMMENT ON COLUMN b.b.v IS 'v';
)sql";

// The column forms a user writes, the server's names for what they make, and its casts of
// constants: read as the server reads them.
const char *const kInlineForms = R"sql(
    CREATE SCHEMA "S p";
    CREATE TABLE "S p".parent (id int NOT NULL PRIMARY KEY, code text UNIQUE, n integer DEFAULT 0 CHECK (n >= 0),
                               label varchar(10) DEFAULT 'x' NOT NULL, neg integer DEFAULT -1);
    CREATE TABLE "S p"."MiXed" (sr serial, big bigserial PRIMARY KEY, small smallserial,
                                idn integer GENERATED ALWAYS AS IDENTITY, parent_id int REFERENCES "S p".parent,
                                code text REFERENCES "S p".parent (code) ON DELETE CASCADE DEFERRABLE INITIALLY DEFERRED,
                                "a;b" text CONSTRAINT "named ck" CHECK ("a;b" <> ''), CHECK (idn > 0), UNIQUE (sr, idn));
    CREATE INDEX ON "S p"."MiXed" (code);
    CREATE INDEX ON "S p"."MiXed" (lower("a;b"));
)sql";

// Changes made in place: a trigger's state, a domain's checks, an enum's new label (both in
// use), a column widened; an index made again with its comment and CLUSTER ON.
const char *const kInPlaceSource = R"sql(
    CREATE SCHEMA "S p";
    CREATE DOMAIN "S p".pos AS integer CONSTRAINT pos_check CHECK (VALUE >= 0);
    CREATE TYPE "S p".mood AS ENUM ('a', 'b', 'c');
    CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, note text, p "S p".pos, m "S p".mood);
    CREATE INDEX "I x" ON "S p"."MiXed" (note DESC);
    COMMENT ON INDEX "S p"."I x" IS 'index';
    ALTER TABLE "S p"."MiXed" CLUSTER ON "I x";
    CREATE FUNCTION "S p".tf() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;
    CREATE TRIGGER trg BEFORE INSERT ON "S p"."MiXed" FOR EACH ROW EXECUTE FUNCTION "S p".tf();
    COMMENT ON TRIGGER trg ON "S p"."MiXed" IS 'trigger';
    ALTER TABLE "S p"."MiXed" ENABLE ALWAYS TRIGGER trg;
)sql";
// The target of the in-place cases: a stricter domain check, an enum without 'b', note as
// varchar(5), an ascending index and a trigger that is not ENABLE ALWAYS. Its row (1, 'kept', 3,
// 'c') fits both sides: 3 passes both VALUE > 0 and VALUE >= 0, and 'c' is in both enums. So the
// changes must be made in place with the row kept.
const char *const kInPlaceTarget = R"sql(
    CREATE SCHEMA "S p";
    CREATE DOMAIN "S p".pos AS integer CONSTRAINT pos_check CHECK (VALUE > 0);
    CREATE TYPE "S p".mood AS ENUM ('a', 'c');
    CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, note varchar(5), p "S p".pos, m "S p".mood);
    INSERT INTO "S p"."MiXed" VALUES (1, 'kept', 3, 'c');
    CREATE INDEX "I x" ON "S p"."MiXed" (note);
    COMMENT ON INDEX "S p"."I x" IS 'index';
    ALTER TABLE "S p"."MiXed" CLUSTER ON "I x";
    CREATE FUNCTION "S p".tf() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;
    CREATE TRIGGER trg BEFORE INSERT ON "S p"."MiXed" FOR EACH ROW EXECUTE FUNCTION "S p".tf();
    COMMENT ON TRIGGER trg ON "S p"."MiXed" IS 'trigger';
)sql";

// Columns named like the words of a column's constraints, and constraints written after the
// columns, some named with a semicolon and %1.
const char *const kKeywordColumns = R"sql(
    CREATE SCHEMA "S p";
    CREATE TABLE "S p"."MiXed" ("primary key" integer NOT NULL, "unique" text, "references" integer,
                                "check" integer DEFAULT 1 NOT NULL, "default" numeric(8,1) DEFAULT 1.25,
                                CONSTRAINT "pk;%1" PRIMARY KEY ("primary key"), UNIQUE ("unique"), CHECK ("check" > 0),
                                CONSTRAINT "fk'x" FOREIGN KEY ("references") REFERENCES "S p"."MiXed" ("primary key"));
    CREATE TABLE "S p".b (id bigserial, x integer GENERATED BY DEFAULT AS IDENTITY, "not null" text, PRIMARY KEY (id),
                          UNIQUE (x, "not null"));
)sql";

// Bodies whose ';' end no statement: a function's BEGIN ATOMIC body (CASE ... END and
// parentheses inside it) and a rule's list of actions.
const char *const kBodies = R"sql(
    CREATE SCHEMA "S p";
    CREATE TABLE "S p".staging (id integer);
    CREATE TABLE "S p".archive (id integer);
    CREATE FUNCTION "S p".purge_over(p integer) RETURNS integer LANGUAGE sql
    BEGIN ATOMIC
      DELETE FROM "S p".staging WHERE id > (SELECT (max(id) + (p)) FROM "S p".staging);
      SELECT CASE WHEN p > 0 THEN CASE p WHEN 1 THEN 1 ELSE 2 END ELSE (0) END;
    END;
    CREATE RULE archive_note AS ON INSERT TO "S p".archive DO ALSO (
      DELETE FROM "S p".staging WHERE id = new.id;
      UPDATE "S p".staging SET id = id WHERE id < 0;
    );
)sql";

// Each is run by the parameterised test below. The first case's target holds a schema other and a
// table public.x beside "S p"; the -N oracle later shows whether the script left them alone.
const Case kCases[] = {
    {"whole-database target script: other schemas stay as they are", Mode::OnlineToOffline, Dump::QvWhole, Dump::QvWhole,
     false, QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id serial PRIMARY KEY, "a;b" text);
           CREATE TABLE "S p".newer (n integer);
           COMMENT ON SCHEMA "S p" IS 'compared';)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, gone text);
           INSERT INTO "S p"."MiXed" VALUES (1, 'kept row');
           CREATE SCHEMA other;
           COMMENT ON SCHEMA other IS 'other schema';
           CREATE TABLE other."MiXed" (z integer, w text);
           CREATE TABLE public.x (id integer);
           COMMENT ON SCHEMA "S p" IS 'compared';)sql",
     -1},
    {"offline to offline across two schema names", Mode::OfflineToOffline, Dump::QvSchema, Dump::QvSchema, false,
     QStringLiteral("semi;colon"), QStringLiteral("we\"ird"),
     R"sql(CREATE SCHEMA "semi;colon";
           CREATE TABLE "semi;colon"."MiXed" (id integer PRIMARY KEY, "a;b" text DEFAULT 'x');
           CREATE VIEW "semi;colon".v AS SELECT id FROM "semi;colon"."MiXed";
           COMMENT ON TABLE "semi;colon"."MiXed" IS 'mixed';)sql",
     R"sql(CREATE SCHEMA "we""ird";
           CREATE TABLE "we""ird"."MiXed" (id integer PRIMARY KEY, "a;b" varchar(5));
           INSERT INTO "we""ird"."MiXed" VALUES (1, 'kept');
           CREATE TABLE "we""ird".old (o integer);)sql",
     -1},
    {"pg_dump's scripts offline to offline across two schema names", Mode::OfflineToOffline, Dump::PgDumpSchema,
     Dump::PgDumpSchema, false, QStringLiteral("semi;colon"), QStringLiteral("we\"ird"),
     R"sql(CREATE SCHEMA "semi;colon";
           CREATE TABLE "semi;colon"."MiXed" (id serial PRIMARY KEY, "a;b" text DEFAULT 'x');)sql",
     R"sql(CREATE SCHEMA "we""ird";
           CREATE TABLE "we""ird"."MiXed" (id serial PRIMARY KEY);
           INSERT INTO "we""ird"."MiXed" DEFAULT VALUES;)sql",
     -1},
    {"default options with a sequence on both sides", Mode::OnlineToOffline, Dump::QvWhole, Dump::PgDumpSchema, false,
     QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE SEQUENCE "S p"."Seq""1";
           CREATE TABLE "S p"."MiXed" (id serial PRIMARY KEY, n text);)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE SEQUENCE "S p"."Seq""1";
           SELECT nextval('"S p"."Seq""1"');
           CREATE TABLE "S p"."MiXed" (id serial PRIMARY KEY);)sql",
     -1},
    {"pg_dump's own script of the live schema", Mode::OnlineToOffline, Dump::QvWhole, Dump::PgDumpSchema, false,
     QStringLiteral("S p"), QStringLiteral("S p"), kTypedObjects, kTypedObjects, 0},
    {"pg_dump's own script of the live schema, sequences ticked", Mode::OnlineToOffline, Dump::QvWhole, Dump::PgDumpSchema,
     true, QStringLiteral("S p"), QStringLiteral("S p"), kTypedObjects, kTypedObjects, 0},
    {"the program's own script of the live schema", Mode::OnlineToOffline, Dump::QvWhole, Dump::QvSchema, true,
     QStringLiteral("S p"), QStringLiteral("S p"), kTypedObjects, kTypedObjects, 0},
    {"comments on objects of unticked kinds are left out of both sides", Mode::OnlineToOffline, Dump::QvWhole,
     Dump::PgDumpSchema, false, QStringLiteral("S p"), QStringLiteral("S p"), kCommentedObjects, kCommentedObjects, 0},
    {"pg_dump's script of keys and indexes on partitions of partitions", Mode::OnlineToOffline, Dump::QvWhole,
     Dump::PgDumpSchema, false, QStringLiteral("S p"), QStringLiteral("S p"), kPartitionedIndexes, kPartitionedIndexes, 0},
    {"pg_dump's script with the rows (COPY ... FROM stdin)", Mode::OnlineToOffline, Dump::QvWhole, Dump::PgDumpWithData,
     false, QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, n text, added date);)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, n text);
           INSERT INTO "S p"."MiXed" VALUES (1, E'it''s; \\. DROP TABLE x;'), (2, E'\\.'), (3, NULL), (4, '$$ /* --');
           CREATE TABLE "S p"."After data" (a integer);
           INSERT INTO "S p"."After data" VALUES (7);)sql",
     2},
    {"an escape-string comment only in the target", Mode::OnlineToOffline, Dump::QvWhole, Dump::QvSchema, false,
     QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer);
           CREATE TABLE "S p".quoted (id integer);)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer);
           COMMENT ON TABLE "S p"."MiXed" IS E'a\\'' IS NULL; SELECT 1; --';
           CREATE TABLE "S p".quoted (id integer);
           COMMENT ON TABLE "S p".quoted IS 'it''s; IS ''x''';)sql",
     2},
    {"pg_dump's scripts offline to offline: a table named like its schema, to a hostile schema name", Mode::OfflineToOffline,
     Dump::PgDumpSchema, Dump::PgDumpSchema, false, QStringLiteral("b"), QStringLiteral("C c'\"q"), kTableLikeItsSchema,
     R"sql(CREATE SCHEMA "C c'""q";
           CREATE TABLE "C c'""q".b (id integer PRIMARY KEY);
           CREATE TABLE "C c'""q"."MiXed" (id integer);
           INSERT INTO "C c'""q"."MiXed" VALUES (1);)sql",
     -1},
    {"a hand-written script against the database the server made from it", Mode::OnlineToOffline, Dump::QvWhole,
     Dump::AsWritten, true, QStringLiteral("S p"), QStringLiteral("S p"), kInlineForms, kInlineForms, 0},
    {"a hand-written source script offline to offline", Mode::OfflineToOffline, Dump::AsWritten, Dump::PgDumpSchema, false,
     QStringLiteral("S p"), QStringLiteral("S p"), kInlineForms,
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (sr serial, big bigserial PRIMARY KEY, small smallserial, old text);
           INSERT INTO "S p"."MiXed" DEFAULT VALUES;)sql",
     -1},
    {"changes made in place against pg_dump's script", Mode::OnlineToOffline, Dump::QvWhole, Dump::PgDumpSchema, false,
     QStringLiteral("S p"), QStringLiteral("S p"), kInPlaceSource, kInPlaceTarget, -1, true},
    {"changes made in place against the program's script", Mode::OnlineToOffline, Dump::QvWhole, Dump::QvSchema, false,
     QStringLiteral("S p"), QStringLiteral("S p"), kInPlaceSource, kInPlaceTarget, -1, true},
    {"a hand-written script with columns named like keywords and table-level constraints after them", Mode::OnlineToOffline,
     Dump::QvWhole, Dump::AsWritten, true, QStringLiteral("S p"), QStringLiteral("S p"), kKeywordColumns, kKeywordColumns, 0},
    {"the program's scripts offline to offline: a table named like its schema, its view over a retyped column",
     Mode::OfflineToOffline, Dump::QvSchema, Dump::QvSchema, false, QStringLiteral("b"), QStringLiteral("C c"),
     kTableLikeItsSchema,
     R"sql(CREATE SCHEMA "C c";
           CREATE TABLE "C c".b (id integer PRIMARY KEY, v varchar(5));
           CREATE TABLE "C c"."MiXed" (id integer, b integer);
           INSERT INTO "C c"."MiXed" VALUES (1, 2);
           INSERT INTO "C c".b VALUES (1, 'kept');
           CREATE VIEW "C c".vb AS SELECT b.id, b.v, "MiXed".b FROM "C c".b JOIN "C c"."MiXed" USING (id);)sql",
     -1},
    {"a hand-written script with an atomic function body and a rule's actions against the database made from it",
     Mode::OnlineToOffline, Dump::QvWhole, Dump::AsWritten, false, QStringLiteral("S p"), QStringLiteral("S p"), kBodies,
     kBodies, 0},
    {"an identity column added from pg_dump's script keeps its options", Mode::OfflineToOffline, Dump::PgDumpSchema,
     Dump::PgDumpSchema, false, QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY,
                                       x bigint GENERATED BY DEFAULT AS IDENTITY (START WITH 10 INCREMENT BY 5 MAXVALUE 99999 CYCLE));)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY);
           INSERT INTO "S p"."MiXed" VALUES (1);)sql",
     -1},
    {"a collation changed against pg_dump's script, the view over it made again", Mode::OnlineToOffline, Dump::QvWhole,
     Dump::PgDumpSchema, false, QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, v text COLLATE "C");
           CREATE VIEW "S p".vv AS SELECT v FROM "S p"."MiXed";)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, v text);
           INSERT INTO "S p"."MiXed" VALUES (1, 'b');
           CREATE VIEW "S p".vv AS SELECT v FROM "S p"."MiXed";)sql",
     -1},
    {"a collation changed on a column of a hostile name under an index and a view, offline to offline",
     Mode::OfflineToOffline, Dump::QvSchema, Dump::PgDumpSchema, false, QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, "a""b; %1" text COLLATE "C", n numeric(5,2));
           CREATE INDEX "i%1" ON "S p"."MiXed" ("a""b; %1");
           CREATE VIEW "S p"."v;1" AS SELECT "a""b; %1", n FROM "S p"."MiXed";
           COMMENT ON COLUMN "S p"."v;1".n IS 'kept';)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, "a""b; %1" text, n numeric(5,2));
           INSERT INTO "S p"."MiXed" VALUES (1, 'b', 1.25), (2, 'B', 2.5);
           CREATE INDEX "i%1" ON "S p"."MiXed" ("a""b; %1");
           CREATE VIEW "S p"."v;1" AS SELECT "a""b; %1", n FROM "S p"."MiXed";
           COMMENT ON COLUMN "S p"."v;1".n IS 'kept';)sql",
     -1},
    {"an integer, an enum and an integer to a new domain, all to varchar(3), offline to offline: values that fit are kept",
     Mode::OfflineToOffline, Dump::QvSchema, Dump::QvSchema, false, QStringLiteral("S p"), QStringLiteral("S p"),
     R"sql(CREATE SCHEMA "S p";
           CREATE TYPE "S p".mood AS ENUM ('ok');
           CREATE DOMAIN "S p".short3 AS varchar(3);
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, code varchar(3), m varchar(3), d "S p".short3);)sql",
     R"sql(CREATE SCHEMA "S p";
           CREATE TYPE "S p".mood AS ENUM ('ok');
           CREATE TABLE "S p"."MiXed" (id integer PRIMARY KEY, code integer, m "S p".mood, d integer);
           INSERT INTO "S p"."MiXed" VALUES (1, 123, 'ok', 456);)sql",
     -1, true},
};

// gtest finds this overload by argument-dependent lookup and prints a failing parameter by its
// name instead of its raw bytes.
void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

// The parameter is one Case from kCases, handed to the test body by GetParam.
class SchemaCompareScripts : public ::testing::TestWithParam<Case> {};

TEST_P(SchemaCompareScripts, AppliedScriptMakesTheSchemaTheSourcesAndNothingElse)
{
    // A reference into the static kCases array, valid for the whole test.
    const Case &c = GetParam();
    ScriptedPrompter prompter;
    // Holds target.sql, source.sql, result.sql and copy.sql. The directory and its files are
    // removed when the test ends.
    QTemporaryDir dir;
    buildDatabase(kSourceDb, c.sourceSql);
    buildDatabase(kTargetDb, c.targetSql);
    // targetSql is passed on for AsWritten, where the file is the target's own text. The other
    // kinds dump kTargetDb.
    const QString targetFile =
        dumpToFile(c.targetDump, kTargetDb, c.targetSchema, dir.filePath(QStringLiteral("target.sql")), c.targetSql);
    // Online, the source is the schema name the wizard selects. Offline, it is a file dumped from
    // kSourceDb the way sourceDump says.
    const QString source = c.mode == Mode::OnlineToOffline ? c.sourceSchema
                                                           : dumpToFile(c.sourceDump, kSourceDb, c.sourceSchema,
                                                                        dir.filePath(QStringLiteral("source.sql")), c.sourceSql);
    // The first comparison. Its script is counted, applied to a copy of the target and judged by
    // dumps against the source.
    const ComparisonRun first = compareInWizard(c.mode, source, targetFile, c.sequences, c.everyKind);
    // Worked example: the expected script in AnotherSchemaIsAskedForOrRefused has four blocks (the
    // SET lines, DROP COLUMN, ADD COLUMN, RESET), so it counts 4 - 2 = 2 statements. An empty
    // script splits into one element and gives -1, but the checks below stop before that value is
    // compared.
    const int statements = int(first.script.split(QStringLiteral("\n\n")).size()) - 2;   // header and RESET
    // Both sides are expected equal. An empty script ends the case here, with no psql run and no
    // second comparison.
    if (c.statements == 0) {
        EXPECT_EQ(first.script.toStdString(), "") << first.log.toStdString();
        return;
    }
    // A fatal check, because an empty script has nothing to apply and the dumps compared later
    // would only repeat the failure.
    ASSERT_FALSE(first.script.isEmpty()) << first.log.toStdString();
    if (c.statements > 0) {
        EXPECT_EQ(statements, c.statements) << first.script.toStdString();
    }
    // Fails only when a DROP SEQUENCE appears while the case leaves sequences unticked. With the
    // box ticked, the script may drop them.
    EXPECT_FALSE(first.script.contains(QLatin1String("DROP SEQUENCE")) && !c.sequences) << first.script.toStdString();

    // run with psql, stopping at the first error, on a copy of the target
    {
        // The target database itself is never changed. It stays the reference for the other
        // schemas and for the row count of the copy.
        auto admin = connectTo(QString(), true);
        // WITH (FORCE) ends connections to the previous case's copy so the drop goes through. The
        // clone then starts as an exact copy of the target.
        runScript(*admin, QStringLiteral("DROP DATABASE IF EXISTS ") + quoteIdent(kCopyDb) + QStringLiteral(" WITH (FORCE)"));
        runScript(*admin, QStringLiteral("CREATE DATABASE ") + quoteIdent(kCopyDb) + QStringLiteral(" TEMPLATE ") +
                              quoteIdent(kTargetDb));
    }
    const QString resultFile = dir.filePath(QStringLiteral("result.sql"));
    writeFileAtomically(resultFile, first.script.toUtf8(), false);
    // -X ignores any psqlrc and -q hides success notices. ON_ERROR_STOP=1 makes psql stop at the
    // first failing statement with a non-zero exit, which runTool reports; without it psql would
    // go on past errors and exit with 0.
    runTool(pgBin("psql"), serverArguments(kCopyDb) << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-v")
                                                   << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-f") << resultFile);

    // Compares the copy's schema with the source's schema dumped under the target's name. When the
    // names differ, oracle renames the source's schema on a clone, so both texts name the same
    // schema.
    EXPECT_EQ(oracle(kCopyDb, c.targetSchema, false, c.targetSchema), oracle(kSourceDb, c.sourceSchema, false, c.targetSchema))
        << first.script.toStdString();
    // Dumps everything but the compared schema, on the copy and on the untouched target. The two
    // are equal only when the script changed no other schema, such as other and public in the
    // first case.
    EXPECT_EQ(oracle(kCopyDb, c.targetSchema, true, c.targetSchema), oracle(kTargetDb, c.targetSchema, true, c.targetSchema));
    auto copy = connectTo(kCopyDb, true);
    // The rows of "MiXed" must survive: a script that dropped the table and made it again would
    // leave the copy with none. Every case that reaches this point has a "MiXed" table in its
    // target schema.
    EXPECT_EQ(queryValue(*copy, QStringLiteral("SELECT count(*) FROM ") + qualified(c.targetSchema, QStringLiteral("MiXed"))),
              queryValue(*connectTo(kTargetDb, true),
                         QStringLiteral("SELECT count(*) FROM ") + qualified(c.targetSchema, QStringLiteral("MiXed"))));

    // compared again, the copy's own script: nothing to do
    const QString again = dumpToFile(c.targetDump == Dump::AsWritten ? Dump::PgDumpSchema : c.targetDump, kCopyDb,
                                     c.targetSchema, dir.filePath(QStringLiteral("copy.sql")));
    // The copy is dumped as the target was, except for an AsWritten target: it has no written text
    // for the copy, so pg_dump's schema-only script is used. With the same mode, source and
    // options, a script that did its work leaves nothing for this second comparison.
    EXPECT_EQ(compareInWizard(c.mode, source, again, c.sequences, c.everyKind).script.toStdString(), "");
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Tests are named case0, case1 and so on by index, because gtest accepts only letters, digits and
// underscores in a name and the cases' names hold spaces and quotes. PrintTo still shows the full
// name in messages.
INSTANTIATE_TEST_SUITE_P(Cases, SchemaCompareScripts, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return "case" + std::to_string(info.index); });

// A column changed to a string type against a script, by itself or through a domain the
// target lacks, is changed without USING: the server refuses a value too long and cuts none.
TEST(SchemaCompareScriptTypes, AValueTooLongForANewStringTypeIsRefusedNotCut)
{
    // The source column is varchar(3) itself or a domain over it. `alter` is the exact statement
    // the script must hold.
    struct TypeCase {
        Mode mode;
        const char *sourceSql;
        const char *alter;
    };
    // Each column form appears once per mode, so both the live reader and the script reader must
    // write the change.
    const TypeCase cases[] = {
        {Mode::OnlineToOffline, R"sql(CREATE SCHEMA ch; CREATE TABLE ch.t (id integer PRIMARY KEY, code varchar(3));)sql",
         "ALTER TABLE ch.t ALTER COLUMN code TYPE character varying(3);"},
        {Mode::OfflineToOffline, R"sql(CREATE SCHEMA ch; CREATE TABLE ch.t (id integer PRIMARY KEY, code varchar(3));)sql",
         "ALTER TABLE ch.t ALTER COLUMN code TYPE character varying(3);"},
        {Mode::OnlineToOffline,
         R"sql(CREATE SCHEMA ch; CREATE DOMAIN ch.short3 AS varchar(3); CREATE TABLE ch.t (id integer PRIMARY KEY, code ch.short3);)sql",
         "ALTER TABLE ch.t ALTER COLUMN code TYPE short3;"},
        {Mode::OfflineToOffline,
         R"sql(CREATE SCHEMA ch; CREATE DOMAIN ch.short3 AS varchar(3); CREATE TABLE ch.t (id integer PRIMARY KEY, code ch.short3);)sql",
         "ALTER TABLE ch.t ALTER COLUMN code TYPE short3;"},
    };
    for (const TypeCase &c : cases) {
        SCOPED_TRACE(c.sourceSql);
        QTemporaryDir dir;
        buildDatabase(kSourceDb, c.sourceSql);
        // 12345 has five characters, two more than varchar(3) holds, so applying the change must
        // fail on this row.
        const char *targetSql = R"sql(CREATE SCHEMA ch; CREATE TABLE ch.t (id integer PRIMARY KEY, code integer);
                                      INSERT INTO ch.t VALUES (1, 12345);)sql";
        buildDatabase(kTargetDb, targetSql);
        const QString targetFile = dumpToFile(Dump::PgDumpSchema, kTargetDb, QStringLiteral("ch"), dir.filePath(QStringLiteral("t.sql")));
        const QString source = c.mode == Mode::OnlineToOffline
                                   ? QStringLiteral("ch")
                                   : dumpToFile(Dump::QvSchema, kSourceDb, QStringLiteral("ch"), dir.filePath(QStringLiteral("s.sql")));
        const ComparisonRun run = compareInWizard(c.mode, source, targetFile, false, true);
        // Without USING, the server converts with the assignment cast, which raises "value too
        // long" for a string over the length. An explicit cast such as code::varchar(3) would
        // instead keep "123" without a word.
        EXPECT_TRUE(run.script.contains(QLatin1String(c.alter))) << run.script.toStdString();
        EXPECT_FALSE(run.script.contains(QLatin1String("USING"))) << run.script.toStdString();
        // The narrowing is also named in the log before Apply, so a user is told even when no row
        // would fail.
        EXPECT_TRUE(run.log.contains(QStringLiteral("Caution: t.code narrows the type from integer to"))) << run.log.toStdString();

        // psql is run by hand, not through runTool, because a non-zero exit is the expected
        // outcome here and the script goes in on standard input.
        QProcess psql;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGPASSWORD"), pgServer().superPassword);
        psql.setProcessEnvironment(env);
        // -1 wraps the whole input in one transaction. With ON_ERROR_STOP, the failing ALTER
        // therefore rolls back every statement of the script.
        psql.start(pgBin("psql"), serverArguments(kTargetDb) << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-v")
                                                             << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-1"));
        psql.write(run.script.toUtf8());
        // Closing the write channel gives psql the end of its input, so it runs the script and
        // exits instead of waiting for more.
        psql.closeWriteChannel();
        // Waits at most 120000 ms, two minutes. A psql that does not end stops this loop.
        ASSERT_TRUE(psql.waitForFinished(120000));
        EXPECT_NE(psql.exitCode(), 0);
        EXPECT_TRUE(psql.readAllStandardError().contains("value too long for type character varying(3)"));
        // Read on a new connection after psql has ended: the value is still 12345, neither cut to
        // "123" nor changed.
        EXPECT_EQ(queryValue(*connectTo(kTargetDb, true), QStringLiteral("SELECT code::text FROM ch.t")), QStringLiteral("12345"));
    }
}

// A column difference the script cannot write (an identity added to a column that stands) is
// left as it is and said before Apply, in the log and the summary, never only in passing.
TEST(SchemaCompareScriptTypes, ADifferenceLeftAsItIsIsSaidBeforeApply)
{
    // The source column is an identity. The target's column of the same name is a plain NOT NULL
    // integer, a difference the script cannot write.
    QTemporaryDir dir;
    buildDatabase(kSourceDb, R"sql(CREATE SCHEMA ch; CREATE TABLE ch.t (id integer PRIMARY KEY, x integer GENERATED ALWAYS AS IDENTITY);)sql");
    buildDatabase(kTargetDb, R"sql(CREATE SCHEMA ch; CREATE TABLE ch.t (id integer PRIMARY KEY, x integer NOT NULL);)sql");
    const QString targetFile = dumpToFile(Dump::PgDumpSchema, kTargetDb, QStringLiteral("ch"), dir.filePath(QStringLiteral("t.sql")));
    const ComparisonRun run = compareInWizard(Mode::OnlineToOffline, QStringLiteral("ch"), targetFile, false);
    EXPECT_TRUE(run.log.contains(QStringLiteral("Caution: t.x differs in a way that cannot be changed in place"))) << run.log.toStdString();
    EXPECT_EQ(run.script.toStdString(), "");
}

// The text of the error dialog the next prompt shows.
void captureError(ScriptedPrompter &prompter, QString &shown)
{
    // Registers an answer for the next dialog: it copies the text of the dialog's QPlainTextEdit
    // into `shown` (empty when there is none) and accepts. The lambda holds a reference to
    // `shown`, so the caller's string must live until that dialog appears.
    prompter.answerDialog([&shown](QDialog &d) {
        shown = d.findChild<QPlainTextEdit *>() ? d.findChild<QPlainTextEdit *>()->toPlainText() : QString();
        return int(QDialog::Accepted);
    });
}

// A script holding several schemas, none named like the source: the user is asked which one;
// cancelled, the comparison is refused with the schemas named.
TEST(SchemaCompareScriptSchemas, AnotherSchemaIsAskedForOrRefused)
{
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    buildDatabase(kSourceDb, R"sql(CREATE SCHEMA "S p"; CREATE TABLE "S p"."MiXed" (id integer, "a;b" text);)sql");
    buildDatabase(kTargetDb, R"sql(CREATE SCHEMA "semi;colon"; CREATE TABLE "semi;colon"."MiXed" (id integer, old text);
                                   CREATE SCHEMA "we""ird"; CREATE TABLE "we""ird".keep (k integer);)sql");
    // QvWhole dumps every schema of the target, so the script holds two schemas, neither of them
    // "S p".
    const QString target = dumpToFile(Dump::QvWhole, kTargetDb, QString(), dir.filePath(QStringLiteral("whole.sql")));
    QString listed;
    // Answers the schema question. It keeps the label's list, picks "semi;colon" by name, and
    // accepts only when the combo really took that text; a schema missing from the list would
    // reject instead of comparing another one.
    prompter.answerDialog([&](QDialog &d) {
        listed = d.findChild<QLabel *>()->text();
        auto *combo = d.findChild<QComboBox *>(QStringLiteral("coboSchema"));
        combo->setCurrentText(QStringLiteral("semi;colon"));
        return combo->currentText() == QLatin1String("semi;colon") ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    const QString script = compareInWizard(Mode::OnlineToOffline, QStringLiteral("S p"), target, false).script;
    // Both names are listed quoted, in this order, with we"ird's quote doubled.
    EXPECT_TRUE(listed.contains(QStringLiteral("\"semi;colon\", \"we\"\"ird\""))) << listed.toStdString();
    // The whole script: the header's search_path names the chosen schema, old is dropped and "a;b"
    // added, and id is left as it is. Nothing touches we"ird's keep table.
    EXPECT_EQ(script.toStdString(), "SET search_path = \"semi;colon\";\nSET check_function_bodies = false;\n\n"
                                    "ALTER TABLE \"semi;colon\".\"MiXed\" DROP COLUMN old;\n\n"
                                    "ALTER TABLE \"semi;colon\".\"MiXed\" ADD COLUMN \"a;b\" text;\n\n"
                                    "RESET check_function_bodies;");

    // The second run, with the schema question rejected. The error dialog that follows is answered
    // by captureError; the answers are registered in the order the dialogs come.
    prompter.answerDialog([](QDialog &) { return int(QDialog::Rejected); });
    QString shown;
    captureError(prompter, shown);
    auto main = connectTo(kSourceDb, true);
    // The wizard's steps are written out here instead of calling compareInWizard, because this run
    // must end on page 3 and that helper expects the result page, index 4.
    TformSchemaCompare w;
    w.setDSession(main.get());
    w.radiOnlineOffline->setChecked(true);
    w.JvWizardCompare->next();
    w.coboDatabaseSource->setCurrentText(QStringLiteral("S p"));
    w.fiedScriptTarget->setFileName(target);
    w.JvWizardCompare->next();
    w.JvWizardCompare->next();
    ASSERT_TRUE(toolRunEnded(w.toolRun()));
    // After the refusal, the wizard stays on the page before the result page.
    EXPECT_EQ(w.JvWizardCompare->activePageIndex(), 3);
    // The message names the script's full path and every schema the script holds.
    EXPECT_TRUE(shown.contains(QStringLiteral("The script ") + target +
                               QStringLiteral(" holds more than one schema (\"semi;colon\", \"we\"\"ird\")")))
        << shown.toStdString();
    EXPECT_TRUE(prompter.allAnswersUsed());
}

// Unqualified names with no search_path set, in a script that names a schema, are where psql
// puts them (public): never taken for the named schema's objects.
TEST(SchemaCompareScriptSchemas, UnqualifiedObjectsBesideANamedSchemaAreInPublic)
{
    // t is unqualified and no search_path is set. The script names the schema other only through
    // other.o.
    const QString script = QStringLiteral("CREATE TABLE t (id integer, x text);\nCREATE TABLE other.o (id integer);\n");
    TPgScriptExtract extract;
    TDBStructure structure;
    extract.ExtractFromText(script, structure);
    // The unqualified table is counted under public, so schemas() lists both, in this order.
    EXPECT_EQ(structure.schemas(), (QStringList{QStringLiteral("other"), QStringLiteral("public")}));
    // Keeping other leaves only o in the structure; t is not taken into other.
    EXPECT_EQ(structure.keepSchema(QStringLiteral("other")), 1);
    ASSERT_EQ(structure.objects.size(), 1);
    EXPECT_EQ(structure.objects.first().name, QStringLiteral("o"));
    // The script is read again because keeping other left only o in the structure. Keeping public
    // then gives t alone.
    extract.ExtractFromText(script, structure);
    EXPECT_EQ(structure.keepSchema(QStringLiteral("public")), 1);
    ASSERT_EQ(structure.objects.size(), 1);
    EXPECT_EQ(structure.objects.first().name, QStringLiteral("t"));
    // with no schema named at all, they are the compared schema's
    extract.ExtractFromText(QStringLiteral("CREATE TABLE t (id integer);"), structure);
    EXPECT_EQ(structure.schemas(), QStringList());
    EXPECT_EQ(structure.keepSchema(QStringLiteral("S p")), 0);
    EXPECT_EQ(structure.objects.first().schema, QStringLiteral("S p"));
}

// What the reader cannot follow stops the comparison with the file and the line; nothing is
// skipped silently.
TEST(SchemaCompareScriptSchemas, UnreadableStatementsAreRefusedWithFileAndLine)
{
    const struct {
        const char *script;
        const char *expected;
    } cases[] = {
        {"CREATE TABLE s.t (id integer);\n\nthis is not sql;\n", "line 3: syntax error at or near \"this\""},
        {"CREATE TABLE s.t (id integer);\nCREATE TABLE oops (;\n", "line 2: syntax error"},
        {"CREATE TABLE s.t (id integer);\nALTER TABLE s.t ADD COLUMN n text;\n", "line 2: this ALTER TABLE form (AT_AddColumn)"},
        {"CREATE TABLE s.t (id integer);\nALTER TABLE s.t ALTER COLUMN nope SET DEFAULT 1;\n",
         "line 2: ALTER TABLE on column nope of s.t"},
        {"\\restrict 1abc\nCREATE TABLE s.t (id integer);\nCOMMENT ON TABLE s.t IS 'open;\n", "line 3: unterminated"},
        {"CREATE TABLE s.t (id integer, n text);\nALTER TABLE s.t RENAME COLUMN n TO m;\n", "line 2: a RENAME is not followed"},
        {"CREATE TABLE s.t (id integer);\n\nALTER TABLE s.t RENAME TO u;\n", "line 3: a RENAME is not followed"},
        {"CREATE TABLE s.t (id integer);\nCREATE TABLE s.u AS SELECT * FROM s.t;\n", "line 2: CREATE TABLE ... AS makes a table"},
        {"CREATE TABLE s.t (id integer);\nSELECT * INTO s.u FROM s.t;\n", "line 2: SELECT ... INTO makes a table"},
        {"CREATE TABLE s.t (id integer);\nDO $$ BEGIN EXECUTE 'DROP TABLE s.t'; END $$;\n", "line 2: a DO block is not read"},
        {"CREATE SEQUENCE s.q;\nALTER SEQUENCE s.q INCREMENT BY 5;\n", "line 2: an ALTER SEQUENCE that changes the settings"},
        {"CREATE TABLE s.t (id integer);\nALTER TABLE s.t SET SCHEMA o;\n", "line 2: a SET SCHEMA is not followed"},
        {"CREATE TYPE s.e AS ENUM ('a');\nALTER TYPE s.e ADD VALUE 'b';\n", "line 2: this statement (AlterEnumStmt)"},
        {"CREATE TABLE s.t (id integer, LIKE s.o);\n", "line 1: a CREATE TABLE with TableLikeClause"},
        {"CREATE TABLE s.t (id integer REFERENCES s.o);\n", "line 1: REFERENCES s.o names no columns"},
    };
    ScriptedPrompter prompter;
    QTemporaryDir dir;
    for (const auto &c : cases) {
        // One path, with a space in it, is rewritten for each case, and the message must carry it
        // exactly as given.
        const QString file = dir.filePath(QStringLiteral("bad script.sql"));
        writeFileAtomically(file, c.script, false);
        TPgScriptExtract extract;
        extract.ScriptFile = file;
        TDBStructure structure;
        // ADD_FAILURE is non-fatal, so a script that reads without error marks the test failed and
        // the loop goes on to the next case.
        try {
            extract.ExtractFromFile(structure);
            ADD_FAILURE() << "read: " << c.script;
        } catch (const ScriptReadError &e) {
            // what() is read as UTF-8. It must start with the file path, a comma and a space, then
            // the expected text; anything may follow.
            const QString message = QString::fromUtf8(e.what());
            EXPECT_TRUE(message.startsWith(file + QStringLiteral(", ") + QLatin1String(c.expected))) << message.toStdString();
        }
    }
}

// psql's own lines are passed over: a script pg_dump 15 writes starts with \restrict and a key
// the server's scanner cannot read.
TEST(SchemaCompareScriptSchemas, PsqlCommandLinesArePassedOver)
{
    const QVector<ScriptStatement> statements = readComparedStatements(
        QStringLiteral("--\n-- dump\n--\n\n\\restrict 9Qx1abc\nSET a = 1;\n\\connect other\nCREATE TABLE t (x int);\n"
                       "\\unrestrict 9Qx1abc\n"),
        QStringLiteral("f.sql"));
    // Only SET and CREATE remain: the -- lines, the blank line and the three backslash lines give
    // no statement. The expected lines count from zero: "SET a = 1" is the sixth line of the text
    // and is expected at 5, and CREATE, the eighth line, at 7.
    ASSERT_EQ(statements.size(), 2);
    EXPECT_EQ(statements.at(0).text, QStringLiteral("SET a = 1"));
    EXPECT_EQ(statements.at(0).line, 5);
    EXPECT_EQ(statements.at(1).text, QStringLiteral("CREATE TABLE t (x int)"));
    EXPECT_EQ(statements.at(1).line, 7);
}

// The rows of a COPY ... FROM stdin are psql's to read, up to its \. line, whatever they hold.
TEST(SchemaCompareScriptSchemas, CopyDataIsPassedOver)
{
    const QVector<ScriptStatement> statements = readComparedStatements(
        QStringLiteral("CREATE TABLE t (x text);\nCOPY t (x) FROM stdin;\nit's; DROP TABLE t;\n$$ /* --\n\\N\n\\.\n"
                       "CREATE TABLE u (y int);\ncopy u from STDIN with (format csv);\n\"a\nb\"\n\\.\nCOMMENT ON TABLE u IS 'u';\n"),
        QStringLiteral("f.sql"));
    // Five statements: the two CREATEs, the two COPYs and the COMMENT; no row of data becomes one.
    // COMMENT is the twelfth line and is expected at 11 from zero, so the two-line CSV value is
    // counted as two lines.
    ASSERT_EQ(statements.size(), 5);
    EXPECT_EQ(statements.at(1).text, QStringLiteral("COPY t (x) FROM stdin"));
    EXPECT_EQ(statements.at(2).text, QStringLiteral("CREATE TABLE u (y int)"));
    EXPECT_EQ(statements.at(2).line, 6);
    EXPECT_EQ(statements.at(4).text, QStringLiteral("COMMENT ON TABLE u IS 'u'"));
    EXPECT_EQ(statements.at(4).line, 11);
}

// A comment is removed by the statement that names the same object with IS NULL, whatever the
// comment's literal holds.
TEST(SchemaCompareScriptSchemas, CommentRemovalStatement)
{
    // In the E'' literal, \' is an escaped quote, so " IS NULL; SELECT 1; --" lies inside the
    // literal and must not be taken for the statement's end or its IS.
    EXPECT_EQ(commentRemovalOf(QStringLiteral("COMMENT ON TABLE \"S p\".\"MiXed\" IS E'a\\' IS NULL; SELECT 1; --'")),
              QStringLiteral("COMMENT ON TABLE \"S p\".\"MiXed\" IS NULL;"));
    // The object's names "is" and "IS" are double-quoted, and the literal holds doubled quotes and
    // an IS of its own. Only the IS before the literal belongs to the statement.
    EXPECT_EQ(commentRemovalOf(QStringLiteral("COMMENT ON COLUMN \"is\".\"IS\" IS 'it''s'' IS ''x';")),
              QStringLiteral("COMMENT ON COLUMN \"is\".\"IS\" IS NULL;"));
    // Two literals separated by a newline make one string in SQL, and both are replaced. The
    // lower-case text before them is kept as written, followed by IS NULL;.
    EXPECT_EQ(commentRemovalOf(QStringLiteral("comment on function f(integer) is 'a'\n    'b';")),
              QStringLiteral("comment on function f(integer) IS NULL;"));
}

// References to the source's schema become the target's; other text stays as written.
TEST(SchemaCompareScriptSchemas, SchemaRenamedInStatements)
{
    const QString from = QStringLiteral("semi;colon"), to = QStringLiteral("we\"ird");
    // A quoted reference becomes the target's name, quoted with its inner quote doubled. The
    // string literal 'semi;colon.x' stays as it is.
    EXPECT_EQ(renameSchemaIn(QStringLiteral("CREATE VIEW \"semi;colon\".v AS SELECT 'semi;colon.x', \"semi;colon\".t.c "
                                            "FROM \"semi;colon\".t"),
                             from, to),
              QStringLiteral("CREATE VIEW \"we\"\"ird\".v AS SELECT 'semi;colon.x', \"we\"\"ird\".t.c FROM \"we\"\"ird\".t"));
    // The name inside a regclass literal is a reference too and is renamed, although it sits in
    // quotes.
    EXPECT_EQ(renameSchemaIn(QStringLiteral("ALTER TABLE x.t ALTER COLUMN id SET DEFAULT nextval('\"semi;colon\".s'::regclass)"),
                             from, to),
              QStringLiteral("ALTER TABLE x.t ALTER COLUMN id SET DEFAULT nextval('\"we\"\"ird\".s'::regclass)"));
    // Unquoted Sales folds to sales, as the server folds it, and so matches the schema; the column
    // named sales stays.
    EXPECT_EQ(renameSchemaIn(QStringLiteral("CREATE TABLE Sales.t (sales integer)"), QStringLiteral("sales"), to),
              QStringLiteral("CREATE TABLE \"we\"\"ird\".t (sales integer)"));
    // a table or an alias named like the schema, before a column, is no schema
    const QString b = QStringLiteral("b"), c = QStringLiteral("C c");
    // With b as both schema and table, a two-part b.x before a column or * is a table and a column
    // and stays. Three parts, a function call, a type after :: and a REFERENCES target have the
    // schema first and are renamed; %TYPE follows the same two-part and three-part rule.
    const struct {
        const char *statement, *renamed;
    } cases[] = {
        {"CREATE VIEW b.vb AS SELECT b.id, b.*, b.b.v, b.f(b.v) FROM b.b WHERE b.v::b.t IS NOT NULL",
         "CREATE VIEW \"C c\".vb AS SELECT b.id, b.*, \"C c\".b.v, \"C c\".f(b.v) FROM \"C c\".b WHERE b.v::\"C c\".t IS NOT NULL"},
        {"ALTER SEQUENCE b.s OWNED BY b.id", "ALTER SEQUENCE \"C c\".s OWNED BY b.id"},
        {"ALTER SEQUENCE b.s OWNED BY b.b.id", "ALTER SEQUENCE \"C c\".s OWNED BY \"C c\".b.id"},
        {"COMMENT ON COLUMN b.v IS 'b.v'", "COMMENT ON COLUMN b.v IS 'b.v'"},
        {"COMMENT ON COLUMN b.b.v IS 'b.v'", "COMMENT ON COLUMN \"C c\".b.v IS 'b.v'"},
        {"CREATE FUNCTION b.f(a b.b.v%TYPE, x b.v%TYPE) RETURNS integer LANGUAGE sql AS 'SELECT 1'",
         "CREATE FUNCTION \"C c\".f(a \"C c\".b.v%TYPE, x b.v%TYPE) RETURNS integer LANGUAGE sql AS 'SELECT 1'"},
        {"CREATE TABLE b.t (id integer CHECK (id > 0) REFERENCES b.b (id))",
         "CREATE TABLE \"C c\".t (id integer CHECK (id > 0) REFERENCES \"C c\".b (id))"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(renameSchemaIn(QString::fromUtf8(k.statement), b, c).toStdString(), k.renamed);
}

// Unnamed keys, indexes and sequences get the names the server gives them.
TEST(SchemaCompareScriptSchemas, ServerChosenNames)
{
    using scriptread::serverChosenName;
    // The name is the table, the column and the kind joined by underscores.
    EXPECT_EQ(serverChosenName(QStringLiteral("t"), QStringLiteral("id"), QStringLiteral("seq"), {}), QStringLiteral("t_id_seq"));
    // When t_pkey is taken already, a number is added, giving t_pkey1. An empty column leaves its
    // part and its underscore out.
    EXPECT_EQ(serverChosenName(QStringLiteral("t"), QString(), QStringLiteral("pkey"), {QStringLiteral("t_pkey")}),
              QStringLiteral("t_pkey1"));
    // cut to 63 bytes, the longer name first, never inside a character
    const QString longName = QString(40, QLatin1Char('a')), longColumn = QString(30, QChar(0x00e9));
    const QString cut = serverChosenName(longName, longColumn, QStringLiteral("key"), {});
    EXPECT_LE(cut.toUtf8().size(), 63);
    EXPECT_EQ(cut, QString(29, QLatin1Char('a')) + QLatin1Char('_') + QString(14, QChar(0x00e9)) + QStringLiteral("_key"));
}

} // namespace

// A column changed against a script to a type that may cut, round or fold its values, of any
// kind: the server refuses the value, or the change is said before Apply. An array of a string
// type, as a string type, is changed without USING, so a value too long is refused, never cut.
TEST(SchemaCompareScriptTypes, AChangeThatMayLoseAValueIsRefusedOrSaid)
{
    // The target's column has type `from` and holds `value`; the source's column has type `to`, so
    // the script must change the first into the second. ch.d31 is a domain over numeric(3,1) that
    // both sides create.
    const struct {
        const char *from, *value, *to;
    } cases[] = {
        {"integer[]", "'{12345}'", "varchar(3)[]"}, {"integer", "5", "boolean"},
        {"interval", "'1 day 02:00'", "time"},      {"timetz", "'10:00+05'", "time"},
        {"numeric", "1.5", "integer"},              {"numeric(5,2)", "1.25", "ch.d31"},
    };
    // Each case runs in both modes, twelve runs, each with freshly built databases and its own
    // temporary directory.
    for (const Mode mode : {Mode::OnlineToOffline, Mode::OfflineToOffline})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
            QTemporaryDir dir;
            const QString types = QStringLiteral("CREATE SCHEMA ch; CREATE DOMAIN ch.d31 AS numeric(3,1); ");
            // The QByteArray made here lives until the end of the full expression, after
            // buildDatabase has returned, so constData stays valid for the call.
            buildDatabase(kSourceDb, (types + QStringLiteral("CREATE TABLE ch.t (id integer PRIMARY KEY, code %1);")
                                                  .arg(QString::fromUtf8(c.to)))
                                         .toUtf8()
                                         .constData());
            buildDatabase(kTargetDb, (types + QStringLiteral("CREATE TABLE ch.t (id integer PRIMARY KEY, code %1); "
                                                             "INSERT INTO ch.t VALUES (1, %2);")
                                                  .arg(QString::fromUtf8(c.from), QString::fromUtf8(c.value)))
                                         .toUtf8()
                                         .constData());
            // The value as text before anything runs, so it can be told afterwards whether it
            // changed.
            const QString before = queryValue(*connectTo(kTargetDb, true), QStringLiteral("SELECT code::text FROM ch.t"));
            const QString targetFile =
                dumpToFile(Dump::PgDumpSchema, kTargetDb, QStringLiteral("ch"), dir.filePath(QStringLiteral("t.sql")));
            const QString source = mode == Mode::OnlineToOffline
                                       ? QStringLiteral("ch")
                                       : dumpToFile(Dump::QvSchema, kSourceDb, QStringLiteral("ch"), dir.filePath(QStringLiteral("s.sql")));
            const ComparisonRun run = compareInWizard(mode, source, targetFile, false, true);
            // Any Caution line about t.code counts as said, whatever it goes on to name.
            const bool said = run.log.contains(QStringLiteral("Caution: t.code "));

            QProcess psql;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PGPASSWORD"), pgServer().superPassword);
            psql.setProcessEnvironment(env);
            psql.start(pgBin("psql"), serverArguments(kTargetDb) << QStringLiteral("-X") << QStringLiteral("-q") << QStringLiteral("-v")
                                                                 << QStringLiteral("ON_ERROR_STOP=1") << QStringLiteral("-1"));
            psql.write(run.script.toUtf8());
            psql.closeWriteChannel();
            ASSERT_TRUE(psql.waitForFinished(120000));
            const QString after = queryValue(*connectTo(kTargetDb, true), QStringLiteral("SELECT code::text FROM ch.t"));
            // Passes on any of three outcomes: the change was said before Apply, psql refused it
            // and rolled the transaction back, or the value reads the same as before.
            EXPECT_TRUE(said || psql.exitCode() != 0 || after == before)
                << before.toStdString() << " became " << after.toStdString() << " unsaid:\n" << run.script.toStdString();
            // The array case, {12345} into varchar(3)[], must be refused. As for a plain column,
            // USING with an explicit cast would cut 12345 to 123 instead of refusing it.
            if (QByteArray(c.to).contains("varchar")) {
                EXPECT_NE(psql.exitCode(), 0) << before.toStdString() << " became " << after.toStdString();
                EXPECT_FALSE(run.script.contains(QLatin1String("USING"))) << run.script.toStdString();
            }
        }
}
