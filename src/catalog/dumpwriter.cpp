#include "dumpwriter.h"

#include "platform/store/atomicfile.h"

#include <QIODevice>
#include <QString>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace qv {
namespace {

constexpr qsizetype kPieceBytes = 256 * 1024;   // what the reader hands over at a time
constexpr size_t kQueuedPieces = 16;            // how far the writer may fall behind
constexpr qsizetype kFlushBytes = 1024 * 1024;  // what the writer gives the device at a time

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The character an escape of COPY's text format stands for; `p` is just past the backslash,
// before the end of the field, and is moved past the escape.
char unescape(const char *&p, const char *end)
{
    const char e = *p++;
    switch (e) {
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'v': return '\v';
    case 'x': {
        int v = 0;
        for (int k = 0; k < 2 && p < end && std::isxdigit(static_cast<unsigned char>(*p)); ++k)
            v = v * 16 + hexValue(*p++);
        return char(v);
    }
    default:
        if (e >= '0' && e <= '7') {
            int v = e - '0';
            for (int k = 0; k < 2 && p < end && *p >= '0' && *p <= '7'; ++k)
                v = v * 8 + (*p++ - '0');
            return char(v);
        }
        return e;
    }
}

bool isNullField(const char *p, const char *end)
{
    return end - p >= 2 && p[0] == '\\' && p[1] == 'N' && (end - p == 2 || p[2] == '\t');
}

// Writes at `o` the literal of the field that begins at `p` (a UTF-8 row of COPY's text format
// ending at `end`), its escapes undone and its quotes and backslashes doubled in the same pass;
// an E goes before the literal once a backslash is met. Returns where the field ends: its tab,
// or the row's end. Writes at most two bytes per byte read, plus three.
const char *writeLiteral(const char *p, const char *end, char *&o)
{
    char *const quote = o;
    *o++ = '\'';
    bool escaped = false;
    while (p < end) {
        char c = *p;
        if (c == '\t')
            break;
        ++p;
        if (c == '\\') {
            if (p == end || *p == '\t') {   // a backslash that ends the field stands for itself
                c = '\\';
            } else {
                c = unescape(p, end);
            }
            if (c == '\\' && !escaped) {
                escaped = true;
                std::memmove(quote + 1, quote, size_t(o - quote));
                *quote = 'E';
                ++o;
            }
        }
        if (c == '\'' || c == '\\')
            *o++ = c;
        *o++ = c;
    }
    *o++ = '\'';
    return p;
}

// The same for a client encoding other than UTF-8: the field is undone, turned into UTF-8 and
// then quoted, so it may grow by more than twice; `into` is resized to hold it.
const char *appendConvertedLiteral(const InsertRowFormat &format, const char *p, const char *end, DumpBuffer &into,
                                   QByteArray &field)
{
    field.resize(0);
    while (p < end && *p != '\t') {
        const char c = *p++;
        field += c == '\\' && p < end && *p != '\t' ? unescape(p, end) : c;
    }
    const QByteArray utf8 = format.toUtf8(field.constData(), field.size());
    if (utf8.contains('\\'))
        into.append('E');
    into.append('\'');
    for (const char c : utf8) {
        if (c == '\'' || c == '\\')
            into.append(c);
        into.append(c);
    }
    into.append('\'');
    return p;
}

void appendConvertedRow(const InsertRowFormat &format, const char *p, const char *end, DumpBuffer &into, QByteArray &field)
{
    for (int i = 0; i < format.generated.size(); ++i) {
        if (i > 0)
            into.append(", ", 2);
        if (format.generated[i]) {
            into.append("DEFAULT", 7);
            continue;
        }
        if (isNullField(p, end)) {
            into.append("NULL", 4);
            p += 2;
        } else {
            p = appendConvertedLiteral(format, p, end, into, field);
        }
        if (p < end)
            ++p;
    }
}

// One row of UTF-8 straight into the room `into` has for it.
void appendRow(const InsertRowFormat &format, const char *p, const char *end, DumpBuffer &into)
{
    char *o = into.room(2 * (end - p) + 9 * format.generated.size() + 8);
    for (int i = 0; i < format.generated.size(); ++i) {
        if (i > 0) {
            *o++ = ',';
            *o++ = ' ';
        }
        if (format.generated[i]) {
            std::memcpy(o, "DEFAULT", 7);
            o += 7;
            continue;
        }
        if (isNullField(p, end)) {
            std::memcpy(o, "NULL", 4);
            o += 4;
            p += 2;
        } else {
            p = writeLiteral(p, end, o);
        }
        if (p < end)
            ++p;
    }
    into.done(o);
}

} // namespace

void DumpBuffer::reserve(qsizetype capacity)
{
    if (capacity <= m_capacity)
        return;
    std::unique_ptr<char[]> larger(new char[size_t(capacity)]);
    if (m_size > 0)
        std::memcpy(larger.get(), m_data.get(), size_t(m_size));
    m_data = std::move(larger);
    m_capacity = capacity;
}

