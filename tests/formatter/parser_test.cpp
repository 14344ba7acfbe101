// The formatter's parser: the trees the grammar builds, the widths and keys it
// records, and the line of a syntax error.

#include "formatter/plsql.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>

using namespace qv;

// Lets gtest print QString values in failure messages as quoted text instead of raw bytes.
static void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

// Returns the compact S-expression of the parsed tree. On a syntax error it returns "error at line
// N: message" instead, so a failing table case shows the parser's error in place of a tree.
QString tree(const QString &source)
{
    TPLSQLParser parser(source);
    parser.Execute();
    if (parser.yyerrorline != -1)
        return QStringLiteral("error at line %1: %2").arg(QString::number(parser.yyerrorline), parser.errorMessage());
    return yTreeToCompactSExpression(parser.tree()->root);
}

// Depth-first search in pre-order: a node is tested before its children, and the children are
// tested in index order. It returns the first match, or null for a null node or when nothing
// matches.
const YDataHolder *findNode(const YDataHolder *node, const std::function<bool(const YDataHolder *)> &match)
{
    if (!node)
        return nullptr;
    if (match(node))
        return node;
    for (int i = 0; i < node->count(); ++i)
        if (const YDataHolder *found = findNode(node->child(i), match))
            return found;
    return nullptr;
}

// Finds the first node, in that order, whose name equals kind.
const YDataHolder *findKind(const YDataHolder *root, const QString &kind)
{
    return findNode(root, [&](const YDataHolder *n) { return n->name == kind; });
}

struct TreeCase {
    const char *source;
    const char *tree;
};

class ParserTrees : public ::testing::TestWithParam<TreeCase> {};

TEST_P(ParserTrees, BuildTheNodesInTheirOrder)
{
    EXPECT_EQ(tree(QString::fromUtf8(GetParam().source)), QString::fromUtf8(GetParam().tree));
}

