/*
 * Shows a byte array as a fixed-font hex dump in a scroll area: a ruler of byte positions on top,
 * then one line per kBytesPerRow bytes with the offset, the bytes in hex and their printable
 * characters. Positions are counted in character cells of charWidth pixels. The constants below
 * fix each column's first cell, paintEvent draws every value at its own cell, and updateScrollBars
 * sizes its ranges from the same cells. rowText and rulerText give the same layout as plain
 * strings.
 */
#include "hexview.h"

#include "platform/store/atomicfile.h"

#include <QFontDatabase>
#include <QPainter>
#include <QScrollBar>

namespace qv {
namespace {

constexpr int kOffsetChars = 10;   // "0x" + 8 digits
constexpr int kGap = 2;            // characters between the columns
constexpr int kHexStart = kOffsetChars + kGap;
// Each byte takes three cells, two digits and a space, so the last byte's space plus kGap - 1
// cells form the gap before the ASCII column.
constexpr int kAsciiStart = kHexStart + THexView::kBytesPerRow * 3 + kGap - 1;

// Bytes 0x20 to 0x7e show as themselves; every other byte shows as a dot.
QChar asciiOf(quint8 byte) { return byte >= 0x20 && byte < 0x7f ? QChar(byte) : QLatin1Char('.'); }

} // namespace

THexView::THexView(QWidget *parent) : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("MPHexEditorEx"));
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void THexView::setData(const QByteArray &data)
{
    m_data = data;
    updateScrollBars();
    // New data is always shown from its first row.
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void THexView::loadFromFile(const QString &path) { setData(readWholeFile(path)); }

// Rounds up so a partial last row counts: 17 bytes at 16 per row give 2 rows, and empty data gives
// 0.
int THexView::rowCount() const { return int((m_data.size() + kBytesPerRow - 1) / kBytesPerRow); }

QString THexView::offsetText(qint64 offset)
{
    // Offset 32 gives "0x00000020", ten characters, matching kOffsetChars.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(offset, 8, 16, QLatin1Char('0'));
}

QString THexView::rulerText() const
{
    QString text = QString(kHexStart, QLatin1Char(' '));
    for (int i = 0; i < kBytesPerRow; ++i)
        text += QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0'));
    // Drops the space after the last position.
    text.chop(1);
    return text;
}

QString THexView::rowText(int row) const
{
    const qint64 start = qint64(row) * kBytesPerRow;
    // A negative row or one past the data gives an empty string.
    if (row < 0 || start >= m_data.size())
        return QString();
    QString hex, ascii;
    for (int i = 0; i < kBytesPerRow; ++i) {
        if (start + i < m_data.size()) {
            const quint8 byte = quint8(m_data[start + i]);
            hex += QStringLiteral("%1 ").arg(byte, 2, 16, QLatin1Char('0'));
            ascii += asciiOf(byte);
        } else {
            // Missing bytes on the last row are padded with three spaces, so the ASCII column
            // stays in place.
            hex += QStringLiteral("   ");
        }
    }
    return offsetText(start) + QString(kGap, QLatin1Char(' ')) + hex + QString(kGap - 1, QLatin1Char(' ')) + ascii;
}

int THexView::lineHeight() const { return fontMetrics().height() + 2; }
// Half the width of two hex digits, plus one pixel between cells.
int THexView::charWidth() const { return fontMetrics().horizontalAdvance(QStringLiteral("0f")) / 2 + 1; }

void THexView::updateScrollBars()
{
    // One line goes to the ruler, and at least one row counts as visible. A 200-pixel viewport
    // with 18-pixel lines holds 11 lines, which is 10 rows, so 100 rows give a range of 0 to 90,
    // where the value is the first row shown.
    const int visibleRows = qMax(1, viewport()->height() / lineHeight() - 1);   // less the ruler
    verticalScrollBar()->setRange(0, qMax(0, rowCount() - visibleRows));
    verticalScrollBar()->setPageStep(visibleRows);
    // The text reaches one cell past the ASCII column's last byte.
    const int textWidth = (kAsciiStart + kBytesPerRow + 1) * charWidth();
    horizontalScrollBar()->setRange(0, qMax(0, textWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

void THexView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBars();
}

void THexView::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int h = lineHeight(), w = charWidth();
    // Scrolling right shifts every cell left by the scrollbar's value in pixels.
    const int dx = -horizontalScrollBar()->value();
    const int ascent = fontMetrics().ascent() + 1;
    const QColor gridColor = palette().color(QPalette::Mid);
    const QColor offsetColor = palette().color(QPalette::Highlight);
    const QColor textColor = palette().color(QPalette::Text);
    // Every cell is placed on its own column, so the columns line up whatever the font.
    const auto cellX = [&](int column) { return dx + column * w; };

    painter.fillRect(QRect(0, 0, viewport()->width(), h), palette().color(QPalette::AlternateBase));
    painter.setPen(offsetColor);
    for (int i = 0; i < kBytesPerRow; ++i)
        painter.drawText(cellX(kHexStart + 3 * i), ascent, QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0')));

    const int first = verticalScrollBar()->value();
    // One extra row covers a partly visible row at the bottom.
    const int visible = viewport()->height() / h + 1;
    for (int r = 0; r < visible && first + r < rowCount(); ++r) {
        const qint64 start = qint64(first + r) * kBytesPerRow;
        const int y = (r + 1) * h;
        painter.setPen(offsetColor);
        painter.drawText(cellX(0), y + ascent, offsetText(start));
        painter.setPen(textColor);
        for (int i = 0; i < kBytesPerRow && start + i < m_data.size(); ++i) {
            const quint8 byte = quint8(m_data[start + i]);
            painter.drawText(cellX(kHexStart + 3 * i), y + ascent, QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')));
            painter.drawText(cellX(kAsciiStart + i), y + ascent, QString(asciiOf(byte)));
        }
        painter.setPen(gridColor);
        painter.drawLine(0, y + h - 1, viewport()->width(), y + h - 1);
    }
    painter.setPen(gridColor);
    // Separators run through the middle of the empty cell just before the hex and ASCII columns.
    for (int column : {kHexStart - 1, kAsciiStart - 1})
        painter.drawLine(cellX(column) + w / 2, 0, cellX(column) + w / 2, viewport()->height());
}

} // namespace qv
