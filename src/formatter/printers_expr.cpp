// Node printers of expressions, conditions, names and the generic lists.
#include "formatter/yprinternodes.h"
#include "formatter/wordlists.h"

namespace qv::ynodes {

void list_comma(P &p, N n)
{
    // An empty list prints nothing, not even a gap.
    const int count = n->count();
    if (count == 0)
        return;
    // There are three layouts: an inline comma between items when the mode is not stacked,
    // trailing commas that end each line, or leading commas that open each line.
    const bool stacked = modeTop(p);
    // A leading gap is placed only for stacked leading-comma lists of two or more items when the
    // output does not already end in a blank; lead also becomes the first flag of each leading
    // comma.
    const bool lead = stacked && !p.options.CommaTrailing && count >= 2 && !p.lastIsBlank();
    if (lead)
        gap(p);
    // Children are printed from the highest index down, so three children print as child 2, child
    // 1, child 0, with a separator before each of the last two.
    c(p, n, count - 1);
    for (int i = count - 2; i >= 0; --i) {
        if (!stacked) {
            sym(p, ",", false, true);
        } else if (p.options.CommaTrailing) {
            sym(p, ",");
            nl(p);
        } else {
            nl(p);
            if (p.options.CommaCDMLeading)
                back(p, ",", false);
            sym(p, ",", lead);
        }
        c(p, n, i);
    }
}


void list_dot(P &p, N n)
{
    // Unlike the comma list, dotted parts print in index order, so children a, b, c give a.b.c.
    c(p, n, 0);
    for (int i = 1; i < n->count(); ++i) {
        sym(p, ".");
        c(p, n, i);
    }
}

void boolChain(P &p, N n, const char *op, const char *step)
{
    // Operands print from the last child down, as in the comma list. BoolWrapped keeps the
    // operator inline, and BoolStackedRight ends each line with it. Otherwise each new line starts
    // with the operator, after back receives the step text, which is the operator plus one blank.
    const int count = n->count();
    c(p, n, count - 1);
    for (int i = count - 2; i >= 0; --i) {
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
    // printed turns true at the first non-empty child, so children A, empty, B print as A, one
    // gap, B, with no gap at either end.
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


void parens(P &p, N n)
{
    // Every child is printed in index order inside one pair of parentheses.
    parenthesised(p, [&] {
        for (int i = 0; i < n->count(); ++i)
            c(p, n, i);
    });
}

template <typename Inner>
void call(P &p, N n, Inner inner)
{
    // Child 0 is the name. FListModes holds FunParamsStacked only while inner prints inside the
    // parentheses.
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
    c(p, n, 0);
    // The (+) form is built from explicit paren calls around a plus sign, with no argument list.
    openParen(p);
    sym(p, "+");
    closeParen(p);
}

void builtin(P &p, N n) { p.PrintCased(n->yyString(), p.options.CaseBuiltin); }
void number_function(P &p, N n)
{
    p.PrintCased(n->yyString(), p.options.CaseBuiltin);
    p.NodeComments(n);
}
void literal(P &p, N n)
{
    p.PrintText(n->yyString());
    p.NodeComments(n);
}
void identifier(P &p, N n)
{
    // CaseOther is the default, and a package name wins over an exception name when both lists
    // match.
    YCases wordCase = p.options.CaseOther;
    if (isPackageName(n->yyString()))
        wordCase = p.options.CasePackage;
    else if (isExceptionName(n->yyString()))
        wordCase = p.options.CaseException;
    p.PrintCased(n->yyString(), wordCase);
    p.NodeComments(n);
}
void relation_op(P &p, N n) { p.PrintText(n->yyString()); }
void null_(P &p, N) { kw(p, "NULL"); }
void true_(P &p, N) { kw(p, "TRUE"); }
void false_(P &p, N) { kw(p, "FALSE"); }
void not_(P &p, N) { kw(p, "NOT", true); }
void any(P &p, N) { kw(p, "ANY"); }
void asterisk(P &p, N) { sym(p, "*"); }

void quantified_factor(P &p, N n)
{
    c(p, n, 0);
    p.PrintText(QString(), true, true);
    c(p, n, 1);
    gapPlus(p);
    // Child 2 is printed as its own text in keyword case rather than through c.
    p.PrintCased(n->child(2)->yyString(), p.options.CaseKeyword);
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
    kw(p, "EXISTS", false, !p.options.SpaceBeforeParens);
    c(p, n, 0);
}
void logical_factor_in(P &p, N n)
{
    c(p, n, 0);
    c(p, n, 1);
    kw(p, "IN", true, !p.options.SpaceBeforeParens);
    // This guard lasts until the return, so the list after IN is printed with FunParamsStacked as
    // its list mode.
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
    // The output is child 0, a percent sign, then the attribute word, as in cur%FOUND.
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
    // With child 0 empty, gap is called in its place between IS and NULL.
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
    // A child, when present, takes priority over the node's own text.
    if (n->count() > 0) {
        c(p, n, 0);
    } else {
        // the escape string is the node's own text
        p.PrintText(n->yyString());
        p.NodeComments(n);
    }
}
// blanks is passed for both sides of the operator; it is true for +, - and || and false for *, /
// and **.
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

} // namespace qv::ynodes
