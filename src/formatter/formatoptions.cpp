/*
 * Holds the formatter's option rules and the reading and writing of its XML options file. One
 * table, kElements, maps each FormatElement to its path below the root, its coding and the
 * FormatFileValues field it writes. FormatOptionsFile::load walks that table to collect each
 * element's text and presence by index. readInto turns those into FormatOptions through the
 * setters, and formatOptionsDocument walks the table again to emit the file. The table must stay
 * in enumeration order because readers index it by element, and a compile-time check enforces
 * that.
 */
#include "formatter/formatoptions.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace qv {

// Out-of-range values are pulled to the nearest limit rather than rejected: clampMargin(5) gives
// 16 and clampTabSize(100) gives 32.
int clampTabSize(int v) { return std::clamp(v, kMinTabSize, kMaxTabSize); }
int clampIndentSize(int v) { return std::clamp(v, kMinIndentSize, kMaxIndentSize); }
int clampMargin(int v) { return std::clamp(v, kMinMargin, kMaxMargin); }
// The range 0..3 covers the four YCases values, so -1 becomes ycUpper and 7 becomes ycFixed.
YCases clampCase(int v) { return static_cast<YCases>(std::clamp(v, 0, 3)); }

// Starts from the struct's member defaults, so every bool stays false and only the sizes and cases
// are set here.
FormatOptions FormatOptions::mainWindowDefaults()
{
    FormatOptions o;
    o.TabSize = 1;
    o.RightMargin = 16;
    o.IndentSize = 1;
    o.CommentsMargin = 16;
    o.CaseForKeywords = o.CaseForBuiltins = o.CaseForPackages = o.CaseForExceptions =
        o.CaseForOthers = ycLower;
    return o;
}

// Because the value is clamped rather than refused, these four setters always store a value and
// return true.
bool FormatOptions::setTabSize(int v) { TabSize = clampTabSize(v); return true; }
bool FormatOptions::setIndentSize(int v) { IndentSize = clampIndentSize(v); return true; }
bool FormatOptions::setRightMargin(int v) { RightMargin = clampMargin(v); return true; }
bool FormatOptions::setCommentsMargin(int v) { CommentsMargin = clampMargin(v); return true; }

namespace {
// Writing true clears the other styles and compact; writing false while the
// style is on turns compact on.
bool setCommaStyle(FormatOptions &o, bool &target, bool v)
{
    // Choosing a style clears all three style flags and compact before target is set, so the
    // chosen style ends up as the only one on.
    if (v) {
        o.CommaLeading = o.CommaTrailing = o.CommaCDMLeading = false;
        o.CommaCompact = false;
    } else if (target) {
        o.CommaCompact = true;
    }
    target = v;
    return true;
}
} // namespace

bool FormatOptions::setCommaLeading(bool v) { return setCommaStyle(*this, CommaLeading, v); }
bool FormatOptions::setCommaTrailing(bool v) { return setCommaStyle(*this, CommaTrailing, v); }
bool FormatOptions::setCommaCDMLeading(bool v) { return setCommaStyle(*this, CommaCDMLeading, v); }

bool FormatOptions::setCommaCompact(bool v)
{
    // Turning compact on does not clear the three style flags.
    if (!v && CommaCompact)
        return false;   // compact is left only by choosing another style
    CommaCompact = v;
    return true;
}

