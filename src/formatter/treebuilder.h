#pragma once
// What the grammar's actions use to build the tree: new nodes over the arena
// of one parse, list appends, retagged tokens, and the accepted root.

#include "formatter/tokens.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace qv {

class TLexxerScanner;

class YTreeBuilder {
public:
    explicit YTreeBuilder(TLexxerScanner &scanner);

    TLexxerScanner &scanner() { return scanner_; }

    // A new node of the kind: key, text, length and skip of base, a new child
    // list holding copies of the children in the given order.
    YYSType node(const YKind &kind, const YYSType &base, std::initializer_list<YYSType> children);
    // A new node of the kind without a child list.
    YYSType leaf(const YKind &kind, const YYSType &base);
    // Appends a copy of the value to the children of list (creating its child list when it has none).
    void append(YYSType &list, const YYSType &value);
    // The node carrying the keyword it was written with (RETURN or RETURNING) as its text.
    YYSType worded(YYSType node, const YYSType &keyword)
    {
        node.yyString = keyword.yyString;
        return node;
    }
    // The value given another kind (and a printed width when one is named).
    YYSType retag(const YYSType &value, const YKind &kind);
    YYSType retag(const YYSType &value, const YKind &kind, quint32 length);
    // The start rule's root: wrapped in a node and kept in the tree.
    void accept(const YYSType &root);
    // Called by every rule as it reduces.
    void reduced(int rule)
    {
        if (ruleCounts_)
            ++(*ruleCounts_)[rule];
    }

    void countRulesInto(std::vector<quint32> *counts) { ruleCounts_ = counts; }
    std::unique_ptr<YParseTree> takeTree() { return std::move(tree_); }
    YParseTree *tree() { return tree_.get(); }

private:
    TLexxerScanner &scanner_;
    std::unique_ptr<YParseTree> tree_;
    std::vector<quint32> *ruleCounts_ = nullptr;
};

} // namespace qv
