#include "bytepositions.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

constexpr quint64 kLowBits = 0x5555555555555555ULL;

// The bits set in a word (no population count instruction is assumed).
int bitCount(quint64 x)
{
    x -= (x >> 1) & kLowBits;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return int((x * 0x0101010101010101ULL) >> 56);
}

// A block's codes. Word 0 tells how the others hold them: 0, two bits a character (0: one
// byte, 1: two, 2: three, 3: a half of a surrogate pair); 1 to 3, one bit a character, set for
// a character of that code (the block holds no character of another code beyond ASCII).
struct Layout {
    const quint64 *w;
    int wide;
    explicit Layout(const quint64 *codes) : w(codes + 1), wide(int(codes[0])) {}
    int perWord() const { return wide ? 64 : 32; }
    int code(int k) const
    {
        if (wide)
            return (w[k >> 6] >> (k & 63)) & 1 ? wide : 0;
        return int((w[k >> 5] >> (2 * (k & 31))) & 3);
    }
    // word i, or its first `units` characters
    quint64 word(int i, int units) const
    {
        const int bits = wide ? units : 2 * units;
        return bits >= 64 ? w[i] : w[i] & ((quint64(1) << bits) - 1);
    }
};

// Of words of codes: the bytes beyond one a character (a pair's halves counted as two bytes
// each), and whether the halves are odd in number.
struct WordSum {
    int extra = 0;
    quint64 halves = 0;   // the halves' bits, folded by exclusive or
    void add(const Layout &l, quint64 w)
    {
        if (l.wide) {
            extra += bitCount(w) * (l.wide == 2 ? 2 : 1);
            if (l.wide == 3)
                halves ^= w;
        } else {
            add(w);
        }
    }
    void add(quint64 w)
    {
        const quint64 l = w & kLowBits, h = (w >> 1) & kLowBits;
        quint64 x = ((h & ~l) << 1) | l;   // each field: its code's extra (0, 1, 2, 1)
        x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
        x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
        extra += int((x * 0x0101010101010101ULL) >> 56);
        halves ^= l & h;
    }
    // the block's first `units` characters
    static WordSum of(const Layout &l, int units)
    {
        WordSum s;
        const int per = l.perWord();
        for (int i = 0; i < units / per; ++i)
            s.add(l, l.w[i]);
        if (units % per)
            s.add(l, l.word(units / per, units % per));
        return s;
    }
    bool oddHalves() const
    {
        quint64 p = halves;
        for (int shift = 32; shift > 0; shift >>= 1)
            p ^= p >> shift;
        return p & 1;
    }
};

int unitBytes(int code) { return code + 1; }

} // namespace

// Cuts a run of characters into blocks. Surrogate halves without their other half are
// taken for the three-byte characters UTF-8 writes them as; a block never ends between the
// halves of a pair.
class BytePositions::Builder {
public:
    struct Block {
        int chars;
        int bytes;
        Codes codes;
    };
    static constexpr Unit One = BytePositions::One, Two = BytePositions::Two, Three = BytePositions::Three,
                          High = BytePositions::High, Low = BytePositions::Low;
    std::vector<Block> out;

