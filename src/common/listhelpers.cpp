/*
 * Text, list and view helpers for the windows. The text helpers search string lists by locale
 * comparison, cut and repeat texts, and expand "&name" variables by asking the user through the
 * prompts service. The view helpers add columns to grid and tree views, fill and count check
 * boxes, and give items their images. The tree column count lives in a dynamic property of the
 * view. Every widget helper dereferences its widget, so none takes null.
 */
#include "listhelpers.h"

#include "platform/ui/prompts.h"

#include <QComboBox>
#include <QHeaderView>
#include <QIcon>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableView>
#include <QTreeWidget>

namespace qv {

int IndexOfText(const QStringList &list, const QString &text)
{
    for (int i = 0; i < list.size(); ++i)
        if (QString::localeAwareCompare(list[i], text) == 0)
            return i;
    return -1;
}

int IndexOfTextNoCase(const QStringList &list, const QString &text)
{
    const QString lower = text.toLower();
    for (int i = 0; i < list.size(); ++i)
        if (QString::localeAwareCompare(list[i].toLower(), lower) == 0)
            return i;
    return -1;
}

bool HasSection(const QString &text) { return text.contains(QLatin1Char('[')); }

QString TextBefore(const QString &text, const QString &separator)
{
    // An empty separator would be found at 0 and cut the whole text, so it counts as absent and
    // the text comes back whole; "a=b" with "=" gives "a".
    const qsizetype at = separator.isEmpty() ? -1 : text.indexOf(separator);
    return at < 0 ? text : text.left(at);
}

QString IncludeBackslash(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString RepeatString(int count, const QString &text) { return count > 0 ? text.repeated(count) : QString(); }

QString SubstituteVariables(const QString &templateText)
{
    QString result;
    QStringList names, values;
    qsizetype i = 0;
    // The template is read once: plain characters are copied, and each "&" starts a variable
    // running up to the next blank. That blank is not consumed and is copied on the next pass. For
    // example "a &x b &X" asks once for "&x" (the name keeps its "&"), and the answer "1" gives "a
    // 1 b 1".
    while (i < templateText.size()) {
        if (templateText[i] != QLatin1Char('&')) {
            result += templateText[i++];
            continue;
        }
        qsizetype end = templateText.indexOf(QLatin1Char(' '), i);
        if (end < 0)
            end = templateText.size();
        const QString name = templateText.mid(i, end - i);
        const int known = IndexOfTextNoCase(names, name);
        if (known >= 0) {
            result += values[known];
        } else {
            // A cancelled box still stores its empty value, so that name is not asked again.
            const QString value = prompts()
                                      .inputText(QStringLiteral("Parameters ..."), QStringLiteral("Value for ") + name,
                                                 QString())
                                      .value_or(QString());
            names << name;
            values << value;
            result += value;
        }
        i = end;
    }
    return result;
}

int AddGridColumn(QTableView *view, const QString &caption, int width)
{
    // A missing model, or one that is not a QStandardItemModel, is replaced by a new model owned
    // by the view.
    auto *model = qobject_cast<QStandardItemModel *>(view->model());
    if (!model) {
        model = new QStandardItemModel(view);
        view->setModel(model);
    }
    const int column = model->columnCount();
    model->setColumnCount(column + 1);
    model->setHeaderData(column, Qt::Horizontal, caption);
    view->setColumnWidth(column, width);
    return column;
}

int ComboIndexOf(QComboBox *combo, const QString &text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (QString::compare(combo->itemText(i), text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void CheckAllItems(QListWidget *list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int CountChecked(QListWidget *list)
{
    int count = 0;
    for (int i = 0; i < list->count(); ++i)
        count += list->item(i)->checkState() == Qt::Checked;
    return count;
}

void AddListViewColumn(QTreeWidget *view, const QString &caption, int width)
{
    // a new tree widget already has one unnamed column: the first added column takes it
    const int column = view->property("listViewColumns").toInt();
    // Reading the property before the first call gives 0, and this stored count tracks the added
    // columns, not columnCount, which is already 1 on a new widget.
    view->setProperty("listViewColumns", column + 1);
    view->setColumnCount(column + 1);
    view->headerItem()->setText(column, caption);
    view->setColumnWidth(column, width);
    view->header()->setStretchLastSection(true);
}

void AddListViewItem(QTreeWidget *view, const QString &caption, int imageIndex)
{
    const bool updates = view->updatesEnabled();
    view->setUpdatesEnabled(false);
    auto *item = new QTreeWidgetItem(view, QStringList(caption));
    // The index is stored even when no image matches; a negative or too large index just leaves
    // the item without an icon.
    item->setData(0, kImageIndexRole, imageIndex);
    const QList<QIcon> images = view->property(kListViewImagesProperty).value<QList<QIcon>>();
    if (imageIndex >= 0 && imageIndex < images.size())
        item->setIcon(0, images[imageIndex]);
    view->setUpdatesEnabled(updates);
}

} // namespace qv
