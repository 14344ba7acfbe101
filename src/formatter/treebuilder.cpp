/*
 * Builds YYSType values for the grammar's actions. Every node and child list goes into the
 * YParseTree the builder owns until takeTree hands that tree over.
 */
#include "formatter/treebuilder.h"

#include "formatter/plsqllexx.h"

namespace qv {

YTreeBuilder::YTreeBuilder(TLexxerScanner &scanner)
    : scanner_(scanner), tree_(std::make_unique<YParseTree>())
{
    // The tree keeps its own copy of the scanned text; placeNode compares token texts against it
    // so it can store them as offsets.
    tree_->text = scanner.text16();   // the token texts view it
}

YYSType YTreeBuilder::node(const YKind &kind, const YYSType &base, std::initializer_list<YYSType> children)
{
    YYSType result = leaf(kind, base);
    result.items = tree_->newList();
    // Reserving the exact count first gives the children one slot block instead of growing it per
    // child.
    result.items->reserve(*tree_, static_cast<quint32>(children.size()));
    for (const YYSType &child : children)
        result.items->add(*tree_, child);
    return result;
}

YYSType YTreeBuilder::leaf(const YKind &kind, const YYSType &base)
{
    // Only the key, text and widths are taken from base; its items are never carried over.
    YYSType result;
    result.yykey = base.yykey;
    result.yyString = base.yyString;
    result.length = base.length;
    result.skip = base.skip;
    result.name = kind;
    return result;
}

void YTreeBuilder::append(YYSType &list, const YYSType &value)
{
    // A value without a list gets one on its first append.
    if (!list.items)
        list.items = tree_->newList();
    list.items->add(*tree_, value);
}

YYSType YTreeBuilder::retag(const YYSType &value, const YKind &kind)
{
    YYSType result = value;
    result.name = kind;
    return result;
}

YYSType YTreeBuilder::retag(const YYSType &value, const YKind &kind, quint32 length)
{
    YYSType result = retag(value, kind);
    result.length = length;
    return result;
}

void YTreeBuilder::accept(const YYSType &root)
{
    // The root value itself becomes a node, so a childless "empty" root becomes the tree's shared
    // empty node.
    tree_->root = tree_->newNode(root);
}

} // namespace qv
