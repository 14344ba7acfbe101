/*
 * Declares the helpers that the node printers share and one print function per node kind; the
 * dispatch dictionary stores the addresses of those functions. Each node printer takes the printer
 * and a node, and writes the node's text through the printer's primitives. The inline helpers
 * shorten child access, keywords, symbols and spacing to one-word calls, and they read the top of
 * the printer's layout stacks, with a default when a stack is empty. Push, Indented and Opened tie
 * a layout change to a C++ scope, so the change is undone when the scope ends, also by exception.
 * parenthesised wraps printed content so that its broken lines align under the content's first
 * column.
 */
#pragma once
// Internal to the printer: the helpers the node printers share and the node
// printers themselves, one per node kind, grouped by the files that define them
// (expressions and lists, queries and data manipulation, program units and
// declarations, PL/SQL statements, schema definitions and triggers).
#include "formatter/yprinter.h"

#include <QString>
#include <vector>

namespace qv::ynodes {

using P = YPrinter;
using N = const YDataHolder *;

// ---- small helpers over the primitives

inline void kw(P &p, const char *w, bool before = false, bool after = false) { p.PrintKeyword(w, before, after); }
// Passes straight to PrintSymbol; before and after ask for a blank on that side of the symbol.
inline void sym(P &p, const char *s, bool before = false, bool after = false) { p.PrintSymbol(s, before, after); }
// Dispatches child i through PrintNode, so the child's own node printer decides its layout.
inline void c(P &p, N n, int i) { p.PrintNode(n->child(i)); }
// Prints a leaf child's source string through PrintText instead of dispatching it, then places
// that child's comments; writing the text first puts the comments after it.
inline void t(P &p, N n, int i)
{
    const YDataHolder *child = n->child(i);
    p.PrintText(child->yyString());
    p.NodeComments(child);
}
// gap asks for a blank before empty text and gapPlus for a blank after it; what an empty PrintText
// writes is left to the printer.
inline void gap(P &p) { p.PrintText(QString(), true, false); }
inline void gapPlus(P &p) { p.PrintText(QString(), false, true); }
inline void nl(P &p) { p.NewLine(); }
// True when child i has the grammar's "empty" kind, which is how an absent optional part appears;
// the YKind is built once, as a function-local static.
inline bool isEmpty(N n, int i)
{
    static const YKind empty("empty");
    return n->child(i)->name == empty;
}
// Narrows the child's length to int so it can be compared with columns.
inline int len(N n, int i) { return static_cast<int>(n->child(i)->length); }
// Reads the top of FListFixed, or 0 outside any list; belowFixed reads the entry under the top,
// e.g. {12, 20} gives topFixed 20 and belowFixed 12, while {20} gives belowFixed 0.
inline int topFixed(P &p) { return p.FListFixed.empty() ? 0 : p.FListFixed.back(); }
inline int belowFixed(P &p) { return p.FListFixed.size() < 2 ? 0 : p.FListFixed[p.FListFixed.size() - 2]; }
// alignTop and modeTop return true on an empty stack, so outside any list both act as switched on.
inline bool alignTop(P &p) { return p.FListAlign.empty() ? true : p.FListAlign.back(); }
inline bool modeTop(P &p) { return p.FListModes.empty() ? true : p.FListModes.back(); }
// A blank goes before "(" only with SpaceBeforeParens and after it with SpaceInsideParens;
// closeParen mirrors this with a blank before ")" only.
inline void openParen(P &p) { sym(p, "(", p.options.SpaceBeforeParens, p.options.SpaceInsideParens); }
inline void closeParen(P &p) { sym(p, ")", p.options.SpaceInsideParens); }
// Converts the Latin-1 literal for StepBack, whose blockWidth flag is passed through unchanged.
inline void back(P &p, const char *x, bool blockWidth) { p.StepBack(QString::fromLatin1(x), blockWidth); }
// RETURN and RETURNING are interchangeable in the grammar, not in the statement:
// the clause keeps the word the source used.
inline bool writtenReturning(N n) { return n->yyString().compare(QLatin1String("RETURNING"), Qt::CaseInsensitive) == 0; }

// Scoped layout changes: undone also when a child fails.
template <typename T>
struct Push {
    // Holds a reference to the stack, so a Push must not outlive the stack it changed.
    std::vector<T> &stack;
    // The destructor pops whatever is on top, so any pushes made inside the scope must be balanced
    // before it ends.
    Push(std::vector<T> &s, T v) : stack(s) { stack.push_back(v); }
    ~Push() { stack.pop_back(); }
};
// Calls IndentLine on entry and CloseBlock(true) on exit.
struct Indented {
    P &p;
    explicit Indented(P &printer) : p(printer) { p.IndentLine(); }
    // An exception leaving a destructor during unwinding would call std::terminate, so a failure
    // in CloseBlock is swallowed here.
    ~Indented() { try { p.CloseBlock(true); } catch (...) {} }
};
// Same pattern as Indented, but opens with OpenBlock(text) and closes with CloseBlock(false).
struct Opened {
    P &p;
    Opened(P &printer, const char *text) : p(printer) { p.OpenBlock(QString::fromLatin1(text)); }
    // Swallows exceptions for the same reason as Indented.
    ~Opened() { try { p.CloseBlock(false); } catch (...) {} }
};

// Parentheses around content printed by `content`: broken lines continue under the
// first character of the content, and ")" then stands under "(".
template <typename Content>
void parenthesised(P &p, Content content)
{
    // "(" and its inner blank are written before FLeft is measured, so the content column already
    // counts them.
    openParen(p);
    // The outer continuation column and line count are kept so that nested parentheses restore
    // them and can tell whether their own content wrapped.
    const int savedLeft = p.FLeft;
    const int savedLines = p.FLineNumber;
    // the content column; with tabs the line's bytes are not its columns
    p.FLeft = p.options.Tabs ? p.FRawChars : p.lineLength();
    // The content's line breaks continue at the FLeft set just above.
    content();
    // Wrapped means the content started at least one new line.
    const bool wrapped = p.FLineNumber != savedLines;
    if (wrapped) {
        // Example: "(" written after 10 characters, with SpaceInsideParens, gives a content column
        // of 12; subtracting 2 leaves 10, so the line that nl starts puts ")" under "(".
        p.FLeft -= 1;
        if (p.options.SpaceInsideParens)
            p.FLeft -= 1;
        nl(p);
    }
    // FLeft is restored only after nl, so the closing line still used the reduced column.
    p.FLeft = savedLeft;
    // After a wrap ")" opens its own line, so it gets no inner blank before it.
    sym(p, ")", p.options.SpaceInsideParens && !wrapped);
}

// The node printers, and the few helpers that several files use.
void list_comma(P &p, N n);
// Every node printer has the YNodePrinter signature void(P&, N), so its address can go into the
// dictionary as it is; an unnamed node parameter means that printer cannot read its node.
void list_dot(P &p, N n);
// boolChain and the other helpers declared among the node printers (percentAttribute, binary,
// pairSeparator, clause, forClause, updateHead, packageRest, unitBody, isAs, thenLine, loopEnd,
// loopWithHead, commentOn) have no entry in the dictionary and cannot be found by kind.
void boolChain(P &p, N n, const char *op, const char *step);
void list_and(P &p, N n);
void list_or(P &p, N n);
void sequence(P &p, N n);
void parens(P &p, N n);
void function_call(P &p, N n);
void function_call_all(P &p, N n);
void function_call_distinct(P &p, N n);
void function_call_asterisk(P &p, N n);
void function_call_plus(P &p, N n);
// Registered for five kinds: group_function, other_function, char_function, conversion_function
// and the function kind listed with them.
void builtin(P &p, N n);
void number_function(P &p, N n);
// Serves both the "literal" and the "number" kinds.
void literal(P &p, N n);
void identifier(P &p, N n);
void relation_op(P &p, N n);
// The underscore-suffixed names are registered under the kinds "null", "true", "false" and "not"
// through KN.
void null_(P &p, N);
void true_(P &p, N);
void false_(P &p, N);
void not_(P &p, N);
void any(P &p, N);
void asterisk(P &p, N);
void quantified_factor(P &p, N n);
void logical_factor_between(P &p, N n);
void logical_factor_exists(P &p, N n);
void logical_factor_in(P &p, N n);
void logical_factor_is_null(P &p, N n);
void logical_factor_like(P &p, N n);
void logical_factor_not(P &p, N n);
void percentAttribute(P &p, N n, const char *word);
void boolean_factor_found(P &p, N n);
void boolean_factor_isopen(P &p, N n);
void boolean_factor_notfound(P &p, N n);
void percentage_rowcount(P &p, N n);
void boolean_factor_suffix_between(P &p, N n);
void boolean_factor_suffix_in(P &p, N n);
void boolean_factor_suffix_is_null(P &p, N n);
void boolean_factor_suffix_like(P &p, N n);
void opt_escape(P &p, N n);
void binary(P &p, N n, const char *op, bool blanks);
void num_expression_plus(P &p, N n);
void num_expression_minus(P &p, N n);
void num_expression_mul(P &p, N n);
void num_expression_div(P &p, N n);
void num_factor_power(P &p, N n);
void plsql_expression_barbar(P &p, N n);
void numeric_expression_unary_minus(P &p, N n);
void numeric_expression_unary_plus(P &p, N n);
void object_colon(P &p, N n);
void pseudo_column_sysdate(P &p, N);
void pseudo_column_user(P &p, N);
// Takes no node, so it cannot be a node printer, unlike the functions around it.
void pairSeparator(P &p);
void list_columns(P &p, N n);
void list_set(P &p, N n);
void select_expression(P &p, N n);
void opt_select_prefix(P &p, N n);
void alias(P &p, N n);
void clause(P &p, const char *step, bool alignLeft, const char *word);
void table_reference_list_from(P &p, N n);
void where_condition_whole(P &p, N n);
void connect_clause(P &p, N n);
void connect_clause_start_with(P &p, N n);
void group_clause(P &p, N n);
void opt_having_clause(P &p, N n);
void order_clause(P &p, N n);
void asc(P &p, N);
void desc(P &p, N);
void set_clause_union(P &p, N n);
void set_clause_union_all(P &p, N n);
void set_clause_intersect(P &p, N n);
void set_clause_substract(P &p, N n);
// Has no node parameter; the four for_update printers are the dictionary's entries for that
// clause.
void forClause(P &p);
void for_update(P &p, N);
void for_update_nowait(P &p, N);
void for_update_of(P &p, N n);
void for_update_of_nowait(P &p, N n);
void into(P &p, N n);
void insert_command_values(P &p, N n);
void insert_command_select(P &p, N n);
void updateHead(P &p, N n);
void update_command_set(P &p, N n);
void update_command_subquery(P &p, N n);
void delete_command(P &p, N n);
void returning(P &p, N n);
void tablespec_at(P &p, N n);
void tablespec_dot_at(P &p, N n);
void lock_table_statement(P &p, N n);
void lock_table_statement_nowait(P &p, N n);
void lock_mode_exclusive(P &p, N);
void lock_mode_row_exclusive(P &p, N);
void lock_mode_row_share(P &p, N);
void lock_mode_share(P &p, N);
void lock_mode_share_row_exclusive(P &p, N);
void lock_mode_share_update(P &p, N);
void set_transaction_command(P &p, N);
void commit_statement(P &p, N);
void rollback_statement(P &p, N n);
void opt_work(P &p, N);
void opt_to(P &p, N n);
void opt_to_savepoint(P &p, N n);
void savepoint_statement(P &p, N n);
// Registered as the "empty" kind, the same kind that isEmpty tests for.
void empty(P &, N);
void list(P &p, N n);
void semicolon(P &p, N n);
void go(P &p, N);
void create_or_replace(P &p, N);
void create(P &p, N);
void packageRest(P &p, N n);
void package_body(P &p, N n);
void package_body_with_body(P &p, N n);
void unitBody(P &p, N n, int first);
void procedure_body(P &p, N n);
void function_body(P &p, N n);
void procedure_body_with_start(P &p, N n);
void function_body_with_start(P &p, N n);
void procedure_spec(P &p, N n);
void function_spec(P &p, N n);
void opt_return(P &p, N n);
void isAs(P &p, const char *word);
void is(P &p, N);
void as(P &p, N);
void argument_list(P &p, N n);
void argument(P &p, N n);
void argument_in(P &p, N n);
void argument_out(P &p, N n);
void argument_in_out(P &p, N n);
void argument_out_nocopy(P &p, N n);
void argument_in_out_nocopy(P &p, N n);
void argument_default(P &p, N n);
void argument_default_with_assignment(P &p, N n);
void opt_body(P &p, N n);
void begin_block(P &p, N n);
void opt_declarations(P &p, N n);
void list_declarations(P &p, N n);
void opt_exceptions(P &p, N n);
// Takes only the printer, so it cannot be stored in the dictionary.
void thenLine(P &p);
void exception_handler(P &p, N n);
void variable_declaration(P &p, N n);
void variable_declaration_constant(P &p, N n);
void exception_declaration(P &p, N n);
void table_var_dec(P &p, N n);
void opt_variable_declaration_assignment(P &p, N n);
void opt_variable_declaration_default(P &p, N n);
void not_null(P &p, N);
void exception_pragma(P &p, N n);
void cursor_declaration(P &p, N n);
void cursor_spec(P &p, N n);
void opt_parameter_list(P &p, N n);
void parameter(P &p, N n);
void ref_cursor_declaration(P &p, N n);
void record_declaration(P &p, N n);
void subtype_declaration(P &p, N n);
void table_type_dec(P &p, N n);
void type_spec_type(P &p, N n);
void type_spec_row(P &p, N n);
void type_spec_rowtype(P &p, N n);
void datatype_number(P &p, N n);
void datatype_double_precision(P &p, N);
void datatype_long_raw(P &p, N);
void assignment_statement(P &p, N n);
void if_statement(P &p, N n);
void if_statement_with_else(P &p, N n);
void elsif_seq(P &p, N n);
// labelChild is an index of a child of n.
void loopEnd(P &p, N n, int labelChild);
void loopWithHead(P &p, N n, const char *head);
void loop_statement_while(P &p, N n);
void loop_statement_for(P &p, N n);
void loop_statement(P &p, N n);
void numeric_loop_param(P &p, N n);
void numeric_loop_param_reverse(P &p, N n);
void cursor_loop_param(P &p, N n);
void in(P &p, N);
void exit_statement(P &p, N n);
void opt_when_clause(P &p, N n);
void goto_statement(P &p, N n);
void null_statement(P &p, N);
void raise_statement(P &p, N n);
void return_statement(P &p, N n);
void open_statement(P &p, N n);
void opt_for_clause(P &p, N n);
void opt_using_clause(P &p, N n);
void fetch_statement(P &p, N n);
void close_statement(P &p, N n);
void execute_statement(P &p, N n);
void bind_argument_in(P &p, N n);
void bind_argument_in_out(P &p, N n);
void bind_argument_out(P &p, N n);
// The schema and trigger kinds from here on are registered with K; the trigger and DDL event words
// such as logon or truncate have no declaration here because they are printed by word<>
// instantiations.
void create_table(P &p, N n);
void create_view(P &p, N n);
void create_index(P &p, N n);
void unique(P &p, N);
void bitmap(P &p, N);
void create_sequence(P &p, N n);
void constraint_pk(P &p, N n);
void constraint_fk(P &p, N n);
void constraint_un(P &p, N n);
void constraint_ch(P &p, N n);
void alter_table(P &p, N n);
void alter_target_add(P &p, N n);
void commentOn(P &p, N n, const char *what);
void comment_on_table(P &p, N n);
void comment_on_column(P &p, N n);
void create_trigger(P &p, N n);
void before(P &p, N);
void after(P &p, N);
void instead(P &p, N);
void trigger_condition_on_name(P &p, N n);
void trigger_condition_on_db(P &p, N n);
void dml_delete(P &p, N);
void dml_insert(P &p, N);
void dml_update(P &p, N n);
void for_each_row(P &p, N);
// begin and associate are the last kinds registered with K; the event words after them in the
// dictionary use word<>.
void begin(P &p, N n);
void associate(P &p, N);

} // namespace qv::ynodes
