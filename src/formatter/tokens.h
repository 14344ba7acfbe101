#pragma once
// Values that travel through the formatter: the token/semantic value handed
// from the scanner to the parser (YYSType), the tree nodes the grammar builds
// (YDataHolder, YList), and the comments the scanner collects (YComment and
// the three comment maps keyed by token key).
//
// Ownership: every node and child list of one parse lives in the YParseTree
// that created it (an arena). Values and nodes only point at lists; destroying
// the YParseTree releases the whole tree without recursion.

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace qv {

class YList;
class YParseTree;

// The key of nodes that never carry comments (built-in function names,
// USER and SYSDATE): no comment is ever filed under it.
inline constexpr quint32 kNoCommentKey = 0xFFFFFFFFu;

// A node kind name, held as a small number: every distinct name is kept once for
// the life of the program, so a node pays two bytes for its kind. Converts to the
// name's text; the empty name is a plain token value.
class YKind {
public:
    YKind() = default;
    YKind(const QString &name);   // NOLINT: a name is a kind
    YKind(const char *name);      // NOLINT
    const QString &text() const;
    operator const QString &() const { return text(); }   // NOLINT
    bool isEmpty() const { return m_index == 0; }
    std::string toStdString() const { return text().toStdString(); }
    quint16 index() const { return m_index; }

    friend bool operator==(const YKind &a, const YKind &b) { return a.m_index == b.m_index; }
    friend bool operator==(const YKind &a, const QString &b) { return a.text() == b; }
    friend bool operator==(const YKind &a, QLatin1StringView b) { return a.text() == b; }
    friend bool operator==(const YKind &a, const char *b) { return a.text() == QLatin1StringView(b); }
    friend std::ostream &operator<<(std::ostream &out, const YKind &k) { return out << k.toStdString(); }

private:
    quint16 m_index = 0;
};

// Token value and grammar value. A plain value: copying it copies the strings
// and the `items` pointer (not the list). The scanner's token texts share the
// scanned text (no copy per token).
struct YYSType {
    quint32 yykey = 0;        // token key (see YParseTree / scanner), or kNoCommentKey
    YKind name;               // node kind ("select_expression", ...); empty for a plain token
    QString yyString;         // source text of the token / word of a one-word node
    YList *items = nullptr;   // children, or none
    quint32 length = 0;       // printed width used for column alignment
    quint32 skip = 0;         // printed width of the mode words (IN, OUT NOCOPY, CONSTANT ...)
};

// One tree node: the six fields of YYSType in 24 bytes. The text is not copied: the
// node names where it stands in the scanned text (or the tree's own store), and finds
// its tree through the block of nodes it lives in. Widths above 65535 are kept as 65535.
class YDataHolder {
public:
    YDataHolder(const YYSType &value, quint32 textOffset, quint16 textSize, quint8 textFlags)
        : items(value.items), yykey(value.yykey), m_textOffset(textOffset), name(value.name),
          length(static_cast<quint16>(std::min<quint32>(value.length, 0xFFFF))), m_textSize(textSize),
          skip(static_cast<quint8>(value.skip)), m_textFlags(textFlags) {}

    // Number of children (0 when the node has no child list).
    int count() const;
    // Child i (0-based). Throws std::out_of_range when the node has no such child.
    YDataHolder *child(int i) const;
    // The node's text (a view of the tree's text: valid while the tree lives).
    QString yyString() const;

    YList *items;   // owned through the tree's arena; nullptr = no child list
    quint32 yykey;

private:
    friend class YParseTree;
    quint32 m_textOffset;

public:
    YKind name;
    quint16 length;

private:
    quint16 m_textSize;

public:
    quint8 skip;

private:
    quint8 m_textFlags;
};

static_assert(sizeof(void *) != 8 || sizeof(YDataHolder) == 24, "a node is 24 bytes: the tree's memory depends on it");

// Child list. Right-recursive lists ("list", "list_comma", "list_or",
// "list_and", "list_declarations") hold their items last-first; "list_set"
// and "list_columns" hold pairs in source order, the pairs last-first.
// The slots live in the tree's arena.
class YList {
public:
    // Creates a node from the value in the tree that owns this list and appends it.
    void add(YParseTree &tree, const YYSType &value);
    // Room for n more children without growing.
    void reserve(YParseTree &tree, quint32 n);

    qsizetype size() const { return size_; }
    bool isEmpty() const { return size_ == 0; }
    YDataHolder *at(qsizetype i) const;

private:
    quint32 *data_ = nullptr;   // handles of the children in the tree's blocks
    quint32 size_ = 0;
    quint32 capacity_ = 0;
};

// A comment: its text trimmed at both ends of every character up to and
// including the blank (control characters, line breaks, blanks).
struct YComment {
    YComment() = default;
    explicit YComment(QString text, int sourceLine = 0) : data(std::move(text)), line(sourceLine) {}
    QString data;
    int line = 0;   // source line on which the comment begins
};

using YCommentList = QList<YComment>;
// Token key -> comments filed under that key, in order of appearance.
using YCommentMap = QHash<quint32, YCommentList>;

// Arena and result of one parse: the root node, the three comment maps of the
// scan, the scanned text the token texts point into, and the storage of every
// node, child list and child slot. Nodes without children of the kind "empty"
// (absent optional parts) are one shared node.
class YParseTree {
public:
    YParseTree();
    ~YParseTree();
    YParseTree(const YParseTree &) = delete;
    YParseTree &operator=(const YParseTree &) = delete;

    YList *newList();
    YDataHolder *newNode(const YYSType &value);
    quint32 *newSlots(quint32 n);

    // The tree a node or list belongs to.
    static const YParseTree &of(const void *nodeOrList);
    // A node by its handle, and the handle of a node.
    YDataHolder *nodeAt(quint32 handle) const;
    static quint32 handleOf(const YDataHolder *node);
    // The text a node names.
    QString textOf(const YDataHolder &node) const;

    YDataHolder *root = nullptr;
    QString text;             // the scanned text (UTF-16) that token texts view
    YCommentMap cmntInline;   // block comments on the line of the preceding code
    YCommentMap cmntAfter;    // line comments behind code on the same line
    YCommentMap cmntBetween;  // comments on lines of their own, block comments spanning lines

private:
    YDataHolder *placeNode(const YYSType &value);
    void *place(std::size_t bytes);

    std::vector<void *> nodeBlocks_;   // aligned blocks: this tree and the block's number first, then nodes and lists
    char *nodeNext_ = nullptr;
    char *nodeEnd_ = nullptr;
    QString extraText_;   // texts that are not views of `text`
    std::vector<std::pair<quint32, quint32>> longTexts_;   // offset and size of texts above 65535 units
    friend class YList;
    void recycleSlots(quint32 *block, quint32 n);

    std::vector<std::unique_ptr<quint32[]>> slotChunks_;
    std::array<std::vector<quint32 *>, 32> freeSlots_;   // left behind by growing lists, by size
    quint32 slotsLeft_ = 0;
    quint32 *nextSlot_ = nullptr;
    YDataHolder *empty_ = nullptr;
};

// The 247 node kinds the grammar builds, sorted. ("any" is a printer-only kind.)
inline constexpr std::array<const char *, 247> kYNodeKinds = {
    "after", "alias", "alter", "alter_table",
    "alter_target_add", "analyze", "argument", "argument_default",
    "argument_default_with_assignment", "argument_in", "argument_in_out", "argument_in_out_nocopy",
    "argument_list", "argument_out", "argument_out_nocopy", "as",
    "asc", "assignment_statement", "associate", "asterisk",
    "audit", "before", "begin", "begin_block",
    "bind_argument_in", "bind_argument_in_out", "bind_argument_out", "bitmap",
    "boolean_factor_found", "boolean_factor_isopen", "boolean_factor_notfound", "boolean_factor_suffix_between",
    "boolean_factor_suffix_in", "boolean_factor_suffix_is_null", "boolean_factor_suffix_like", "char_function",
    "close_statement", "comment", "comment_on_column", "comment_on_table",
    "commit_statement", "connect_clause", "connect_clause_start_with", "constraint_ch",
    "constraint_fk", "constraint_pk", "constraint_un", "conversion_function",
    "create", "create_index", "create_or_replace", "create_sequence",
    "create_table", "create_trigger", "create_view", "cursor_declaration",
    "cursor_loop_param", "cursor_spec", "datatype_binary_integer", "datatype_blob",
    "datatype_boolean", "datatype_char", "datatype_character", "datatype_date",
    "datatype_dec", "datatype_decimal", "datatype_double_precision", "datatype_int",
    "datatype_integer", "datatype_long", "datatype_long_raw", "datatype_mlslabel",
    "datatype_natural", "datatype_nchar", "datatype_number", "datatype_numeric",
    "datatype_nvarchar2", "datatype_pls_integer", "datatype_positive", "datatype_raw",
    "datatype_real", "datatype_smallint", "datatype_timestamp", "datatype_varchar",
    "datatype_varchar2", "datatype_xmltype", "ddl", "delete_command",
    "desc", "disassociate", "dml_delete", "dml_insert",
    "dml_update", "drop", "elsif_seq", "empty",
    "exception_declaration", "exception_handler", "exception_pragma", "execute_statement",
    "exit_statement", "false", "fetch_statement", "for_each_row",
    "for_update", "for_update_nowait", "for_update_of", "for_update_of_nowait",
    "function_body", "function_body_with_start", "function_call", "function_call_all",
    "function_call_asterisk", "function_call_distinct", "function_call_plus", "function_spec",
    "go", "goto_statement", "grant", "group_clause",
    "group_function", "identifier", "if_statement", "if_statement_with_else",
    "in", "insert_command_select", "insert_command_values", "instead",
    "into", "is", "list", "list_and",
    "list_columns", "list_comma", "list_declarations", "list_dot",
    "list_or", "list_set", "literal", "lock_mode_exclusive",
    "lock_mode_row_exclusive", "lock_mode_row_share", "lock_mode_share", "lock_mode_share_row_exclusive",
    "lock_mode_share_update", "lock_table_statement", "lock_table_statement_nowait", "logical_factor_between",
    "logical_factor_exists", "logical_factor_in", "logical_factor_is_null", "logical_factor_like",
    "logical_factor_not", "logoff", "logon", "loop_statement",
    "loop_statement_for", "loop_statement_while", "noaudit", "not",
    "not_null", "null", "null_statement", "num_expression_div",
    "num_expression_minus", "num_expression_mul", "num_expression_plus", "num_factor_power",
    "number", "number_function", "numeric_expression_unary_minus", "numeric_expression_unary_plus",
    "numeric_loop_param", "numeric_loop_param_reverse", "object_colon", "open_statement",
    "opt_body", "opt_declarations", "opt_escape", "opt_exceptions",
    "opt_for_clause", "opt_having_clause", "opt_parameter_list", "opt_return",
    "opt_select_prefix", "opt_to", "opt_to_savepoint", "opt_using_clause",
    "opt_variable_declaration_assignment", "opt_variable_declaration_default", "opt_when_clause", "opt_work",
    "order_clause", "other_function", "package_body", "package_body_with_body",
    "parameter", "parens", "percentage_rowcount", "plsql_expression_barbar",
    "procedure_body", "procedure_body_with_start", "procedure_spec", "pseudo_column_sysdate",
    "pseudo_column_user", "quantified_factor", "raise_statement", "record_declaration",
    "ref_cursor_declaration", "relation_op", "rename", "return_statement",
    "returning", "revoke", "rollback_statement", "savepoint_statement",
    "select_expression", "semicolon", "sequence", "servererror",
    "set_clause_intersect", "set_clause_substract", "set_clause_union", "set_clause_union_all",
    "set_transaction_command", "shutdown", "startup", "statistics",
    "subtype_declaration", "table_reference_list_from", "table_type_dec", "table_var_dec",
    "tablespec_at", "tablespec_dot_at", "trigger_condition_on_db", "trigger_condition_on_name",
    "true", "truncate", "type_spec_row", "type_spec_rowtype",
    "type_spec_type", "unique", "update_command_set", "update_command_subquery",
    "variable_declaration", "variable_declaration_constant", "where_condition_whole",
};

// Printed width of a text: its number of characters (code points).
quint32 yTextWidth(const QString &text);

// Indented S-expression of a tree, for tests and the developer tool:
// (kind "text" child ...) with one child per line, two blanks per level.
// Plain token children (empty kind) print as their quoted text.
QString yTreeToSExpression(const YDataHolder *node);
// The same on one line, e.g. (list_comma (identifier "a")).
QString yTreeToCompactSExpression(const YDataHolder *node);

} // namespace qv
