/*
 * Maps the names offered by the settings dialogs to the numbers the program stores: charset names,
 * encoding names and line-break names. Each lookup searches a fixed table in order, and an unknown
 * name falls back to a default. Line-break numbers turn into the characters written.
 */
#include "charsets.h"

#include <utility>

namespace qv {

int GetCharsetByName(const QString &name)
{
    static const std::pair<const char *, int> kCharsets[] = {
        {"DEFAULT", 1},     {"WESTERN", 0},         {"RUSSIAN", 204},    {"HEBREW", 177},  {"ARABIC", 178},
        {"GREEK", 161},     {"TURKISH", 162},       {"BALTIC", 186},     {"CENTRAL EUROPE", 238},
        {"VIETNAMESE", 163}, {"JOHAB", 130},        {"THAI", 222},       {"GB2312", 134},  {"CHINESEBIG5", 136},
        {"SHIFTJI", 128},   {"HANGEUL", 129},       {"MAC", 77},         {"OEM", 255},     {"SYMBOL", 2},
    };
    QString key = name.toUpper();
    // Only two blanks found after position 0 cut the key. "SHIFTJI  (JAPANESE SHIFT-JIS
    // CHARACTERS)" becomes "SHIFTJI", while "CENTRAL EUROPE" has a single blank and is compared
    // whole.
    const qsizetype description = key.indexOf(QLatin1String("  "));
    if (description > 0)
        key = key.left(description);
    // Linear search; the first match wins. A name with no match falls through to 1, the same
    // number "DEFAULT" gives.
    for (const auto &[charsetName, number] : kCharsets)
        if (key == QLatin1String(charsetName))
            return number;
    return 1;
}

bool IsNationalCharset(int charset)
{
    switch (charset) {
    // The charsets the header lists as ANSI, default, symbol, Mac and OEM count as not national.
    case 0: case 1: case 2: case 77: case 255: return false;
    default: return true;
    }
}

int GetEncodingIndex(const QString &name)
{
    static const QStringList kNames = {QStringLiteral("ANSI"), QStringLiteral("Unicode"),
                                       QStringLiteral("Swapped Unicode"), QStringLiteral("UTF-8")};
    // indexOf gives -1 for an unknown or differently cased name, and qMax turns that into 0,
    // "ANSI".
    return qMax(0, kNames.indexOf(name));
}

int GetLineBreakIndex(const QString &name)
{
    static const QStringList kNames = {QStringLiteral("Default"), QStringLiteral("Windows (CR/NL)"),
                                       QStringLiteral("Unix (CR)"), QStringLiteral("Macintosh (NL)")};
    // An unknown name reads as 0, "Default", whose lineBreakChars is the empty text.
    return qMax(0, kNames.indexOf(name));
}

QString lineBreakChars(int index)
{
    switch (index) {
    case 1: return QStringLiteral("\r\n");
    case 2: return QStringLiteral("\n");
    case 3: return QStringLiteral("\r");
    default: return QString();
    }
}

// Each entry, upper-cased and cut at two blanks, matches exactly one key of the table in
// GetCharsetByName, in the same order.
QStringList charsetListNames()
{
    return {QStringLiteral("Default"), QStringLiteral("Western"), QStringLiteral("Russian"), QStringLiteral("Hebrew"),
            QStringLiteral("Arabic"), QStringLiteral("Greek"), QStringLiteral("Turkish"), QStringLiteral("Baltic"),
            QStringLiteral("Central Europe"), QStringLiteral("Vietnamese"), QStringLiteral("JOHAB"),
            QStringLiteral("THAI"), QStringLiteral("GB2312"), QStringLiteral("CHINESEBIG5"),
            QStringLiteral("SHIFTJI  (Japanese shift-JIS characters)"), QStringLiteral("HANGEUL"),
            QStringLiteral("MAC"), QStringLiteral("OEM"), QStringLiteral("Symbol")};
}

} // namespace qv
