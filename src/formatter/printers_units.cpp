// Node printers of program units, declarations and bodies.
#include "formatter/yprinternodes.h"

namespace qv::ynodes {

void empty(P &, N) {}
void list(P &p, N n)
{
    // FListFixed takes the node's length for every child, and the children are visited from the
    // highest index down to 0.
    Push<int> fixed(p.FListFixed, static_cast<int>(n->length));
    for (int i = n->count() - 1; i >= 0; --i)
        c(p, n, i);
}
void semicolon(P &p, N n)
{
    sym(p, ";");
    // Comments attached to the semicolon node come right after it, before the line ends.
    p.NodeComments(n);
    nl(p);
}
void go(P &p, N)
{
    // A new line comes before the slash only when FRawChars differs from FLeft; after the slash a
    // new line always follows.
    if (p.FRawChars != p.FLeft)
        nl(p);
    sym(p, "/");
    nl(p);
}
void create_or_replace(P &p, N)
{
    kw(p, "CREATE");
    kw(p, "OR", true, true);
    kw(p, "REPLACE");
}
void create(P &p, N) { kw(p, "CREATE"); }
// Children 0 to 2 come before the indented child 3, and child 4 follows END. The PACKAGE and
// PACKAGE BODY printers write their keywords before calling this.
void packageRest(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    c(p, n, 2);
    {
        Indented ind(p);
        c(p, n, 3);
    }
    kw(p, "END", false, true);
    c(p, n, 4);
    p.takeBackBlank();
}
void package_body(P &p, N n) { kw(p, "PACKAGE", false, true); packageRest(p, n); }
void package_body_with_body(P &p, N n)
{
    kw(p, "PACKAGE", false, true);
    kw(p, "BODY", false, true);
    packageRest(p, n);
}
// Reads nine children from first: six before END, one right after it, then takeBackBlank, then two
// more. For first = 1 the indices run 1 to 6, END, 7, then 8 and 9.
void unitBody(P &p, N n, int first)
{
    for (int i = first; i <= first + 5; ++i)
        c(p, n, i);
    kw(p, "END", false, true);
    c(p, n, first + 6);
    p.takeBackBlank();
    c(p, n, first + 7);
    c(p, n, first + 8);
}
void procedure_body(P &p, N n) { nl(p); kw(p, "PROCEDURE", false, true); unitBody(p, n, 0); }
void function_body(P &p, N n) { nl(p); kw(p, "FUNCTION", false, true); unitBody(p, n, 0); }
void procedure_body_with_start(P &p, N n)
{
    // Child 0 is written before the PROCEDURE keyword, so unitBody starts at child 1.
    nl(p);
    c(p, n, 0);
    kw(p, "PROCEDURE", true, true);
    unitBody(p, n, 1);
}
void function_body_with_start(P &p, N n)
{
    nl(p);
    c(p, n, 0);
    kw(p, "FUNCTION", true, true);
    unitBody(p, n, 1);
}
void procedure_spec(P &p, N n)
{
    nl(p);
    kw(p, "PROCEDURE", false, true);
    c(p, n, 0);
    c(p, n, 1);
    p.takeBackBlank();
    c(p, n, 2);
}
void function_spec(P &p, N n)
{
    nl(p);
    kw(p, "FUNCTION", false, true);
    c(p, n, 0);
    c(p, n, 1);
    c(p, n, 2);
    p.takeBackBlank();
    c(p, n, 3);
}
void opt_return(P &p, N n)
{
    // The return keyword sits inside an Indented scope, and its spelling follows writtenReturning.
    Indented ind(p);
    kw(p, writtenReturning(n) ? "RETURNING" : "RETURN", false, true);
    c(p, n, 0);
}
void isAs(P &p, const char *word)
{
    // AsAtNewLine puts IS or AS on a line of its own; otherwise a gap comes before it.
    if (p.options.AsAtNewLine)
        nl(p);
    else
        gap(p);
    kw(p, word);
}
void is(P &p, N) { isAs(p, "IS"); }
void as(P &p, N) { isAs(p, "AS"); }
void argument_list(P &p, N n)
{
    // The guards set ArgsStacked as the mode and ArgsFixed as the alignment. They then push the
    // node's skip and then its length onto FListFixed, so the length is on top with the skip just
    // below it.
    Push<bool> mode(p.FListModes, p.options.ArgsStacked);
    Push<bool> align(p.FListAlign, p.options.ArgsFixed);
    Push<int> skip(p.FListFixed, static_cast<int>(n->skip));
    Push<int> length(p.FListFixed, static_cast<int>(n->length));
    sym(p, "(", p.options.SpaceBeforeParens);
    {
        // The destructor closes the block and ends the line even when list_comma throws. It
        // swallows any exception of its own, because a destructor that throws during unwinding
        // ends the program.
        struct Close {
            P &p;
            ~Close() { try { p.CloseBlock(true); p.NewLine(); } catch (...) {} }
        } close{p};
        p.IndentLine();
        list_comma(p, n);
    }
    // The closing parenthesis is written only after the guard has closed the block and started a
    // new line.
    sym(p, ")", false, true);
}
// pad1 and pad2 are used only when ArgsFixed is set: pad1 goes after child 0 and pad2 after the
// mode words, before children 1 and 2.
void argumentCommon(P &p, N n, int pad1, void (*modes)(P &), int pad2)
{
    const bool fixed = p.options.ArgsFixed;
    c(p, n, 0);
    if (fixed)
        p.Pad(pad1);
    modes(p);
    if (fixed)
        p.Pad(pad2);
    c(p, n, 1);
    c(p, n, 2);
}
void argument(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    // A plain argument has only a gap where the mode words would be, so its first pad is one
    // larger and its second pad is the full S.
    argumentCommon(p, n, L - len(n, 0) + 1, [](P &q) { gap(q); }, S);
}
void argument_in(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    // The second pad is S less the length of the mode words: 2 for IN, 3 for OUT, 6 for IN OUT, 10
    // for OUT NOCOPY and 13 for IN OUT NOCOPY. For S = 13, IN gets 11, so child 1 of every
    // argument starts in the same column.
    argumentCommon(p, n, L - len(n, 0), [](P &q) { kw(q, "IN", true, true); }, S - 2);
}
void argument_out(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    argumentCommon(p, n, L - len(n, 0), [](P &q) { kw(q, "OUT", true, true); }, S - 3);
}
void argument_in_out(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    argumentCommon(p, n, L - len(n, 0), [](P &q) { kw(q, "IN", true, true); kw(q, "OUT", false, true); },
                   S - 6);
}
void argument_out_nocopy(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    argumentCommon(p, n, L - len(n, 0),
                   [](P &q) { kw(q, "OUT", true, true); kw(q, "NOCOPY", false, true); }, S - 10);
}
void argument_in_out_nocopy(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    argumentCommon(p, n, L - len(n, 0),
                   [](P &q) {
                       kw(q, "IN", true, true);
                       kw(q, "OUT", false, true);
                       kw(q, "NOCOPY", false, true);
                   },
                   S - 13);
}
void argument_default(P &p, N n) { kw(p, "DEFAULT", true, true); c(p, n, 0); }
void argument_default_with_assignment(P &p, N n) { sym(p, ":=", true, true); c(p, n, 0); }
// Child 0 starts on a fresh line, child 1 is indented and child 2 returns to the outer level;
// begin_block writes END after all three.
void opt_body(P &p, N n)
{
    nl(p);
    c(p, n, 0);
    {
        Indented ind(p);
        c(p, n, 1);
    }
    c(p, n, 2);
}
void begin_block(P &p, N n)
{
    opt_body(p, n);
    kw(p, "END");
}
void opt_declarations(P &p, N n) { kw(p, "DECLARE"); c(p, n, 0); }
void list_declarations(P &p, N n)
{
    // An empty declaration list returns at once, before any guard is pushed or any indent is
    // opened.
    if (n->count() == 0)
        return;
    Push<int> skip(p.FListFixed, static_cast<int>(n->skip));
    Push<int> length(p.FListFixed, static_cast<int>(n->length));
    // Declarations are indented and visited from last to first, with the node's skip and length
    // pushed onto FListFixed for the fixed paddings of the declaration printers.
    Indented ind(p);
    for (int i = n->count() - 1; i >= 0; --i)
        c(p, n, i);
}
void opt_exceptions(P &p, N n)
{
    kw(p, "EXCEPTION");
    Indented ind(p);
    c(p, n, 0);
}
// IF, ELSIF and exception handlers all place THEN this way: ThenAtNewLine puts it on its own line,
// and otherwise a gap precedes it.
void thenLine(P &p)
{
    if (p.options.ThenAtNewLine)
        nl(p);
    else
        gap(p);
    kw(p, "THEN");
}
void exception_handler(P &p, N n)
{
    kw(p, "WHEN", false, true);
    c(p, n, 0);
    thenLine(p);
    Indented ind(p);
    c(p, n, 1);
}
void variable_declaration(P &p, N n)
{
    c(p, n, 0);
    // A variable pads to the sum of the top and lower fixed widths minus the name length; for 12,
    // 9 and a name of length 5, Pad receives 16. A constant pads only to the top width before
    // CONSTANT.
    if (p.options.VarsFixed)
        p.Pad(topFixed(p) + belowFixed(p) - len(n, 0));
    gapPlus(p);
    for (int i = 1; i <= 4; ++i)
        c(p, n, i);
}
void variable_declaration_constant(P &p, N n)
{
    c(p, n, 0);
    if (p.options.VarsFixed)
        p.Pad(topFixed(p) - len(n, 0));
    kw(p, "CONSTANT", true, true);
    for (int i = 1; i <= 4; ++i)
        c(p, n, i);
}
void exception_declaration(P &p, N n)
{
    c(p, n, 0);
    if (p.options.VarsFixed)
        p.Pad(topFixed(p) + belowFixed(p) - len(n, 0));
    kw(p, "EXCEPTION", true);
    c(p, n, 1);
}
void table_var_dec(P &p, N n)
{
    c(p, n, 0);
    if (p.options.VarsFixed)
        p.Pad(topFixed(p) + belowFixed(p) - len(n, 0));
    gapPlus(p);
    c(p, n, 1);
    c(p, n, 2);
}
void opt_variable_declaration_assignment(P &p, N n) { sym(p, ":=", true); c(p, n, 0); }
void opt_variable_declaration_default(P &p, N n) { kw(p, "DEFAULT", true, true); c(p, n, 0); }
void not_null(P &p, N) { kw(p, "NOT", true, true); kw(p, "NULL"); }
void exception_pragma(P &p, N n)
{
    kw(p, "PRAGMA");
    kw(p, "EXCEPTION_INIT", true);
    {
        // FListModes is forced to false for child 0, whatever the options say; child 1 comes after
        // the scope ends.
        Push<bool> mode(p.FListModes, false);
        c(p, n, 0);
    }
    c(p, n, 1);
}
void cursor_declaration(P &p, N n)
{
    kw(p, "CURSOR", false, true);
    c(p, n, 0);
    c(p, n, 1);
    c(p, n, 2);
    {
        Indented ind(p);
        c(p, n, 3);
    }
    c(p, n, 4);
    nl(p);
}
void cursor_spec(P &p, N n)
{
    kw(p, "CURSOR", false, true);
    c(p, n, 0);
    c(p, n, 1);
    c(p, n, 2);   // the return clause brings its own indented RETURN
    c(p, n, 3);
}
void opt_parameter_list(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.ParamsStacked);
    Push<bool> align(p.FListAlign, p.options.ParamsFixed);
    Push<int> length(p.FListFixed, static_cast<int>(n->length));
    parens(p, n);
}
void parameter(P &p, N n)
{
    c(p, n, 0);
    if (p.options.ParamsFixed)
        p.Pad(topFixed(p) - len(n, 0));
    gapPlus(p);
    c(p, n, 1);
}
void ref_cursor_declaration(P &p, N n)
{
    kw(p, "TYPE", false, true);
    c(p, n, 0);
    kw(p, "IS", true, true);
    kw(p, "REF", false, true);
    kw(p, "CURSOR");
    c(p, n, 1);
    c(p, n, 2);
    nl(p);
}
void record_declaration(P &p, N n)
{
    kw(p, "TYPE", false, true);
    c(p, n, 0);
    kw(p, "IS", true, true);
    kw(p, "RECORD", true, !p.options.SpaceBeforeParens);
    c(p, n, 1);
    c(p, n, 2);
}
void subtype_declaration(P &p, N n)
{
    kw(p, "SUBTYPE", false, true);
    c(p, n, 0);
    kw(p, "IS", true, true);
    c(p, n, 1);
    c(p, n, 2);
}
void table_type_dec(P &p, N n)
{
    kw(p, "TYPE", false, true);
    c(p, n, 0);
    kw(p, "IS", true, true);
    kw(p, "TABLE", false, true);
    kw(p, "OF", false, true);
    c(p, n, 1);
    {
        // INDEX BY BINARY_INTEGER is fixed text taken from no child, written inside its own
        // Indented scope.
        Indented ind(p);
        kw(p, "INDEX", false, true);
        kw(p, "BY", false, true);
        kw(p, "BINARY_INTEGER");
    }
    c(p, n, 2);
    nl(p);
}
void type_spec_type(P &p, N n) { percentAttribute(p, n, "TYPE"); }
void type_spec_row(P &p, N n) { percentAttribute(p, n, "ROW"); }
void type_spec_rowtype(P &p, N n) { percentAttribute(p, n, "ROWTYPE"); }

void datatype_number(P &p, N n)
{
    kw(p, "NUMBER");
    // The parenthesised part appears only when the node has items, and the comma and child 1
    // appear only with two or more children.
    if (n->items) {
        openParen(p);
        t(p, n, 0);
        if (n->count() >= 2) {
            sym(p, ",", p.options.SpaceBeforeParens, p.options.SpaceInsideParens);
            t(p, n, 1);
        }
        closeParen(p);
    }
}
void datatype_double_precision(P &p, N) { kw(p, "DOUBLE", false, true); kw(p, "PRECISION"); }
void datatype_long_raw(P &p, N) { kw(p, "LONG", false, true); kw(p, "RAW"); }

} // namespace qv::ynodes
