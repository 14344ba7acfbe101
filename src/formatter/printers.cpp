// The node printers: one per node kind of the parse tree.
#include "formatter/wordlists.h"
#include "formatter/yprinter.h"
#include "formatter/yprinterdispatch.h"

#include <QHash>
#include <stdexcept>

namespace qv {

namespace {

using P = YPrinter;
using N = const YDataHolder *;

// ---- small helpers over the primitives

void kw(P &p, const char *w, bool before = false, bool after = false) { p.PrintKeyword(w, before, after); }
void sym(P &p, const char *s, bool before = false, bool after = false) { p.PrintSymbol(s, before, after); }
// c prints child i through PrintNode, which picks that child's printer by its kind; t below prints
// a child's text verbatim, with no casing, and then the comments filed under that child.
void c(P &p, N n, int i) { p.PrintNode(n->child(i)); }
void t(P &p, N n, int i)
{
    const YDataHolder *child = n->child(i);
    p.PrintText(child->yyString);
    p.NodeComments(child);
}
// gap and gapPlus print no text and only ask for a blank: gap with the first (before) flag,
// gapPlus with the second (after) flag, the same two flags kw and sym pass on.
void gap(P &p) { p.PrintText(QString(), true, false); }
void gapPlus(P &p) { p.PrintText(QString(), false, true); }
void nl(P &p) { p.NewLine(); }
// An optional part that is absent is a child of kind "empty", whose printer prints nothing;
// callers test for it to avoid leaving a stray blank or line break beside it.
bool isEmpty(N n, int i) { return n->child(i)->name == QLatin1String("empty"); }
// The child's length, narrowed to int, is the width subtracted from a list's stored width when
// padding names into a column.
int len(N n, int i) { return static_cast<int>(n->child(i)->length); }
// topFixed and belowFixed read the top two entries of FListFixed and give 0 when that many are not
// pushed; argument_list pushes skip and then length, so inside it topFixed is the length and
// belowFixed the skip.
int topFixed(P &p) { return p.FListFixed.empty() ? 0 : p.FListFixed.back(); }
int belowFixed(P &p) { return p.FListFixed.size() < 2 ? 0 : p.FListFixed[p.FListFixed.size() - 2]; }
// With nothing pushed, alignment and stacking both default to true, so a list printed outside any
// statement that pushes a mode is stacked.
bool alignTop(P &p) { return p.FListAlign.empty() ? true : p.FListAlign.back(); }
bool modeTop(P &p) { return p.FListModes.empty() ? true : p.FListModes.back(); }
// With SpaceBeforeParens the opening parenthesis asks for a blank before it, and with
// SpaceInsideParens one after it; closeParen asks only for the inner blank before ")".
void openParen(P &p) { sym(p, "(", p.options.SpaceBeforeParens, p.options.SpaceInsideParens); }
void closeParen(P &p) { sym(p, ")", p.options.SpaceInsideParens); }
// The word is passed with its trailing blank ("FROM ", "AND "), so the step back covers the
// keyword and the blank behind it; blockWidth is the alignment flag the caller chose.
void back(P &p, const char *x, bool blockWidth) { p.StepBack(QString::fromLatin1(x), blockWidth); }

// Scoped layout changes: undone also when a child fails.
template <typename T>
struct Push {
    // Push adds a value on construction and removes it in the destructor, so the outer statement's
    // mode is back in place after a nested child returns or throws; several Push objects in one
    // scope pop in reverse order.
    std::vector<T> &stack;
    Push(std::vector<T> &s, T v) : stack(s) { stack.push_back(v); }
    ~Push() { stack.pop_back(); }
};
struct Indented {
    P &p;
    explicit Indented(P &printer) : p(printer) { p.IndentLine(); }
    // CloseBlock may run while an exception unwinds the stack; a second exception escaping a
    // destructor would end the program, so any exception from it is swallowed here.
    ~Indented() { try { p.CloseBlock(true); } catch (...) {} }
};
struct Opened {
    P &p;
    // Opened pairs OpenBlock(text) with CloseBlock(false), while Indented pairs IndentLine with
    // CloseBlock(true); the flag is the only difference at closing.
    Opened(P &printer, const char *text) : p(printer) { p.OpenBlock(QString::fromLatin1(text)); }
    ~Opened() { try { p.CloseBlock(false); } catch (...) {} }
};

// ---- lists, names, expressions

void list_comma(P &p, N n)
{
    const int count = n->count();
    if (count == 0)
        return;
    // The stacking mode comes from whatever statement pushed last onto FListModes; for example
    // ArgsStacked inside argument_list, FunParamsStacked inside a call.
    const bool stacked = modeTop(p);
    // The leading gap applies only to stacked lists with leading commas, at least two items, and
    // no blank already at the line end, so a single item or a line ending in a blank gets no extra
    // blank.
    const bool lead = stacked && !p.options.CommaTrailing && count >= 2 && !p.lastIsBlank();
    if (lead)
        gap(p);
    // Items print from the highest index down to 0, so child count-1 is the first item of the
    // output; with three items a, b, c stacked and leading: "a", new line ", b", new line ", c".
    c(p, n, count - 1);
    for (int i = count - 2; i >= 0; --i) {
        // Three layouts: inline ", " between items; trailing comma followed by a line break; or a
        // line break, an optional step back by the comma's width (CommaCDMLeading), then the
        // comma.
        if (!stacked) {
            sym(p, ",", false, true);
        } else if (p.options.CommaTrailing) {
            sym(p, ",");
            nl(p);
        } else {
            nl(p);
            if (p.options.CommaCDMLeading)
                back(p, ",", false);
            // The comma asks for the blank before it exactly when the first item got the leading
            // gap, so every item sits the same distance from its line start.
            sym(p, ",", lead);
        }
        c(p, n, i);
    }
}

// The same three layouts as list_comma, without the leading gap, for lists whose entries are pairs
// of children.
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

template <typename PrintPair>
void pairList(P &p, N n, PrintPair printPair)
{
    const int count = n->count();
    // Pairs sit at indices (i, i+1) and are walked from the top down; with four children the pair
    // (2, 3) prints first, then the separator, then (0, 1).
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
        // The second child of a pair is optional; when it is empty neither the blank nor the child
        // is printed, so no trailing blank is left before the separator.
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
        // The "=" between column and value asks for a blank on both sides, whatever the source
        // had.
        p.PrintText(QStringLiteral("="), true, true);
        c(p, n, i + 1);
    });
}

