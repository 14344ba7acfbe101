/*
 * Backs the option vocabulary. StrToInt turns decimal text into a number or throws EConvertError.
 * keyPath picks the registry path for a Key. Each option's read and write forward its value name,
 * default and path to the registry functions. The option tables list each value name once and are
 * exposed as spans.
 */
#include "options.h"

#include "platform/store/programfolder.h"

#include <array>

namespace qv {

int StrToInt(const QString &text)
{
    bool ok = false;
    // The text is trimmed first, so " 24 " gives 24. A text that is empty, not base 10 or out of
    // int range fails, and the message quotes the untrimmed text.
    const int number = text.trimmed().toInt(&ok, 10);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
    return number;
}

namespace opt {

const QString &keyPath(Key key) { return key == Key::Options ? kOptionsKey : kAqbKey; }

bool BoolOption::read() const { return ReadUserBool(valueName(), defaultValue, keyPath(key)); }
bool BoolOption::readOrDefault() const { return ReadUserBoolOrDefault(valueName(), defaultValue, keyPath(key)); }
void BoolOption::write(bool value) const { WriteUserBool(valueName(), value, keyPath(key)); }

QString TextOption::defaultValue() const
{
    const QString text = QString::fromUtf16(defaultText);
    // A ProgramFolder default is appended to the program folder, so ProjectDirectory defaults to
    // the program folder followed by "/Projects/".
    return base == DefaultBase::ProgramFolder ? programFolder() + text : text;
}

QString TextOption::read() const { return ReadUserString(valueName(), defaultValue(), keyPath(key)); }
QString TextOption::readOrDefault() const { return ReadUserStringOrDefault(valueName(), defaultValue(), keyPath(key)); }
// Two failures can throw: read throws RegistryTypeError and the conversion throws EConvertError;
// RowSize unset gives 20.
int TextOption::readInteger() const { return StrToInt(read()); }
void TextOption::write(const QString &value) const { WriteUserString(valueName(), value, keyPath(key)); }

QStringList skinItems() { return {QStringLiteral("Disabled"), QStringLiteral("Office XP"), QStringLiteral("Windows XP")}; }
QStringList syntaxItems() { return {QStringLiteral("PostgreSQL"), QStringLiteral("ANSI 92"), QStringLiteral("ANSI 89")}; }
QStringList linkPaintingItems()
{
    return {QStringLiteral("Simple style"), QStringLiteral("MS Access style"),
            QStringLiteral("SQL Server Enterpise Manager style")};
}
QStringList addObjectListItems()
{
    return {QStringLiteral("Icon style"), QStringLiteral("Small Icon style"), QStringLiteral("List style"),
            QStringLiteral("Report style")};
}
QStringList bkImageDarknessItems()
{
    return {QStringLiteral("Light gray on White"), QStringLiteral("Dark gray on Light gray"),
            QStringLiteral("Light gray on Dark gray")};
}
QStringList borderStyleItems()
{
    return {QStringLiteral("3D style"), QStringLiteral("Flat style"), QStringLiteral("Ultraflat style"),
            QStringLiteral("No border")};
}
QStringList identCaseItems()
{
    return {QStringLiteral("Sensitive lower Case"), QStringLiteral("Sensitive upper Case"),
            QStringLiteral("Non sensitive")};
}

namespace {

// Where several constants share a value name, only one appears here (FetchAllRecordsDialog,
// UserCalendarEditorDialog, AddObjectListStyleDialog, CertificatesPathMainWindow), so each value
// name is listed once.
constexpr std::array kBoolOptions{
    SQLTrace, FetchAllRecordsDialog, ShowAllDatabases, NotifyActive,
    WantsReturns, RowAutoHeight, AutoSearch, GroupFooters, ColumnAutoWidth, RowSizing, NextCellOnPressingTab,
    NextCellOnPressingEnter, FocusFirtsCellOnNewRecord, GroupRowStyle, FilterValueList, ValueListForForeingKeys,
    CellHints, ColumnsBestFit, UserCalendarEditorDialog, RowNumber,
    GutterVisible, AutoSize, ShowLines, StartAtZero, ShowLeadingZeros, AutoCorrect, AutoIndent,
    DragAndDropEditing, DragAndDropFiles, AltSetsColumnMode, MaintainCaretColumn, WantTabs, SmartTabs,
    SmartTabDelete, RightMouseMovesCursor, EnhanceHomeKey, HalfPageScroll, ScrollByOneLess, ScrollPastEndOfFile,
    ScrollPastEndOfLine, ShowScrollHint, ScrollHintFollowsMouse, TabsToSpaces, TrimTrailingSpaces, GroupUndo,
    DisableScrollArrows, ShowSpecialChars,
    ParamCheck,
    ShowFields, ShowFrom, IncludeSystemObjects, SchemaAutoExpand, DenyIntoClause, ExpandFieldsNodes,
    ExpandFromNodes, ExpandUeryNodes, ExpandUnionsNodes, EnableWordWrap,
};

constexpr std::array kTextOptions{
    DefaultDataBasePort, MenuSkin, SkinType, ProjectDirectory, BackupDirectory,
    RowSize,
    EditorFont, FontSize, TabWidth, ExtraLines, RightEdge,
    EditorCharset, EditorFormat, EditorEncoding, CertificatesPathMainWindow,
    SyntaxSQLProvider, LinkPaintingStyle, AddObjectListStyleDialog, BkImageDarkness, BorderStyle, IdentCaseSensitive,
};

} // namespace

// The arrays have static storage, so the returned spans stay valid for the whole program.
std::span<const BoolOption> allBoolOptions() { return kBoolOptions; }
std::span<const TextOption> allTextOptions() { return kTextOptions; }

} // namespace opt
} // namespace qv
