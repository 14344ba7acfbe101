#pragma once
#include <QString>
#include <QStringList>

namespace qv {

// Font charset numbers (ANSI 0, default 1, symbol 2, Mac 77, Shift-JIS 128, Hangeul 129,
// Johab 130, GB2312 134, Big5 136, Greek 161, Turkish 162, Vietnamese 163, Hebrew 177,
// Arabic 178, Baltic 186, Russian 204, Thai 222, East Europe 238, OEM 255). Qt fonts are
// Unicode, so the numbers only travel between the windows that store and read them.

// The charset number of a name from the charset lists ("Western", "Baltic", ...), compared
// upper-cased; a list entry with a description after two blanks ("SHIFTJI  (Japanese
// shift-JIS characters)") counts by its name. An unknown name gives 1.
int GetCharsetByName(const QString &name);
// False for 0, 1, 2, 77 and 255; true for every other number.
bool IsNationalCharset(int charset);
// "ANSI" 0, "Unicode" 1, "Swapped Unicode" 2, "UTF-8" 3; anything else 0 (exact comparison).
int GetEncodingIndex(const QString &name);
// "Default" 0, "Windows (CR/NL)" 1, "Unix (CR)" 2, "Macintosh (NL)" 3; anything else 0.
int GetLineBreakIndex(const QString &name);

// The line break written for a line-break index: 1 CR LF, 2 LF, 3 CR (the names say "CR"
// and "NL" the other way round; the platform names decide), 0 an empty text: keep what the
// file had, LF for a new text.
QString lineBreakChars(int index);

// The names of the charset lists of the connection manager and the account dialog, in order.
QStringList charsetListNames();

} // namespace qv
