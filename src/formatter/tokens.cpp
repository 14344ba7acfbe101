/*
 * Backs the parse tree's compact storage. A process-wide table maps node kind names to 16-bit
 * numbers. Each YParseTree hands out nodes and lists from 1 MB aligned blocks, and child slots
 * from separate chunks. Rounding a node's or list's address down to its block finds the header
 * that holds the tree and the block's number, and a 32-bit handle is that number plus the offset
 * in eighths. Node texts are offsets into the tree's scanned text or its extra store, and two
 * writers turn a tree into S-expressions without recursion.
 */
#include "formatter/tokens.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <tuple>
#include <type_traits>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace qv {

namespace {

// Every kind name in use, by number; 0 is the empty name. Names never leave the table.
struct KindTable {
    // Serializes intern only; look-ups by number go through byNumber without it.
    QMutex mutex;
    std::deque<QString> names{QString()};   // a deque: entries never move
    QHash<QString, quint16> numbers{{QString(), quint16(0)}};
    // read without the lock: an entry is written before its number is handed out
    std::unique_ptr<const QString *[]> byNumber = std::make_unique<const QString *[]>(0x10000);

    KindTable()
    {
        // Number 0 points at the empty name placed by the member initializers; the grammar's kinds
        // then take the next numbers in the order of kYNodeKinds.
        byNumber[0] = &names.front();
        for (const char *kind : kYNodeKinds)
            intern(QString::fromLatin1(kind));
    }
    quint16 intern(const QString &name)
    {
        const QMutexLocker lock(&mutex);
        // A known name returns its number without growing the table, so interning the same text
        // twice yields equal kinds.
        const auto found = numbers.constFind(name);
        if (found != numbers.cend())
            return found.value();
        // Numbers 0 to 65535 fit in quint16, so a table already holding 65536 names cannot take
        // another.
        if (names.size() > 0xFFFF)
            throw std::length_error("too many node kinds");
        const auto number = static_cast<quint16>(names.size());
        names.push_back(name);
        // The pointer is stored before the number is returned to any caller, which lets name()
        // read byNumber unlocked. The deque keeps the pointed-at string in place as later names
        // are pushed.
        byNumber[number] = &names.back();
        numbers.insert(name, number);
        return number;
    }
    // Only numbers handed out by intern, or 0, name a filled entry.
    const QString &name(quint16 number) const { return *byNumber[number]; }
};

KindTable &kinds()
{
    // A function-local static is built once, on first use, even when threads race to it.
    static KindTable table;
    return table;
}

// Child slots come in chunks of this many quint32s unless one request is larger.
constexpr quint32 kSlotChunk = 8192;

} // namespace

// The empty name is number 0 and is found without taking the lock.
YKind::YKind(const QString &name) : m_index(name.isEmpty() ? 0 : kinds().intern(name)) {}
YKind::YKind(const char *name) : YKind(QString::fromLatin1(name)) {}
const QString &YKind::text() const { return kinds().name(m_index); }

int YDataHolder::count() const
{
    return items ? int(items->size()) : 0;
}

YDataHolder *YDataHolder::child(int i) const
{
    // A leaf has no list, so it throws for every i.
    if (!items || i < 0 || i >= items->size())
        throw std::out_of_range("node \"" + name.toStdString() + "\" has no child " + std::to_string(i));
    return items->at(i);
}

void YList::reserve(YParseTree &tree, quint32 n)
{
    if (capacity_ - size_ >= n)
        return;
    // small lists grow to the size they need (the block they leave is taken by the next list
    // that grows through that size); long ones grow by half
    const quint32 wanted = capacity_ < 32 ? size_ + n : std::max(size_ + n, capacity_ + capacity_ / 2);
    quint32 *grown = tree.newSlots(wanted);
    std::copy(data_, data_ + size_, grown);
    // The old slots are copied first and then offered for reuse; recycleSlots ignores the null,
    // zero-sized block that a list's first reserve passes.
    tree.recycleSlots(data_, capacity_);
    data_ = grown;
    capacity_ = wanted;
}

void YList::add(YParseTree &tree, const YYSType &value)
{
    reserve(tree, 1);
    // A list stores 4-byte handles rather than pointers; at() turns them back into nodes through
    // the tree.
    data_[size_++] = YParseTree::handleOf(tree.newNode(value));
}

static_assert(std::is_trivially_destructible_v<YDataHolder> && std::is_trivially_destructible_v<YList>,
              "nodes and lists are freed with their blocks");

