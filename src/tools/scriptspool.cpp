/*
 * Collects script statements in a memory buffer and moves the buffer to a temporary file each time
 * it reaches one mebibyte. For each statement it records the offset just past its line break.
 * Every read goes through read, which flushes first and hands out runs of whole statements cut at
 * those offsets. head, lines, copyTo and appending another spool are all built on read.
 */
#include "scriptspool.h"

#include "platform/store/atomicfile.h"

#include <QDir>

namespace qv {

namespace {

constexpr qsizetype kBufferBytes = 1 << 20;

[[noreturn]] void fail(const QFileDevice &file, const char *what)
{
    throw FileError(QStringLiteral("The script's temporary file %1 could not be %2: %3")
                        .arg(file.fileName(), QLatin1String(what), file.errorString())
                        .toStdString());
}

} // namespace

ScriptSpool::ScriptSpool() = default;
ScriptSpool::~ScriptSpool() = default;

void ScriptSpool::append(const QString &statement)
{
    const QByteArray utf8 = statement.toUtf8();
    appendUtf8({utf8.constData(), size_t(utf8.size())});
}

void ScriptSpool::appendUtf8(std::string_view statement)
{
    m_buffer.append(statement.data(), qsizetype(statement.size()));
    m_buffer += '\n';
    // The end is counted over the file and the buffer together, so the offsets stay valid across
    // flushes.
    m_ends.push_back(m_size + m_buffer.size());
    if (m_buffer.size() >= kBufferBytes)
        flush();
}

void ScriptSpool::append(ScriptSpool &other)
{
    // The other spool's offsets count from its own start, so each one is shifted by this spool's
    // size before the copy.
    const qint64 base = bytes();
    other.read(kBufferBytes, [this](const QByteArray &piece, int) {
        m_buffer += piece;
        flush();
        return true;
    });
    for (const qint64 end : other.m_ends)
        m_ends.push_back(base + end);
}

void ScriptSpool::clear()
{
    m_file.reset();
    m_buffer.clear();
    m_size = 0;
    m_ends.clear();
}

void ScriptSpool::flush()
{
    if (m_buffer.isEmpty())
        return;
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/quenvale-script-XXXXXX.sql"));
        if (!m_file->open())
            fail(*m_file, "created");
    }
    // Seeking to the size already written makes each flush land after the last one, whatever
    // position a read left behind.
    m_file->seek(m_size);
    if (!writeWhole(*m_file, m_buffer))
        fail(*m_file, "written");
    m_size += m_buffer.size();
    m_buffer.clear();
}

bool ScriptSpool::read(qint64 pieceBytes, const std::function<bool(const QByteArray &, int)> &piece)
{
    flush();
    if (!m_file)
        return true;
    m_file->seek(0);
    qint64 start = 0;
    size_t first = 0;
    while (first < m_ends.size()) {
        size_t last = first;
        // Statements are joined while the run stays within pieceBytes, and a statement larger than
        // that still forms a piece alone. Example: ends at 10, 25 and 40 with pieceBytes 20 give
        // pieces of 10, 15 and 15 bytes.
        while (last + 1 < m_ends.size() && m_ends[last + 1] - start <= pieceBytes)
            ++last;
        const QByteArray bytes = m_file->read(m_ends[last] - start);
        if (bytes.size() != m_ends[last] - start)
            fail(*m_file, "read");
        if (!piece(bytes, int(last - first + 1)))
            return false;
        start = m_ends[last];
        first = last + 1;
    }
    return true;
}

QString ScriptSpool::head(qint64 maxBytes)
{
    QByteArray text;
    read(std::min<qint64>(maxBytes, kBufferBytes), [&](const QByteArray &piece, int) {
        text += piece;
        // The piece that passes maxBytes is kept whole, so the preview can run past it by up to
        // one piece.
        return text.size() < maxBytes;
    });
    return QString::fromUtf8(text);
}

QStringList ScriptSpool::lines()
{
    QStringList statements;
    QByteArray all;
    read(kBufferBytes, [&](const QByteArray &piece, int) {
        all += piece;
        return true;
    });
    qint64 start = 0;
    for (const qint64 end : m_ends) {
        // The minus one drops each statement's own line break.
        statements << QString::fromUtf8(all.mid(start, end - start - 1));
        start = end;
    }
    return statements;
}

bool ScriptSpool::copyTo(QIODevice &device)
{
    bool ok = true;
    read(kBufferBytes, [&](const QByteArray &piece, int) {
        ok = writeWhole(device, piece);
        return ok;
    });
    return ok;
}

} // namespace qv