namespace {

// How the writer codes an element's value.
enum class Coding { Number, Place, Case, Comma, Flag };

// Exactly one of number and flag is set in each entry: Flag entries use flag, and every other
// coding uses number.
struct OptionElement {
    FormatElement element;
    const char *path;   // below the root element
    Coding coding;
    int FormatFileValues::*number;
    bool FormatFileValues::*flag;
};

using V = FormatFileValues;
using E = FormatElement;
// This order is also the order in which elements appear in the written file, and the index into
// FormatOptionsFile's lists.
constexpr OptionElement kElements[] = {
    {E::Tabs, "general/tabs", Coding::Number, &V::tabSize, nullptr},
    {E::Margin, "general/margin", Coding::Number, &V::rightMargin, nullptr},
    {E::Comment, "general/comment", Coding::Number, &V::commentMargin, nullptr},
    {E::IndentSize, "general/indenting/size", Coding::Number, &V::indentSize, nullptr},
    {E::Then, "general/indenting/then", Coding::Flag, nullptr, &V::thenSameLine},
    {E::Loop, "general/indenting/loop", Coding::Flag, nullptr, &V::loopSameLine},
    {E::IsAs, "general/indenting/as", Coding::Flag, nullptr, &V::isAsSameLine},
    {E::CaseKeyword, "general/case/keyword", Coding::Case, &V::caseKeyword, nullptr},
    {E::CaseBuiltin, "general/case/builtin", Coding::Case, &V::caseBuiltin, nullptr},
    {E::CasePackage, "general/case/package", Coding::Case, &V::casePackage, nullptr},
    {E::CaseOther, "general/case/another", Coding::Case, &V::caseOther, nullptr},
    {E::CaseException, "general/case/exception", Coding::Case, &V::caseException, nullptr},
    {E::VarsPlace, "operators/decl-variable/place", Coding::Place, &V::varsPlace, nullptr},
    {E::ArgsPlace, "operators/decl-parameter/place", Coding::Place, &V::argsPlace, nullptr},
    {E::ArgsStyle, "operators/decl-parameter/style", Coding::Number, &V::argsStyle, nullptr},
    {E::Comma, "operators/comma-list/comma", Coding::Comma, &V::comma, nullptr},
    {E::ParamsPlace, "operators/comma-list/place", Coding::Place, &V::paramsPlace, nullptr},
    {E::ParamsStyle, "operators/comma-list/style", Coding::Number, &V::paramsStyle, nullptr},
    {E::FunParamsStyle, "operators/parenthesis/style", Coding::Number, &V::funParamsStyle, nullptr},
    {E::SpaceInside, "operators/parenthesis/inside", Coding::Flag, nullptr, &V::spaceInside},
    {E::SpaceBefore, "operators/parenthesis/before", Coding::Flag, nullptr, &V::spaceBefore},
    {E::BoolStyle, "operators/where-list/style", Coding::Number, &V::boolStyle, nullptr},
    {E::BoolAlign, "operators/where-list/align", Coding::Number, &V::boolAlign, nullptr},
    {E::AssignPlace, "statements/assignment/place", Coding::Place, &V::assignPlace, nullptr},
    {E::SelectStyle, "statements/select/style", Coding::Number, &V::selectStyle, nullptr},
    {E::SelectAlign, "statements/select/align", Coding::Number, &V::selectAlign, nullptr},
    {E::OrderStyle, "statements/select/under", Coding::Number, &V::orderStyle, nullptr},
    {E::InsertStyle, "statements/insert/style", Coding::Number, &V::insertStyle, nullptr},
    {E::InsertAlign, "statements/insert/align", Coding::Number, &V::insertAlign, nullptr},
    {E::IntoStyle, "statements/insert/under", Coding::Number, &V::intoStyle, nullptr},
    {E::UpdateStyle, "statements/update/style", Coding::Number, &V::updateStyle, nullptr},
    {E::UpdateAlign, "statements/update/align", Coding::Number, &V::updateAlign, nullptr},
    {E::DeleteStyle, "statements/delete/style", Coding::Number, &V::deleteStyle, nullptr},
    {E::DeleteAlign, "statements/delete/align", Coding::Number, &V::deleteAlign, nullptr},
};

// The table's order is the enumeration's: FormatOptionsFile indexes it by element.
constexpr bool inEnumOrder()
{
    for (int i = 0; i < int(std::size(kElements)); ++i)
        if (int(kElements[i].element) != i)
            return false;
    return true;
}
// Fails the build when an entry is moved or inserted out of its enumeration position.
static_assert(inEnumOrder());

QDomElement elementAt(const QDomElement &root, const QString &path)
{
    // Descends one path segment at a time, taking the first child element with each name. A
    // missing segment returns a null element, whose text is empty.
    QDomElement e = root;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        e = e.firstChildElement(part);
        if (e.isNull())
            break;
    }
    return e;
}

} // namespace

bool FormatOptionsFile::load(const QString &path)
{
    QFile file(path);
    // Every failure returns before the lists are cleared, so the contents of an earlier successful
    // load remain.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    // Rebuilt in table order, so that index int(element) finds each element's entry.
    m_texts.clear();
    m_present.clear();
    for (const OptionElement &option : kElements) {
        const QDomElement e = elementAt(root, QString::fromLatin1(option.path));
        m_texts.append(e.text());
        m_present.append(!e.isNull());
        if (option.element == E::Tabs)
            m_useSpaces = e.attribute(QStringLiteral("space")) == QLatin1String("1");
    }
    return true;
}

