#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

typedef struct pg_result PGresult;

namespace qv {

// Compact in-memory rows of a result, so a million rows cost little more than their text:
// every row is one record in large blocks, each value a variable-length count (its length
// plus one, 0 for NULL; one byte below 127) followed by its bytes, and the row index is one
// 32-bit offset per row. Values are kept exactly as the server sent them (text format).
class PgRowStore {
public:
    void reset(int fieldCount);
    int fieldCount() const { return m_fields; }
    qint64 rowCount() const { return m_count; }

    // Appends row `row` of a libpq result.
    void appendRow(const PGresult *result, int row);
    // Appends a row from values (nullptr = NULL); for tests and in-memory tables.
    void appendRow(const std::vector<const char *> &values);

    bool isNull(qint64 row, int field) const;
    std::string_view value(qint64 row, int field) const;   // raw bytes (empty for NULL)

private:
    template <typename Value>
    void append(Value valueOf);
    char *reserve(size_t bytes);
    const unsigned char *record(qint64 row) const;
    // The field's value: nullptr for NULL.
    const char *locate(qint64 row, int field, size_t &length) const;

    static constexpr size_t kBlockSize = 1u << 20;
    static constexpr int kIndexShift = 16;   // rows per index chunk: 65536
    int m_fields = 0;
    qint64 m_count = 0;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<size_t> m_blockSizes;
    std::vector<qint64> m_blockFirstRow;   // the first row whose record is in each block
    size_t m_used = 0;                     // bytes used in the last block
    // offset of every row's record in its block, in chunks (no reallocation peak)
    std::vector<std::unique_ptr<uint32_t[]>> m_index;
};

} // namespace qv
