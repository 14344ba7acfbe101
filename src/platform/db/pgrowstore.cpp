#include "pgrowstore.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>

namespace qv {

void PgRowStore::reset(int fieldCount)
{
    m_fields = fieldCount;
    m_blocks.clear();
    m_blockSizes.clear();
    m_rows.clear();
    m_rows.shrink_to_fit();
    m_used = 0;
}

char *PgRowStore::reserve(size_t bytes)
{
    bytes = (bytes + 3) & ~size_t(3);   // keep every record 4-byte aligned
    if (m_blocks.empty() || m_used + bytes > m_blockSizes.back()) {
        const size_t size = std::max(kBlockSize, bytes);
        m_blocks.emplace_back(new char[size]);
        m_blockSizes.push_back(size);
        m_used = 0;
    }
    char *at = m_blocks.back().get() + m_used;
    m_used += bytes;
    return at;
}

void PgRowStore::appendRow(const PGresult *result, int row)
{
    const int n = m_fields;
    size_t dataBytes = 0;
    for (int f = 0; f < n; ++f)
        dataBytes += size_t(PQgetlength(result, row, f));
    char *record = reserve(sizeof(uint32_t) * n + dataBytes);
    auto *ends = reinterpret_cast<uint32_t *>(record);
    char *data = record + sizeof(uint32_t) * n;
    uint32_t offset = 0;
    for (int f = 0; f < n; ++f) {
        if (PQgetisnull(result, row, f)) {
            ends[f] = offset | kNullBit;
            continue;
        }
        const int len = PQgetlength(result, row, f);
        std::memcpy(data + offset, PQgetvalue(result, row, f), size_t(len));
        offset += uint32_t(len);
        ends[f] = offset;
    }
    m_rows.push_back(record);
}

void PgRowStore::appendRow(const std::vector<const char *> &values)
{
    const int n = m_fields;
    size_t dataBytes = 0;
    for (int f = 0; f < n; ++f)
        dataBytes += (f < int(values.size()) && values[f]) ? std::strlen(values[f]) : 0;
    char *record = reserve(sizeof(uint32_t) * n + dataBytes);
    auto *ends = reinterpret_cast<uint32_t *>(record);
    char *data = record + sizeof(uint32_t) * n;
    uint32_t offset = 0;
    for (int f = 0; f < n; ++f) {
        const char *v = f < int(values.size()) ? values[f] : nullptr;
        if (!v) {
            ends[f] = offset | kNullBit;
            continue;
        }
        const size_t len = std::strlen(v);
        std::memcpy(data + offset, v, len);
        offset += uint32_t(len);
        ends[f] = offset;
    }
    m_rows.push_back(record);
}

bool PgRowStore::isNull(qint64 row, int field) const
{
    const auto *ends = reinterpret_cast<const uint32_t *>(m_rows[size_t(row)]);
    return (ends[field] & kNullBit) != 0;
}

std::string_view PgRowStore::value(qint64 row, int field) const
{
    const char *record = m_rows[size_t(row)];
    const auto *ends = reinterpret_cast<const uint32_t *>(record);
    const uint32_t end = ends[field] & ~kNullBit;
    const uint32_t begin = field == 0 ? 0 : (ends[field - 1] & ~kNullBit);
    return std::string_view(record + sizeof(uint32_t) * m_fields + begin, end - begin);
}

size_t PgRowStore::memoryUsed() const
{
    size_t total = m_rows.capacity() * sizeof(const char *);
    for (size_t s : m_blockSizes)
        total += s;
    return total;
}

} // namespace qv
