#pragma once
#include <QByteArray>
#include <QString>

namespace qv {

// How the editor's text is written to a file and read back: the line breaks (0 as typed,
// 1 CR LF, 2 LF, 3 CR), the encoding (0 ANSI, 1 Unicode, 2 swapped Unicode, 3 UTF-8) and the
// charset number whose code page an ANSI file is written in.
struct EditorTextCodec {
    int lineBreak = 0;
    int encoding = 0;
    int charset = 1;

    QByteArray encode(const QString &text) const;
    // A file with a byte-order mark is read in its own encoding, an ANSI file in the charset's
    // code page, anything else as UTF-8.
    QString decode(const QByteArray &bytes) const;
};

// The code page of a charset number; empty for the default charset (the system's, UTF-8).
QString ansiCodecName(int charset);

} // namespace qv
