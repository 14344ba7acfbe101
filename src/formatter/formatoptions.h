#pragma once
// The formatter's option set, its value limits, and the options file
// "formatter/conf-formatter.xml" (reader and writer).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

// Letter case of a word class: upper, lower, first letter upper (inits), unchanged.
enum YCases { ycUpper = 0, ycLower = 1, ycInits = 2, ycFixed = 3 };

// Limits of the numeric options. Values outside are clamped, so a hand-edited
// file can never make the printer pad gigabytes or index past its converters.
constexpr int kMinTabSize = 1, kMaxTabSize = 32;
constexpr int kMinIndentSize = 1, kMaxIndentSize = 32;
constexpr int kMinMargin = 16, kMaxMargin = 1000;

int clampTabSize(int v);
int clampIndentSize(int v);
int clampMargin(int v);
YCases clampCase(int v);

// The options of the formatter component, with the setter rules of the component
// (limits, the exclusive comma styles and the sticky compact style).
struct FormatOptions {
    int TabSize = 0;
    bool UseTabs = false;
    int RightMargin = 0;
    int IndentSize = 0;
    int CommentsMargin = 0;
    bool NewLineForThen = false, NewLineForLoop = false, NewLineForIsAs = false;
    YCases CaseForKeywords = ycUpper, CaseForBuiltins = ycUpper, CaseForPackages = ycUpper,
           CaseForExceptions = ycUpper, CaseForOthers = ycUpper;
    bool VarsFixed = false, ArgsFixed = false, ParamsFixed = false, ArgsStacked = false,
         ParamsStacked = false, FunParamsStacked = false, SpaceBeforeParens = false,
         SpaceInsideParens = false, CommaLeading = false, CommaTrailing = false,
         CommaCDMLeading = false, CommaCompact = false, BoolWrapped = false,
         BoolAlignmentRight = false, AssignmentsFixed = false, SelectStacked = false,
         InsertStacked = false, UpdateStacked = false, DeleteStacked = false,
         IntoStacked = false, OrderStacked = false, SelectAlignLeft = false,
         InsertAlignLeft = false, UpdateAlignLeft = false, DeleteAlignLeft = false;

    // The values the main window gives its formatter: what applies while no options
    // file exists (tab 1, margins 16, indent 1, every switch off, all cases lower).
    static FormatOptions mainWindowDefaults();

    // Setters with the component's rules; each returns whether a value was stored.
    bool setTabSize(int v);
    bool setIndentSize(int v);
    bool setRightMargin(int v);
    bool setCommentsMargin(int v);
    bool setCommaLeading(bool v);
    bool setCommaTrailing(bool v);
    bool setCommaCDMLeading(bool v);
    bool setCommaCompact(bool v);

    bool operator==(const FormatOptions &) const = default;
};

// The elements of the options file, in the file's fixed order.
enum class FormatElement {
    Tabs, Margin, Comment, IndentSize, Then, Loop, IsAs,
    CaseKeyword, CaseBuiltin, CasePackage, CaseOther, CaseException,
    VarsPlace, ArgsPlace, ArgsStyle, Comma, ParamsPlace, ParamsStyle,
    FunParamsStyle, SpaceInside, SpaceBefore, BoolStyle, BoolAlign,
    AssignPlace, SelectStyle, SelectAlign, OrderStyle, InsertStyle, InsertAlign, IntoStyle,
    UpdateStyle, UpdateAlign, DeleteStyle, DeleteAlign,
};

// The content of an options file, element by element, before any option rule applies:
// the formatter and the options dialog both read the file through it.
class FormatOptionsFile {
public:
    // False when the file is missing or is no XML document with a root element.
    bool load(const QString &path);
    bool present(FormatElement element) const;
    QString text(FormatElement element) const;
    // The text as a number; `ok` tells whether it is one.
    int number(FormatElement element, bool *ok) const;
    // tabs/@space is "1".
    bool useSpaces() const { return m_useSpaces; }

private:
    QStringList m_texts;
    QList<bool> m_present;
    bool m_useSpaces = false;
};

// Reads an options file into `options`, in the fixed order of the file's reader: the
// numbers and comma styles through the setters, the rest stored directly. A missing or
// unparsable file changes nothing and returns false. A number that does not convert
// stops the reading there; what was read before it stays applied. Never throws.
bool readFormatOptionsFile(const QString &path, FormatOptions &options);

// The values the options dialog shows and writes, in the file's own coding.
struct FormatFileValues {
    bool useSpaces = false;      // tabs/@space = "1"
    int tabSize = 3, rightMargin = 78, commentMargin = 78, indentSize = 3;
    bool thenSameLine = false, loopSameLine = false, isAsSameLine = false;
    int caseKeyword = 0, caseBuiltin = 0, casePackage = 0, caseOther = 0, caseException = 0;
    int varsPlace = 0, argsPlace = 0, argsStyle = 0;
    int comma = 0, paramsPlace = 0, paramsStyle = 0;
    int funParamsStyle = 0;
    bool spaceInside = false, spaceBefore = false;
    int boolStyle = 0, boolAlign = 0;
    int assignPlace = 0;
    int selectStyle = 0, selectAlign = 0, orderStyle = 0;
    int insertStyle = 0, insertAlign = 0, intoStyle = 0;
    int updateStyle = 0, updateAlign = 0;
    int deleteStyle = 0, deleteAlign = 0;
};

// The file's text: one line of ASCII XML, elements in their fixed order.
QByteArray formatOptionsDocument(const FormatFileValues &values);

// Writes the document whole to a temporary file beside `path` and renames it over
// `path`, creating the folder when missing. Returns an empty text on success, else a
// message naming the file and the reason.
QString writeFormatOptionsFile(const QString &path, const FormatFileValues &values);

// The relative name of the options file under the program folder.
inline QString formatOptionsRelativePath() { return QStringLiteral("formatter/conf-formatter.xml"); }

} // namespace qv
