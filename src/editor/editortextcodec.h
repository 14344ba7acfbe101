#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <QVector>

#include <memory>

namespace qv {

// The form a file's bytes take: what a script was read as, and so what it is written back as.
struct FileEncoding {
    enum Kind { Utf8, Utf16LE, Utf16BE, CodePage };
    Kind kind = Utf8;
    bool bom = false;        // the file starts with a byte-order mark
    QByteArray codePage;     // CodePage: the code page's name ("windows-1252" ...)
    QString name() const;    // as the user reads it: "UTF-8", "windows-1252" ...
    bool operator==(const FileEncoding &) const = default;
    static FileEncoding windows1252() { return {CodePage, false, QByteArrayLiteral("windows-1252")}; }
};

// windows-1252 with its five undefined bytes (81, 8D, 8F, 90, 9D) read as the control
// characters of the same number, so that every byte value reads and writes back unchanged.
QString decodeWindows1252(QByteArrayView bytes);
// Appends the bytes of `text`; false (and nothing appended) when a character has no byte.
bool encodeWindows1252(QStringView text, QByteArray &out);

// The text of UTF-8 bytes with a U+FEFF at their start kept as a character of it
// (QString::fromUtf8 drops it as a byte-order mark).
QString textOfUtf8(QByteArrayView bytes);

// Decodes a file piece by piece in one encoding and tells whether every byte was read: the
// text written back in that encoding gives the same bytes (no replacement character, no
// byte the encoding leaves undefined).
class ExactDecoder {
public:
    explicit ExactDecoder(const FileEncoding &encoding);
    // The text of the next piece (a character split across pieces comes with the later one).
    QString decode(QByteArrayView piece);
    // As decode, for a reader that wants only exact(): UTF-8 is checked without decoding it.
    void check(QByteArrayView piece);
    // False once a byte was not read as itself; call finish() after the last piece.
    bool exact() const { return m_exact; }
    void finish();

private:
    bool matchBom(QByteArrayView &rest);
    void checkUtf8(QByteArrayView bytes);

    FileEncoding m_encoding;
    struct Converters;
    std::shared_ptr<Converters> m_conv;
    QByteArray m_unmatched;   // bytes read whose text has not yet been written back
    QString m_heldSurrogate;  // a high surrogate whose pair is in the next piece
    // check() of UTF-8: the continuation bytes the last sequence still needs, and the range
    // of the next one
    int m_utf8Needed = 0;
    unsigned char m_utf8Low = 0x80, m_utf8High = 0xBF;
    bool m_checked = false;   // check() was used
    bool m_exact = true;
};

// How the editor's text is written to a file and read back: the line breaks (0 as typed,
// 1 CR LF, 2 LF, 3 CR), the encoding (0 ANSI, 1 Unicode, 2 swapped Unicode, 3 UTF-8) and the
// charset number whose code page an ANSI file is written in.
struct EditorTextCodec {
    int lineBreak = 0;
    int encoding = 0;
    int charset = 1;

    // What a new document is written in.
    FileEncoding defaultEncoding() const;
    // The encodings a file is tried in, in order, until one reads every byte: that of its
    // byte-order mark, the charset's code page for ANSI, UTF-8, and at last windows-1252,
    // which reads any bytes.
    QVector<FileEncoding> candidates(QByteArrayView head) const;
    // The encoding a whole file is read in (the first candidate that reads every byte).
    FileEncoding detect(QByteArrayView bytes) const;

    // The text in the line breaks chosen, in `target`; `representable` (when given) is false
    // when a character cannot be written in it (it is then replaced).
    QByteArray encodeAs(const FileEncoding &target, const QString &text, bool *representable = nullptr) const;
    QByteArray encode(const QString &text) const { return encodeAs(defaultEncoding(), text); }
    // The text of a whole file, in the encoding detect() finds.
    QString decode(const QByteArray &bytes) const;
};

// The code page of a charset number; empty for the default charset (the system's, UTF-8).
QString ansiCodecName(int charset);

} // namespace qv