YParseTree::YParseTree() = default;

YParseTree::~YParseTree()
{
    // Nodes and lists need no destructor call, so freeing the blocks ends them all; the slot
    // chunks free themselves as unique_ptrs.
    for (void *block : nodeBlocks_)
        std::free(block);
}

YList *YParseTree::newList()
{
    // Lists are placed in the same blocks as nodes, so of() finds a list's tree the same way it
    // finds a node's.
    return new (place(sizeof(YList))) YList();
}

YDataHolder *YList::at(qsizetype i) const
{
    // The tree is found from the list's own address, so at() needs no tree argument.
    return YParseTree::of(this).nodeAt(data_[i]);
}

void YParseTree::recycleSlots(quint32 *block, quint32 n)
{
    // Only sizes 1 to 31 are kept for reuse; larger blocks stay unused inside their chunk.
    if (block && n > 0 && n < freeSlots_.size())
        freeSlots_[n].push_back(block);
}

quint32 *YParseTree::newSlots(quint32 n)
{
    // Reuse takes an exact-size match only.
    if (n < freeSlots_.size() && !freeSlots_[n].empty()) {
        quint32 *reused = freeSlots_[n].back();
        freeSlots_[n].pop_back();
        return reused;
    }
    // The rest of the current chunk is abandoned when a request does not fit; a request above
    // kSlotChunk gets a chunk of its own size.
    if (n > slotsLeft_) {
        const quint32 size = std::max(n, kSlotChunk);
        slotChunks_.push_back(std::make_unique<quint32[]>(size));
        nextSlot_ = slotChunks_.back().get();
        slotsLeft_ = size;
    }
    quint32 *taken = nextSlot_;
    nextSlot_ += n;
    slotsLeft_ -= n;
    return taken;
}

namespace {
constexpr std::size_t kNodeBlock = std::size_t(1) << 20;   // aligned to its size; pages not used stay untouched
// Bits of a node's m_textFlags: kExtraText means the text lives in extraText_, and kLongText means
// m_textOffset indexes longTexts_.
constexpr quint8 kExtraText = 1, kLongText = 2;
} // namespace

// A block starts with its tree and its number; nodes and lists follow at multiples of 8 bytes,
// so a handle is the block's number and the offset in eighths.
struct BlockHeader {
    YParseTree *tree;
    quint32 number;
};
constexpr int kHandleOffsetBits = 17;   // 1 MB / 8

const YParseTree &YParseTree::of(const void *nodeOrList)
{
    // aligned_alloc in place() puts every block at a multiple of its size, so clearing the low 20
    // bits of any address inside it yields the header.
    const auto block = reinterpret_cast<std::uintptr_t>(nodeOrList) & ~std::uintptr_t(kNodeBlock - 1);
    return *reinterpret_cast<const BlockHeader *>(block)->tree;
}

quint32 YParseTree::handleOf(const YDataHolder *node)
{
    const auto address = reinterpret_cast<std::uintptr_t>(node);
    const auto block = address & ~std::uintptr_t(kNodeBlock - 1);
    // Example: a node 0x40 bytes into block 3 gets (3 << 17) | 8 = 393224.
    return (reinterpret_cast<const BlockHeader *>(block)->number << kHandleOffsetBits) | quint32((address - block) >> 3);
}

YDataHolder *YParseTree::nodeAt(quint32 handle) const
{
    // This reverses handleOf: the high 15 bits pick the block, and the low 17 bits times 8 give
    // the byte offset.
    return reinterpret_cast<YDataHolder *>(static_cast<char *>(nodeBlocks_[handle >> kHandleOffsetBits])
                                           + (std::size_t(handle & ((1u << kHandleOffsetBits) - 1)) << 3));
}

void *YParseTree::place(std::size_t bytes)
{
    // A request that does not fit the rest of the current block opens a new one, and the tail of
    // the old block is never used.
    if (nodeEnd_ - nodeNext_ < qsizetype(bytes)) {
        // Block numbers must fit the 15 bits above the offset in a handle, which allows at most
        // 32768 blocks.
        if (nodeBlocks_.size() >= (std::size_t(1) << (32 - kHandleOffsetBits)))
            throw std::length_error("the text is too large to format");
        void *block = std::aligned_alloc(kNodeBlock, kNodeBlock);
        if (!block)
            throw std::bad_alloc();
        *static_cast<BlockHeader *>(block) = {this, quint32(nodeBlocks_.size())};
        nodeBlocks_.push_back(block);
        // The first object sits just behind the header.
        nodeNext_ = static_cast<char *>(block) + sizeof(BlockHeader);
        nodeEnd_ = static_cast<char *>(block) + kNodeBlock;
    }
    void *at = nodeNext_;
    // Rounding up to 8 keeps every object at an offset a handle can express.
    nodeNext_ += (bytes + 7) & ~std::size_t(7);
    return at;
}

