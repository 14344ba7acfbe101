#include "editorfilereader.h"

#include "platform/store/atomicfile.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>

namespace qv {

namespace {

constexpr size_t kPiecesAhead = 8;
// Events are let through between pieces at least this often (in ms), not after every piece:
// each pass repaints the growing text.
constexpr qint64 kEventsEveryMs = 25;

// The length of `bytes` without a UTF-8 sequence its end cuts short.
qsizetype wholeUtf8Prefix(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype k = n - 1; k >= 0 && k >= n - 4; --k) {
        const auto b = static_cast<unsigned char>(bytes[k]);
        if ((b & 0xC0) == 0x80)
            continue;   // a continuation byte: look further back for its lead
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return k + length > n ? k : n;
    }
    return n;
}

} // namespace

void LineBreakCount::add(QByteArrayView bytes)
{
    // one pass, both counts, in a form the compiler turns into vector instructions
    quint32 n = 0, r = 0;   // a piece is far below 4 GB
    for (const char c : bytes) {
        n += c == '\n';
        r += c == '\r';
    }
    lf += n;
    cr += r;
}

EditorFileReader::EditorFileReader(const QString &path, const EditorTextCodec &codec)
    : m_path(path), m_codec(codec), m_worker([this] { run(); })
{
    m_sinceEvents.start();
}

EditorFileReader::~EditorFileReader()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_worker.join();
}

std::optional<QByteArray> EditorFileReader::next()
{
    for (;;) {
        letEventsThrough();
        std::unique_lock lock(m_mutex);
        if (!m_pieces.empty()) {
            QByteArray piece = std::move(m_pieces.front());
            m_pieces.pop_front();
            lock.unlock();
            m_changed.notify_all();
            return piece;
        }
        if (m_done) {
            if (!m_error.isEmpty())
                throw FileError(m_error.toStdString());
            return std::nullopt;
        }
        m_changed.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void EditorFileReader::letEventsThrough()
{
    if (m_sinceEvents.hasExpired(kEventsEveryMs)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        m_sinceEvents.restart();
    }
}

FileEncoding EditorFileReader::encoding() const
{
    std::lock_guard lock(m_mutex);
    return m_encoding;
}

qint64 EditorFileReader::lineBreaks() const
{
    std::lock_guard lock(m_mutex);
    return m_lineBreaks;
}

bool EditorFileReader::stopped()
{
    std::lock_guard lock(m_mutex);
    return m_stop;
}

bool EditorFileReader::push(QByteArray piece)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_stop || m_pieces.size() < kPiecesAhead; });
    if (m_stop)
        return false;
    m_pieces.push_back(std::move(piece));
    lock.unlock();
    m_changed.notify_all();
    return true;
}

FileError EditorFileReader::cannotRead(const QFile &file) const
{
    return FileError(QStringLiteral("The file \"%1\" cannot be read: %2").arg(m_path, file.errorString()).toStdString());
}

// The next piece of the file; throws FileError when it cannot be read.
QByteArray EditorFileReader::readPiece(QFile &file) const
{
    QByteArray piece = file.read(kPieceBytes);
    if (piece.isEmpty() && file.error() != QFileDevice::NoError)
        throw cannotRead(file);
    return piece;
}

// The first candidate that reads every byte of the file (the last one always does); with one
// that was read whole, the file's line breaks counted on the way.
std::optional<FileEncoding> EditorFileReader::exactEncoding(QFile &file, const QVector<FileEncoding> &candidates,
                                                            std::optional<qint64> &lineBreaks)
{
    for (qsizetype i = 0; i + 1 < candidates.size(); ++i) {
        if (!file.seek(0))
            break;
        ExactDecoder decoder(candidates[i]);
        LineBreakCount count;
        while (decoder.exact() && !file.atEnd()) {
            if (stopped())
                return std::nullopt;
            const QByteArray piece = readPiece(file);
            decoder.check(piece);
            count.add(piece);
        }
        decoder.finish();
        if (decoder.exact()) {
            lineBreaks = count.total();
            return candidates[i];
        }
    }
    return candidates.last();
}

std::optional<qint64> EditorFileReader::countLineBreaks(QFile &file)
{
    if (!file.seek(0))
        return std::nullopt;
    LineBreakCount count;
    while (!file.atEnd()) {
        if (stopped())
            return std::nullopt;
        const QByteArray piece = readPiece(file);
        count.add(piece);
    }
    return count.total();
}

void EditorFileReader::run()
{
    try {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            throw cannotRead(file);
        std::optional<qint64> lineBreaks;
        const std::optional<FileEncoding> found = exactEncoding(file, m_codec.candidates(file.peek(4)), lineBreaks);
        if (found && !lineBreaks)
            lineBreaks = countLineBreaks(file);
        if (!found || !lineBreaks || !file.seek(0))
            throw cannotRead(file);
        {
            std::lock_guard lock(m_mutex);
            m_encoding = *found;
            m_lineBreaks = *lineBreaks;
        }
        const bool raw = found->kind == FileEncoding::Utf8;   // UTF-8 read exactly is the editor's own form
        if (raw && found->bom)
            file.read(3);
        ExactDecoder decoder(*found);
        QByteArray carried;
        while (!file.atEnd()) {
            QByteArray bytes = readPiece(file);
            QByteArray piece;
            if (raw) {
                piece = carried + bytes;
                const qsizetype whole = file.atEnd() ? piece.size() : wholeUtf8Prefix(piece);
                carried = piece.sliced(whole);
                piece.truncate(whole);
            } else {
                piece = decoder.decode(bytes).toUtf8();
            }
            if (!piece.isEmpty() && !push(std::move(piece)))
                return;
        }
    } catch (const std::exception &e) {
        std::lock_guard lock(m_mutex);
        m_error = QString::fromUtf8(e.what());
    }
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
}

} // namespace qv
