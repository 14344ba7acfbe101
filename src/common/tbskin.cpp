/*
 * Applies the toolbar skin by restyling every toolbar and menu bar of a window, with all of their
 * descendant widgets. It uses one shared Fusion style and a palette chosen by skin type.
 * setSkinType stores the type and then applies it to the target window, or to the main window when
 * no target is set. When neither exists, the type is only stored. A type other than 1 or 2 gives
 * each bar the application's palette and a null style.
 */
#include "tbskin.h"

#include "iformppal.h"

#include <QApplication>
#include <QMenuBar>
#include <QPalette>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QToolBar>

namespace qv {
namespace {

// Qt does not take ownership of a style set on a widget: the skin's style lives with the application.
QStyle *skinStyle()
{
    // The QPointer becomes null if the style is destroyed (for example, along with qApp), so the
    // next call creates a new one.
    static QPointer<QStyle> style;
    if (!style) {
        style = QStyleFactory::create(QStringLiteral("Fusion"));
        // create can return null. The parent is set only when an application object exists.
        if (style && qApp)
            style->setParent(qApp);
    }
    return style;
}

QPalette skinPalette(int skinType)
{
    // Starts from the style's standard palette and then overrides only Window, Button and
    // Highlight.
    QPalette palette = skinStyle() ? skinStyle()->standardPalette() : QApplication::palette();
    if (skinType == 2) {
        palette.setColor(QPalette::Window, QColor(214, 227, 247));
        palette.setColor(QPalette::Button, QColor(196, 214, 242));
        palette.setColor(QPalette::Highlight, QColor(49, 106, 197));
    } else {
        palette.setColor(QPalette::Window, QColor(246, 245, 242));
        palette.setColor(QPalette::Button, QColor(238, 237, 233));
        palette.setColor(QPalette::Highlight, QColor(182, 189, 210));
    }
    return palette;
}

void styleTree(QWidget *widget, QStyle *style, const QPalette &palette)
{
    widget->setStyle(style);
    widget->setPalette(palette);
    // Recurses one level at a time through direct children, so each descendant is styled exactly
    // once per bar.
    for (QWidget *child : widget->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        styleTree(child, style, palette);
}

} // namespace

void TTBSkin::setSkinType(int skinType)
{
    m_skinType = skinType;
    QWidget *window = m_target ? m_target : (formppal ? formppal->mainWidget() : nullptr);
    if (window)
        apply(window);
}

void TTBSkin::apply(QWidget *window) const
{
    const bool skinned = m_skinType == 1 || m_skinType == 2;
    QStyle *style = skinned ? skinStyle() : nullptr;   // nullptr: back to the application's style
    const QPalette palette = skinned ? skinPalette(m_skinType) : QApplication::palette();
    QList<QWidget *> bars;
    for (QToolBar *bar : window->findChildren<QToolBar *>())
        bars << bar;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        bars << bar;
    for (QWidget *bar : bars)
        styleTree(bar, style, palette);
}

TTBSkin &tbSkin()
{
    static TTBSkin skin;
    return skin;
}

} // namespace qv