QString YParseTree::textOf(const YDataHolder &node) const
{
    quint32 offset = node.m_textOffset, size = node.m_textSize;
    // For long texts m_textSize is saturated, and the true offset and size come from longTexts_.
    if (node.m_textFlags & kLongText)
        std::tie(offset, size) = longTexts_[offset];
    const QString &from = (node.m_textFlags & kExtraText) ? extraText_ : text;
    // No copy is made; the result points into text or extraText_.
    return QString::fromRawData(from.constData() + offset, size);
}

QString YDataHolder::yyString() const
{
    // A zero size returns a null string without looking up the tree.
    return m_textSize ? YParseTree::of(this).textOf(*this) : QString();
}

YDataHolder *YParseTree::placeNode(const YYSType &value)
{
    const QString &s = value.yyString;
    quint32 offset = 0;
    quint8 flags = 0;
    if (!s.isEmpty()) {
        // This is a pointer comparison: a token text sharing the scanned text's buffer is stored
        // as an offset, and any other text is appended to extraText_.
        const bool inText = s.constData() >= text.constData() && s.constData() + s.size() <= text.constData() + text.size();
        if (inText) {
            offset = quint32(s.constData() - text.constData());
        } else {
            offset = quint32(extraText_.size());
            extraText_ += s;
            flags |= kExtraText;
        }
    }
    quint16 size = quint16(s.size());
    // Example: a 70000-unit text stores its longTexts_ index as the offset and 0xFFFF as the size,
    // and textOf reads the real 70000 back.
    if (s.size() > 0xFFFF) {
        longTexts_.emplace_back(offset, quint32(s.size()));
        offset = quint32(longTexts_.size() - 1);
        size = 0xFFFF;
        flags |= kLongText;
    }
    return new (place(sizeof(YDataHolder))) YDataHolder(value, offset, size, flags);
}

YDataHolder *YParseTree::newNode(const YYSType &value)
{
    static const YKind empty(QStringLiteral("empty"));
    // Every childless "empty" value maps to one node per tree, built on first need with
    // kNoCommentKey so that no comment is placed through it. The value's own text, key and widths
    // are not kept.
    if (value.name == empty && !value.items) {
        if (!empty_) {
            YYSType shared;
            shared.name = empty;
            shared.yykey = kNoCommentKey;
            empty_ = placeNode(shared);
        }
        return empty_;
    }
    return placeNode(value);
}

quint32 yTextWidth(const QString &text)
{
    quint32 width = 0;
    // Example: "a" followed by one character outside the BMP is three UTF-16 units and width 2.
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
    // The empty name counts too, so a token node that has a child list prints as (token "text"
    // ...).
    return name.isEmpty() || kinds.contains(name);
}

QString quoted(const QString &text)
{
    QString out = text;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes are
    // not doubled again.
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
    // Each frame holds its depth for indentation and the child index to resume at once a child's
    // subtree is closed.
    std::vector<Frame> stack{{root, 0, -1}};
    while (!stack.empty()) {
        Frame &top = stack.back();
        const YDataHolder *node = top.node;
        // On a frame's first visit the separator and the opening are written; later visits only
        // push the next child or close.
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
            // A childless plain token is written as its quoted text alone, with no parentheses.
            if (node->name.isEmpty() && !node->items) {
                out += quoted(node->yyString());
                stack.pop_back();
                continue;
            }
            out += '(' + (node->name.isEmpty() ? QStringLiteral("token") : node->name.text());
            if (showsText(node->name))
                out += ' ' + quoted(node->yyString());
            // The marker tells an empty child list apart from no list at all.
            if (node->items && node->items->isEmpty())
                out += " []";
            top.next = 0;
        }
        if (node->items && top.next < node->items->size()) {
            // The child frame is built before push_back, which may reallocate and leave top
            // dangling; the continue then avoids touching top again.
            const Frame child{node->items->at(top.next++), top.depth + 1, -1};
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