void appendInsertRows(const InsertRowFormat &format, const char *rows, qsizetype size, DumpBuffer &into)
{
    QByteArray field;
    const char *const last = rows + size;
    for (const char *p = rows; p < last;) {
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', size_t(last - p)));
        const char *end = newline ? newline : last;
        into.append(format.head.constData(), format.head.size());
        if (!format.noValues) {
            if (format.depthFirst) {
                const char *tab = static_cast<const char *>(std::memchr(p, '\t', size_t(end - p)));
                p = tab ? tab + 1 : end;
            }
            if (format.toUtf8)
                appendConvertedRow(format, p, end, into, field);
            else
                appendRow(format, p, end, into);
            into.append(");\n", 3);
        }
        p = end + 1;
    }
}

DumpWriter::DumpWriter(QIODevice &device) : m_device(device)
{
    m_filling.bytes.reserve(kPieceBytes + kPieceBytes / 4);
}

DumpWriter::~DumpWriter()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_dropping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void DumpWriter::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    write(bytes.constData(), bytes.size());
}

void DumpWriter::write(const char *bytes, qsizetype size)
{
    if (m_rows) {
        closeSegment();
        m_rows.reset();
    }
    m_filling.bytes.append(bytes, size);
    if (m_filling.bytes.size() >= kPieceBytes)
        send();
}

void DumpWriter::beginRows(std::shared_ptr<const InsertRowFormat> format)
{
    closeSegment();
    m_rows = std::move(format);
}

void DumpWriter::addRow(const char *row, qsizetype size)
{
    m_filling.bytes.append(row, size);
    if (size == 0 || row[size - 1] != '\n')
        m_filling.bytes.append('\n');
    if (m_filling.bytes.size() >= kPieceBytes)
        send();
}

void DumpWriter::endRows()
{
    closeSegment();
    m_rows.reset();
}

void DumpWriter::finish()
{
    if (!m_thread.joinable()) {
        // all of it fit in one piece: written here, without a thread (a run of many small
        // scripts pays no thread for each)
        closeSegment();
        DumpBuffer text;
        writePiece(m_filling, text);
        flush(text);
        m_filling = Piece{};
        return;
    }
    send();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closing = true;
    }
    m_changed.notify_all();
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
}

// Ends the segment being filled where the text now ends.
void DumpWriter::closeSegment()
{
    const qsizetype begin = m_filling.segments.empty() ? 0 : m_filling.segments.back().end;
    if (m_filling.bytes.size() > begin)
        m_filling.segments.push_back(Segment{m_rows, m_filling.bytes.size()});
}

// Hands the piece being filled to the writing thread, waiting while the queue is full; the
// next piece goes on with the same segment.
void DumpWriter::send()
{
    closeSegment();
    if (m_filling.bytes.isEmpty())
        return;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { writeAll(); });   // from the first full piece on
    DumpBuffer next;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queue.size() < kQueuedPieces || m_failure; });
        if (m_failure)
            std::rethrow_exception(m_failure);
        m_queue.push_back(std::move(m_filling));
        if (!m_spare.empty()) {
            next = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_changed.notify_all();
    m_filling = Piece{std::move(next), {}};
    m_filling.bytes.reserve(kPieceBytes + kPieceBytes / 4);
}

// The writing thread: nothing it throws leaves it; a failure waits for the dumping thread.
void DumpWriter::writeAll()
{
    try {
        DumpBuffer text;
        text.reserve(2 * kFlushBytes);
        for (;;) {
            Piece piece;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queue.empty() || m_closing || m_dropping; });
                if (m_dropping)
                    return;
                if (m_queue.empty())
                    break;
                piece = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();
            writePiece(piece, text);
            piece.bytes.clear();
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_spare.size() < 2)
                m_spare.push_back(std::move(piece.bytes));
        }
        flush(text);
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_failure = std::current_exception();
        }
        m_changed.notify_all();
    }
}

void DumpWriter::writePiece(const Piece &piece, DumpBuffer &text)
{
    qsizetype begin = 0;
    for (const Segment &segment : piece.segments) {
        const char *bytes = piece.bytes.data() + begin;
        const qsizetype size = segment.end - begin;
        if (segment.rows)
            appendInsertRows(*segment.rows, bytes, size, text);
        else
            text.append(bytes, size);
        begin = segment.end;
        if (text.size() >= kFlushBytes)
            flush(text);
    }
}

void DumpWriter::flush(DumpBuffer &text)
{
    if (text.isEmpty())
        return;
    if (!writeWhole(m_device, QByteArray::fromRawData(text.data(), text.size())))   // the system's reason, not "Unknown error"
        throw std::runtime_error(QStringLiteral("Cannot write the dump: %1").arg(m_device.errorString()).toStdString());
    text.clear();
}

} // namespace qv
