#pragma once
// The formatter component: formats SQL and PL/SQL text by its options, or hands
// the text back unchanged with the line of the failure.
#include "formatter/formatoptions.h"

#include <QObject>
#include <QString>
#include <memory>

namespace qv {

class YPrinter;

// Compares what a format produced with its source: the same tokens (letter case
// of words aside) and the same comments. Returns an empty text when they agree;
// otherwise says why and sets `line` to the source line of the first difference.
QString yCompareFormatted(const QString &source, const QString &formatted, int *line);
// The same for a formatted text in UTF-8, read where it lies (a text without carriage returns
// is not copied) and handed back in `formatted` when the comparison ends.
QString yCompareFormattedUtf8(const QString &source, QByteArray &formatted, int *line);

class TPLSQLFormatter : public QObject {
    Q_OBJECT
public:
    explicit TPLSQLFormatter(QObject *owner = nullptr);
    ~TPLSQLFormatter() override;

    QString Source() const { return FSource; }
    void setSource(const QString &text);

    // The formatted text; the source unchanged after a failure (ErrorLine then
    // names the line); empty for a source of blanks only. Parses once per source.
    QString Formatted();

    // Reads the options file at `path` (missing or unreadable: nothing changes).
    void setAttributes(const QString &path);

    int ErrorLine() const { return FErrorLine; }
    // Why the last run left the text unchanged (empty after a success).
    QString ErrorMessage() const { return FErrorMessage; }
    // The same in words for the user, without the line: "syntax error", "unclosed string
    // literal", "formatting would change "a" into "b"" (empty after a success).
    QString ErrorReason() const { return FErrorReason; }

    const FormatOptions &options() const { return FOptions; }
    // Stores every option through its setter rules.
    void setOptions(const FormatOptions &options);
    // The main window's values: what applies while no options file exists.
    void applyMainWindowDefaults() { setOptions(FormatOptions::mainWindowDefaults()); }

    int TabSize() const { return FOptions.TabSize; }
    void setTabSize(int v) { FOptions.setTabSize(v); FAffected = true; }
    int RightMargin() const { return FOptions.RightMargin; }
    void setRightMargin(int v) { FOptions.setRightMargin(v); FAffected = true; }
    int IndentSize() const { return FOptions.IndentSize; }
    void setIndentSize(int v) { FOptions.setIndentSize(v); FAffected = true; }
    int CommentsMargin() const { return FOptions.CommentsMargin; }
    void setCommentsMargin(int v) { FOptions.setCommentsMargin(v); FAffected = true; }
    bool CommaLeading() const { return FOptions.CommaLeading; }
    void setCommaLeading(bool v) { FOptions.setCommaLeading(v); FAffected = true; }
    bool CommaTrailing() const { return FOptions.CommaTrailing; }
    void setCommaTrailing(bool v) { FOptions.setCommaTrailing(v); FAffected = true; }
    bool CommaCDMLeading() const { return FOptions.CommaCDMLeading; }
    void setCommaCDMLeading(bool v) { FOptions.setCommaCDMLeading(v); FAffected = true; }
    bool CommaCompact() const { return FOptions.CommaCompact; }
    void setCommaCompact(bool v) { if (FOptions.setCommaCompact(v)) FAffected = true; }

#define QV_FORMATTER_OPTION(type, name, setter)                                                    \
    type name() const { return FOptions.name; }                                                    \
    void setter(type v) { FOptions.name = v; FAffected = true; }
    QV_FORMATTER_OPTION(bool, UseTabs, setUseTabs)
    QV_FORMATTER_OPTION(bool, NewLineForThen, setNewLineForThen)
    QV_FORMATTER_OPTION(bool, NewLineForLoop, setNewLineForLoop)
    QV_FORMATTER_OPTION(bool, NewLineForIsAs, setNewLineForIsAs)
    QV_FORMATTER_OPTION(bool, VarsFixed, setVarsFixed)
    QV_FORMATTER_OPTION(bool, ArgsFixed, setArgsFixed)
    QV_FORMATTER_OPTION(bool, ParamsFixed, setParamsFixed)
    QV_FORMATTER_OPTION(bool, ArgsStacked, setArgsStacked)
    QV_FORMATTER_OPTION(bool, ParamsStacked, setParamsStacked)
    QV_FORMATTER_OPTION(bool, FunParamsStacked, setFunParamsStacked)
    QV_FORMATTER_OPTION(bool, SpaceBeforeParens, setSpaceBeforeParens)
    QV_FORMATTER_OPTION(bool, SpaceInsideParens, setSpaceInsideParens)
    QV_FORMATTER_OPTION(bool, BoolWrapped, setBoolWrapped)
    QV_FORMATTER_OPTION(bool, BoolAlignmentRight, setBoolAlignmentRight)
    QV_FORMATTER_OPTION(bool, AssignmentsFixed, setAssignmentsFixed)
    QV_FORMATTER_OPTION(bool, SelectStacked, setSelectStacked)
    QV_FORMATTER_OPTION(bool, InsertStacked, setInsertStacked)
    QV_FORMATTER_OPTION(bool, UpdateStacked, setUpdateStacked)
    QV_FORMATTER_OPTION(bool, DeleteStacked, setDeleteStacked)
    QV_FORMATTER_OPTION(bool, IntoStacked, setIntoStacked)
    QV_FORMATTER_OPTION(bool, OrderStacked, setOrderStacked)
    QV_FORMATTER_OPTION(bool, SelectAlignLeft, setSelectAlignLeft)
    QV_FORMATTER_OPTION(bool, InsertAlignLeft, setInsertAlignLeft)
    QV_FORMATTER_OPTION(bool, UpdateAlignLeft, setUpdateAlignLeft)
    QV_FORMATTER_OPTION(bool, DeleteAlignLeft, setDeleteAlignLeft)
#undef QV_FORMATTER_OPTION
#define QV_FORMATTER_CASE(name, setter)                                                            \
    YCases name() const { return FOptions.name; }                                                  \
    void setter(int v) { FOptions.name = clampCase(v); FAffected = true; }
    QV_FORMATTER_CASE(CaseForKeywords, setCaseForKeywords)
    QV_FORMATTER_CASE(CaseForBuiltins, setCaseForBuiltins)
    QV_FORMATTER_CASE(CaseForPackages, setCaseForPackages)
    QV_FORMATTER_CASE(CaseForExceptions, setCaseForExceptions)
    QV_FORMATTER_CASE(CaseForOthers, setCaseForOthers)
#undef QV_FORMATTER_CASE

    // The number of parses so far (one per source that formats).
    int parseCount() const { return FParseCount; }

private:
    QString failWith(const QString &why, const QString &reason, int line);

    QString FSource;
    FormatOptions FOptions;
    bool FAffected = false;
    std::unique_ptr<YPrinter> FYPrinter;
    int FErrorLine = -1;
    QString FErrorMessage;
    QString FErrorReason;
    int FParseCount = 0;
};

} // namespace qv
