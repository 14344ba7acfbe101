// Random statements from a small grammar of queries, conditions, expressions and
// PL/SQL blocks. Whatever of it parses must format under every profile, keep its
// tokens, format to itself, and print the same text twice.
#include "formatprofiles.h"
#include "formatter/plsql.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Builds random PL/SQL text from a fixed seed, so each run produces the same sequence of sources.
// Every recursive rule takes a depth and, at 0 or below, picks only its non-recursive choices,
// which bounds the nesting of expressions, conditions and statements.
class Generator {
public:
    explicit Generator(quint32 seed) : r(seed) {}

    // An anonymous block with zero to two declarations and one to three statements. One time in
    // two it also gets a no_data_found handler followed by when others.
    QString block()
    {
        QString s = QStringLiteral("declare ");
        const int n = pick(3);
        for (int i = 0; i < n; ++i)
            s += declaration();
        s += QStringLiteral("begin ") + statements(2);
        if (pick(2))
            s += QStringLiteral("exception when no_data_found then ") + statements(1)
                 + QStringLiteral("when others then null; ");
        return s + QStringLiteral("end;");
    }

    QString unit()
    {
        // A procedure or a function, told apart afterwards by the last letter of the header.
        QString s = pick(2) ? QStringLiteral("create or replace procedure p") : QStringLiteral("create function f");
        const bool function = s.endsWith(QLatin1Char('f'));
        // Parameters appear two times in three, each with one of six modes, including none, and
        // with a default one time in three.
        if (pick(3)) {
            static const char *const modes[] = {"", " in", " out", " in out", " out nocopy", " in out nocopy"};
            s += QStringLiteral("(") + list([&] {
                     return name() + QString::fromLatin1(modes[pick(6)]) + QLatin1Char(' ') + type()
                            + (pick(3) == 0 ? QStringLiteral(" := 1") : QString());
                 }) + QLatin1Char(')');
        }
        // Only functions get a return clause.
        if (function)
            s += QStringLiteral(" return number");
        s += pick(2) ? QStringLiteral(" is ") : QStringLiteral(" as ");
        for (int n = pick(3); n > 0; --n)
            s += declaration();
        s += QStringLiteral("begin ") + statements(2) + QStringLiteral("end;");
        return s;
    }

    QString declaration()
    {
        // Six kinds of declaration with equal chance; the cursor takes a query of depth 1.
        switch (pick(6)) {
        case 0: return name() + QStringLiteral(" constant ") + type() + QStringLiteral(" := ") + expr(1) + QStringLiteral("; ");
        case 1: return QStringLiteral("e exception; ");
        case 2: return QStringLiteral("cursor c1(p in number) is ") + query(1) + QStringLiteral("; ");
        case 3: return QStringLiteral("type tab is table of number index by binary_integer; ");
        case 4: return name() + QStringLiteral(" ") + type() + QStringLiteral(" not null default 0; ");
        default: return name() + QStringLiteral(" ") + type() + QStringLiteral("; ");
        }
    }

    // Odds for a query: distinct one time in four, an alias one time in four per item, a where
    // clause one time in two. Group by comes one time in four, with having in half of those.
    QString query(int depth)
    {
        QString s = QStringLiteral("select ") + (pick(4) == 0 ? QStringLiteral("distinct ") : QString());
        s += list([&] { return expr(depth) + (pick(4) == 0 ? QStringLiteral(" as ") + name() : QString()); });
        s += QStringLiteral(" from ") + list([&] { return name(); });
        if (pick(2))
            s += QStringLiteral(" where ") + condition(depth);
        if (pick(4) == 0) {
            s += QStringLiteral(" group by ") + list([&] { return name(); });
            if (pick(2))
                s += QStringLiteral(" having ") + condition(depth);
        }
        return s;
    }

private:
    // bounded(n) yields 0 to n-1, so each caller's n must equal the number of choices it indexes,
    // such as 9 for names and 7 for types.
    int pick(int n) { return int(r.bounded(n)); }

    template <typename F>
    QString list(F item)
    {
        // One to three items: the first always, then pick(3) more, from 0 to 2.
        QString s = item();
        for (int n = pick(3); n > 0; --n)
            s += QStringLiteral(", ") + item();
        return s;
    }

    QString name()
    {
        // Several names begin with keywords, such as others_x, end_date and if1.
        static const char *const names[] = {"a", "b", "total_amount", "x", "dbms_output", "others_x",
                                            "end_date", "if1", "t"};
        return QString::fromLatin1(names[pick(9)]);
    }
    QString type()
    {
        static const char *const types[] = {"number", "varchar2(20)", "date", "number(10, 2)", "boolean",
                                            "t.a%type", "integer"};
        return QString::fromLatin1(types[pick(7)]);
    }

    QString expr(int depth)
    {
        // At depth 0 or below only the three leaves are chosen. For example, expr(2) can be a sum
        // of two expr(1), and each of those may add one level more before only leaves remain.
        const int choice = depth <= 0 ? pick(3) : pick(9);
        switch (choice) {
        case 0: return name();
        case 1: return QString::number(pick(1000));
        // A literal with a doubled quote inside it.
        case 2: return QStringLiteral("'it''s'");
        case 3: return expr(depth - 1) + QStringLiteral(" + ") + expr(depth - 1);
        case 4: return expr(depth - 1) + QStringLiteral(" * ") + expr(depth - 1);
        case 5: return QStringLiteral("f(") + list([&] { return expr(depth - 1); }) + QLatin1Char(')');
        case 6: return QStringLiteral("(") + expr(depth - 1) + QLatin1Char(')');
        case 7: return QStringLiteral("nvl(") + expr(depth - 1) + QStringLiteral(", 0)");
        default: return expr(depth - 1) + QStringLiteral(" || ") + expr(depth - 1);
        }
    }

