/*
 * Converts between file bytes and editor text. ExactDecoder reads bytes in one encoding and tracks
 * whether encoding the text again reproduces every byte. EditorTextCodec::candidates lists the
 * encodings to try, and detect() and decode() take the first one whose ExactDecoder stays exact
 * after finish(). windows-1252 goes through its own table instead of Qt's converter, so every byte
 * maps to a character and back; that makes it a last candidate that always succeeds. encodeAs
 * normalises line breaks, prepends the byte-order mark and reports whether the target could
 * represent the text.
 */
#include "editortextcodec.h"

#include "common/charsets.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <cstdint>
#include <cstring>

namespace qv {

namespace {

// These are the characters for bytes 0x80 to 0x9F, indexed by byte minus 0x80. Bytes below 0x80
// and from 0xA0 on map to the code point of the same value.
constexpr std::array<char16_t, 32> kHigh1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// the byte of a character in windows-1252, or -1
int byte1252(char16_t c)
{
    // Example: 'A' (0x41) and U+00E9 return themselves. A character found at table index i returns
    // 0x80 + i. Any other code point, including one from 0x80 to 0x9F that is not in the table,
    // gives -1.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(kHigh1252.size()); ++i)
        if (kHigh1252[size_t(i)] == c)
            return 0x80 + i;
    return -1;
}

bool isWindows1252(const FileEncoding &e)
{
    // Code page names are compared case-insensitively, so "Windows-1252" also takes the table
    // path.
    return e.kind == FileEncoding::CodePage && e.codePage.compare("windows-1252", Qt::CaseInsensitive) == 0;
}

QByteArray bomOf(const FileEncoding &e)
{
    // Only the Unicode kinds have a mark; a code page never gets one, even when bom is set.
    if (!e.bom)
        return QByteArray();
    switch (e.kind) {
    case FileEncoding::Utf8: return QByteArrayLiteral("\xEF\xBB\xBF");
    case FileEncoding::Utf16LE: return QByteArrayLiteral("\xFF\xFE");
    case FileEncoding::Utf16BE: return QByteArrayLiteral("\xFE\xFF");
    case FileEncoding::CodePage: break;
    }
    return QByteArray();
}

} // namespace

QString FileEncoding::name() const
{
    switch (kind) {
    case Utf8: return QStringLiteral("UTF-8");
    case Utf16LE: return QStringLiteral("UTF-16LE");
    case Utf16BE: return QStringLiteral("UTF-16BE");
    case CodePage: break;
    }
    // A code page shows its stored name, read as Latin-1.
    return QString::fromLatin1(codePage);
}

QString decodeWindows1252(QByteArrayView bytes)
{
    // There is one UTF-16 unit per byte, written through the raw buffer, so the result has exactly
    // bytes.size() characters.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out[i] = b >= 0x80 && b < 0xA0 ? kHigh1252[b - 0x80] : char16_t(b);
    }
    return text;
}

QString textOfUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

bool encodeWindows1252(QStringView text, QByteArray &out)
{
    // The buffer grows by one byte per character up front. It is shrunk back to its old size on
    // the first character that cannot be encoded, so a failure leaves `out` as it was.
    const qsizetype start = out.size();
    out.resize(start + text.size());
    char *d = out.data() + start;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = byte1252(text[i].unicode());
        if (b < 0) {
            out.resize(start);
            return false;
        }
        d[i] = char(b);
    }
    return true;
}

struct ExactDecoder::Converters {
    QStringDecoder decoder;
    QStringEncoder encoder;
};

