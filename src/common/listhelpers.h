#pragma once
#include <QString>
#include <QStringList>
#include <Qt>

class QComboBox;
class QListWidget;
class QTableView;
class QTreeWidget;

namespace qv {

// ---- text helpers -----------------------------------------------------------------------------
// Index of the first item equal to the text (locale comparison, case-sensitive), or -1.
int IndexOfText(const QStringList &list, const QString &text);
// The same after lower-casing both sides.
int IndexOfTextNoCase(const QStringList &list, const QString &text);
// True when the text contains "[".
bool HasSection(const QString &text);
// The characters in front of the first occurrence of `separator` (the whole text without one).
QString TextBefore(const QString &text, const QString &separator);
// A folder text with the path separator "/" at its end (an empty text gives "/").
QString IncludeBackslash(const QString &folder);
// The text repeated `count` times (empty for a count of 0 or less).
QString RepeatString(int count, const QString &text);

// Replaces each variable of a template with a value asked from the user. A variable is "&"
// and every character after it up to the next blank or the end of the text (line breaks and
// punctuation included). Each name is asked once, ignoring letter case, through an input box
// "Parameters ..." with the prompt "Value for " + name; Cancel gives an empty value.
QString SubstituteVariables(const QString &templateText);

// ---- grid and list helpers ------------------------------------------------------------------
// Adds a column with the caption and width to a grid view (its model is a
// QStandardItemModel; one is made when the view has none). Returns the column's index.
int AddGridColumn(QTableView *view, const QString &caption, int width);
// Index of the first item equal to the text ignoring letter case, or -1.
int ComboIndexOf(QComboBox *combo, const QString &text);
// Sets every item's check state to the flag / counts the checked items.
void CheckAllItems(QListWidget *list, bool checked);
int CountChecked(QListWidget *list);

// The images a list view draws, by index: a QList<QIcon> in this property of the view.
inline constexpr const char *kListViewImagesProperty = "smallImages";
// Each item keeps its image index under this role of column 0.
inline constexpr int kImageIndexRole = Qt::UserRole + 1;
// Adds a column with the width and caption; the last column fills the remaining width.
void AddListViewColumn(QTreeWidget *view, const QString &caption, int width);
// Adds an item with the caption and the image of that index.
void AddListViewItem(QTreeWidget *view, const QString &caption, int imageIndex);

} // namespace qv
