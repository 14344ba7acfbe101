#include "formatter/formatoptions.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <algorithm>

namespace qv {

int clampTabSize(int v) { return std::clamp(v, kMinTabSize, kMaxTabSize); }
int clampIndentSize(int v) { return std::clamp(v, kMinIndentSize, kMaxIndentSize); }
int clampMargin(int v) { return std::clamp(v, kMinMargin, kMaxMargin); }
YCases clampCase(int v) { return static_cast<YCases>(std::clamp(v, 0, 3)); }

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

bool FormatOptions::setTabSize(int v) { TabSize = clampTabSize(v); return true; }
bool FormatOptions::setIndentSize(int v) { IndentSize = clampIndentSize(v); return true; }
bool FormatOptions::setRightMargin(int v) { RightMargin = clampMargin(v); return true; }
bool FormatOptions::setCommentsMargin(int v) { CommentsMargin = clampMargin(v); return true; }

namespace {
// Writing true clears the other styles and compact; writing false while the
// style is on turns compact on.
bool setCommaStyle(FormatOptions &o, bool &target, bool v)
{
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
    if (!v && CommaCompact)
        return false;   // compact is left only by choosing another style
    CommaCompact = v;
    return true;
}

namespace {

struct StopReading {};

QDomElement elementAt(const QDomElement &root, const QString &path)
{
    QDomElement e = root;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        e = e.firstChildElement(part);
        if (e.isNull())
            break;
    }
    return e;
}

class OptionsReader {
public:
    explicit OptionsReader(const QDomElement &root) : m_root(root) {}

    bool present(const QString &path) const { return !elementAt(m_root, path).isNull(); }
    QString value(const QString &path) const { return elementAt(m_root, path).text(); }

    // A number applied through `apply`; no value leaves the option unchanged,
    // a value that is not a number ends the reading.
    template <typename Apply>
    void number(const QString &path, Apply apply) const
    {
        const QString text = value(path).trimmed();
        if (text.isEmpty())
            return;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok)
            throw StopReading{};
        apply(v);
    }
    bool is(const QString &path, const char *expected) const
    {
        return value(path) == QLatin1String(expected);
    }

private:
    QDomElement m_root;
};

void readInto(const OptionsReader &r, const QDomElement &root, FormatOptions &o)
{
    r.number(QStringLiteral("general/tabs"), [&](int v) { o.setTabSize(v); });
    const QDomElement tabs = elementAt(root, QStringLiteral("general/tabs"));
    o.UseTabs = !(tabs.hasAttribute(QStringLiteral("space"))
                  && tabs.attribute(QStringLiteral("space")) == QLatin1String("1"));
    r.number(QStringLiteral("general/margin"), [&](int v) { o.setRightMargin(v); });
    r.number(QStringLiteral("general/comment"), [&](int v) { o.setCommentsMargin(v); });
    r.number(QStringLiteral("general/indenting/size"), [&](int v) { o.setIndentSize(v); });
    o.NewLineForThen = !r.present(QStringLiteral("general/indenting/then"));
    o.NewLineForLoop = !r.present(QStringLiteral("general/indenting/loop"));
    o.NewLineForIsAs = !r.present(QStringLiteral("general/indenting/as"));
    r.number(QStringLiteral("general/case/keyword"), [&](int v) { o.CaseForKeywords = clampCase(v); });
    r.number(QStringLiteral("general/case/builtin"), [&](int v) { o.CaseForBuiltins = clampCase(v); });
    r.number(QStringLiteral("general/case/package"), [&](int v) { o.CaseForPackages = clampCase(v); });
    r.number(QStringLiteral("general/case/another"), [&](int v) { o.CaseForOthers = clampCase(v); });
    r.number(QStringLiteral("general/case/exception"), [&](int v) { o.CaseForExceptions = clampCase(v); });
    o.VarsFixed = r.is(QStringLiteral("operators/decl-variable/place"), "1");
    o.ArgsFixed = r.is(QStringLiteral("operators/decl-parameter/place"), "1");
    o.ArgsStacked = r.is(QStringLiteral("operators/decl-parameter/style"), "1");
    o.ParamsFixed = r.is(QStringLiteral("operators/comma-list/place"), "1");
    o.ParamsStacked = r.is(QStringLiteral("operators/comma-list/style"), "1");
    o.SpaceInsideParens = r.present(QStringLiteral("operators/parenthesis/inside"));
    o.SpaceBeforeParens = r.present(QStringLiteral("operators/parenthesis/before"));
    o.FunParamsStacked = r.is(QStringLiteral("operators/parenthesis/style"), "1");
    const QString comma = r.value(QStringLiteral("operators/comma-list/comma"));
    o.setCommaTrailing(comma == QLatin1String("0"));
    o.setCommaLeading(comma == QLatin1String("1"));
    o.setCommaCDMLeading(comma == QLatin1String("2"));
    o.BoolWrapped = r.is(QStringLiteral("operators/where-list/style"), "0");
    o.BoolAlignmentRight = r.is(QStringLiteral("operators/where-list/align"), "1");
    o.AssignmentsFixed = r.is(QStringLiteral("statements/assignment/place"), "1");
    o.SelectStacked = r.is(QStringLiteral("statements/select/style"), "1");
    o.SelectAlignLeft = r.is(QStringLiteral("statements/select/align"), "0");
    o.OrderStacked = r.is(QStringLiteral("statements/select/under"), "1");
    o.InsertStacked = r.is(QStringLiteral("statements/insert/style"), "1");
    o.InsertAlignLeft = r.is(QStringLiteral("statements/insert/align"), "0");
    o.IntoStacked = r.is(QStringLiteral("statements/insert/under"), "1");
    o.UpdateStacked = r.is(QStringLiteral("statements/update/style"), "1");
    o.UpdateAlignLeft = r.is(QStringLiteral("statements/update/align"), "0");
    o.DeleteStacked = r.is(QStringLiteral("statements/delete/style"), "1");
    o.DeleteAlignLeft = r.is(QStringLiteral("statements/delete/align"), "0");
}

} // namespace