// m_unmatched starts as the expected byte-order mark (empty when there is none), and matchBom
// consumes it from the first bytes.
ExactDecoder::ExactDecoder(const FileEncoding &encoding) : m_encoding(encoding), m_unmatched(bomOf(encoding))
{
    // windows-1252 gets no converters. A null m_conv selects the table path in decode, check and
    // finish, and m_exact then stays true.
    if (isWindows1252(encoding))
        return;
    m_conv = std::make_shared<Converters>();
    // With ConvertInitialBom, a U+FEFF at the start of the body is decoded as a character and
    // encoded back as bytes instead of being dropped, so the round trip compares the body exactly.
    // The real mark was already taken off by matchBom.
    const auto flags = QStringConverter::Flag::ConvertInitialBom;
    switch (encoding.kind) {
    case FileEncoding::Utf8:
        m_conv->decoder = QStringDecoder(QStringConverter::Utf8, flags);
        m_conv->encoder = QStringEncoder(QStringConverter::Utf8, flags);
        break;
    case FileEncoding::Utf16LE:
        m_conv->decoder = QStringDecoder(QStringConverter::Utf16LE, flags);
        m_conv->encoder = QStringEncoder(QStringConverter::Utf16LE, flags);
        break;
    case FileEncoding::Utf16BE:
        m_conv->decoder = QStringDecoder(QStringConverter::Utf16BE, flags);
        m_conv->encoder = QStringEncoder(QStringConverter::Utf16BE, flags);
        break;
    case FileEncoding::CodePage:
        m_conv->decoder = QStringDecoder(encoding.codePage.constData(), flags);
        m_conv->encoder = QStringEncoder(encoding.codePage.constData(), flags);
        break;
    }
    // An unknown code page name gives invalid converters, and the encoding then counts as inexact
    // from the start.
    m_exact = m_conv->decoder.isValid() && m_conv->encoder.isValid();
}

// Takes the byte-order mark, which comes first and is not part of the text, off the front
// of `rest`; false while (part of) it is still to come or once it did not match.
bool ExactDecoder::matchBom(QByteArrayView &rest)
{
    // There is nothing to match once the mark was consumed (bom cleared) or when none was
    // expected.
    if (m_unmatched.isEmpty() || m_unmatched.size() > 3 || !m_encoding.bom)
        return true;
    // Example: a UTF-8 mark split as a 2-byte piece plus the rest. The first call matches 2 bytes,
    // keeps 1 unmatched and returns false. The next call matches that byte, clears bom and returns
    // true with `rest` starting after it.
    const qsizetype n = std::min(m_unmatched.size(), rest.size());
    if (rest.first(n) != QByteArrayView(m_unmatched).first(n)) {
        m_exact = false;
        return false;
    }
    m_unmatched.remove(0, n);
    rest = rest.sliced(n);
    if (!m_unmatched.isEmpty())
        return false;
    m_encoding.bom = false;
    return true;
}

QString ExactDecoder::decode(QByteArrayView piece)
{
    if (!m_conv)
        return decodeWindows1252(piece);   // every byte is a character of its own
    // Once inexact, the decoder stops producing text; the search in detect and decode only looks
    // at exact().
    if (!m_exact)
        return QString();
    QByteArrayView rest = piece;
    if (!matchBom(rest))
        return QString();
    // The decoder is stateful, so a multi-byte sequence cut at the end of a piece stays inside it,
    // and its bytes stay in m_unmatched until the next piece completes them. A trailing high
    // surrogate is held back because encoding it alone would not give back its bytes.
    QString text = m_heldSurrogate + m_conv->decoder.decode(rest);
    m_heldSurrogate.clear();
    if (!text.isEmpty() && text.back().isHighSurrogate()) {
        m_heldSurrogate = text.back();
        text.chop(1);
    }
    // written back, the text must give the bytes it came from
    m_unmatched.append(rest.data(), rest.size());
    // Example: a UTF-8 piece of "ab" plus the first two bytes of a three-byte character. text is
    // "ab" and again is 2 bytes; those 2 are removed, and the two pending bytes stay at the front
    // of m_unmatched.
    const QByteArray again = m_conv->encoder.encode(text);
    // The decoding becomes inexact on a converter error, or when the re-encoded bytes differ from
    // what was read (a replacement character, or a byte the code page leaves undefined).
    if (m_conv->decoder.hasError() || m_conv->encoder.hasError() || !m_unmatched.startsWith(again))
        m_exact = false;
    else
        m_unmatched.remove(0, again.size());
    return text;
}

