// Node printers of queries and data-manipulation statements.
#include "formatter/yprinternodes.h"

namespace qv::ynodes {

// Separator between two entries of a pair list. When the top list mode is off, the comma stays on
// the line. Stacked lists either end the line with the comma (CommaTrailing) or put it at the
// start of the next line, stepped back first when CommaCDMLeading is set.
void pairSeparator(P &p)
{
    if (!modeTop(p)) {
        sym(p, ",", false, true);
    } else if (p.options.CommaTrailing) {
        sym(p, ",");
        nl(p);
    } else {
        nl(p);
        if (p.options.CommaCDMLeading)
            back(p, ",", false);
        sym(p, ",");
    }
}

// Children come in pairs, taken from the last pair backwards. For six children, printPair gets 4,
// then 2, then 0, and every pair except the first one printed is preceded by a separator. With an
// odd count child 0 is never visited, and fewer than two children print nothing.
template <typename PrintPair>
void pairList(P &p, N n, PrintPair printPair)
{
    const int count = n->count();
    for (int i = count - 2; i >= 0; i -= 2) {
        if (i != count - 2)
            pairSeparator(p);
        printPair(i);
    }
}

void list_columns(P &p, N n)
{
    pairList(p, n, [&](int i) {
        c(p, n, i);
        // The second item of a pair is optional; when it is empty, the gap before it is left out
        // as well.
        if (!isEmpty(n, i + 1)) {
            gapPlus(p);
            c(p, n, i + 1);
        }
    });
}

void list_set(P &p, N n)
{
    pairList(p, n, [&](int i) {
        c(p, n, i);
        p.PrintText(QStringLiteral("="), true, true);
        c(p, n, i + 1);
    });
}

void select_expression(P &p, N n)
{
    Opened block(p, "SELECT ");
    // Alignment holds for the whole SELECT, but the list mode changes: children 0 and 1 use
    // SelectStacked inside the inner scope, and every later child uses OrderStacked.
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    {
        Push<bool> mode(p.FListModes, p.options.SelectStacked);
        c(p, n, 0);
        c(p, n, 1);
    }
    Push<bool> mode(p.FListModes, p.options.OrderStacked);
    for (int i = 2; i < n->count(); ++i)
        c(p, n, i);
}
void opt_select_prefix(P &p, N n)
{
    // The prefix word comes from the node's own text in the keyword case, followed by a single
    // pad.
    p.PrintCased(n->yyString(), p.options.CaseKeyword);
    p.Pad(1);
}
void alias(P &p, N n) { kw(p, "AS", false, true); c(p, n, 0); }
// Every clause starts on a new line, and back receives the word with its trailing space and the
// alignment flag before the keyword itself.
void clause(P &p, const char *step, bool alignLeft, const char *word)
{
    nl(p);
    back(p, step, alignLeft);
    kw(p, word, false, true);
}
// FROM, WHERE, FOR, USING, INTO and RETURNING take alignTop, the alignment in force, while GROUP,
// HAVING and ORDER read SelectAlignLeft directly.
void table_reference_list_from(P &p, N n) { clause(p, "FROM ", alignTop(p), "FROM"); c(p, n, 0); }
void where_condition_whole(P &p, N n) { clause(p, "WHERE ", alignTop(p), "WHERE"); c(p, n, 0); }
void connect_clause(P &p, N n)
{
    kw(p, "CONNECT", true, true);
    kw(p, "BY", false, true);
    c(p, n, 0);
}
void connect_clause_start_with(P &p, N n)
{
    kw(p, "START", true, true);
    kw(p, "WITH", false, true);
    c(p, n, 0);
    kw(p, "CONNECT", true, true);
    kw(p, "BY", false, true);
    c(p, n, 1);
}
void group_clause(P &p, N n)
{
    clause(p, "GROUP ", p.options.SelectAlignLeft, "GROUP");
    {
        // The BY block is scoped, so child 1 comes after it has closed.
        Opened by(p, "BY ");
        c(p, n, 0);
    }
    c(p, n, 1);
}
void opt_having_clause(P &p, N n)
{
    clause(p, "HAVING ", p.options.SelectAlignLeft, "HAVING");
    c(p, n, 0);
}
void order_clause(P &p, N n)
{
    clause(p, "ORDER ", p.options.SelectAlignLeft, "ORDER");
    Opened by(p, "BY ");
    c(p, n, 0);
}
void asc(P &p, N) { kw(p, "ASC"); }
void desc(P &p, N) { kw(p, "DESC"); }

// A set operator closes the block of the query on its left and writes child 0 on a fresh line. It
// then opens a new block with seven spaces for what follows.
void setOperator(P &p, N n, const char *step, void (*word)(P &))
{
    nl(p);
    back(p, step, p.options.SelectAlignLeft);
    word(p);
    // CloseBlock runs only after the operator word, so the word is still placed while the left
    // query's block is open.
    p.CloseBlock(false);
    nl(p);
    c(p, n, 0);
    p.OpenBlock(QStringLiteral("       "));
}
void set_clause_union(P &p, N n) { setOperator(p, n, "UNION ", [](P &q) { kw(q, "UNION"); }); }
void set_clause_union_all(P &p, N n)
{
    setOperator(p, n, "UNION ", [](P &q) { kw(q, "UNION"); kw(q, "ALL", true, true); });
}
void set_clause_intersect(P &p, N n) { setOperator(p, n, "INTERSECT ", [](P &q) { kw(q, "INTERSECT"); }); }
void set_clause_substract(P &p, N n) { setOperator(p, n, "MINUS ", [](P &q) { kw(q, "MINUS"); }); }

// All the FOR UPDATE forms share this start: a new line and a FOR step with the alignment in
// force.
void forClause(P &p) { nl(p); back(p, "FOR ", alignTop(p)); }
void for_update(P &p, N) { forClause(p); kw(p, "FOR", false, true); kw(p, "UPDATE"); }
void for_update_nowait(P &p, N)
{
    forClause(p);
    kw(p, "FOR");
    kw(p, "UPDATE", true, true);
    kw(p, "NOWAIT");
}
void for_update_of(P &p, N n)
{
    forClause(p);
    kw(p, "FOR");
    kw(p, "UPDATE", true, true);
    kw(p, "OF", false, true);
    c(p, n, 0);
}
void for_update_of_nowait(P &p, N n)
{
    // NOWAIT is appended after the whole FOR UPDATE OF output, child 0 included.
    for_update_of(p, n);
    kw(p, "NOWAIT", true);
}
void into(P &p, N n)
{
    clause(p, "INTO ", alignTop(p), "INTO");
    Push<bool> mode(p.FListModes, p.options.IntoStacked);
    c(p, n, 0);
}
namespace {
// The INTO line of an INSERT: the target table (child 0) and its column list (child 1).
void insertIntoTarget(P &p, N n)
{
    nl(p);
    {
        // IntoStacked holds only for the INTO step and child 0. Child 1 follows the inner scope,
        // under the mode the caller set.
        Push<bool> intoMode(p.FListModes, p.options.IntoStacked);
        back(p, "INTO ", p.options.InsertAlignLeft);
        kw(p, "INTO", false, true);
        c(p, n, 0);
    }
    c(p, n, 1);
}
} // namespace
void insert_command_values(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.InsertStacked);
    Push<bool> align(p.FListAlign, p.options.InsertAlignLeft);
    Opened block(p, "INSERT ");
    insertIntoTarget(p, n);
    nl(p);
    back(p, "VALUES ", p.options.InsertAlignLeft);
    kw(p, "VALUES", false, !p.options.SpaceBeforeParens);
    c(p, n, 2);
    c(p, n, 3);
}
void insert_command_select(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.InsertStacked);
    Push<bool> align(p.FListAlign, p.options.InsertAlignLeft);
    {
        Opened block(p, "INSERT ");
        insertIntoTarget(p, n);
    }
    nl(p);
    c(p, n, 2);
}
// Shared head of both UPDATE forms: child 0, then SET on a new line, stepped back according to
// UpdateAlignLeft.
void updateHead(P &p, N n)
{
    c(p, n, 0);
    nl(p);
    back(p, "SET ", p.options.UpdateAlignLeft);
    kw(p, "SET", false, true);
}
void update_command_set(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.UpdateStacked);
    Push<bool> align(p.FListAlign, p.options.UpdateAlignLeft);
    Opened block(p, "UPDATE ");
    updateHead(p, n);
    c(p, n, 1);
    c(p, n, 2);
}
void update_command_subquery(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.UpdateStacked);
    Push<bool> align(p.FListAlign, p.options.UpdateAlignLeft);
    Opened block(p, "UPDATE ");
    updateHead(p, n);
    c(p, n, 1);
    // The subquery form writes = between child 1 and child 2, with its last flag set only when
    // SpaceBeforeParens is off.
    p.PrintText(QStringLiteral("="), true, !p.options.SpaceBeforeParens);
    c(p, n, 2);
    c(p, n, 3);
}
void delete_command(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.DeleteStacked);
    Push<bool> align(p.FListAlign, p.options.DeleteAlignLeft);
    Opened block(p, "DELETE ");
    // Every child is visited in order under the DELETE mode and alignment.
    for (int i = 0; i < n->count(); ++i)
        c(p, n, i);
}
void returning(P &p, N n)
{
    // The keyword follows writtenReturning, and each keyword comes with its own step text: "RETURN
    // " is seven characters and "RETURNING " is ten. IntoStacked covers only child 0.
    const bool longForm = writtenReturning(n);
    clause(p, longForm ? "RETURNING " : "RETURN ", alignTop(p), longForm ? "RETURNING" : "RETURN");
    {
        Push<bool> mode(p.FListModes, p.options.IntoStacked);
        c(p, n, 0);
    }
    c(p, n, 1);
}
void tablespec_at(P &p, N n)
{
    c(p, n, 0);
    sym(p, "@", true);
    c(p, n, 1);
}
void tablespec_dot_at(P &p, N n)
{
    c(p, n, 0);
    sym(p, ".");
    c(p, n, 1);
    sym(p, "@", true);
    c(p, n, 2);
}
void lock_table_statement(P &p, N n)
{
    kw(p, "LOCK", false, true);
    kw(p, "TABLE", false, true);
    c(p, n, 0);
    kw(p, "IN", true, true);
    c(p, n, 1);
    kw(p, "MODE", true);
}
void lock_table_statement_nowait(P &p, N n)
{
    // NOWAIT follows the whole LOCK TABLE … IN … MODE output.
    lock_table_statement(p, n);
    kw(p, "NOWAIT", true);
}
void lock_mode_exclusive(P &p, N) { kw(p, "EXCLUSIVE"); }
void lock_mode_row_exclusive(P &p, N) { kw(p, "ROW", false, true); kw(p, "EXCLUSIVE"); }
void lock_mode_row_share(P &p, N) { kw(p, "ROW", false, true); kw(p, "SHARE"); }
void lock_mode_share(P &p, N) { kw(p, "SHARE"); }
void lock_mode_share_row_exclusive(P &p, N)
{
    kw(p, "SHARE");
    kw(p, "ROW", true, true);
    kw(p, "EXCLUSIVE");
}
void lock_mode_share_update(P &p, N) { kw(p, "SHARE", false, true); kw(p, "UPDATE"); }
// No child is read; the output is always SET TRANSACTION READ ONLY.
void set_transaction_command(P &p, N)
{
    kw(p, "SET");
    kw(p, "TRANSACTION", true, true);
    kw(p, "READ");
    kw(p, "ONLY", true);
}
void commit_statement(P &p, N) { kw(p, "COMMIT"); }
void rollback_statement(P &p, N n)
{
    kw(p, "ROLLBACK");
    c(p, n, 0);
    c(p, n, 1);
}
void opt_work(P &p, N) { kw(p, "WORK", true); }
void opt_to(P &p, N n) { kw(p, "TO", true, true); c(p, n, 0); }
void opt_to_savepoint(P &p, N n)
{
    kw(p, "TO", true, true);
    kw(p, "SAVEPOINT", false, true);
    c(p, n, 0);
}
void savepoint_statement(P &p, N n) { kw(p, "SAVEPOINT", false, true); c(p, n, 0); }

} // namespace qv::ynodes