bool readFormatOptionsFile(const QString &path, FormatOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDomDocument doc;
    if (!doc.setContent(&file))
        return false;
    const QDomElement root = doc.documentElement();
    if (root.isNull())
        return false;
    try {
        readInto(OptionsReader(root), root, options);
    } catch (const StopReading &) {
        // the values read before the bad number stay applied
    }
    return true;
}

QByteArray formatOptionsDocument(const FormatFileValues &v)
{
    auto el = [](const char *name, int value) {
        return QByteArray("<") + name + '>' + QByteArray::number(value) + "</" + name + '>';
    };
    auto caseCode = [](int c) { return (c >= 0 && c <= 2) ? c : 3; };
    QByteArray out = "<?xml version=\"1.0\"?>";
    out += "<formatter><general>";
    out += "<tabs space=\"" + QByteArray(v.useSpaces ? "1" : "0") + "\">"
           + QByteArray::number(v.tabSize) + "</tabs>";
    out += el("margin", v.rightMargin);
    out += el("comment", v.commentMargin);
    out += "<indenting>" + el("size", v.indentSize);
    if (v.thenSameLine)
        out += "<then/>";
    if (v.loopSameLine)
        out += "<loop/>";
    if (v.isAsSameLine)
        out += "<as  />";
    out += "</indenting><case>";
    out += el("keyword", caseCode(v.caseKeyword)) + el("builtin", caseCode(v.caseBuiltin))
           + el("package", caseCode(v.casePackage)) + el("another", caseCode(v.caseOther))
           + el("exception", caseCode(v.caseException));
    out += "</case></general><operators>";
    out += "<decl-variable>" + el("place", v.varsPlace ? 1 : 0) + "</decl-variable>";
    out += "<decl-parameter>" + el("place", v.argsPlace ? 1 : 0) + el("style", v.argsStyle)
           + "</decl-parameter>";
    out += "<comma-list>" + el("comma", (v.comma == 0 || v.comma == 1) ? v.comma : 2)
           + el("place", v.paramsPlace ? 1 : 0) + el("style", v.paramsStyle) + "</comma-list>";
    out += "<parenthesis>" + el("style", v.funParamsStyle);
    if (v.spaceInside)
        out += "<inside/>";
    if (v.spaceBefore)
        out += "<before/>";
    out += "</parenthesis>";
    out += "<where-list>" + el("style", v.boolStyle) + el("align", v.boolAlign) + "</where-list>";
    out += "</operators><statements>";
    out += "<assignment>" + el("place", v.assignPlace ? 1 : 0) + "</assignment>";
    out += "<select>" + el("style", v.selectStyle) + el("align", v.selectAlign)
           + el("under", v.orderStyle) + "</select>";
    out += "<insert>" + el("style", v.insertStyle) + el("align", v.insertAlign)
           + el("under", v.intoStyle) + "</insert>";
    out += "<update>" + el("style", v.updateStyle) + el("align", v.updateAlign) + "</update>";
    out += "<delete>" + el("style", v.deleteStyle) + el("align", v.deleteAlign) + "</delete>";
    out += "</statements></formatter>";
    return out;
}

QString writeFormatOptionsFile(const QString &path, const FormatFileValues &values)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Cannot create the folder \"%1\".").arg(folder);
    QSaveFile file(path);
    // Unbuffered, so a short write (full disk, file-size limit) shows in write()'s result and the
    // old file stays instead of a truncated one being renamed over it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    const QByteArray text = formatOptionsDocument(values);
    // A short write sets no error: write the rest, so the system's reason is in errorString().
    qint64 done = 0;
    while (done < text.size()) {
        const qint64 written = file.write(text.constData() + done, text.size() - done);
        if (written <= 0)
            return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
        done += written;
    }
    if (!file.commit())
        return QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString());
    return {};
}

} // namespace qv