void list_dot(P &p, N n)
{
    // Dotted names print in index order, first part at 0, unlike the comma lists that run
    // backwards.
    c(p, n, 0);
    for (int i = 1; i < n->count(); ++i) {
        sym(p, ".");
        c(p, n, i);
    }
}

// Operands print from the highest index down like list_comma; op is the keyword and step the same
// word with its blank, used only for the step back.
void boolChain(P &p, N n, const char *op, const char *step)
{
    const int count = n->count();
    c(p, n, count - 1);
    for (int i = count - 2; i >= 0; --i) {
        // BoolWrapped keeps the operator inline with blanks on both sides; BoolStackedRight ends
        // the line with it; otherwise the line breaks first and the operator is stepped back by
        // the width of step, so operands line up and the operator hangs to their left.
        if (p.options.BoolWrapped) {
            kw(p, op, true, true);
        } else if (p.options.BoolStackedRight) {
            kw(p, op, true);
            nl(p);
        } else {
            nl(p);
            back(p, step, false);
            kw(p, op, false, true);
        }
        c(p, n, i);
    }
}
void list_and(P &p, N n) { boolChain(p, n, "AND", "AND "); }
void list_or(P &p, N n) { boolChain(p, n, "OR", "OR "); }

// Conditions and suffixes hand their blanks to their own words: no gap is placed
// beside an empty part.
void sequence(P &p, N n)
{
    // printed records whether any part is out yet, so a gap is placed only between two printed
    // parts and never for an empty one, at either end or in the middle.
    bool printed = false;
    for (int i = 0; i < n->count(); ++i) {
        if (isEmpty(n, i))
            continue;
        if (printed)
            gap(p);
        c(p, n, i);
        printed = true;
    }
}

template <typename Content>
void parenthesised(P &p, Content content)
{
    openParen(p);
    // FLeft and FLineNumber are saved so the content's left column can be set to the column just
    // after "(" and so a wrap inside the content can be detected afterwards.
    const int savedLeft = p.FLeft;
    const int savedLines = p.FLineNumber;
    // the content column; with tabs the line's bytes are not its columns
    p.FLeft = p.options.Tabs ? p.FRawChars : p.lineLength();
    content();
    // When the content took more than one line, FLeft is lowered by the width of "(" and of the
    // inner blank if any before the line break, so the closing parenthesis starts on a line of its
    // own at the opening parenthesis's column; for "f(" with content at column 2, ")" goes to
    // column 1.
    const bool wrapped = p.FLineNumber != savedLines;
    if (wrapped) {
        p.FLeft -= 1;
        if (p.options.SpaceInsideParens)
            p.FLeft -= 1;
        nl(p);
    }
    // FLeft is restored only after the line break, so the break uses the lowered column and later
    // text uses the caller's column again.
    p.FLeft = savedLeft;
    // The inner blank before ")" is kept only when ")" stays on the content's line.
    sym(p, ")", p.options.SpaceInsideParens && !wrapped);
}

void parens(P &p, N n)
{
    parenthesised(p, [&] {
        for (int i = 0; i < n->count(); ++i)
            c(p, n, i);
    });
}

template <typename Inner>
void call(P &p, N n, Inner inner)
{
    // Child 0 is the called name; the mode push lives inside the lambda, so FunParamsStacked
    // governs only the arguments and is popped before ")".
    c(p, n, 0);
    parenthesised(p, [&] {
        Push<bool> mode(p.FListModes, p.options.FunParamsStacked);
        inner();
    });
}
void function_call(P &p, N n) { call(p, n, [&] { c(p, n, 1); }); }
void function_call_all(P &p, N n) { call(p, n, [&] { kw(p, "ALL", false, true); c(p, n, 1); }); }
void function_call_distinct(P &p, N n) { call(p, n, [&] { kw(p, "DISTINCT", false, true); c(p, n, 1); }); }
void function_call_asterisk(P &p, N n) { call(p, n, [&] { sym(p, "*", false, true); }); }
void function_call_plus(P &p, N n)
{
    // The parenthesis holds only "+", built from openParen and closeParen so the parenthesis blank
    // options still apply.
    c(p, n, 0);
    openParen(p);
    sym(p, "+");
    closeParen(p);
}

// Built-in function names take CaseBuiltin; number_function does the same and also prints comments
// filed under its node.
void builtin(P &p, N n) { p.PrintCased(n->yyString, p.options.CaseBuiltin); }
void number_function(P &p, N n)
{
    p.PrintCased(n->yyString, p.options.CaseBuiltin);
    p.NodeComments(n);
}
void literal(P &p, N n)
{
    p.PrintText(n->yyString);
    p.NodeComments(n);
}
// The case is chosen from the name lists in order: a package name first, then an exception name,
// otherwise CaseOther, so a name on both lists takes the package case.
void identifier(P &p, N n)
{
    YCases wordCase = p.options.CaseOther;
    if (isPackageName(n->yyString))
        wordCase = p.options.CasePackage;
    else if (isExceptionName(n->yyString))
        wordCase = p.options.CaseException;
    p.PrintCased(n->yyString, wordCase);
    p.NodeComments(n);
}
// Relational operators print exactly as scanned.
void relation_op(P &p, N n) { p.PrintText(n->yyString); }
void null_(P &p, N) { kw(p, "NULL"); }
void true_(P &p, N) { kw(p, "TRUE"); }
void false_(P &p, N) { kw(p, "FALSE"); }
void not_(P &p, N) { kw(p, "NOT", true); }
void any(P &p, N) { kw(p, "ANY"); }
void asterisk(P &p, N) { sym(p, "*"); }

// Child 2's text is the quantifier word, cased as a keyword rather than printed verbatim; the
// relation (child 1) asks for blanks on both sides.
void quantified_factor(P &p, N n)
{
    c(p, n, 0);
    p.PrintText(QString(), true, true);
    c(p, n, 1);
    gapPlus(p);
    p.PrintCased(n->child(2)->yyString, p.options.CaseKeyword);
    // The blank after the quantifier is requested here only while SpaceBeforeParens is off; with
    // it on, a parenthesis printed by openParen asks for the blank before itself.
    if (!p.options.SpaceBeforeParens)
        p.PrintText(QString(), false, true);
    c(p, n, 3);
}