    void push(Unit u)
    {
        if (m_last == High && u != Low) {   // the half before stays alone
            set(m_units - 1, 2);
            m_bytes += 3;
            m_last = Three;
            if (m_units >= m_target)
                flush();
        }
        if (u == Low && m_last != High)
            u = Three;
        static constexpr unsigned char kCode[] = {0, 1, 2, 3, 3};
        static constexpr unsigned char kBytes[] = {1, 2, 3, 0, 4};
        if (kCode[u] != 0)
            set(m_units, kCode[u]);
        m_bytes += kBytes[u];
        ++m_units;
        m_last = u;
        if (m_units >= m_target && u != High)
            flush();
    }
    void pushAscii(int n)
    {
        if (n > 0 && m_last == High) {
            push(One);
            --n;
        }
        while (n > 0) {
            const int take = std::min(n, m_target - m_units);
            m_units += take;
            m_bytes += take;
            n -= take;
            m_last = One;
            if (m_units >= m_target)
                flush();
        }
    }
    // Blocks of this many characters (up to kBlockUnits); a block grown past kBlockUnits by an
    // edit is cut in two halves, each with room for the next edits.
    void setTarget(int units) { m_target = std::clamp(units, 1, int(kBlockUnits)); }
    void finish()
    {
        if (m_last == High) {
            set(m_units - 1, 2);
            m_bytes += 3;
            m_last = Three;
        }
        flush();
    }

private:
    static constexpr int kWords = (kBlockUnits + 1 + 31) / 32;
    void set(int i, unsigned code)
    {
        m_seen |= 1u << code;
        quint64 &w = m_words[i >> 5];
        const int shift = 2 * (i & 31);
        w = (w & ~(quint64(3) << shift)) | (quint64(code) << shift);
    }
    void flush()
    {
        if (m_units == 0)
            return;
        const int words = (m_units + 31) / 32;
        Codes codes;
        if (m_seen == 2 || m_seen == 4 || m_seen == 8) {   // one code beyond ASCII: a bit each
            const int kind = m_seen == 2 ? 1 : m_seen == 4 ? 2 : 3;
            const int bitWords = (m_units + 63) / 64;
            codes.reset(new quint64[size_t(1 + bitWords)]());
            codes[0] = quint64(kind);
            for (int i = 0; i < words; ++i)
                codes[1 + i / 2] |= evenBits(m_words[i] | (m_words[i] >> 1)) << (32 * (i & 1));
        } else if (m_seen) {
            codes.reset(new quint64[size_t(1 + words)]);
            codes[0] = 0;
            std::copy_n(m_words, words, codes.get() + 1);
        }
        out.push_back({m_units, m_bytes, std::move(codes)});
        std::fill_n(m_words, words, 0);
        m_units = m_bytes = 0;
        m_seen = 0;
        m_last = One;
    }
    // the bits at even places of a word, packed into its low half
    static quint64 evenBits(quint64 x)
    {
        x &= kLowBits;
        x = (x | (x >> 1)) & 0x3333333333333333ULL;
        x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0FULL;
        x = (x | (x >> 4)) & 0x00FF00FF00FF00FFULL;
        x = (x | (x >> 8)) & 0x0000FFFF0000FFFFULL;
        return (x | (x >> 16)) & 0x00000000FFFFFFFFULL;
    }
    quint64 m_words[kWords] = {};
    int m_units = 0;
    int m_bytes = 0;
    unsigned m_seen = 0;   // a bit for each code beyond ASCII in the block
    Unit m_last = One;
    int m_target = kBlockUnits;
};

namespace {

template <class Builder>
void feedText(Builder &b, QStringView text)
{
    const char16_t *p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n;) {
        qsizetype j = i;
        while (j < n && p[j] < 0x80)
            ++j;
        if (j > i) {
            b.pushAscii(int(j - i));
            i = j;
            continue;
        }
        const char16_t c = p[i++];
        if (c < 0x800)
            b.push(Builder::Two);
        else if (QChar::isHighSurrogate(c))
            b.push(Builder::High);
        else if (QChar::isLowSurrogate(c))
            b.push(Builder::Low);
        else
            b.push(Builder::Three);
    }
}

template <class Builder>
void feedUtf8(Builder &b, const char *bytes, qsizetype size)
{
    for (qsizetype i = 0; i < size;) {
        qsizetype j = i;
        for (quint64 w; j + 8 <= size; j += 8) {
            std::memcpy(&w, bytes + j, 8);
            if (w & 0x8080808080808080ULL)
                break;
        }
        while (j < size && static_cast<unsigned char>(bytes[j]) < 0x80)
            ++j;
        if (j > i) {
            b.pushAscii(int(j - i));
            i = j;
            continue;
        }
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead >= 0xF0) {   // a character beyond the first plane: a surrogate pair
            b.push(Builder::High);
            b.push(Builder::Low);
            i += 4;
        } else if (lead >= 0xE0) {
            b.push(Builder::Three);
            i += 3;
        } else if (lead >= 0xC0) {
            b.push(Builder::Two);
            i += 2;
        } else {   // a continuation byte out of place: one character of its own
            b.pushAscii(1);
            ++i;
        }
    }
}

} // namespace

BytePositions::BytePositions(const QString &text)
{
    update(0, 0, text);
}

BytePositions BytePositions::ofUtf8(const char *bytes, qsizetype size)
{
    BytePositions p{QString()};
    p.updateUtf8(0, 0, QByteArrayView(bytes, size));
    return p;
}

