// Node printers of PL/SQL statements.
#include "formatter/yprinternodes.h"

namespace qv::ynodes {
namespace {

// IF or ELSIF: the keyword, the condition, THEN, the indented statements, the ELSIF parts.
void conditionalHead(P &p, N n, const char *keyword)
{
    // The keyword opens the head; the condition is child 0, the statements are child 1 and the
    // ELSIF parts are child 2.
    kw(p, keyword, false, true);
    c(p, n, 0);
    thenLine(p);
    {
        // The Indented guard lives only for this block, so child 1 is indented while child 2
        // returns to the level of the keyword, where each ELSIF lines up with its IF.
        Indented ind(p);
        c(p, n, 1);
    }
    c(p, n, 2);
}

} // namespace

void assignment_statement(P &p, N n)
{
    c(p, n, 0);
    // With fixed assignments the pad is the top fixed width minus the length of child 0. For a
    // width of 10 and a target of length 3, Pad receives 7, so the := signs of neighbouring
    // assignments share one column.
    if (p.options.AssignmentsFixed)
        p.Pad(topFixed(p) - len(n, 0));
    sym(p, ":=", true);
    c(p, n, 1);
}
void if_statement(P &p, N n)
{
    conditionalHead(p, n, "IF");
    // END IF is written after the Indented scope has ended, so it stands at the level of the IF.
    kw(p, "END", false, true);
    kw(p, "IF");
}
void if_statement_with_else(P &p, N n)
{
    conditionalHead(p, n, "IF");
    kw(p, "ELSE");
    {
        Indented ind(p);
        c(p, n, 3);
    }
    kw(p, "END", false, true);
    kw(p, "IF");
}
void elsif_seq(P &p, N n) { conditionalHead(p, n, "ELSIF"); }
// The label child is 3 for WHILE and FOR loops and 2 for a plain LOOP, so each caller passes its
// own index.
void loopEnd(P &p, N n, int labelChild)
{
    kw(p, "END", false, true);
    kw(p, "LOOP", false, true);
    c(p, n, labelChild);
    p.takeBackBlank();
}
void loopWithHead(P &p, N n, const char *head)
{
    c(p, n, 0);
    kw(p, head, false, true);
    c(p, n, 1);
    // LoopAtNewLine decides whether LOOP starts its own line or follows the loop head after a gap.
    if (p.options.LoopAtNewLine)
        nl(p);
    else
        gap(p);
    kw(p, "LOOP");
    {
        Indented ind(p);
        c(p, n, 2);
    }
    loopEnd(p, n, 3);
}
void loop_statement_while(P &p, N n) { loopWithHead(p, n, "WHILE"); }
void loop_statement_for(P &p, N n) { loopWithHead(p, n, "FOR"); }
void loop_statement(P &p, N n)
{
    c(p, n, 0);
    kw(p, "LOOP");
    {
        Indented ind(p);
        c(p, n, 1);
    }
    loopEnd(p, n, 2);
}
void numeric_loop_param(P &p, N n)
{
    c(p, n, 0);
    kw(p, "IN", true, true);
    c(p, n, 1);
    // Comments attached to the lower bound, child 1, come out before the .. symbol, between the
    // two bounds.
    p.NodeComments(n->child(1));
    sym(p, "..", true, true);
    c(p, n, 2);
}
void numeric_loop_param_reverse(P &p, N n)
{
    c(p, n, 0);
    kw(p, "IN", true, true);
    kw(p, "REVERSE", false, true);
    c(p, n, 1);
    p.NodeComments(n->child(1));
    sym(p, "..", true, true);
    c(p, n, 2);
}
void cursor_loop_param(P &p, N n)
{
    c(p, n, 0);
    kw(p, "IN", true, true);
    c(p, n, 1);
    c(p, n, 2);
}
void in(P &p, N) { kw(p, "IN", true, true); }
void exit_statement(P &p, N n)
{
    kw(p, "EXIT", false, true);
    c(p, n, 0);
    // The optional second child and the gap before it are written only when the node holds two or
    // more children.
    if (n->count() >= 2) {
        gapPlus(p);
        c(p, n, 1);
    }
}
void opt_when_clause(P &p, N n) { kw(p, "WHEN", false, true); c(p, n, 0); }
void goto_statement(P &p, N n) { kw(p, "GOTO", false, true); c(p, n, 0); }
void null_statement(P &p, N) { kw(p, "NULL"); }
void raise_statement(P &p, N n) { kw(p, "RAISE", false, true); c(p, n, 0); }
void return_statement(P &p, N n)
{
    kw(p, "RETURN", false, true);
    if (n->count() == 0) {
        p.takeBackBlank();   // a bare RETURN has no value to print
        return;
    }
    c(p, n, 0);
}
void open_statement(P &p, N n)
{
    Opened block(p, "OPEN ");
    // The guard sets FListAlign to SelectAlignLeft for as long as it lives, which covers all four
    // children.
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    // Exactly children 0 to 3 are visited, whatever count the node holds.
    for (int i = 0; i < 4; ++i)
        c(p, n, i);
}
void opt_for_clause(P &p, N n) { clause(p, "FOR ", alignTop(p), "FOR"); c(p, n, 0); }
void opt_using_clause(P &p, N n) { clause(p, "USING ", alignTop(p), "USING"); c(p, n, 0); }
void fetch_statement(P &p, N n)
{
    // Here the align guard is set before the FETCH block opens, the reverse of OPEN; both last
    // until the function returns.
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    Opened block(p, "FETCH ");
    c(p, n, 0);
    c(p, n, 1);
}
void close_statement(P &p, N n) { kw(p, "CLOSE", false, true); c(p, n, 0); }
void execute_statement(P &p, N n)
{
    Opened block(p, "EXECUTE ");
    // Dynamic SQL takes the SELECT options: SelectStacked for the list mode and SelectAlignLeft
    // for alignment, over every child of the node.
    Push<bool> mode(p.FListModes, p.options.SelectStacked);
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    kw(p, "IMMEDIATE", false, true);
    for (int i = 0; i < n->count(); ++i)
        c(p, n, i);
}
void bind_argument_in(P &p, N n) { kw(p, "IN", false, true); c(p, n, 0); }
void bind_argument_in_out(P &p, N n) { kw(p, "IN", false, true); kw(p, "OUT", false, true); c(p, n, 0); }
void bind_argument_out(P &p, N n) { kw(p, "OUT", false, true); c(p, n, 0); }

} // namespace qv::ynodes
