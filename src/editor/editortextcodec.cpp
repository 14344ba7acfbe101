#include "editortextcodec.h"

#include "common/charsets.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace qv {

QString ansiCodecName(int charset)
{
    switch (charset) {
    case 0: return QStringLiteral("windows-1252");
    case 204: return QStringLiteral("windows-1251");
    case 238: return QStringLiteral("windows-1250");
    case 161: return QStringLiteral("windows-1253");
    case 162: return QStringLiteral("windows-1254");
    case 177: return QStringLiteral("windows-1255");
    case 178: return QStringLiteral("windows-1256");
    case 186: return QStringLiteral("windows-1257");
    case 163: return QStringLiteral("windows-1258");
    case 222: return QStringLiteral("windows-874");
    case 128: return QStringLiteral("Shift_JIS");
    case 129: return QStringLiteral("windows-949");
    case 134: return QStringLiteral("GBK");
    case 136: return QStringLiteral("Big5");
    default: return QString();   // the default charset: the system's own encoding, UTF-8
    }
}

QByteArray EditorTextCodec::encode(const QString &source) const
{
    QString text = source;
    const QString eol = lineBreakChars(lineBreak);
    if (!eol.isEmpty()) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (eol != QLatin1String("\n"))
            text.replace(QLatin1Char('\n'), eol);
    }
    switch (encoding) {
    case 1: {
        QStringEncoder enc(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
        return enc.encode(text);
    }
    case 2: {
        QStringEncoder enc(QStringConverter::Utf16BE, QStringConverter::Flag::WriteBom);
        return enc.encode(text);
    }
    case 3:
        return text.toUtf8();
    default: {
        const QString codec = ansiCodecName(charset);
        if (codec.isEmpty())
            return text.toUtf8();
        QStringEncoder enc(codec.toLatin1().constData());
        if (!enc.isValid())
            return text.toUtf8();
        return enc.encode(text);
    }
    }
}

QString EditorTextCodec::decode(const QByteArray &bytes) const
{
    if (auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*bom);
        return dec.decode(bytes);
    }
    if (encoding == 0 && !ansiCodecName(charset).isEmpty()) {
        QStringDecoder dec(ansiCodecName(charset).toLatin1().constData());
        return dec.isValid() ? QString(dec.decode(bytes)) : QString::fromUtf8(bytes);
    }
    return QString::fromUtf8(bytes);
}

} // namespace qv