void BytePositions::update(int pos, int removed, const QString &inserted)
{
    replaceBlocks(pos, removed, int(inserted.size()), [&](Builder &b) { feedText(b, inserted); });
}

void BytePositions::updateUtf8(int pos, int removed, QByteArrayView inserted)
{
    replaceBlocks(pos, removed, int(inserted.size()),
                  [&](Builder &b) { feedUtf8(b, inserted.data(), inserted.size()); });
}

void BytePositions::reserve(qsizetype chars)
{
    const qsizetype blocks = chars / kBlockUnits + 2;
    m_charStart.reserve(blocks);
    m_byteStart.reserve(blocks);
    m_codes.reserve(size_t(blocks));
}

qsizetype BytePositions::memoryBytes() const
{
    qsizetype bytes = sizeof(*this) + 2 * m_charStart.capacity() * qsizetype(sizeof(int)) +
                      qsizetype(m_codes.capacity() * sizeof(Codes));
    for (size_t k = 0; k < m_codes.size(); ++k)
        if (m_codes[k]) {
            const int per = Layout(m_codes[k].get()).perWord();
            const int units = m_charStart[qsizetype(k) + 1] - m_charStart[qsizetype(k)];
            bytes += (1 + (units + per - 1) / per) * 8 + 16;   // and the heap's own
        }
    return bytes;
}

int BytePositions::blockOf(int charPos) const
{
    const int n = int(m_codes.size());
    const auto it = std::upper_bound(m_charStart.cbegin(), m_charStart.cbegin() + n, charPos);
    return std::clamp(int(it - m_charStart.cbegin()) - 1, 0, n - 1);
}

int BytePositions::bytesInto(int block, int units) const
{
    const quint64 *codes = m_codes[size_t(block)].get();
    if (!codes)
        return units;
    const WordSum s = WordSum::of(Layout(codes), units);
    return units + s.extra - (s.oddHalves() ? 2 : 0);   // between the halves of a pair: at its start
}

int BytePositions::toByte(int charPos) const
{
    if (charPos <= 0)
        return 0;
    if (charPos >= m_length)
        return m_bytes;
    const int b = blockOf(charPos);
    return m_byteStart[b] + bytesInto(b, charPos - m_charStart[b]);
}

int BytePositions::toByteOnward(int charPos, int &hint) const
{
    if (charPos <= 0)
        return 0;
    if (charPos >= m_length)
        return m_bytes;
    const int n = int(m_codes.size());
    if (hint < 0 || hint >= n || m_charStart[hint] > charPos)
        hint = blockOf(charPos);
    if (hint + 1 < n && m_charStart[hint + 1] <= charPos) {
        if (hint + 4 < n && m_charStart[hint + 4] <= charPos)
            hint = blockOf(charPos);   // far ahead: looked up, not walked to
        else
            while (hint + 1 < n && m_charStart[hint + 1] <= charPos)
                ++hint;
    }
    return m_byteStart[hint] + bytesInto(hint, charPos - m_charStart[hint]);
}

int BytePositions::toChar(int bytePos) const
{
    if (bytePos <= 0)
        return 0;
    if (bytePos >= m_bytes)
        return m_length;
    const int n = int(m_codes.size());
    const int b = std::clamp(int(std::upper_bound(m_byteStart.cbegin(), m_byteStart.cbegin() + n, bytePos) -
                                 m_byteStart.cbegin()) - 1,
                             0, n - 1);
    const int target = bytePos - m_byteStart[b];
    const quint64 *codes = m_codes[size_t(b)].get();
    if (!codes)
        return m_charStart[b] + target;
    const Layout l(codes);
    const int per = l.perWord();
    const int units = m_charStart[b + 1] - m_charStart[b];
    int k = 0, counted = 0;
    WordSum skipped;
    // whole words that end before the byte, counting a pair's halves two bytes each
    while (k + per <= units) {
        WordSum s;
        s.add(l, l.w[k / per]);
        if (counted + per + s.extra >= target)
            break;
        counted += per + s.extra;
        skipped.add(l, l.w[k / per]);
        k += per;
    }
    int halves = skipped.oddHalves() ? 1 : 0;
    int at = counted - 2 * halves;
    for (; k < units; ++k) {
        if (at >= target)
            break;
        const int code = l.code(k);
        if (code == 3)
            at += (halves++ & 1) ? 4 : 0;
        else
            at += unitBytes(code);
    }
    return m_charStart[b] + k;
}

