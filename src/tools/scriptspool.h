#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class QIODevice;

namespace qv {

// A script too large to hold as text: its statements appended to a private temporary file
// as UTF-8, each followed by a line break (a statement may span lines: a value can hold a
// line break). Read back in pieces of whole statements (the spool knows where each ends);
// removed with the object. Throws FileError when the file cannot be written or read.
class ScriptSpool {
public:
    ScriptSpool();
    ~ScriptSpool();
    ScriptSpool(const ScriptSpool &) = delete;
    ScriptSpool &operator=(const ScriptSpool &) = delete;

    void append(const QString &statement);
    // Appends a statement already in UTF-8.
    void appendUtf8(std::string_view statement);
    // Appends the statements of another spool (a section written apart).
    void append(ScriptSpool &other);
    void clear();
    qint64 statements() const { return qint64(m_ends.size()); }
    qint64 bytes() const { return m_size + m_buffer.size(); }
    bool isEmpty() const { return m_ends.empty(); }

    // Calls `piece` with runs of whole statements of about `pieceBytes` each, in order, and
    // the statements in it; stops (returning false) when it returns false.
    bool read(qint64 pieceBytes, const std::function<bool(const QByteArray &piece, int statements)> &piece);
    // The first statements up to about `maxBytes` (a preview for a window).
    QString head(qint64 maxBytes);
    // Every statement, one per line (small scripts only: tests, the clipboard).
    QStringList lines();
    // Copies the whole script to `device`; false with the device's error on a failed write.
    bool copyTo(QIODevice &device);

private:
    void flush();

    std::unique_ptr<QTemporaryFile> m_file;
    QByteArray m_buffer;
    qint64 m_size = 0;   // bytes in the file
    std::vector<qint64> m_ends;   // where each statement ends (after its line break)
};

} // namespace qv