// QList::value gives false or an empty text for an index not loaded, for example before any load.
bool FormatOptionsFile::present(FormatElement element) const { return m_present.value(int(element)); }

QString FormatOptionsFile::text(FormatElement element) const { return m_texts.value(int(element)); }

int FormatOptionsFile::number(FormatElement element, bool *ok) const
{
    // The text is trimmed, so " 3 " reads as 3. An empty text sets ok to false.
    return text(element).trimmed().toInt(ok);
}

namespace {

// Thrown by readNumber and caught only in readFormatOptionsFile, which stops readInto at that
// point.
struct StopReading {};

// A number applied through `apply`; no value leaves the option unchanged, a value that
// is not a number ends the reading.
template <typename Apply>
void readNumber(const FormatOptionsFile &f, FormatElement element, Apply apply)
{
    // An absent element, an empty one or one holding only whitespace leaves the option as it was.
    if (f.text(element).trimmed().isEmpty())
        return;
    bool ok = false;
    const int v = f.number(element, &ok);
    // For example, margin "abc": the tab size and UseTabs are already applied, and the throw
    // leaves the margin and every later option unchanged.
    if (!ok)
        throw StopReading{};
    apply(v);
}

void readInto(const FormatOptionsFile &f, FormatOptions &o)
{
    auto is = [&f](FormatElement element, const char *expected) {
        return f.text(element) == QLatin1String(expected);
    };
    readNumber(f, E::Tabs, [&](int v) { o.setTabSize(v); });
    // UseTabs is set from the attribute even when the tabs number is absent.
    o.UseTabs = !f.useSpaces();
    readNumber(f, E::Margin, [&](int v) { o.setRightMargin(v); });
    readNumber(f, E::Comment, [&](int v) { o.setCommentsMargin(v); });
    readNumber(f, E::IndentSize, [&](int v) { o.setIndentSize(v); });
    // The flags are inverted: a then element present in the file means THEN goes on the same line,
    // so NewLineForThen becomes false.
    o.NewLineForThen = !f.present(E::Then);
    o.NewLineForLoop = !f.present(E::Loop);
    o.NewLineForIsAs = !f.present(E::IsAs);
    readNumber(f, E::CaseKeyword, [&](int v) { o.CaseForKeywords = clampCase(v); });
    readNumber(f, E::CaseBuiltin, [&](int v) { o.CaseForBuiltins = clampCase(v); });
    readNumber(f, E::CasePackage, [&](int v) { o.CaseForPackages = clampCase(v); });
    readNumber(f, E::CaseOther, [&](int v) { o.CaseForOthers = clampCase(v); });
    readNumber(f, E::CaseException, [&](int v) { o.CaseForExceptions = clampCase(v); });
    // `is` compares the exact, untrimmed text, so " 1", absence or any other text gives false.
    // These assignments overwrite the option in every case and never stop the reading.
    o.VarsFixed = is(E::VarsPlace, "1");
    o.ArgsFixed = is(E::ArgsPlace, "1");
    o.ArgsStacked = is(E::ArgsStyle, "1");
    o.ParamsFixed = is(E::ParamsPlace, "1");
    o.ParamsStacked = is(E::ParamsStyle, "1");
    o.SpaceInsideParens = f.present(E::SpaceInside);
    o.SpaceBeforeParens = f.present(E::SpaceBefore);
    o.FunParamsStacked = is(E::FunParamsStyle, "1");
    // The order matters because of setCommaStyle. With comma "1", trailing(false) changes nothing,
    // leading(true) clears the others, and CDM(false) changes nothing. With no comma code, all
    // three calls pass false, and whichever style was on before turns compact on.
    o.setCommaTrailing(is(E::Comma, "0"));
    o.setCommaLeading(is(E::Comma, "1"));
    o.setCommaCDMLeading(is(E::Comma, "2"));
    // The code "0" is the first list entry (Wrapped or Left), so "0" sets BoolWrapped here and
    // sets each AlignLeft below.
    o.BoolWrapped = is(E::BoolStyle, "0");
    o.BoolAlignmentRight = is(E::BoolAlign, "1");
    o.AssignmentsFixed = is(E::AssignPlace, "1");
    o.SelectStacked = is(E::SelectStyle, "1");
    o.SelectAlignLeft = is(E::SelectAlign, "0");
    o.OrderStacked = is(E::OrderStyle, "1");
    o.InsertStacked = is(E::InsertStyle, "1");
    o.InsertAlignLeft = is(E::InsertAlign, "0");
    o.IntoStacked = is(E::IntoStyle, "1");
    o.UpdateStacked = is(E::UpdateStyle, "1");
    o.UpdateAlignLeft = is(E::UpdateAlign, "0");
    o.DeleteStacked = is(E::DeleteStyle, "1");
    o.DeleteAlignLeft = is(E::DeleteAlign, "0");
}

int coded(Coding coding, int v)
{
    // Place writes any nonzero value as 1. Case writes anything outside 0..2 as 3, so -1 from an
    // unchecked group becomes 3. Comma writes anything except 0 and 1 as 2.
    switch (coding) {
    case Coding::Place: return v ? 1 : 0;
    case Coding::Case: return (v >= 0 && v <= 2) ? v : 3;
    case Coding::Comma: return (v == 0 || v == 1) ? v : 2;
    default: return v;
    }
}

// The element written for one value; a flag that is off writes nothing.
QByteArray elementText(const OptionElement &option, const FormatFileValues &v, const QByteArray &name)
{
    // A flag that is off writes no element; the reader treats absence as off.
    if (option.coding == Coding::Flag) {
        if (!(v.*option.flag))
            return {};
        // The IsAs element is written with two spaces before the slash, and the others with none.
        return option.element == E::IsAs ? "<" + name + "  />" : "<" + name + "/>";
    }
    // Only tabs carries the space attribute that load reads back into useSpaces.
    const QByteArray open = option.element == E::Tabs
                                ? "<" + name + " space=\"" + QByteArray(v.useSpaces ? "1" : "0") + "\">"
                                : "<" + name + '>';
    return open + QByteArray::number(coded(option.coding, v.*option.number)) + "</" + name + '>';
}

} // namespace