// Feeds the builder the block's characters [from, to).
void BytePositions::feedBlock(Builder &builder, int block, int from, int to) const
{
    const quint64 *codes = m_codes[size_t(block)].get();
    if (!codes) {
        builder.pushAscii(to - from);
        return;
    }
    const Layout l(codes);
    const int per = l.perWord();
    int halves = WordSum::of(l, from).oddHalves() ? 1 : 0;
    for (int k = from; k < to;) {
        if (k % per == 0 && k + per <= to && l.w[k / per] == 0) {
            builder.pushAscii(per);
            k += per;
            continue;
        }
        const int code = l.code(k);
        if (code == 3)
            builder.push((halves++ & 1) ? Low : High);
        else
            builder.push(Unit(code));
        ++k;
    }
}

template <class Feed>
void BytePositions::replaceBlocks(int pos, int removed, int insertedHint, Feed &&feed)
{
    pos = std::clamp(pos, 0, m_length);
    removed = std::clamp(removed, 0, m_length - pos);
    const int n = int(m_codes.size());
    Builder builder;
    int first = n, last = n - 1;   // the blocks rewritten
    if (n > 0) {
        first = blockOf(pos);
        last = blockOf(pos + removed);
        const int end = pos + removed;
        // a few characters left: taken together with the next block, not left as a block of their own
        const int kept = (pos - m_charStart[first]) + (m_charStart[last + 1] - end);
        qint64 total = qint64(kept) + insertedHint;
        if (total < kBlockUnits / 4 && last + 1 < n) {
            ++last;
            total += m_charStart[last + 1] - m_charStart[last];
        }
        if (total > kBlockUnits && total <= 2 * kBlockUnits && last + 1 < n)   // (at the end: filled up)
            builder.setTarget(int(total / 2 + 1));
        feedBlock(builder, first, 0, pos - m_charStart[first]);
        feed(builder);
        const int endBlock = blockOf(end);
        feedBlock(builder, endBlock, end - m_charStart[endBlock], m_charStart[endBlock + 1] - m_charStart[endBlock]);
        for (int k = endBlock + 1; k <= last; ++k)
            feedBlock(builder, k, 0, m_charStart[k + 1] - m_charStart[k]);
    } else {
        first = 0;
        feed(builder);
    }
    builder.finish();

    const int oldCount = last - first + 1;
    const int newCount = int(builder.out.size());
    int chars = m_charStart[first], bytes = m_byteStart[first];
    const int oldChars = m_charStart[last + 1] - chars, oldBytes = m_byteStart[last + 1] - bytes;
    int newChars = 0, newBytes = 0;
    for (const Builder::Block &blk : builder.out) {
        newChars += blk.chars;
        newBytes += blk.bytes;
    }
    // the blocks after the edit move as a whole
    const int charShift = newChars - oldChars, byteShift = newBytes - oldBytes;
    if (charShift != 0 || byteShift != 0) {
        int *cs = m_charStart.data(), *bs = m_byteStart.data();
        for (int k = last + 1; k <= n; ++k) {
            cs[k] += charShift;
            bs[k] += byteShift;
        }
    }
    if (newCount > oldCount) {
        m_charStart.insert(first + oldCount, newCount - oldCount, 0);
        m_byteStart.insert(first + oldCount, newCount - oldCount, 0);
        std::vector<Codes> room(size_t(newCount - oldCount));
        m_codes.insert(m_codes.begin() + first + oldCount, std::make_move_iterator(room.begin()),
                       std::make_move_iterator(room.end()));
    } else if (newCount < oldCount) {
        m_charStart.remove(first + newCount, oldCount - newCount);
        m_byteStart.remove(first + newCount, oldCount - newCount);
        m_codes.erase(m_codes.begin() + first + newCount, m_codes.begin() + first + oldCount);
    }
    for (int k = 0; k < newCount; ++k) {
        Builder::Block &blk = builder.out[size_t(k)];
        m_charStart[first + k] = chars;
        m_byteStart[first + k] = bytes;
        m_codes[size_t(first + k)] = std::move(blk.codes);
        chars += blk.chars;
        bytes += blk.bytes;
    }
    m_length += charShift;
    m_bytes += byteShift;
}

} // namespace qv
