#pragma once
#include <QByteArray>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QIODevice;
class QString;

namespace qv {

// Bytes appended without the checks QByteArray makes on each append (a dump appends billions).
class DumpBuffer {
public:
    const char *data() const { return m_data.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    void clear() { m_size = 0; }   // the room stays
    void reserve(qsizetype capacity);
    // Room for `size` more bytes, written at the pointer returned; then done(end of what was written).
    char *room(qsizetype size)
    {
        if (m_capacity - m_size < size)
            reserve(std::max(m_size + size, 2 * m_capacity));
        return m_data.get() + m_size;
    }
    void done(const char *end) { m_size = end - m_data.get(); }
    void append(const char *bytes, qsizetype size)
    {
        std::memcpy(room(size), bytes, size_t(size));
        m_size += size;
    }
    void append(char c) { *room(1) = c, ++m_size; }

private:
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0, m_capacity = 0;
};

// How the rows of one table, as COPY's text format sends them, become INSERT statements.
struct InsertRowFormat {
    QByteArray head;           // "INSERT INTO t (a, b) VALUES (" in UTF-8; with noValues the whole statement
    QVector<bool> generated;   // one per value written: true writes DEFAULT and takes no field
    bool noValues = false;
    bool depthFirst = false;   // each row begins with a field that is not written (its depth in a walk)
    // The client encoding's bytes of a field as UTF-8; empty when the client speaks UTF-8.
    std::function<QByteArray(const char *bytes, qsizetype size)> toUtf8;
};

// Appends to `into` one INSERT statement for each row of `rows`: COPY text rows, each ending
// in '\n'. Every value is written as the literal quoteLiteral() makes of it.
void appendInsertRows(const InsertRowFormat &format, const char *rows, qsizetype size, DumpBuffer &into);

// Where a dump's text goes: a thread of its own formats the rows and writes everything to the
// device in the order it was given, while the dumping thread goes on reading from the server
// (a text that fits in one piece is written by finish() itself, without a thread).
// The two meet at a bounded queue of pieces, so the reader waits only when the writer is a
// whole queue behind, and memory stays small however large the dump. Not thread-safe itself:
// one thread gives it the text.
class DumpWriter {
public:
    explicit DumpWriter(QIODevice &device);
    // A writer that was not finished stops at once, dropping what still waits.
    ~DumpWriter();
    DumpWriter(const DumpWriter &) = delete;
    DumpWriter &operator=(const DumpWriter &) = delete;

    void write(const QString &text);
    void write(const char *bytes, qsizetype size);
    // The rows of one table: each row as COPY sent it, between beginRows() and endRows().
    void beginRows(std::shared_ptr<const InsertRowFormat> format);
    void addRow(const char *row, qsizetype size);
    void endRows();
    // Waits until everything was written.
    void finish();

    // These throw what failed on the writing thread (std::runtime_error naming the device's
    // reason), at the latest from finish().

private:
    // What the reader hands over at a time: text of several tables' rows and statements, in
    // segments that say whether they are rows and of which table.
    struct Segment {
        std::shared_ptr<const InsertRowFormat> rows;   // null: the bytes are written as they are
        qsizetype end;
    };
    struct Piece {
        DumpBuffer bytes;
        std::vector<Segment> segments;
    };
    void closeSegment();
    void send();
    void writeAll();
    void writePiece(const Piece &piece, DumpBuffer &text);
    void flush(DumpBuffer &text);

    QIODevice &m_device;
    Piece m_filling;
    std::shared_ptr<const InsertRowFormat> m_rows;   // the segment being filled holds rows of this format
    std::mutex m_mutex;   // guards what follows, up to the thread
    std::condition_variable m_changed;
    std::deque<Piece> m_queue;
    std::vector<DumpBuffer> m_spare;   // written pieces' buffers, filled again (no new pages each time)
    bool m_closing = false;    // nothing more comes: write what waits, then end
    bool m_dropping = false;   // end at once
    std::exception_ptr m_failure;
    std::thread m_thread;
};

} // namespace qv
