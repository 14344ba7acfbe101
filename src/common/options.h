#pragma once
#include "registry.h"

#include <QString>
#include <QStringList>
#include <span>
#include <stdexcept>

// The option vocabulary: every value of the options key and of the query-builder key, with
// its type and default. Later windows read and write options through these names, e.g.
//     const bool trace = qv::opt::SQLTrace.read();
//     qv::opt::RowSize.write(QStringLiteral("24"));
// Where readers of one value use different defaults, one constant per reader carries the
// same value name with that reader's default (FetchAllRecordsDialog / FetchAllRecordsGrid...).
namespace qv {

// A text that a reader converts to a number and that is no number.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decimal text to a number; throws EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString &text);

namespace opt {

enum class Key { Options, AQB };
const QString &keyPath(Key key);

// How a default text is meant: literally, or under the program folder.
enum class DefaultBase { Literal, ProgramFolder };

struct BoolOption {
    Key key;
    const char16_t *name;
    bool defaultValue;

    QString valueName() const { return QString::fromUtf16(name); }
    // As ReadUserBool: a value of the wrong type throws RegistryTypeError.
    bool read() const;
    // A value of the wrong type gives the default.
    bool readOrDefault() const;
    void write(bool value) const;
};

struct TextOption {
    Key key;
    const char16_t *name;
    const char16_t *defaultText;
    DefaultBase base = DefaultBase::Literal;

