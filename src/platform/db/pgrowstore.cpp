/*
 * Packs result rows into append-only memory blocks. A record holds the row's fields in order, each
 * written as a varint count (0 for NULL, otherwise length+1) followed by the value's bytes. A
 * chunked index keeps each row's byte offset inside its block, and m_blockFirstRow finds that
 * block by binary search. Reading a field walks the record past the fields before it. reset must
 * set the field count before rows are appended.
 */
#include "pgrowstore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Bytes the 7-bit encoding of v takes: 127 needs 1, 128 needs 2, 16384 needs 3.
size_t countSize(uint64_t v)
{
    size_t n = 1;
    while (v >= 0x80) {
        v >>= 7;
        ++n;
    }
    return n;
}

// Low 7 bits first, with the high bit set on every byte but the last: 300 is written as 0xAC 0x02.
unsigned char *putCount(unsigned char *out, uint64_t v)
{
    while (v >= 0x80) {
        *out++ = static_cast<unsigned char>(v | 0x80);
        v >>= 7;
    }
    *out++ = static_cast<unsigned char>(v);
    return out;
}

// Reverses putCount, stopping at the first byte whose high bit is clear.
const unsigned char *getCount(const unsigned char *in, uint64_t &v)
{
    v = 0;
    for (int shift = 0;; shift += 7) {
        const unsigned char b = *in++;
        v |= uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return in;
    }
}

} // namespace

void PgRowStore::reset(int fieldCount)
{
    m_fields = fieldCount;
    m_count = 0;
    m_blocks.clear();
    m_blockSizes.clear();
    m_blockFirstRow.clear();
    m_index.clear();
    m_used = 0;
}

char *PgRowStore::reserve(size_t bytes)
{
    // A record never spans two blocks: when it does not fit, the rest of the block stays unused
    // and a new block starts, sized for the record if it exceeds kBlockSize. m_count is still the
    // index of the row being added, so it is that block's first row.
    if (m_blocks.empty() || m_used + bytes > m_blockSizes.back()) {
        const size_t size = std::max(kBlockSize, bytes);
        m_blocks.emplace_back(new char[size]);
        m_blockSizes.push_back(size);
        m_blockFirstRow.push_back(m_count);
        m_used = 0;
    }
    char *at = m_blocks.back().get() + m_used;
    m_used += bytes;
    return at;
}

// `valueOf(f, length)` gives field f's bytes and length (nullptr: NULL); asked once per field.
template <typename Value>
void PgRowStore::append(Value valueOf)
{
    const int n = m_fields;
    struct Field {
        const char *bytes;
        size_t length;
    };
    // Rows of up to 32 fields need no heap allocation for this table.
    Field small[32];
    std::vector<Field> large;
    Field *fields = small;
    if (n > 32) {
        large.resize(size_t(n));
        fields = large.data();
    }
    size_t bytes = 0;
    for (int f = 0; f < n; ++f) {
        size_t length = 0;
        const char *v = valueOf(f, length);
        fields[f] = {v, length};
        // NULL takes one zero byte; a value takes its count plus its bytes, e.g. an empty string 1
        // byte, a 200-byte value 2+200.
        bytes += v ? countSize(uint64_t(length) + 1) + length : 1;
    }
    const size_t chunk = size_t(m_count >> kIndexShift);
    if (chunk == m_index.size())
        m_index.emplace_back(new uint32_t[size_t(1) << kIndexShift]);
    char *record = reserve(bytes);
    m_index[chunk][size_t(m_count) & ((size_t(1) << kIndexShift) - 1)] =
        uint32_t(record - m_blocks.back().get());
    auto *out = reinterpret_cast<unsigned char *>(record);
    for (int f = 0; f < n; ++f) {
        if (!fields[f].bytes) {
            *out++ = 0;
            continue;
        }
        out = putCount(out, uint64_t(fields[f].length) + 1);
        std::memcpy(out, fields[f].bytes, fields[f].length);
        out += fields[f].length;
    }
    ++m_count;
}

void PgRowStore::appendRow(const PGresult *result, int row)
{
    // The length comes from libpq rather than strlen, so values holding zero bytes are kept whole.
    append([&](int f, size_t &length) -> const char * {
        if (PQgetisnull(result, row, f))
            return nullptr;
        length = size_t(PQgetlength(result, row, f));
        return PQgetvalue(result, row, f);
    });
}

void PgRowStore::appendRow(const std::vector<const char *> &values)
{
    append([&](int f, size_t &length) -> const char * {
        // Fields beyond the vector's end are NULL; each value must be zero-terminated.
        const char *v = f < int(values.size()) ? values[size_t(f)] : nullptr;
        length = v ? std::strlen(v) : 0;
        return v;
    });
}

const unsigned char *PgRowStore::record(qint64 row) const
{
    // upper_bound finds the first block starting after row; the one before holds it. With first
    // rows {0, 500, 900}, row 700 gives 2 - 1 = block 1.
    const auto block = std::upper_bound(m_blockFirstRow.begin(), m_blockFirstRow.end(), row) - m_blockFirstRow.begin() - 1;
    const uint32_t offset = m_index[size_t(row >> kIndexShift)][size_t(row) & ((size_t(1) << kIndexShift) - 1)];
    return reinterpret_cast<const unsigned char *>(m_blocks[size_t(block)].get()) + offset;
}

const char *PgRowStore::locate(qint64 row, int field, size_t &length) const
{
    const unsigned char *p = record(row);
    uint64_t count = 0;
    // field must be below the count given to reset; the loop has no other end.
    for (int f = 0;; ++f) {
        p = getCount(p, count);
        const size_t len = count ? size_t(count - 1) : 0;
        if (f == field) {
            length = len;
            return count ? reinterpret_cast<const char *>(p) : nullptr;
        }
        p += len;
    }
}

bool PgRowStore::isNull(qint64 row, int field) const
{
    size_t length = 0;
    return locate(row, field, length) == nullptr;
}

std::string_view PgRowStore::value(qint64 row, int field) const
{
    size_t length = 0;
    const char *v = locate(row, field, length);
    // NULL yields an empty view with no data, so callers tell NULL from '' through isNull.
    return v ? std::string_view(v, length) : std::string_view();
}

} // namespace qv
