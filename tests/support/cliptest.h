#pragma once
// Header only: finds texts a window cuts off — buttons, check and radio boxes, labels and
// group captions narrower than their text needs — once the window is shown and laid out.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QStringList>
#include <QTableView>
#include <QStyle>
#include <QWidget>

namespace qv::test {

// The visible controls of `window` whose text does not fit, as "objectName 'text'".
inline QStringList clippedTexts(QWidget &window)
{
    QApplication::processEvents();
    QStringList clipped;
    auto note = [&](QWidget *w, const QString &text) { clipped << w->objectName() + QStringLiteral(" '") + text + '\''; };
    for (QWidget *w : window.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&window) || w->width() == 0)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(w)) {
            if (button->text().isEmpty())
                continue;
            // check and radio boxes need their whole size hint; a push button its text (the
            // style's minimum button width is no text of its own)
            const bool box = qobject_cast<QCheckBox *>(w) || qobject_cast<QRadioButton *>(w);
            const int needed = box ? button->sizeHint().width()
                                   : button->fontMetrics().horizontalAdvance(QString(button->text()).remove('&')) + 6 +
                                         (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
            if (button->width() < needed)
                note(w, button->text());
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            if (!label->wordWrap() && !label->text().isEmpty() && label->pixmap().isNull() &&
                label->width() < label->sizeHint().width())
                note(w, label->text());
        } else if (auto *group = qobject_cast<QGroupBox *>(w)) {
            const int needed = group->fontMetrics().horizontalAdvance(group->title()) + 16;
            if (!group->title().isEmpty() && group->width() < needed)
                note(w, group->title());
        }
    }
    return clipped;
}

namespace detail {

// The captions of the shown columns narrower than their caption or `cellWidth(column)`.
template <class CellWidth>
QStringList clippedColumnsBy(QTableView &view, CellWidth cellWidth)
{
    QApplication::processEvents();
    QStringList clipped;
    for (int c = 0; view.model() && c < view.model()->columnCount(); ++c) {
        if (view.isColumnHidden(c))
            continue;
        if (view.columnWidth(c) < qMax(cellWidth(c), view.horizontalHeader()->sectionSizeHint(c)))
            clipped << view.model()->headerData(c, Qt::Horizontal).toString();
    }
    return clipped;
}

} // namespace detail

// The columns of a shown table whose cells or caption do not fit, as "caption".
inline QStringList clippedColumns(QTableView &view)
{
    return detail::clippedColumnsBy(view, [&](int c) { return static_cast<QAbstractItemView &>(view).sizeHintForColumn(c); });
}

// The columns of a shown table whose caption or cell in `row` does not fit, as "caption": for
// tables whose other rows are not the test's own (a long value there may be capped by design).
inline QStringList clippedColumnsInRow(QTableView &view, int row)
{
    return detail::clippedColumnsBy(view, [&](int c) { return view.sizeHintForIndex(view.model()->index(row, c)).width(); });
}

} // namespace qv::test
