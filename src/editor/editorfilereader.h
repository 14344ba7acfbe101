#pragma once
#include "editortextcodec.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

class QFile;

namespace qv {
class FileError;
}

namespace qv {

// The line breaks of some bytes: LF and CR, counted apart.
struct LineBreakCount {
    qint64 lf = 0, cr = 0;
    void add(QByteArrayView bytes);
    qint64 total() const { return lf > cr ? lf : cr; }
};

// Reads a script file on a worker thread: first finds the encoding that reads every byte of
// it (the codec's candidates, in order), then hands the text over as UTF-8 in pieces, so that
// neither the reading nor the decoding of a large file holds up the event loop and no more
// than a few pieces are in memory besides the editor's own copy.
class EditorFileReader {
public:
    EditorFileReader(const QString &path, const EditorTextCodec &codec);
    ~EditorFileReader();   // stops the worker and waits for it
    EditorFileReader(const EditorFileReader &) = delete;
    EditorFileReader &operator=(const EditorFileReader &) = delete;

    // The next piece of the text as UTF-8 (a character is never split between pieces); none
    // after the last. While it waits, the event loop runs (user input is held back until the
    // reading is over). Throws FileError when the file cannot be read.
    std::optional<QByteArray> next();
    // Lets the window's events through (user input held back) when they last were a while ago:
    // between the parts of a piece that the caller takes more than one step over.
    void letEventsThrough();
    // What the file is read as (known once the first piece, or the end, was handed over).
    FileEncoding encoding() const;
    // About how many line breaks the file has (its bytes LF or CR, whichever more; known with
    // the encoding): the room the editor reserves for the starts of its lines.
    qint64 lineBreaks() const;

    static constexpr qsizetype kPieceBytes = 1 << 20;

private:
    void run();
    bool push(QByteArray piece);   // false when stopped
    bool stopped();
    std::optional<FileEncoding> exactEncoding(QFile &file, const QVector<FileEncoding> &candidates,
                                              std::optional<qint64> &lineBreaks);
    std::optional<qint64> countLineBreaks(QFile &file);
    QByteArray readPiece(QFile &file) const;
    FileError cannotRead(const QFile &file) const;

    const QString m_path;
    const EditorTextCodec m_codec;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<QByteArray> m_pieces;
    FileEncoding m_encoding;
    qint64 m_lineBreaks = 0;
    QString m_error;
    bool m_done = false, m_stop = false;
    QElapsedTimer m_sinceEvents;   // the window's events were last let through (the caller's thread)
    std::thread m_worker;
};

} // namespace qv