    QString valueName() const { return QString::fromUtf16(name); }
    QString defaultValue() const;
    QString read() const;                  // throws RegistryTypeError on an integer value
    QString readOrDefault() const;
    // The text as a number (the decimal options); throws EConvertError when it is none.
    int readInteger() const;
    void write(const QString &value) const;
};

// ---- options key: page General --------------------------------------------------------------
inline constexpr TextOption DefaultDataBasePort{Key::Options, u"Default DataBase Port", u"5432"};
inline constexpr BoolOption SQLTrace{Key::Options, u"SQL Trace", false};
inline constexpr BoolOption FetchAllRecordsDialog{Key::Options, u"FetchAll Records", true};
inline constexpr BoolOption FetchAllRecordsGrid{Key::Options, u"FetchAll Records", false};
inline constexpr TextOption MenuSkin{Key::Options, u"Menu Skin ", u""};
inline constexpr TextOption SkinType{Key::Options, u"Skin Type", u"1"};   // decimal item index
inline constexpr BoolOption ShowAllDatabases{Key::Options, u"Show All Databases", false};
inline constexpr BoolOption NotifyActive{Key::Options, u"NotifyActive", false};
inline constexpr TextOption ProjectDirectory{Key::Options, u"Project Directory ", u"/Projects/", DefaultBase::ProgramFolder};
inline constexpr TextOption BackupDirectory{Key::Options, u"Backup Directory ", u"/Backups/", DefaultBase::ProgramFolder};

// ---- options key: grid ----------------------------------------------------------------------
inline constexpr BoolOption WantsReturns{Key::Options, u"WantsReturns", false};
inline constexpr BoolOption RowAutoHeight{Key::Options, u"RowAutoHeight", false};
inline constexpr BoolOption AutoSearch{Key::Options, u"AutoSearch", false};
inline constexpr BoolOption GroupFooters{Key::Options, u"GroupFooters ", false};
inline constexpr BoolOption ColumnAutoWidth{Key::Options, u"ColumnAutoWidth", false};
inline constexpr BoolOption RowSizing{Key::Options, u"Row Sizing", true};
inline constexpr BoolOption NextCellOnPressingTab{Key::Options, u"Next cell on pressing Tab", false};
inline constexpr BoolOption NextCellOnPressingEnter{Key::Options, u"Next cell on pressing Enter", false};
inline constexpr BoolOption FocusFirtsCellOnNewRecord{Key::Options, u"Focus Firts cell on new record", false};
inline constexpr BoolOption GroupRowStyle{Key::Options, u"Group Row Style", true};
inline constexpr BoolOption FilterValueList{Key::Options, u"Filter Value List", true};
inline constexpr BoolOption ValueListForForeingKeys{Key::Options, u"Value List for Foreing Keys", false};
inline constexpr BoolOption CellHints{Key::Options, u"Cell Hints", false};
inline constexpr BoolOption ColumnsBestFit{Key::Options, u"Columns Best Fit", true};   // table window too
inline constexpr BoolOption UserCalendarEditorDialog{Key::Options, u"User calendar editor", false};
inline constexpr BoolOption UserCalendarEditorGrid{Key::Options, u"User calendar editor", true};
inline constexpr BoolOption RowNumber{Key::Options, u"Row Number", false};
inline constexpr TextOption RowSize{Key::Options, u"Row Size", u"20"};   // decimal

// ---- options key: editor --------------------------------------------------------------------
inline constexpr BoolOption GutterVisible{Key::Options, u"Gutter Visible ", true};
inline constexpr BoolOption AutoSize{Key::Options, u"Auto Size ", false};
inline constexpr BoolOption ShowLines{Key::Options, u"Show Lines ", false};
inline constexpr BoolOption StartAtZero{Key::Options, u"Start at zero ", false};
inline constexpr BoolOption ShowLeadingZeros{Key::Options, u"Show leading zeros", false};
inline constexpr TextOption EditorFont{Key::Options, u"Editor Font ", u"Courier New"};
inline constexpr TextOption FontSize{Key::Options, u"Font Size ", u"10"};       // decimal
inline constexpr TextOption TabWidth{Key::Options, u"Tab Width ", u"8"};        // decimal
inline constexpr TextOption ExtraLines{Key::Options, u"Extra Lines ", u"0"};    // decimal
inline constexpr TextOption RightEdge{Key::Options, u"Right Edge", u"0"};       // decimal
inline constexpr BoolOption AutoCorrect{Key::Options, u"Auto Correct", true};
inline constexpr BoolOption AutoIndent{Key::Options, u"Auto indent", true};
inline constexpr BoolOption DragAndDropEditing{Key::Options, u"Drag and drop editing", false};
inline constexpr BoolOption DragAndDropFiles{Key::Options, u"Drag and drop files", false};
inline constexpr BoolOption AltSetsColumnMode{Key::Options, u"Alt sets column mode", false};
inline constexpr BoolOption MaintainCaretColumn{Key::Options, u"Maintain caret column", false};
inline constexpr BoolOption WantTabs{Key::Options, u"Want tabs", false};
inline constexpr BoolOption SmartTabs{Key::Options, u"Smart tabs", false};
inline constexpr BoolOption SmartTabDelete{Key::Options, u"Smart tab delete", false};
inline constexpr BoolOption RightMouseMovesCursor{Key::Options, u"Right mouse moves cursor", false};
inline constexpr BoolOption EnhanceHomeKey{Key::Options, u"Enhance Home Key", false};
inline constexpr BoolOption HalfPageScroll{Key::Options, u"Half page scroll", false};
inline constexpr BoolOption ScrollByOneLess{Key::Options, u"Scroll by one less", false};
inline constexpr BoolOption ScrollPastEndOfFile{Key::Options, u"Scroll past end of file", false};
inline constexpr BoolOption ScrollPastEndOfLine{Key::Options, u"Scroll past end of line", false};
inline constexpr BoolOption ShowScrollHint{Key::Options, u"Show scroll hint", false};
inline constexpr BoolOption ScrollHintFollowsMouse{Key::Options, u"Scroll hint follows mouse", false};
inline constexpr BoolOption TabsToSpaces{Key::Options, u"Tabs to spaces", false};
inline constexpr BoolOption TrimTrailingSpaces{Key::Options, u"Trim trailing spaces", false};
inline constexpr BoolOption GroupUndo{Key::Options, u"Group undo", false};
inline constexpr BoolOption DisableScrollArrows{Key::Options, u"Disable scroll arrows", false};
inline constexpr BoolOption ShowSpecialChars{Key::Options, u"Show Special Chars", false};

// ---- options key: values only read ----------------------------------------------------------
inline constexpr BoolOption ParamCheck{Key::Options, u"ParamCheck", true};
inline constexpr TextOption EditorCharset{Key::Options, u"Editor Charset", u"Default"};
inline constexpr TextOption EditorFormat{Key::Options, u"Editor Format", u"Default"};
inline constexpr TextOption EditorEncoding{Key::Options, u"Editor Encoding", u"ANSI"};
// The main window's key store, the key generation dialog and the other key dialog.
inline constexpr TextOption CertificatesPathMainWindow{Key::Options, u"Certificates path ", u"."};
inline constexpr TextOption CertificatesPathKeyGeneration{Key::Options, u"Certificates path ", u"/keys/",
                                                          DefaultBase::ProgramFolder};
inline constexpr TextOption CertificatesPathKeyDialog{Key::Options, u"Certificates path ", u""};

// ---- query-builder key ----------------------------------------------------------------------
inline constexpr TextOption SyntaxSQLProvider{Key::AQB, u"Syntax SQL provider", u"ANSI 89"};
inline constexpr TextOption LinkPaintingStyle{Key::AQB, u"Link painting style", u"MS Access style"};
inline constexpr TextOption AddObjectListStyleDialog{Key::AQB, u"Add object list style", u"List style"};
inline constexpr TextOption AddObjectListStyleQueryBuilder{Key::AQB, u"Add object list style", u"Icon style"};
inline constexpr TextOption BkImageDarkness{Key::AQB, u"Bk image darkness", u"Light gray on White"};
inline constexpr TextOption BorderStyle{Key::AQB, u"Border style", u"3D style"};
inline constexpr BoolOption ShowFields{Key::AQB, u"Show Fields", true};
inline constexpr BoolOption ShowFrom{Key::AQB, u"Show From", true};
inline constexpr BoolOption IncludeSystemObjects{Key::AQB, u"Include System Objects", false};
inline constexpr BoolOption SchemaAutoExpand{Key::AQB, u"Schema AutoExpand ", false};
inline constexpr BoolOption DenyIntoClause{Key::AQB, u"Deny Into Clause", false};
inline constexpr TextOption IdentCaseSensitive{Key::AQB, u"Ident Case Sensitive", u"0"};   // decimal item index
inline constexpr BoolOption ExpandFieldsNodes{Key::AQB, u"Expand Fields Nodes", true};
inline constexpr BoolOption ExpandFromNodes{Key::AQB, u"Expand From Nodes", true};
inline constexpr BoolOption ExpandUeryNodes{Key::AQB, u"Expand uery Nodes", true};
inline constexpr BoolOption ExpandUnionsNodes{Key::AQB, u"Expand Unions Nodes", true};
inline constexpr BoolOption EnableWordWrap{Key::AQB, u"Enable word wrap", false};   // nothing reads or writes it

// ---- the items of the option combos, in their order --------------------------------------------
QStringList skinItems();            // "Disabled", "Office XP", "Windows XP"
QStringList syntaxItems();          // "PostgreSQL", "ANSI 92", "ANSI 89"
QStringList linkPaintingItems();
QStringList addObjectListItems();
QStringList bkImageDarknessItems();
QStringList borderStyleItems();
QStringList identCaseItems();       // "Sensitive lower Case", "Sensitive upper Case", "Non sensitive"

// Every value of the two keys once, with the options dialog's default where readers differ
// ("Certificates path ", which the dialog does not show, with the main window's default).
std::span<const BoolOption> allBoolOptions();
std::span<const TextOption> allTextOptions();

} // namespace opt
} // namespace qv