// Empty and comment-only sources give the same tree. Lists come out last-first: arguments f(a, b,
// c) appear as c b a, SET pairs as b then a, and select columns in reverse. "a - b - c" nests as a
// minus (b minus c). "not" before a comparison becomes logical_factor_not in a WHERE but a (not)
// node in an IF condition. A top-level query has ten children, while a subquery in parentheses
// shows eight.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserTrees,
    ::testing::Values(
        TreeCase{"", "(list (empty) (list_declarations []))"},
        TreeCase{"  -- only a comment\n", "(list (empty) (list_declarations []))"},
        // a series of commands: each step adds its terminator and command last-first
        TreeCase{"commit;\nsavepoint s;\n/\nrollback",
                 "(list (empty) (rollback_statement (empty) (empty)) (empty) (go) (semicolon) "
                 "(savepoint_statement (identifier \"s\")) (semicolon) (commit_statement))"},
        TreeCase{"procedure p is begin null; end;",
                 "(list (empty) (list_declarations (procedure_body (identifier \"p\") (empty) (empty) (is) (list_declarations []) (opt_body (begin) (list (semicolon) (null_statement)) (empty)) (empty) (semicolon) (empty))))"},
        TreeCase{"begin x := a / b; end;",
                 "(list (list (semicolon) (begin_block (begin) (list (semicolon) (assignment_statement (identifier \"x\") (sequence (empty) (list_or (list_and (sequence (num_expression_div (identifier \"a\") (identifier \"b\")) (empty))))))) (empty)) (empty)) (list_declarations []))"},
        TreeCase{"procedure p(p IN OUT NOCOPY NUMBER := 5, q in number default 5) is begin null; end;",
                 "(list (empty) (list_declarations (procedure_body (identifier \"p\") (argument_list (list_comma (argument_in (identifier \"q\") (datatype_number) (argument_default (number \"5\" \"5\"))) (argument_in_out_nocopy (identifier \"p\") (datatype_number) (argument_default_with_assignment (number \"5\" \"5\"))))) (empty) (is) (list_declarations []) (opt_body (begin) (list (semicolon) (null_statement)) (empty)) (empty) (semicolon) (empty))))"},
        TreeCase{"select * from t",
                 "(list (empty) (select_expression (empty) (asterisk) (empty) (table_reference_list_from (list_comma (identifier \"t\"))) (empty) (empty) (empty) (empty) (empty) (empty)))"},
        TreeCase{"update t set a = 1, b = 2",
                 "(list (empty) (update_command_set (list_comma (identifier \"t\")) (list_set (identifier \"b\") (number \"2\" \"2\") (identifier \"a\") (number \"1\" \"1\")) (empty)))"},
        TreeCase{"lock table t in share mode",
                 "(list (empty) (lock_table_statement (list_comma (identifier \"t\")) (lock_mode_share)))"},
        TreeCase{"insert into t (a) select b from u",
                 "(list (empty) (insert_command_select (list_comma (identifier \"t\")) (parens (list_comma (identifier \"a\"))) (select_expression (empty) (list_columns (identifier \"b\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"u\"))) (empty) (empty) (empty) (empty) (empty) (empty))))"},
        TreeCase{"create sequence s start with 1 minvalue 1 maxvalue 9 increment by 1 cache 20",
                 "(list (empty) (create_sequence (create) (identifier \"s\") \"1\" \"1\" \"9\" \"1\" \"20\"))"},
        TreeCase{"create table t (a number(10,2) not null, b varchar2(20) default 'x', constraint pk primary key (a))",
                 "(list (empty) (create_table (create) (identifier \"t\") (list_comma (constraint_pk (identifier \"pk\") (parens (list_comma (identifier \"a\")))) (variable_declaration (identifier \"b\") (datatype_varchar2 \"20\") (empty) (opt_variable_declaration_default (sequence (empty) (list_or (list_and (sequence (literal \"'x'\") (empty)))))) (empty)) (variable_declaration (identifier \"a\") (datatype_number \"10\" \"2\") (not_null) (empty) (empty)))))"},
        TreeCase{"select upper, a.b.execute, x.delete, user, sysdate from dual",
                 "(list (empty) (select_expression (empty) (list_columns (pseudo_column_sysdate \"sysdate\") (empty) (pseudo_column_user \"user\") (empty) (list_dot (identifier \"x\") (identifier \"delete\")) (empty) (list_dot (identifier \"a\") (identifier \"b\") (identifier \"execute\")) (empty) (char_function \"upper\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"dual\"))) (empty) (empty) (empty) (empty) (empty) (empty)))"},
        TreeCase{"select count(*), count(distinct a), max(all b) from t where a(+) = b.c",
                 "(list (empty) (select_expression (empty) (list_columns (function_call_all (group_function \"max\") (identifier \"b\")) (empty) (function_call_distinct (group_function \"count\") (identifier \"a\")) (empty) (function_call_asterisk (group_function \"count\")) (empty)) (empty) (table_reference_list_from (list_comma (identifier \"t\"))) (where_condition_whole (list_or (list_and (sequence (function_call_plus (identifier \"a\")) (relation_op \"=\") (list_dot (identifier \"b\") (identifier \"c\")))))) (empty) (empty) (empty) (empty) (empty)))"},
        TreeCase{"select a from t where a like 'x%' escape '\\'",
                 "(list (empty) (select_expression (empty) (list_columns (identifier \"a\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"t\"))) (where_condition_whole (list_or (list_and (logical_factor_like (identifier \"a\") (empty) (literal \"'x%'\") (opt_escape \"'\\\\'\"))))) (empty) (empty) (empty) (empty) (empty)))"},
        TreeCase{"select a from t where not a = b",
                 "(list (empty) (select_expression (empty) (list_columns (identifier \"a\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"t\"))) (where_condition_whole (list_or (list_and (logical_factor_not (sequence (identifier \"a\") (relation_op \"=\") (identifier \"b\")))))) (empty) (empty) (empty) (empty) (empty)))"},
        TreeCase{"begin if not a = b then null; end if; end;",
                 "(list (list (semicolon) (begin_block (begin) (list (semicolon) (if_statement (sequence (not) (list_or (list_and (sequence (identifier \"a\") (sequence (relation_op \"=\") (identifier \"b\")))))) (list (semicolon) (null_statement)) (empty))) (empty)) (empty)) (list_declarations []))"},
        TreeCase{"declare x number; y number(10,2); begin f(a, b, c); end;",
                 "(list (list (semicolon) (begin_block (begin) (list (semicolon) (function_call (identifier \"f\") (list_comma (identifier \"c\") (identifier \"b\") (identifier \"a\")))) (empty)) (opt_declarations (list_declarations (variable_declaration (identifier \"y\") (datatype_number \"10\" \"2\") (empty) (empty) (semicolon)) (variable_declaration (identifier \"x\") (datatype_number) (empty) (empty) (semicolon))))) (list_declarations []))"},
        TreeCase{"begin x := a - b - c; end;",
                 "(list (list (semicolon) (begin_block (begin) (list (semicolon) (assignment_statement (identifier \"x\") (sequence (empty) (list_or (list_and (sequence (num_expression_minus (identifier \"a\") (num_expression_minus (identifier \"b\") (identifier \"c\"))) (empty))))))) (empty)) (empty)) (list_declarations []))"},
        TreeCase{"select a from t where x in (select b from u) and exists (select 1 from v) or y between 1 and 2",
                 "(list (empty) (select_expression (empty) (list_columns (identifier \"a\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"t\"))) (where_condition_whole (list_or (list_and (logical_factor_between (identifier \"y\") (empty) (number \"1\" \"1\") (number \"2\" \"2\"))) (list_and (logical_factor_exists (parens (select_expression (empty) (list_columns (number \"1\" \"1\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"v\"))) (empty) (empty) (empty) (empty)))) (logical_factor_in (identifier \"x\") (empty) (parens (select_expression (empty) (list_columns (identifier \"b\") (empty)) (empty) (table_reference_list_from (list_comma (identifier \"u\"))) (empty) (empty) (empty) (empty))))))) (empty) (empty) (empty) (empty) (empty)))"}));