void ExactDecoder::check(QByteArrayView piece)
{
    // Only UTF-8 decoded through Qt's converters has the fast check. Other encodings are decoded,
    // and the text is discarded.
    if (m_encoding.kind != FileEncoding::Utf8 || !m_conv) {
        decode(piece);
        return;
    }
    // This makes finish judge the UTF-8 state machine instead of held surrogates.
    m_checked = true;
    // The byte-order mark is still matched first. While the mark is incomplete, the piece holds
    // nothing more to check.
    if (m_exact && matchBom(piece))
        checkUtf8(piece);
}

// Well-formed UTF-8 (the sequences a decoder reads and writes back unchanged: no overlong
// form, no surrogate, nothing past U+10FFFF), checked as it streams by; runs of plain ASCII
// are passed over eight bytes at a time.
void ExactDecoder::checkUtf8(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n && m_exact) {
        // Inside a sequence, each byte must fall in [m_utf8Low, m_utf8High]. Only the first
        // continuation byte can have a narrowed range, so the range resets to 80..BF after it.
        if (m_utf8Needed > 0) {
            const unsigned char b = p[i++];
            if (b < m_utf8Low || b > m_utf8High) {
                m_exact = false;
                return;
            }
            --m_utf8Needed;
            m_utf8Low = 0x80;
            m_utf8High = 0xBF;
            continue;
        }
        // Example: "SELECT *" is one all-ASCII word and is skipped whole. A word with any high bit
        // stops the skip, so the byte-by-byte code below finds the lead byte. When fewer than 8
        // bytes remain, they are read singly.
        for (std::uint64_t word = 0; i + 8 <= n; i += 8) {
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
        }
        if (i >= n)
            break;
        const unsigned char lead = p[i++];
        if (lead < 0x80)
            continue;
        // The rejected lead bytes are C0 and C1 (which only give overlong two-byte forms),
        // continuation bytes used as leads, and F5 and above. Example: E2 82 AC needs 2 more
        // bytes, each in 80..BF.
        if (lead >= 0xC2 && lead <= 0xDF)
            m_utf8Needed = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            m_utf8Needed = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            m_utf8Needed = 3;
        else
            m_exact = false;
        // the second byte's range rules out overlong forms, surrogates and code points past U+10FFFF
        if (lead == 0xE0)
            m_utf8Low = 0xA0;
        else if (lead == 0xED)
            m_utf8High = 0x9F;
        else if (lead == 0xF0)
            m_utf8Low = 0x90;
        else if (lead == 0xF4)
            m_utf8High = 0x8F;
    }
}

void ExactDecoder::finish()
{
    // After check(), an unfinished sequence or a mark never fully seen means the file did not end
    // cleanly.
    if (m_checked) {
        if (m_utf8Needed > 0 || !m_unmatched.isEmpty())
            m_exact = false;
        return;
    }
    // The windows-1252 table reads any bytes, so nothing can be pending.
    if (!m_conv)
        return;
    // After decode(), a held surrogate or bytes never written back make it inexact: a sequence cut
    // off by the end of the file, or a partial mark.
    if (!m_heldSurrogate.isEmpty() || !m_unmatched.isEmpty())
        m_exact = false;
}

