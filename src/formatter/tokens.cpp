#include "formatter/tokens.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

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

void write(const YDataHolder *node, int depth, bool indented, QString &out)
{
    if (indented && depth > 0)
        out += '\n' + QString(depth * 2, ' ');
    else if (depth > 0)
        out += ' ';
    if (!node) {
        out += "nil";
        return;
    }
    if (node->name.isEmpty() && !node->items) {
        out += quoted(node->yyString);
        return;
    }
    out += '(' + (node->name.isEmpty() ? QStringLiteral("token") : node->name);
    if (showsText(node->name))
        out += ' ' + quoted(node->yyString);
    if (node->items && node->items->data.isEmpty())
        out += " []";
    if (node->items)
        for (const YDataHolder *child : node->items->data)
            write(child, depth + 1, indented, out);
    out += ')';
}

} // namespace

QString yTreeToSExpression(const YDataHolder *node)
{
    QString out;
    write(node, 0, true, out);
    return out;
}

QString yTreeToCompactSExpression(const YDataHolder *node)
{
    QString out;
    write(node, 0, false, out);
    return out;
}

} // namespace qv