// Order and for-update fill slots 8 and 9 of the ten. In a query without them, those slots hold
// empty nodes.
TEST(Parser, QueryWithOrderAndUpdateClausesHasTenChildren)
{
    TPLSQLParser parser(QStringLiteral("select a from t order by a for update"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1);
    const YDataHolder *select = findKind(parser.tree()->root, "select_expression");
    ASSERT_NE(select, nullptr);
    EXPECT_EQ(select->count(), 10);
    EXPECT_EQ(select->child(8)->name, "order_clause");
    EXPECT_EQ(select->child(9)->name, "for_update");
}

// Widths count characters. Constant longer_name has length 11 and skip 9. The declaration list
// takes the widest declared name, 11 against 1 for p.
TEST(Parser, RecordsWidthsOfNamesAndDeclarations)
{
    TPLSQLParser parser(QString::fromUtf8(
        "declare\n  longer_name constant number := 1;\n  p number;\n"
        "begin x := upper + abc.de.execute + x.delete + \"Qu\xC3\xB6ted\"; end;"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1) << parser.errorMessage().toStdString();
    const YDataHolder *root = parser.tree()->root;
    const YDataHolder *constant = findKind(root, "variable_declaration_constant");
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->length, 11u);
    EXPECT_EQ(constant->skip, 9u);
    const YDataHolder *declarations = findKind(root, "list_declarations");
    ASSERT_NE(declarations, nullptr);
    EXPECT_EQ(declarations->length, 11u); // the widest declared name
    const YDataHolder *upper = findKind(root, "char_function");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->length, 5u);
    EXPECT_EQ(upper->yykey, kNoCommentKey);
    const YDataHolder *execute = findNode(root, [](const YDataHolder *n) {
        return n->name == "list_dot" && n->count() == 3;
    });
    ASSERT_NE(execute, nullptr);
    // The three-part dotted name spans its whole text: "abc.de.execute" is 3 + 1 + 2 + 1 + 7 = 14
    // characters.
    EXPECT_EQ(execute->length, 3u + 2u + 9u);
    const YDataHolder *del = findNode(root, [](const YDataHolder *n) {
        return n->name == "list_dot" && n->count() == 2;
    });
    ASSERT_NE(del, nullptr);
    // "x.delete" spans 8 characters, and "delete" after the dot stays an identifier of length 6.
    EXPECT_EQ(del->length, 1u + 7u);
    EXPECT_EQ(del->child(1)->name, "identifier");
    EXPECT_EQ(del->child(1)->length, 6u);
    const YDataHolder *quoted = findKind(root, "literal");
    ASSERT_NE(quoted, nullptr);
    // The quoted name "Quöted" with its two quotes is 8 characters but 9 UTF-8 bytes, so the
    // length must come from characters.
    EXPECT_EQ(quoted->length, 8u); // characters, not bytes
}