QString ansiCodecName(int charset)
{
    // Maps a charset number to a name Qt's converters take; numbers not listed give an empty name.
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

FileEncoding EditorTextCodec::defaultEncoding() const
{
    // Encoding 1 and 2 are UTF-16 with a mark, and 3 is UTF-8 without one. ANSI uses the charset's
    // code page when Qt can encode it, and otherwise falls back to UTF-8 without a mark. Example:
    // charset 1 has no code page name, so an ANSI document is written as UTF-8.
    switch (encoding) {
    case 1: return {FileEncoding::Utf16LE, true, {}};
    case 2: return {FileEncoding::Utf16BE, true, {}};
    case 3: return {};
    default: {
        const QString codec = ansiCodecName(charset);
        if (codec.isEmpty() || !QStringEncoder(codec.toLatin1().constData()).isValid())
            return {};
        return {FileEncoding::CodePage, false, codec.toLatin1()};
    }
    }
}

QVector<FileEncoding> EditorTextCodec::candidates(QByteArrayView head) const
{
    QVector<FileEncoding> list;
    // Only a UTF-8 or UTF-16 byte-order mark adds a candidate; other marks Qt recognises add none.
    if (auto bom = QStringConverter::encodingForData(head)) {
        if (*bom == QStringConverter::Utf8)
            list.append({FileEncoding::Utf8, true, {}});
        else if (*bom == QStringConverter::Utf16LE)
            list.append({FileEncoding::Utf16LE, true, {}});
        else if (*bom == QStringConverter::Utf16BE)
            list.append({FileEncoding::Utf16BE, true, {}});
    }
    // The charset's code page is tried before UTF-8 only for ANSI.
    if (encoding == 0 && !ansiCodecName(charset).isEmpty())
        list.append({FileEncoding::CodePage, false, ansiCodecName(charset).toLatin1()});
    // UTF-8 without a mark comes next, then windows-1252, which stays exact on any bytes and so
    // ends every search.
    list.append(FileEncoding());
    list.append(FileEncoding::windows1252());
    return list;
}

FileEncoding EditorTextCodec::detect(QByteArrayView bytes) const
{
    // Only the first four bytes are needed to recognise a mark. Each candidate decodes the whole
    // file in one piece, and the first that stays exact after finish wins.
    for (const FileEncoding &e : candidates(bytes.first(std::min<qsizetype>(bytes.size(), 4)))) {
        ExactDecoder d(e);
        d.decode(bytes);
        d.finish();
        if (d.exact())
            return e;
    }
    return FileEncoding::windows1252();
}

QString EditorTextCodec::decode(const QByteArray &bytes) const
{
    // This is the same search as detect, keeping the winner's text, so a UTF-8 file with a mark
    // yields its text without the mark.
    for (const FileEncoding &e : candidates(QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 4)))) {
        ExactDecoder d(e);
        QString text = d.decode(bytes);
        d.finish();
        if (d.exact())
            return text;
    }
    return decodeWindows1252(bytes);
}

QByteArray EditorTextCodec::encodeAs(const FileEncoding &target, const QString &source, bool *representable) const
{
    QString text = source;
    // Example with CR LF chosen: "a\r\nb\rc" becomes "a\nb\nc", then "a\r\nb\r\nc". CR LF is
    // folded first so that it is not counted as two breaks. An empty break sequence keeps the
    // text's breaks as typed.
    const QString eol = lineBreakChars(lineBreak);
    if (!eol.isEmpty()) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (eol != QLatin1String("\n"))
            text.replace(QLatin1Char('\n'), eol);
    }
    bool ok = true;
    // The mark goes first, and the body is appended after it.
    QByteArray bytes = bomOf(target);
    if (isWindows1252(target)) {
        ok = encodeWindows1252(text, bytes);
    } else {
        QStringEncoder enc;
        switch (target.kind) {
        case FileEncoding::Utf8: enc = QStringEncoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom); break;
        case FileEncoding::Utf16LE: enc = QStringEncoder(QStringConverter::Utf16LE, QStringConverter::Flag::ConvertInitialBom); break;
        case FileEncoding::Utf16BE: enc = QStringEncoder(QStringConverter::Utf16BE, QStringConverter::Flag::ConvertInitialBom); break;
        case FileEncoding::CodePage: enc = QStringEncoder(target.codePage.constData(), QStringConverter::Flag::ConvertInitialBom); break;
        }
        // A code page Qt cannot encode falls back to UTF-8 without a mark. The UTF-8 encoder is
        // always valid, so the call recurses at most once.
        if (!enc.isValid())
            return encodeAs(FileEncoding(), source, representable);
        const QByteArray body = enc.encode(text);
        ok = !enc.hasError();
        if (ok && target.kind == FileEncoding::CodePage) {
            // a code page's encoder puts a substitute for what it lacks: read back, it must be the text
            QStringDecoder dec(target.codePage.constData(), QStringConverter::Flag::ConvertInitialBom);
            // The decoded body must equal the line-break-adjusted text, so any character the
            // encoder substituted makes the result not representable.
            ok = dec.isValid() && QString(dec.decode(body)) == text;
        }
        bytes += body;
    }
    // A null `representable` means the caller does not want the result.
    if (representable)
        *representable = ok;
    return bytes;
}

} // namespace qv
