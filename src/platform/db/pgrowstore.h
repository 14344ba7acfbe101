#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

typedef struct pg_result PGresult;

namespace qv {

// Compact in-memory rows of a result: every row is one record (the end offsets of its
// values, then the bytes of the values) in large blocks, so a million rows cost little more
// than their text. Values are kept exactly as the server sent them (text format).
class PgRowStore {
public:
    void reset(int fieldCount);
    int fieldCount() const { return m_fields; }
    qint64 rowCount() const { return qint64(m_rows.size()); }

    // Appends row `row` of a libpq result.
    void appendRow(const PGresult *result, int row);
    // Appends a row from values (nullptr = NULL); for tests and in-memory tables.
    void appendRow(const std::vector<const char *> &values);

    bool isNull(qint64 row, int field) const;
    std::string_view value(qint64 row, int field) const;   // raw bytes (empty for NULL)

    // Bytes held (blocks and row index), for measurements.
    size_t memoryUsed() const;

private:
    char *reserve(size_t bytes);

    static constexpr uint32_t kNullBit = 0x80000000u;
    static constexpr size_t kBlockSize = 1u << 20;
    int m_fields = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    size_t m_used = 0;           // bytes used in the last block
    std::vector<const char *> m_rows;
};

} // namespace qv