// Each builtin keeps its source spelling, as "SysDate" does, and its length in characters. It
// still reports kNoCommentKey even when a block comment follows it directly.
TEST(Parser, BuiltinsAndPseudoColumnsNeverCarryComments)
{
    TPLSQLParser parser(QStringLiteral("select user /* a */, SysDate /* b */, nvl(a, b) from dual"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1);
    const YDataHolder *root = parser.tree()->root;
    const struct {
        const char *kind;
        const char *text;
        quint32 length;
    } expected[] = {{"pseudo_column_user", "user", 4}, {"pseudo_column_sysdate", "SysDate", 7},
                    {"other_function", "nvl", 3}};
    for (const auto &e : expected) {
        const YDataHolder *node = findKind(root, e.kind);
        ASSERT_NE(node, nullptr) << e.kind;
        EXPECT_EQ(node->yyString(), e.text);
        EXPECT_EQ(node->length, e.length);
        EXPECT_EQ(node->yykey, kNoCommentKey);
    }
}

// The argument list records the widest name (2, for bb) and the widest mode skip (14).
TEST(Parser, ArgumentModesRecordTheirWidths)
{
    TPLSQLParser parser(QStringLiteral(
        "procedure p(a in number, bb out number, c in out number, d out nocopy number, e inout nocopy number, f number)"
        " is begin null; end;"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1);
    const YDataHolder *args = findKind(parser.tree()->root, "argument_list");
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(args->length, 2u);
    EXPECT_EQ(args->skip, 14u);
    const YDataHolder *list = args->child(0);
    ASSERT_EQ(list->count(), 6);
    const char *kinds[] = {"argument", "argument_in_out_nocopy", "argument_out_nocopy",
                           "argument_in_out", "argument_out", "argument_in"};
    // Arguments are listed last-first, so f comes first with skip 0 and a comes last with skip 3.
    // The other skips match the mode words plus one space: "out " is 4, "in out " is 7, "out
    // nocopy " is 11. Argument e, written "inout nocopy", still gets 14, so skip follows the mode,
    // not the source spelling.
    const quint32 skips[] = {0, 14, 11, 7, 4, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list->child(i)->name, kinds[i]);
        EXPECT_EQ(list->child(i)->skip, skips[i]);
    }
}

// The trailing comment is stored in cmntAfter under the semicolon node's key (3), without its
// newline. That shared key is how a comment is tied to the node it follows.
TEST(Parser, NodesCarryTheKeyOfTheirLastToken)
{
    TPLSQLParser parser(QStringLiteral("select a from t; -- after t's semicolon\n"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1);
    const YParseTree *t = parser.tree();
    const YDataHolder *semicolon = findKind(t->root, "semicolon");
    ASSERT_NE(semicolon, nullptr);
    EXPECT_EQ(semicolon->yykey, 3u);
    ASSERT_EQ(t->cmntAfter.value(3).size(), 1);
    EXPECT_EQ(t->cmntAfter.value(3).first().data, "-- after t's semicolon");
    EXPECT_EQ(findKind(t->root, "identifier")->yykey, 1u);
}

// A bare NUMBER type has no child list at all, and child(0) throws std::out_of_range instead of
// returning a child.
TEST(Parser, NumberAloneHasNoChildList)
{
    TPLSQLParser parser(QStringLiteral("declare x number; begin null; end;"));
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1);
    const YDataHolder *number = findKind(parser.tree()->root, "datatype_number");
    ASSERT_NE(number, nullptr);
    EXPECT_EQ(number->items, nullptr);
    EXPECT_THROW(number->child(0), std::out_of_range);
}

// 5000 statements must parse without error. Each statement adds a command and its terminator to
// the root, giving 2 * 5000 = 10000 children.
TEST(Parser, LongScriptsDoNotOverflowTheStack)
{
    QString script;
    for (int i = 0; i < 5000; ++i)
        script += QStringLiteral("update t set a = %1 where b = %1;\n").arg(i);
    TPLSQLParser parser(script);
    parser.Execute();
    ASSERT_EQ(parser.yyerrorline, -1) << parser.errorMessage().toStdString();
    EXPECT_EQ(parser.tree()->root->count(), 10000);
}

struct ErrorCase {
    const char *source;
    int line;
};

class ParserErrors : public ::testing::TestWithParam<ErrorCase> {};

// On any syntax error the parser keeps no tree, so tree() is null.
TEST_P(ParserErrors, ReportTheLineOfTheFailure)
{
    TPLSQLParser parser(QString::fromUtf8(GetParam().source));
    parser.Execute();
    EXPECT_EQ(parser.yyerrorline, GetParam().line) << GetParam().source;
    EXPECT_EQ(parser.tree(), nullptr);
}

// The reported line is where the failing token ends. A lone "\r" ends a line, as does "\r\n".
// Sequence options out of their fixed order, an inline primary key, a global temporary table, a
// string running past a newline and "$$" text are each rejected on the line where they stand.
INSTANTIATE_TEST_SUITE_P(
    Table, ParserErrors,
    ::testing::Values(
        ErrorCase{"begin\n  a := 1;\n  b := 2;\n  c := 3;\n  d := 4;\n  e := 5;\n  f := := 6;\n  g := 7;\n  h := 8;\nend;\n", 7},
        // the failing token ends its line: the scanner has not read the next one
        ErrorCase{"select a\nfrom t where a = b b\nand c = d", 2},
        ErrorCase{"select a\nfrom t where a =\n", 2},
        ErrorCase{"select a\r\nfrom t where a =\r\n\r\n", 3},
        ErrorCase{"select a from t\rwhere a = = b", 2},
        ErrorCase{"create sequence s minvalue 1 start with 1 maxvalue 9 increment by 1 cache 20", 1},
        ErrorCase{"create table t (a number primary key)", 1},
        ErrorCase{"create global temporary table t (a number)", 1},
        ErrorCase{"select a\nfrom t where a = 'x\n'", 2},
        ErrorCase{"select a from t\nwhere a = $$x$$", 2}));

// Execute() catches both error kinds and records the line and message. yyparse() lets them
// through: EScannerError for a character the scanner rejects, such as "!", and EParserError for a
// grammar failure.
TEST(Parser, ExecuteNeverRaisesAndKeepsTheMessage)
{
    TPLSQLParser parser(QStringLiteral("select from"));
    EXPECT_NO_THROW(parser.Execute());
    EXPECT_EQ(parser.yyerrorline, 1);
    EXPECT_EQ(parser.errorMessage(), "syntax error");
    EXPECT_THROW(TPLSQLParser(QStringLiteral("select ! from t")).yyparse(), EScannerError);
    EXPECT_THROW(TPLSQLParser(QStringLiteral("select from t")).yyparse(), EParserError);
}

// takeTree() hands ownership of the tree to the caller, after which tree() returns null.
TEST(Parser, HandsOverTheTreeOnce)
{
    TPLSQLParser parser(QStringLiteral("commit"));
    parser.Execute();
    std::unique_ptr<YParseTree> tree = parser.takeTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(yTreeToCompactSExpression(tree->root), "(list (empty) (commit_statement))");
    EXPECT_EQ(parser.tree(), nullptr);
}

} // namespace