void logical_factor_between(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    kw(p, "BETWEEN", true, true);
    c(p, n, 2);
    kw(p, "AND", true, true);
    c(p, n, 3);
}
void logical_factor_exists(P &p, N n)
{
    // Same pattern as the quantifier: the keyword's after-blank and SpaceBeforeParens exclude each
    // other, so one of the two asks for the blank before the parenthesis.
    kw(p, "EXISTS", false, !p.options.SpaceBeforeParens);
    c(p, n, 0);
}
void logical_factor_in(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    kw(p, "IN", true, !p.options.SpaceBeforeParens);
    // The IN list follows FunParamsStacked, like a call's arguments; the push ends with this
    // function.
    Push<bool> mode(p.FListModes, p.options.FunParamsStacked);
    c(p, n, 2);
}
void logical_factor_is_null(P &p, N n)
{
    c(p, n, 0);
    kw(p, "IS", true);
    c(p, n, 1);
    kw(p, "NULL", true);
}
void logical_factor_like(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    kw(p, "LIKE", true, true);
    c(p, n, 2);
    c(p, n, 3);
}
void logical_factor_not(P &p, N n)
{
    kw(p, "NOT", false, true);
    c(p, n, 0);
}
void percentAttribute(P &p, N n, const char *word)
{
    c(p, n, 0);
    sym(p, "%");
    kw(p, word);
}
void boolean_factor_found(P &p, N n) { percentAttribute(p, n, "FOUND"); }
void boolean_factor_isopen(P &p, N n) { percentAttribute(p, n, "ISOPEN"); }
void boolean_factor_notfound(P &p, N n) { percentAttribute(p, n, "NOTFOUND"); }
void percentage_rowcount(P &p, N n) { percentAttribute(p, n, "ROWCOUNT"); }
void boolean_factor_suffix_between(P &p, N n)
{
    c(p, n, 0);
    kw(p, "BETWEEN", true, true);
    c(p, n, 1);
    kw(p, "AND", true, true);
    c(p, n, 2);
}
void boolean_factor_suffix_in(P &p, N n)
{
    c(p, n, 0);
    kw(p, "IN", true, !p.options.SpaceBeforeParens);
    Push<bool> mode(p.FListModes, p.options.FunParamsStacked);
    // A parens child prints its own parentheses; any other child is only the list, so it is
    // wrapped here to keep the parentheses in the output.
    if (n->child(1)->name == QLatin1String("parens")) {
        c(p, n, 1);
    } else {
        // the grammar keeps only the list: its parentheses are printed here
        parenthesised(p, [&] { c(p, n, 1); });
    }
}
void boolean_factor_suffix_is_null(P &p, N n)
{
    kw(p, "IS");
    // Child 0 is an optional word between IS and NULL; when it is absent a gap stands in for the
    // blank that word would have placed.
    if (!isEmpty(n, 0))
        c(p, n, 0);
    else
        gap(p);
    kw(p, "NULL", true);
}
void boolean_factor_suffix_like(P &p, N n)
{
    c(p, n, 0);
    kw(p, "LIKE", true, true);
    t(p, n, 1);
}
void opt_escape(P &p, N n)
{
    kw(p, "ESCAPE", true, true);
    // With a child the escape is printed through its printer; with none it is the node's own text,
    // printed verbatim along with its comments.
    if (n->count() > 0) {
        c(p, n, 0);
    } else {
        // the escape string is the node's own text
        p.PrintText(n->yyString);
        p.NodeComments(n);
    }
}
// blanks decides both sides together: "+", "-" and "||" get blanks, "*", "/" and "**" none, so
// "a+b*c" prints as "a + b*c".
void binary(P &p, N n, const char *op, bool blanks)
{
    c(p, n, 0);
    sym(p, op, blanks, blanks);
    c(p, n, 1);
}
void num_expression_plus(P &p, N n) { binary(p, n, "+", true); }
void num_expression_minus(P &p, N n) { binary(p, n, "-", true); }
void num_expression_mul(P &p, N n) { binary(p, n, "*", false); }
void num_expression_div(P &p, N n) { binary(p, n, "/", false); }
void num_factor_power(P &p, N n) { binary(p, n, "**", false); }
void plsql_expression_barbar(P &p, N n) { binary(p, n, "||", true); }
void numeric_expression_unary_minus(P &p, N n) { sym(p, "-"); c(p, n, 0); }
void numeric_expression_unary_plus(P &p, N n) { sym(p, "+"); c(p, n, 0); }
void object_colon(P &p, N n) { sym(p, ":"); c(p, n, 0); }
void pseudo_column_sysdate(P &p, N) { kw(p, "SYSDATE"); }
void pseudo_column_user(P &p, N) { kw(p, "USER"); }

// ---- queries and data-manipulation statements

