#include "formatter/tokens.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qv {

int YDataHolder::count() const
{
    return items ? int(items->data.size()) : 0;
}

YDataHolder *YDataHolder::child(int i) const
{
    if (!items || i < 0 || i >= items->data.size())
        throw std::out_of_range("node \"" + name.toStdString() + "\" has no child " + std::to_string(i));
    return items->data.at(i);
}

void YList::add(const YYSType &value)
{
    data.append(owner_->newNode(value));
}

YList *YParseTree::newList()
{
    return &lists_.emplace_back(this);
}

YDataHolder *YParseTree::newNode(const YYSType &value)
{
    return &nodes_.emplace_back(value);
}

bool isYNodeKind(const QString &name)
{
    const QByteArray key = name.toLatin1();
    return std::binary_search(kYNodeKinds.begin(), kYNodeKinds.end(), key.constData(),
                              [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
}

quint32 yTextWidth(const QString &text)
{
    quint32 width = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate())
            ++width;
    return width;
}

namespace {

// Kinds whose own text is part of what they stand for.
bool showsText(const QString &name)
{
    static const QStringList kinds = {
        "identifier", "literal", "number", "relation_op", "opt_select_prefix", "opt_escape",
        "number_function", "char_function", "group_function", "conversion_function",
        "other_function", "pseudo_column_user", "pseudo_column_sysdate"};
    return name.isEmpty() || kinds.contains(name);
}

QString quoted(const QString &text)
{
    QString out = text;
    out.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + out + '"';
}

// Written with an explicit stack: trees of deep nesting never exhaust the call stack.
void write(const YDataHolder *root, bool indented, QString &out)
{
    struct Frame {
        const YDataHolder *node;
        int depth;
        int next; // next child to write; -1 = the node itself not yet opened
    };
    std::vector<Frame> stack{{root, 0, -1}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const YDataHolder *node = top.node;
        if (top.next < 0) {
            if (indented && top.depth > 0)
                out += '\n' + QString(top.depth * 2, ' ');
            else if (top.depth > 0)
                out += ' ';
            if (!node) {
                out += "nil";
                stack.pop_back();
                continue;
            }
            if (node->name.isEmpty() && !node->items) {
                out += quoted(node->yyString);
                stack.pop_back();
                continue;
            }
            out += '(' + (node->name.isEmpty() ? QStringLiteral("token") : node->name);
            if (showsText(node->name))
                out += ' ' + quoted(node->yyString);
            if (node->items && node->items->data.isEmpty())
                out += " []";
            top.next = 0;
        }
        if (node->items && top.next < node->items->data.size()) {
            const Frame child{node->items->data.at(top.next++), top.depth + 1, -1};
            stack.push_back(child);
            continue;
        }
        out += ')';
        stack.pop_back();
    }
}

} // namespace

QString yTreeToSExpression(const YDataHolder *node)
{
    QString out;
    write(node, true, out);
    return out;
}

QString yTreeToCompactSExpression(const YDataHolder *node)
{
    QString out;
    write(node, false, out);
    return out;
}

} // namespace qv
