// The dictionary of node printers: every node kind with the function that prints it.
#include "formatter/yprinterdispatch.h"
#include "formatter/yprinternodes.h"

#include <QHash>

namespace qv {

namespace {

using namespace ynodes;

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
constexpr char kChar[] = "CHAR", kCharacter[] = "CHARACTER", kVarchar[] = "VARCHAR",
               kVarchar2[] = "VARCHAR2", kNchar[] = "NCHAR", kNvarchar2[] = "NVARCHAR2",
               kTimestamp[] = "TIMESTAMP";
template <const char *Word>
void word(P &p, N) { kw(p, Word); }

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

YNodePrinter yFindNodePrinter(const QString &kind) { return dictionary().value(kind, nullptr); }

QStringList yPrinterKinds()
{
    QStringList kinds = dictionary().keys();
    kinds.sort();
    return kinds;
}

} // namespace qv