void select_expression(P &p, N n)
{
    // The SELECT block and the alignment cover the whole query; the guards are destroyed in
    // reverse order, so the order mode pops first and the block closes last.
    Opened block(p, "SELECT ");
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    {
        // SelectStacked is scoped to children 0 and 1 only; every later clause runs under
        // OrderStacked unless its printer pushes its own mode, as into does.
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
    // The prefix word is cased as a keyword from its scanned text and then padded by one.
    p.PrintCased(n->yyString, p.options.CaseKeyword);
    p.Pad(1);
}
void alias(P &p, N n) { kw(p, "AS", false, true); c(p, n, 0); }
void clause(P &p, const char *step, bool alignLeft, const char *word)
{
    // Each clause starts a new line and steps back by the width of its word and blank, so the
    // keyword hangs left of the column where the block's content begins.
    nl(p);
    back(p, step, alignLeft);
    kw(p, word, false, true);
}
// FROM and WHERE use the alignment pushed by the statement they appear in, while GROUP, HAVING and
// ORDER below always use SelectAlignLeft.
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
        // The BY block is closed before child 1, so what follows the grouping list is not printed
        // inside it.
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

void setOperator(P &p, N n, const char *step, void (*word)(P &))
{
    // The operator goes on a line of its own, stepped back like a clause keyword.
    nl(p);
    back(p, step, p.options.SelectAlignLeft);
    word(p);
    // CloseBlock ends the block open around the operator before the next query prints, and
    // OpenBlock afterwards opens one of seven blanks, the width of "SELECT ", so the enclosing
    // Opened guard has a block to close again.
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

// FOR clauses break the line and step back by "FOR " under the current alignment, as other clauses
// do.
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
    // The NOWAIT form prints the whole FOR UPDATE OF clause through for_update_of and adds the
    // word behind it.
    for_update_of(p, n);
    kw(p, "NOWAIT", true);
}
void into(P &p, N n)
{
    clause(p, "INTO ", alignTop(p), "INTO");
    // INTO targets follow IntoStacked, not the mode of the statement around them.
    Push<bool> mode(p.FListModes, p.options.IntoStacked);
    c(p, n, 0);
}
void insert_command_values(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.InsertStacked);
    Push<bool> align(p.FListAlign, p.options.InsertAlignLeft);
    // The INSERT block opens after both pushes, so it closes first when the function ends; the
    // INTO line steps back under InsertAlignLeft.
    Opened block(p, "INSERT ");
    nl(p);
    {
        // IntoStacked covers only child 0, the target; child 1 runs under InsertStacked again.
        Push<bool> intoMode(p.FListModes, p.options.IntoStacked);
        back(p, "INTO ", p.options.InsertAlignLeft);
        kw(p, "INTO", false, true);
        c(p, n, 0);
    }
    c(p, n, 1);
    nl(p);
    back(p, "VALUES ", p.options.InsertAlignLeft);
    // The after-blank of VALUES is requested only while SpaceBeforeParens is off, so exactly one
    // of the two asks for the blank before the parenthesis.
    kw(p, "VALUES", false, !p.options.SpaceBeforeParens);
    c(p, n, 2);
    c(p, n, 3);
}
void insert_command_select(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.InsertStacked);
    Push<bool> align(p.FListAlign, p.options.InsertAlignLeft);
    {
        // The INSERT block closes before child 2, so the query starts on a new line from the
        // column outside INSERT's block and opens its own.
        Opened block(p, "INSERT ");
        nl(p);
        {
            Push<bool> intoMode(p.FListModes, p.options.IntoStacked);
            back(p, "INTO ", p.options.InsertAlignLeft);
            kw(p, "INTO", false, true);
            c(p, n, 0);
        }
        c(p, n, 1);
    }
    nl(p);
    c(p, n, 2);
}
void updateHead(P &p, N n)
{
    // Child 0 is the updated table; SET then starts its own line, stepped back under
    // UpdateAlignLeft.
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
    // The "=" before a subquery gets its after-blank only while SpaceBeforeParens is off, on the
    // same pattern as VALUES.
    p.PrintText(QStringLiteral("="), true, !p.options.SpaceBeforeParens);
    c(p, n, 2);
    c(p, n, 3);
}
void delete_command(P &p, N n)
{
    Push<bool> mode(p.FListModes, p.options.DeleteStacked);
    Push<bool> align(p.FListAlign, p.options.DeleteAlignLeft);
    Opened block(p, "DELETE ");
    // Every child prints in order inside the DELETE block, with DeleteStacked and DeleteAlignLeft
    // in force.
    for (int i = 0; i < n->count(); ++i)
        c(p, n, i);
}
void returning(P &p, N n)
{
    // The clause word is "RETURN "; its first child follows IntoStacked, and child 1 is printed
    // after that mode is popped.
    clause(p, "RETURN ", alignTop(p), "RETURN");
    {
        Push<bool> mode(p.FListModes, p.options.IntoStacked);
        c(p, n, 0);
    }
    c(p, n, 1);
}
void tablespec_at(P &p, N n)
{
    c(p, n, 0);
    // "@" asks for a blank only before itself, never after.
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
    // The NOWAIT form reuses the whole LOCK TABLE layout and adds the word.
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
void set_transaction_command(P &p, N)
{
    // The statement's words are printed as constants, with no children consulted.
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

// ---- program units and declarations

void empty(P &, N) {}
void list(P &p, N n)
{
    // The list's length is pushed so that printers of its items, such as assignment_statement, pad
    // against it; items print from the highest index down.
    Push<int> fixed(p.FListFixed, static_cast<int>(n->length));
    for (int i = n->count() - 1; i >= 0; --i)
        c(p, n, i);
}
void semicolon(P &p, N n)
{
    // Comments filed under the ";" print before the line break, so a comment after a statement
    // stays on that statement's line.
    sym(p, ";");
    p.NodeComments(n);
    nl(p);
}
void go(P &p, N)
{
    // "/" must stand alone: a line break comes first unless the line is still at its left margin,
    // that is FRawChars equals FLeft.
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
void packageRest(P &p, N n)
{
    // Children 0 to 2 print in order, child 3 inside an indented block, then END, the name in
    // child 4, and takeBackBlank withdraws the blank asked for after END or the name.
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
// Children first to first+5 print in order, then END and the name at first+6; the "with_start"
// variants pass 1 because their child 0 is printed before the PROCEDURE or FUNCTION word.
void unitBody(P &p, N n, int first)
{
    for (int i = first; i <= first + 5; ++i)
        c(p, n, i);
    kw(p, "END", false, true);
    c(p, n, first + 6);
    // The blank asked for after END or the name is taken back here, so nothing stands between it
    // and what child first+7 prints.
    p.takeBackBlank();
    c(p, n, first + 7);
    c(p, n, first + 8);
}
// Each unit starts on a new line.
void procedure_body(P &p, N n) { nl(p); kw(p, "PROCEDURE", false, true); unitBody(p, n, 0); }
void function_body(P &p, N n) { nl(p); kw(p, "FUNCTION", false, true); unitBody(p, n, 0); }
void procedure_body_with_start(P &p, N n)
{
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
    // The blank left by the preceding children is taken back before child 2 prints.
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
    // RETURN goes into an indented block, closed by the guard once the return type is out.
    Indented ind(p);
    kw(p, "RETURN", false, true);
    c(p, n, 0);
}
void isAs(P &p, const char *word)
{
    // AsAtNewLine puts IS or AS on a new line; otherwise a blank separates it from what precedes.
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
    // Skip and then length are pushed, so inside the list topFixed is the list's length and
    // belowFixed its skip, both read by the argument printers to pad.
    Push<bool> mode(p.FListModes, p.options.ArgsStacked);
    Push<bool> align(p.FListAlign, p.options.ArgsFixed);
    Push<int> skip(p.FListFixed, static_cast<int>(n->skip));
    Push<int> length(p.FListFixed, static_cast<int>(n->length));
    sym(p, "(", p.options.SpaceBeforeParens);
    {
        // The guard closes the indented block and breaks the line when the items are done or a
        // child throws, so ")" starts a line at the outer indentation; exceptions from its
        // destructor are swallowed.
        struct Close {
            P &p;
            ~Close() { try { p.CloseBlock(true); p.NewLine(); } catch (...) {} }
        } close{p};
        p.IndentLine();
        list_comma(p, n);
    }
    sym(p, ")", false, true);
}
// With ArgsFixed the name is padded by pad1 to line up the mode words, and after the mode by pad2
// to line up the types; without it no padding is added.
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
    // An argument with no mode gets the full skip S as the second padding, since no mode words
    // take up that column.
    argumentCommon(p, n, L - len(n, 0) + 1, [](P &q) { gap(q); }, S);
}
void argument_in(P &p, N n)
{
    const int L = topFixed(p), S = belowFixed(p);
    // The amounts subtracted from S are the widths of the mode words printed: 2 for "IN", 3 for
    // "OUT", 6 for "IN OUT", 10 for "OUT NOCOPY", 13 for "IN OUT NOCOPY"; with S = 6 an IN
    // argument gets 4 blanks of padding after its mode and an IN OUT one none.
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
// The := default asks for blanks on both sides, while DEFAULT above does the same through its
// keyword flags.
void argument_default_with_assignment(P &p, N n) { sym(p, ":=", true, true); c(p, n, 0); }
void opt_body(P &p, N n)
{
    // Child 0 starts on a new line; child 1 goes inside an indented block, closed before child 2.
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
    // A BEGIN block is the body layout with END printed after it.
    opt_body(p, n);
    kw(p, "END");
}
void opt_declarations(P &p, N n) { kw(p, "DECLARE"); c(p, n, 0); }
void list_declarations(P &p, N n)
{
    // An empty declaration list returns before any push or indentation, so no indented block is
    // opened for it.
    if (n->count() == 0)
        return;
    // Skip and length are pushed for the declarations, whose padding adds the two (topFixed plus
    // belowFixed).
    Push<int> skip(p.FListFixed, static_cast<int>(n->skip));
    Push<int> length(p.FListFixed, static_cast<int>(n->length));
    Indented ind(p);
    for (int i = n->count() - 1; i >= 0; --i)
        c(p, n, i);
}
void opt_exceptions(P &p, N n)
{
    kw(p, "EXCEPTION");
    // The handlers go inside an indented block after the EXCEPTION keyword.
    Indented ind(p);
    c(p, n, 0);
}
void thenLine(P &p)
{
    // ThenAtNewLine puts THEN on its own line; otherwise a blank separates it from the condition.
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
    // The guard stays alive to the end of the function, so the handler's statements are indented
    // until the next handler starts.
    Indented ind(p);
    c(p, n, 1);
}
void variable_declaration(P &p, N n)
{
    c(p, n, 0);
    // With VarsFixed the name is padded to the list's length plus skip minus its own width; for
    // length 10, skip 0 and a four-letter name, 6 blanks of padding follow it.
    if (p.options.VarsFixed)
        p.Pad(topFixed(p) + belowFixed(p) - len(n, 0));
    gapPlus(p);
    for (int i = 1; i <= 4; ++i)
        c(p, n, i);
}
void variable_declaration_constant(P &p, N n)
{
    c(p, n, 0);
    // The constant form pads only to topFixed, without the skip that plain variables add.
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
        Push<bool> mode(p.FListModes, false);
        c(p, n, 0);
    }
    c(p, n, 1);
}
void cursor_declaration(P &p, N n)
{
    // Child 3 is indented and the declaration ends with a line break of its own.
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
    // The parameter list pushes its stacking, alignment and length, then prints its children
    // between parentheses through parens.
    Push<bool> mode(p.FListModes, p.options.ParamsStacked);
    Push<bool> align(p.FListAlign, p.options.ParamsFixed);
    Push<int> length(p.FListFixed, static_cast<int>(n->length));
    parens(p, n);
}
void parameter(P &p, N n)
{
    c(p, n, 0);
    // With ParamsFixed the name is padded to the list's length before the blank and the type.
    if (p.options.ParamsFixed)
        p.Pad(topFixed(p) - len(n, 0));
    gapPlus(p);
    c(p, n, 1);
}
void ref_cursor_declaration(P &p, N n)
{
    kw(p, "TYPE", false, true);
    c(p, n, 0);
    // The words IS REF CURSOR are printed as constants; only the name and children 1 and 2 come
    // from the tree.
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
    // RECORD gets its after-blank only while SpaceBeforeParens is off, on the same pattern as the
    // other words before a parenthesis.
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
        // INDEX BY BINARY_INTEGER is always printed as constant words, on an indented line.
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

// The word is a template argument so one printer body serves each sized type; the size is printed
// only when the node has items, verbatim through t.
template <const char *Word>
void sizedType(P &p, N n)
{
    kw(p, Word);
    if (n->items) {
        openParen(p);
        t(p, n, 0);
        closeParen(p);
    }
}
// Arrays with static storage are needed so their addresses can be template arguments.
constexpr char kChar[] = "CHAR", kCharacter[] = "CHARACTER", kVarchar[] = "VARCHAR",
               kVarchar2[] = "VARCHAR2", kNchar[] = "NCHAR", kNvarchar2[] = "NVARCHAR2",
               kTimestamp[] = "TIMESTAMP";
void datatype_number(P &p, N n)
{
    kw(p, "NUMBER");
    if (n->items) {
        openParen(p);
        t(p, n, 0);
        // A second child is the scale, separated from the precision by a comma.
        if (n->count() >= 2) {
            sym(p, ",", p.options.SpaceBeforeParens, p.options.SpaceInsideParens);
            t(p, n, 1);
        }
        closeParen(p);
    }
}
void datatype_double_precision(P &p, N) { kw(p, "DOUBLE", false, true); kw(p, "PRECISION"); }
void datatype_long_raw(P &p, N) { kw(p, "LONG", false, true); kw(p, "RAW"); }
// One printer for every kind that prints a single constant word, instantiated per word array.
template <const char *Word>
void word(P &p, N) { kw(p, Word); }

// ---- PL/SQL statements

void assignment_statement(P &p, N n)
{
    c(p, n, 0);
    // With AssignmentsFixed the target is padded to the enclosing list's length, so ":=" lines up
    // across a list; for length 8 and target "x", 7 blanks of padding follow it.
    if (p.options.AssignmentsFixed)
        p.Pad(topFixed(p) - len(n, 0));
    sym(p, ":=", true);
    c(p, n, 1);
}
void if_statement(P &p, N n)
{
    kw(p, "IF", false, true);
    c(p, n, 0);
    thenLine(p);
    {
        Indented ind(p);
        c(p, n, 1);
    }
    // Child 2 holds the ELSIF parts, printed after the indented branch and before END IF.
    c(p, n, 2);
    kw(p, "END", false, true);
    kw(p, "IF");
}
void if_statement_with_else(P &p, N n)
{
    kw(p, "IF", false, true);
    c(p, n, 0);
    thenLine(p);
    {
        Indented ind(p);
        c(p, n, 1);
    }
    c(p, n, 2);
    // ELSE is printed at the IF's own indentation, between two indented branches.
    kw(p, "ELSE");
    {
        Indented ind(p);
        c(p, n, 3);
    }
    kw(p, "END", false, true);
    kw(p, "IF");
}
void elsif_seq(P &p, N n)
{
    // Each ELSIF repeats the IF layout: condition, THEN, indented branch, then child 2 for the
    // rest of the chain.
    kw(p, "ELSIF", false, true);
    c(p, n, 0);
    thenLine(p);
    {
        Indented ind(p);
        c(p, n, 1);
    }
    c(p, n, 2);
}
void loopEnd(P &p, N n, int labelChild)
{
    kw(p, "END", false, true);
    kw(p, "LOOP", false, true);
    c(p, n, labelChild);
    // The blank asked for after LOOP is withdrawn when no label follows, or after the label.
    p.takeBackBlank();
}
void loopWithHead(P &p, N n, const char *head)
{
    c(p, n, 0);
    kw(p, head, false, true);
    c(p, n, 1);
    // LoopAtNewLine puts LOOP on its own line; otherwise a blank follows the head.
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
    // Comments filed under the lower bound are printed again before "..", which asks for blanks on
    // both sides.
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
    // The optional child 1 is printed only when present, after a blank requested behind the
    // preceding text.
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
        // takeBackBlank withdraws the blank that RETURN asked for, since no value follows it.
        p.takeBackBlank();   // a bare RETURN has no value to print
        return;
    }
    c(p, n, 0);
}
void open_statement(P &p, N n)
{
    // The four children print inside an OPEN block under SelectAlignLeft, so clauses such as FOR
    // and USING step back against it.
    Opened block(p, "OPEN ");
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    for (int i = 0; i < 4; ++i)
        c(p, n, i);
}
void opt_for_clause(P &p, N n) { clause(p, "FOR ", alignTop(p), "FOR"); c(p, n, 0); }
void opt_using_clause(P &p, N n) { clause(p, "USING ", alignTop(p), "USING"); c(p, n, 0); }
void fetch_statement(P &p, N n)
{
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    Opened block(p, "FETCH ");
    c(p, n, 0);
    c(p, n, 1);
}
void close_statement(P &p, N n) { kw(p, "CLOSE", false, true); c(p, n, 0); }
void execute_statement(P &p, N n)
{
    // EXECUTE IMMEDIATE reuses the SELECT options: its INTO and USING clauses follow SelectStacked
    // and SelectAlignLeft.
    Opened block(p, "EXECUTE ");
    Push<bool> mode(p.FListModes, p.options.SelectStacked);
    Push<bool> align(p.FListAlign, p.options.SelectAlignLeft);
    kw(p, "IMMEDIATE", false, true);
    for (int i = 0; i < n->count(); ++i)
        c(p, n, i);
}
void bind_argument_in(P &p, N n) { kw(p, "IN", false, true); c(p, n, 0); }
void bind_argument_in_out(P &p, N n) { kw(p, "IN", false, true); kw(p, "OUT", false, true); c(p, n, 0); }
void bind_argument_out(P &p, N n) { kw(p, "OUT", false, true); c(p, n, 0); }

// ---- schema definitions and triggers

void create_table(P &p, N n)
{
    c(p, n, 0);
    kw(p, "TABLE", true, true);
    c(p, n, 1);
    // The column list is indented with its length pushed for alignment, and ")" starts a new line
    // after the indented block closes.
    sym(p, "(", true);
    {
        Indented ind(p);
        Push<int> fixed(p.FListFixed, static_cast<int>(n->child(2)->length));
        c(p, n, 2);
    }
    nl(p);
    sym(p, ")");
}
void create_view(P &p, N n)
{
    c(p, n, 0);
    kw(p, "VIEW", true, true);
    c(p, n, 1);
    c(p, n, 2);
    c(p, n, 3);
    // The guard lives to the end, so child 4 is printed indented under the view header.
    Indented ind(p);
    c(p, n, 4);
}
void create_index(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    kw(p, "INDEX", true, true);
    c(p, n, 2);
    Indented ind(p);
    kw(p, "ON", false, true);
    c(p, n, 3);
}
void unique(P &p, N) { kw(p, "UNIQUE", true); }
void bitmap(P &p, N) { kw(p, "BITMAP", true); }
void create_sequence(P &p, N n)
{
    c(p, n, 0);
    kw(p, "SEQUENCE", true, true);
    c(p, n, 1);
    Indented ind(p);
    // The sequence options are printed in a fixed order on their own lines, each value verbatim
    // through t.
    kw(p, "START");
    kw(p, "WITH", true, true);
    t(p, n, 2);
    nl(p);
    kw(p, "MINVALUE", false, true);
    t(p, n, 3);
    nl(p);
    kw(p, "MAXVALUE", false, true);
    t(p, n, 4);
    nl(p);
    kw(p, "INCREMENT");
    kw(p, "BY", true, true);
    t(p, n, 5);
    nl(p);
    kw(p, "CACHE", false, true);
    t(p, n, 6);
}
void constraint_pk(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "PRIMARY");
    kw(p, "KEY", true, p.options.SpaceBeforeParens);
    c(p, n, 1);
}
void constraint_fk(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "FOREIGN");
    kw(p, "KEY", true, p.options.SpaceBeforeParens);
    c(p, n, 1);
    // The second guard nests inside the first, so REFERENCES is indented one step further; ind2
    // closes before ind.
    Indented ind2(p);
    kw(p, "REFERENCES", false, true);
    c(p, n, 2);
    c(p, n, 3);
}
void constraint_un(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "UNIQUE", false, p.options.SpaceBeforeParens);
    c(p, n, 1);
}
void constraint_ch(P &p, N n)
{
    kw(p, "CONSTRAINT", false, true);
    c(p, n, 0);
    Indented ind(p);
    kw(p, "CHECK");
    c(p, n, 1);
}
void alter_table(P &p, N n)
{
    kw(p, "ALTER", false, true);
    kw(p, "TABLE", false, true);
    c(p, n, 0);
    c(p, n, 1);
}
void alter_target_add(P &p, N n) { kw(p, "ADD", true, true); c(p, n, 0); }
void commentOn(P &p, N n, const char *what)
{
    kw(p, "COMMENT", false, true);
    kw(p, "ON", false, true);
    kw(p, what, false, true);
    c(p, n, 0);
    c(p, n, 1);
    // A blank always separates child 1 from child 2.
    gap(p);
    c(p, n, 2);
}
void comment_on_table(P &p, N n) { commentOn(p, n, "TABLE"); }
void comment_on_column(P &p, N n) { commentOn(p, n, "COLUMN"); }
void create_trigger(P &p, N n)
{
    c(p, n, 0);
    kw(p, "TRIGGER", true, true);
    c(p, n, 1);
    // When child 4 is present it gets its own line inside the indentation with a line break after;
    // otherwise a single line break follows the indented part.
    const bool rowClause = !isEmpty(n, 4);
    {
        Indented ind(p);
        c(p, n, 2);
        c(p, n, 3);
        if (rowClause) {
            nl(p);
            c(p, n, 4);
            nl(p);
        }
    }
    if (!rowClause)
        nl(p);   // what follows the event clause starts its own line
    c(p, n, 5);
    c(p, n, 6);
    // The blank before child 7 is asked for only when it is not empty, so no trailing blank is
    // left.
    if (!isEmpty(n, 7))
        gap(p);
    c(p, n, 7);
}
void before(P &p, N) { kw(p, "BEFORE", false, true); }
void after(P &p, N) { kw(p, "AFTER", false, true); }
void instead(P &p, N) { kw(p, "INSTEAD"); kw(p, "OF", true, true); }
void trigger_condition_on_name(P &p, N n)
{
    c(p, n, 0);
    kw(p, "ON", true, true);
    c(p, n, 1);
}
void trigger_condition_on_db(P &p, N n)
{
    c(p, n, 0);
    kw(p, "ON", true, true);
    kw(p, "DATABASE");
}
void dml_delete(P &p, N) { kw(p, "DELETE"); }
void dml_insert(P &p, N) { kw(p, "INSERT"); }
void dml_update(P &p, N n)
{
    kw(p, "UPDATE");
    kw(p, "OF", true, true);
    c(p, n, 0);
}
void for_each_row(P &p, N)
{
    kw(p, "FOR");
    kw(p, "EACH", true, true);
    kw(p, "ROW", false, true);
}
void begin(P &p, N n)
{
    kw(p, "BEGIN");
    // Comments filed under BEGIN print right behind it, before the block's content.
    p.NodeComments(n);
}
void associate(P &p, N) { kw(p, "ASSOCIATE"); kw(p, "STATISTICS", true); }