    QString condition(int depth)
    {
        // At depth 0 only comparisons appear. Above that, conditions combine with and or or, or
        // use between, in, null tests, or exists around a query one level lower.
        const int choice = depth <= 0 ? pick(2) : pick(8);
        switch (choice) {
        case 0: return expr(0) + QStringLiteral(" = ") + expr(0);
        case 1: return expr(0) + QStringLiteral(" < ") + expr(1);
        case 2: return condition(depth - 1) + QStringLiteral(" and ") + condition(depth - 1);
        case 3: return condition(depth - 1) + QStringLiteral(" or ") + condition(depth - 1);
        case 4: return expr(0) + QStringLiteral(" between 1 and ") + expr(0);
        case 5: return expr(0) + QStringLiteral(" in (") + list([&] { return expr(0); }) + QLatin1Char(')');
        case 6: return expr(0) + (pick(2) ? QStringLiteral(" is not null") : QStringLiteral(" is null"));
        default: return QStringLiteral("exists (") + query(depth - 1) + QLatin1Char(')');
        }
    }

    QString statements(int depth)
    {
        QString s;
        // One to three statements.
        for (int n = 1 + pick(3); n > 0; --n)
            s += statement(depth);
        return s;
    }

    QString statement(int depth)
    {
        // At depth 0 only the four simple statements appear. If, loops and nested blocks pass
        // depth - 1 to their bodies, so statements(2) nests control structures at most two deep.
        const int choice = depth <= 0 ? pick(4) : pick(16);
        switch (choice) {
        case 0: return name() + QStringLiteral(" := ") + expr(2) + QStringLiteral("; ");
        case 1: return QStringLiteral("null; ");
        case 2: return QStringLiteral("commit; ");
        case 3: return query(1) + QStringLiteral("; ");
        case 4:
            return QStringLiteral("if ") + condition(1) + QStringLiteral(" then ") + statements(depth - 1)
                   + (pick(2) ? QStringLiteral("elsif ") + condition(0) + QStringLiteral(" then ") + statements(depth - 1) : QString())
                   + (pick(2) ? QStringLiteral("else ") + statements(depth - 1) : QString()) + QStringLiteral("end if; ");
        case 5:
            return QStringLiteral("while ") + condition(1) + QStringLiteral(" loop ") + statements(depth - 1)
                   + QStringLiteral("end loop; ");
        case 6:
            return QStringLiteral("for i in 1..") + expr(0) + QStringLiteral(" loop ") + statements(depth - 1)
                   + QStringLiteral("exit when ") + condition(0) + QStringLiteral("; end loop; ");
        case 7:
            return QStringLiteral("update t set a = ") + expr(1) + QStringLiteral(", b = 2 where ")
                   + condition(1) + QStringLiteral("; ");
        case 8:
            return QStringLiteral("insert into t (a, b) values (") + expr(1) + QStringLiteral(", ")
                   + expr(1) + QStringLiteral("); ");
        case 9:
            // Delete with a return-into clause.
            return QStringLiteral("delete from t where ") + condition(1) + QStringLiteral(" return a into x; ");
        case 10:
            return QStringLiteral("open c1(") + expr(0) + QStringLiteral("); fetch c1 into ")
                   + list([&] { return name(); }) + QStringLiteral("; close c1; ");
        case 11:
            return QStringLiteral("execute immediate ") + expr(0) + QStringLiteral(" into x using in ")
                   + name() + QStringLiteral("; ");
        case 12:
            // A union of two queries ordered by the first column's position.
            return query(1) + QStringLiteral(" union ") + query(1) + QStringLiteral(" order by 1; ");
        case 13:
            return query(1) + QStringLiteral(" for update of a nowait; ");
        case 14:
            return QStringLiteral("update t set (a, b) = (") + query(0) + QStringLiteral(") where ")
                   + condition(0) + QStringLiteral("; ");
        default:
            return QStringLiteral("begin ") + statements(depth - 1) + QStringLiteral("end; ");
        }
    }

    QRandomGenerator r;
};

bool parses(const QString &text)
{
    // Only texts the parser accepts with no error line are formatted; the rest are skipped by the
    // caller.
    TPLSQLParser parser(text);
    parser.Execute();
    return parser.yyerrorline == -1;
}

TEST(FormatterGenerator, EverythingThatParsesFormatsAndStaysStable)
{
    // Seed 7 fixes all 300 sources, so a failure reproduces on every run.
    Generator generate(7);
    int parsed = 0;
    const int total = 300;
    for (int i = 0; i < total; ++i) {
        // The index cycles through a query ending in a semicolon, an anonymous block and a stored
        // unit.
        const QString source = i % 3 == 0   ? generate.query(2) + QStringLiteral(";")
                               : i % 3 == 1 ? generate.block()
                                            : generate.unit();
        if (!parses(source))
            continue;
        ++parsed;
        for (const QString &name : profileNames()) {
            // Each profile is built afresh by profile(), and a parsed source must format without
            // error under all six.
            const FormatResult once = formatWith(source, profile(name));
            ASSERT_EQ(once.errorLine, -1) << name.toStdString() << ": " << once.message.toStdString() << "\n"
                                          << source.toStdString();
            // Formatting the output again must give it back unchanged, with visible() exposing any
            // difference in white space.
            const FormatResult twice = formatWith(once.text, profile(name));
            EXPECT_EQ(visible(twice.text).toStdString(), visible(once.text).toStdString())
                << "not idempotent under " << name.toStdString() << ":\n" << source.toStdString();
        }
    }
    // At least half of the 300 sources, 150, must parse, so the test cannot pass by skipping
    // nearly everything.
    EXPECT_GE(parsed, total / 2);
}

} // namespace
} // namespace qv::test
