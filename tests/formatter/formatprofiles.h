/*
 * Supplies the option sets the formatter tests run under and the helpers they share. profile()
 * maps each name from profileNames() to a FormatOptions. formatWith() runs a fresh formatter over
 * one source and collects its text, error line and message. readText and visible handle reading
 * files and making failure output readable.
 */
#pragma once
// Named option sets the formatter tests run under, and small helpers.
#include "formatter/formatoptions.h"
#include "formatter/plsqlformatter.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace qv::test {

// The printer's own creation values, under which the layouts are described.
inline FormatOptions printerProfile()
{
    // Options not set here keep the initial values of FormatOptions.
    FormatOptions o;
    o.TabSize = 3;
    o.RightMargin = 82;
    o.IndentSize = 3;
    o.CommentsMargin = 82;
    o.NewLineForThen = o.NewLineForLoop = o.NewLineForIsAs = true;
    o.VarsFixed = o.ArgsFixed = o.ArgsStacked = o.ParamsStacked = o.FunParamsStacked = true;
    o.SpaceInsideParens = true;
    o.CommaCDMLeading = true;
    o.AssignmentsFixed = true;
    o.SelectStacked = o.InsertStacked = o.UpdateStacked = o.DeleteStacked = true;
    o.IntoStacked = o.OrderStacked = true;
    return o;
}

// What the options dialog writes when OK is pressed on its initial values.
inline FormatOptions dialogProfile()
{
    FormatOptions o = FormatOptions::mainWindowDefaults();
    // The temporary folder is removed when the function returns, after the file has been read
    // back.
    const QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/conf-formatter.xml");
    // Default-constructed FormatFileValues stand for the dialog's initial controls, and reading
    // over mainWindowDefaults keeps any option the read leaves alone.
    writeFormatOptionsFile(path, FormatFileValues{});
    readFormatOptionsFile(path, o);
    return o;
}

inline FormatOptions tabsProfile()
{
    FormatOptions o = printerProfile();
    o.UseTabs = true;
    o.TabSize = 4;
    return o;
}

inline FormatOptions casesProfile()
{
    FormatOptions o = printerProfile();
    o.CaseForKeywords = ycLower;
    o.CaseForBuiltins = ycInits;
    o.CaseForPackages = ycUpper;
    o.CaseForExceptions = ycInits;
    o.CaseForOthers = ycFixed;
    return o;
}

inline FormatOptions wideProfile()
{
    FormatOptions o = FormatOptions::mainWindowDefaults();
    // A right margin of 1000 keeps code lines from wrapping, while the comment margin stays at 40.
    o.RightMargin = 1000;
    o.CommentsMargin = 40;
    return o;
}

inline QStringList profileNames()
{
    return {QStringLiteral("printer"), QStringLiteral("mainwindow"), QStringLiteral("dialog"),
            QStringLiteral("tabs"), QStringLiteral("cases"), QStringLiteral("wide")};
}

inline FormatOptions profile(const QString &name)
{
    if (name == QLatin1String("printer")) return printerProfile();
    if (name == QLatin1String("dialog")) return dialogProfile();
    if (name == QLatin1String("tabs")) return tabsProfile();
    if (name == QLatin1String("cases")) return casesProfile();
    if (name == QLatin1String("wide")) return wideProfile();
    // Any other name, including mainwindow, gets the built-in main-window values.
    return FormatOptions::mainWindowDefaults();
}

struct FormatResult {
    QString text;
    int errorLine;
    QString message;
};

inline FormatResult formatWith(const QString &source, const FormatOptions &options)
{
    // A new formatter per call, so no tree or error from an earlier source carries over.
    TPLSQLFormatter f;
    f.setOptions(options);
    f.setSource(source);
    FormatResult r;
    r.text = f.Formatted();
    r.errorLine = f.ErrorLine();
    r.message = f.ErrorMessage();
    return r;
}

inline QString readText(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty string, which the caller cannot tell apart from an empty
    // file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Every golden input: tests/fixtures/formatter/golden/<group>/<case>.sql.
QStringList goldenInputs();

// Blanks and tabs made visible, for failure messages.
inline QString visible(QString text)
{
    text.replace(QLatin1Char('\t'), QStringLiteral("<TAB>"));
    // Only a blank directly before a line break is marked, exposing trailing blanks; other blanks
    // stay as they are.
    text.replace(QStringLiteral(" \n"), QStringLiteral("<SP>\n"));
    return text;
}

} // namespace qv::test