// Each WORD line defines a character array named k_ plus the name, for use as the word<> template
// argument.
#define WORD(name, text) constexpr char k_##name[] = text;
WORD(binary_integer, "BINARY_INTEGER") WORD(boolean, "BOOLEAN") WORD(date, "DATE") WORD(dec, "DEC")
WORD(decimal, "DECIMAL") WORD(int_, "INT") WORD(integer, "INTEGER") WORD(long_, "LONG")
WORD(mlslabel, "MLSLABEL") WORD(natural, "NATURAL") WORD(numeric, "NUMERIC")
WORD(pls_integer, "PLS_INTEGER") WORD(positive, "POSITIVE") WORD(raw, "RAW") WORD(real, "REAL")
WORD(smallint, "SMALLINT") WORD(blob, "BLOB") WORD(xmltype, "XMLTYPE")
WORD(alter, "ALTER") WORD(analyze, "ANALYZE") WORD(audit, "AUDIT") WORD(comment, "COMMENT")
WORD(disassociate, "DISASSOCIATE") WORD(statistics, "STATISTICS") WORD(drop, "DROP")
WORD(grant, "GRANT") WORD(noaudit, "NOAUDIT") WORD(rename, "RENAME") WORD(revoke, "REVOKE")
WORD(truncate, "TRUNCATE") WORD(ddl, "DDL") WORD(servererror, "SERVERERROR") WORD(logon, "LOGON")
WORD(logoff, "LOGOFF") WORD(startup, "STARTUP") WORD(shutdown, "SHUTDOWN")
#undef WORD

