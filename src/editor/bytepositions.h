#pragma once
#include <QByteArrayView>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

namespace qv {

// Maps character offsets of a text (UTF-16 units) to the UTF-8 byte offsets Scintilla counts
// in, and back. Every conversion between the two goes through this class.
//
// The text is cut into blocks of about kBlockUnits characters; each block holds where it
// starts (in characters and in bytes) and, unless it is all ASCII, two bits a character that
// tell its width (1, 2 or 3 bytes, or one half of a surrogate pair, the two halves taking
// four bytes together), or one bit a character where all beyond ASCII are of one width (a
// script of one alphabet). So a map costs about a fifth of a byte a character for Cyrillic,
// a third at most, nothing for plain ASCII; a lookup reads one block, and an edit rewrites the
// blocks it falls in and moves the starts of the blocks after it. A position inside a
// surrogate pair maps to the pair's first byte.
class BytePositions {
public:
    explicit BytePositions(const QString &text);
    // The same of a text given as UTF-8.
    static BytePositions ofUtf8(const char *bytes, qsizetype size);
    int toByte(int charPos) const;
    // The first character boundary at or after the byte.
    int toChar(int bytePos) const;
    // toByte for positions that never go back: `hint` starts at 0 and is kept between calls
    int toByteOnward(int charPos, int &hint) const;
    int length() const { return m_length; }
    int byteLength() const { return m_bytes; }
    // The text's `removed` characters at `pos` were replaced by `inserted`.
    void update(int pos, int removed, const QString &inserted);
    // The same with the inserted text given as UTF-8.
    void updateUtf8(int pos, int removed, QByteArrayView inserted);
    // Room for a text of about this many characters, made before a long text arrives.
    void reserve(qsizetype chars);
    // The bytes the map takes (about).
    qsizetype memoryBytes() const;

    static constexpr int kBlockUnits = 512;

private:
    // The width of one UTF-16 unit, as handed to a Builder.
    enum Unit : unsigned char { One, Two, Three, High, Low };
    class Builder;
    using Codes = std::unique_ptr<quint64[]>;   // null: every character of the block is ASCII

    int blockOf(int charPos) const;
    int bytesInto(int block, int units) const;   // the bytes of the block's first `units` characters
    template <class Feed>
    void replaceBlocks(int pos, int removed, int insertedHint, Feed &&feed);
    void feedBlock(Builder &b, int block, int from, int to) const;

    int m_length = 0;
    int m_bytes = 0;
    // per block, and one more entry for the end: where it starts
    QVector<int> m_charStart{0};
    QVector<int> m_byteStart{0};
    std::vector<Codes> m_codes;
};

} // namespace qv