bool readFormatOptionsFile(const QString &path, FormatOptions &options)
{
    FormatOptionsFile file;
    if (!file.load(path))
        return false;
    try {
        readInto(file, options);
    } catch (const StopReading &) {
        // the values read before the bad number stay applied
    }
    return true;
}

QByteArray formatOptionsDocument(const FormatFileValues &v)
{
    // No whitespace or line breaks are added, so the whole document is one line.
    QByteArray out = "<?xml version=\"1.0\"?><formatter>";
    // Holds the path segments of the elements currently open, outermost first.
    QList<QByteArray> open;   // the enclosing elements of the previous value
    for (const OptionElement &option : kElements) {
        QList<QByteArray> parts = QByteArray(option.path).split('/');
        const QByteArray name = parts.takeLast();
        qsizetype shared = 0;
        // Counts the leading segments shared with the previous path. After "general/indenting/as"
        // comes "general/case/keyword": one segment is shared, so indenting is closed and case is
        // opened. At "operators/..." nothing is shared, so case and general are both closed.
        while (shared < open.size() && shared < parts.size() && open.at(shared) == parts.at(shared))
            ++shared;
        while (open.size() > shared)
            out += "</" + open.takeLast() + '>';
        for (qsizetype i = shared; i < parts.size(); ++i) {
            out += "<" + parts.at(i) + '>';
            open.append(parts.at(i));
        }
        out += elementText(option, v, name);
    }
    // Closes whatever the last entry left open, before the root element is closed.
    while (!open.isEmpty())
        out += "</" + open.takeLast() + '>';
    return out + "</formatter>";
}

QString writeFormatOptionsFile(const QString &path, const FormatFileValues &values)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
    QSaveFile file(path);
    // Unbuffered, so a short write (full disk, file-size limit) shows in write()'s result and the
    // old file stays instead of a truncated one being renamed over it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    // The text is built only after the open has succeeded.
    const QByteArray text = formatOptionsDocument(values);
    // A short write sets no error: write the rest, so the system's reason is in errorString().
    qint64 done = 0;
    while (done < text.size()) {
        const qint64 written = file.write(text.constData() + done, text.size() - done);
        // A result of zero or -1 ends the loop. Returning without commit lets QSaveFile discard
        // the temporary file, so the old file stays.
        if (written <= 0)
            return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        done += written;
    }
    // commit renames the temporary file over the path; if it fails, the old file stays.
    if (!file.commit())
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    // An empty text means success.
    return {};
}

} // namespace qv