const QHash<QString, YNodePrinter> &dictionary()
{
    // The table is built once, on the first call, by the static local's initialiser; K registers a
    // printer under its own function name as the kind, KN under a kind named differently, so
    // several kinds can share builtin, literal or word<>.
    static const QHash<QString, YNodePrinter> dict = [] {
        QHash<QString, YNodePrinter> d;
#define K(name) d.insert(QStringLiteral(#name), &name);
#define KN(kind, fn) d.insert(QStringLiteral(kind), &fn);
        // lists, names, expressions
        K(list_comma) K(list_dot) K(list_and) K(list_or) K(sequence) K(parens) K(function_call)
        K(function_call_all) K(function_call_distinct) K(function_call_asterisk) K(function_call_plus)
        KN("group_function", builtin) KN("other_function", builtin) KN("char_function", builtin)
        KN("conversion_function", builtin) K(number_function) KN("literal", literal)
        KN("number", literal) K(identifier) K(relation_op) KN("null", null_) KN("true", true_)
        KN("false", false_) KN("not", not_) K(any) K(asterisk) K(quantified_factor)
        K(logical_factor_between) K(logical_factor_exists) K(logical_factor_in)
        K(logical_factor_is_null) K(logical_factor_like) K(logical_factor_not) K(boolean_factor_found)
        K(boolean_factor_isopen) K(boolean_factor_notfound) K(boolean_factor_suffix_between)
        K(boolean_factor_suffix_in) K(boolean_factor_suffix_is_null) K(boolean_factor_suffix_like)
        K(opt_escape) K(num_expression_plus) K(num_expression_minus) K(num_expression_mul)
        K(num_expression_div) K(num_factor_power) K(numeric_expression_unary_minus)
        K(numeric_expression_unary_plus) K(plsql_expression_barbar) K(percentage_rowcount)
        K(object_colon) K(pseudo_column_sysdate) K(pseudo_column_user)
        // queries and data manipulation
        K(select_expression) K(opt_select_prefix) K(list_columns) K(alias) K(table_reference_list_from)
        K(where_condition_whole) K(connect_clause) K(connect_clause_start_with) K(group_clause)
        K(opt_having_clause) K(order_clause) K(asc) K(desc) K(set_clause_union) K(set_clause_union_all)
        K(set_clause_intersect) K(set_clause_substract) K(for_update) K(for_update_nowait)
        K(for_update_of) K(for_update_of_nowait) K(into) K(insert_command_values)
        K(insert_command_select) K(update_command_set) K(update_command_subquery) K(list_set)
        K(delete_command) K(returning) K(tablespec_at) K(tablespec_dot_at) K(lock_table_statement)
        K(lock_table_statement_nowait) K(lock_mode_exclusive) K(lock_mode_row_exclusive)
        K(lock_mode_row_share) K(lock_mode_share) K(lock_mode_share_row_exclusive)
        K(lock_mode_share_update) K(set_transaction_command) K(commit_statement) K(rollback_statement)
        K(opt_work) K(opt_to) K(opt_to_savepoint) K(savepoint_statement)
        // units and declarations
        K(empty) K(list) K(semicolon) K(go) K(create_or_replace) K(create) K(package_body)
        K(package_body_with_body) K(procedure_body) K(procedure_body_with_start) K(function_body)
        K(function_body_with_start) K(procedure_spec) K(function_spec) K(opt_return) K(is) K(as)
        K(argument_list) K(argument) K(argument_in) K(argument_out) K(argument_in_out)
        K(argument_out_nocopy) K(argument_in_out_nocopy) K(argument_default)
        K(argument_default_with_assignment) K(opt_body) K(begin_block) K(opt_declarations)
        K(list_declarations) K(opt_exceptions) K(exception_handler) K(variable_declaration)
        K(variable_declaration_constant) K(exception_declaration) K(table_var_dec)
        K(opt_variable_declaration_assignment) K(opt_variable_declaration_default) K(not_null)
        K(exception_pragma) K(cursor_declaration) K(cursor_spec) K(opt_parameter_list) K(parameter)
        K(ref_cursor_declaration) K(record_declaration) K(subtype_declaration) K(table_type_dec)
        K(type_spec_type) K(type_spec_row) K(type_spec_rowtype)
        KN("datatype_char", sizedType<kChar>) KN("datatype_character", sizedType<kCharacter>)
        KN("datatype_varchar", sizedType<kVarchar>) KN("datatype_varchar2", sizedType<kVarchar2>)
        KN("datatype_nchar", sizedType<kNchar>) KN("datatype_nvarchar2", sizedType<kNvarchar2>)
        KN("datatype_timestamp", sizedType<kTimestamp>) K(datatype_number)
        K(datatype_double_precision) K(datatype_long_raw)
        KN("datatype_binary_integer", word<k_binary_integer>) KN("datatype_boolean", word<k_boolean>)
        KN("datatype_date", word<k_date>) KN("datatype_dec", word<k_dec>)
        KN("datatype_decimal", word<k_decimal>) KN("datatype_int", word<k_int_>)
        KN("datatype_integer", word<k_integer>) KN("datatype_long", word<k_long_>)
        KN("datatype_mlslabel", word<k_mlslabel>) KN("datatype_natural", word<k_natural>)
        KN("datatype_numeric", word<k_numeric>) KN("datatype_pls_integer", word<k_pls_integer>)
        KN("datatype_positive", word<k_positive>) KN("datatype_raw", word<k_raw>)
        KN("datatype_real", word<k_real>) KN("datatype_smallint", word<k_smallint>)
        KN("datatype_blob", word<k_blob>) KN("datatype_xmltype", word<k_xmltype>)
        // PL/SQL statements
        K(assignment_statement) K(if_statement) K(if_statement_with_else) K(elsif_seq)
        K(loop_statement) K(loop_statement_while) K(loop_statement_for) K(numeric_loop_param)
        K(numeric_loop_param_reverse) K(cursor_loop_param) K(in) K(exit_statement) K(opt_when_clause)
        K(goto_statement) K(null_statement) K(raise_statement) K(return_statement) K(open_statement)
        K(opt_for_clause) K(opt_using_clause) K(fetch_statement) K(close_statement)
        K(execute_statement) K(bind_argument_in) K(bind_argument_in_out) K(bind_argument_out)
        // schema definitions and triggers
        K(create_table) K(create_view) K(create_index) K(unique) K(bitmap) K(create_sequence)
        K(constraint_pk) K(constraint_fk) K(constraint_un) K(constraint_ch) K(alter_table)
        K(alter_target_add) K(comment_on_table) K(comment_on_column) K(create_trigger) K(before)
        K(after) K(instead) K(trigger_condition_on_name) K(trigger_condition_on_db) K(dml_delete)
        K(dml_insert) K(dml_update) K(for_each_row) K(begin) K(associate)
        KN("alter", word<k_alter>) KN("analyze", word<k_analyze>) KN("audit", word<k_audit>)
        KN("comment", word<k_comment>) KN("disassociate", word<k_disassociate>)
        KN("statistics", word<k_statistics>) KN("drop", word<k_drop>) KN("grant", word<k_grant>)
        KN("noaudit", word<k_noaudit>) KN("rename", word<k_rename>) KN("revoke", word<k_revoke>)
        KN("truncate", word<k_truncate>) KN("ddl", word<k_ddl>)
        KN("servererror", word<k_servererror>) KN("logon", word<k_logon>)
        KN("logoff", word<k_logoff>) KN("startup", word<k_startup>) KN("shutdown", word<k_shutdown>)
#undef K
#undef KN
        return d;
    }();
    return dict;
}

} // namespace

// A kind with no printer yields nullptr, so callers must check the result before calling it.
YNodePrinter yFindNodePrinter(const QString &kind) { return dictionary().value(kind, nullptr); }

QStringList yPrinterKinds()
{
    // The registered kinds, sorted alphabetically so the list is independent of the hash table's
    // order.
    QStringList kinds = dictionary().keys();
    kinds.sort();
    return kinds;
}

} // namespace qv
