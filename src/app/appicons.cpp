#include "appicons.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

namespace qv {
namespace {

struct Glyph {
    QString text;   // one or two letters, or empty for a standard icon
    QColor colour;
    QStyle::StandardPixmap standard = QStyle::SP_CustomBase;
};

const QHash<QString, Glyph> &glyphs()
{
    static const QHash<QString, Glyph> table = {
        {QStringLiteral("connect"), {QStringLiteral("C"), QColor(0x2e, 0x7d, 0x32)}},
        {QStringLiteral("disconnect"), {QStringLiteral("D"), QColor(0xc6, 0x28, 0x28)}},
        {QStringLiteral("password"), {QStringLiteral("P"), QColor(0x6a, 0x1b, 0x9a)}},
        {QStringLiteral("information"), {QString(), {}, QStyle::SP_MessageBoxInformation}},
        {QStringLiteral("commit"), {QString(), {}, QStyle::SP_DialogApplyButton}},
        {QStringLiteral("rollback"), {QString(), {}, QStyle::SP_DialogCancelButton}},
        {QStringLiteral("refresh"), {QString(), {}, QStyle::SP_BrowserReload}},
        {QStringLiteral("drop"), {QString(), {}, QStyle::SP_TrashIcon}},
        {QStringLiteral("rename"), {QStringLiteral("Rn"), QColor(0x45, 0x5a, 0x64)}},
        {QStringLiteral("truncate"), {QStringLiteral("Tr"), QColor(0xbf, 0x36, 0x0c)}},
        {QStringLiteral("count"), {QStringLiteral("#"), QColor(0x00, 0x69, 0x5c)}},
        {QStringLiteral("clipboard"), {QStringLiteral("Cb"), QColor(0x37, 0x47, 0x4f)}},
        {QStringLiteral("edit"), {QStringLiteral("E"), QColor(0x15, 0x65, 0xc0)}},
        {QStringLiteral("copyvalue"), {QStringLiteral("Cv"), QColor(0x37, 0x47, 0x4f)}},
        {QStringLiteral("open"), {QString(), {}, QStyle::SP_DialogOpenButton}},
        {QStringLiteral("save"), {QString(), {}, QStyle::SP_DialogSaveButton}},
        {QStringLiteral("saveas"), {QStringLiteral("S+"), QColor(0x15, 0x65, 0xc0)}},
        {QStringLiteral("new"), {QString(), {}, QStyle::SP_FileIcon}},
        {QStringLiteral("templates"), {QStringLiteral("Tp"), QColor(0x8d, 0x6e, 0x63)}},
        {QStringLiteral("output"), {QStringLiteral("Out"), QColor(0x42, 0x42, 0x42)}},
        {QStringLiteral("sqleditor"), {QStringLiteral("SQL"), QColor(0x0d, 0x47, 0xa1)}},
        {QStringLiteral("pgeditor"), {QStringLiteral("PL"), QColor(0x28, 0x35, 0x93)}},
        {QStringLiteral("history"), {QStringLiteral("H"), QColor(0x5d, 0x40, 0x37)}},
        {QStringLiteral("export"), {QStringLiteral("Ex"), QColor(0x00, 0x83, 0x8f)}},
        {QStringLiteral("transfer"), {QStringLiteral("Tx"), QColor(0x00, 0x83, 0x8f)}},
        {QStringLiteral("clone"), {QStringLiteral("Cl"), QColor(0x00, 0x83, 0x8f)}},
        {QStringLiteral("querybuilder"), {QStringLiteral("Q"), QColor(0xef, 0x6c, 0x00)}},
        {QStringLiteral("masterdetail"), {QStringLiteral("MD"), QColor(0xef, 0x6c, 0x00)}},
        {QStringLiteral("sessions"), {QStringLiteral("Se"), QColor(0x55, 0x8b, 0x2f)}},
        {QStringLiteral("statistics"), {QStringLiteral("St"), QColor(0x55, 0x8b, 0x2f)}},
        {QStringLiteral("datasync"), {QStringLiteral("DS"), QColor(0x6a, 0x1b, 0x9a)}},
        {QStringLiteral("compare"), {QStringLiteral("SS"), QColor(0x6a, 0x1b, 0x9a)}},
        {QStringLiteral("optimize"), {QStringLiteral("Op"), QColor(0x2e, 0x7d, 0x32)}},
        {QStringLiteral("reindex"), {QStringLiteral("Ri"), QColor(0x2e, 0x7d, 0x32)}},
        {QStringLiteral("options"), {QStringLiteral("O"), QColor(0x54, 0x6e, 0x7a)}},
        {QStringLiteral("formatoptions"), {QStringLiteral("Fo"), QColor(0x54, 0x6e, 0x7a)}},
        {QStringLiteral("keys"), {QStringLiteral("K"), QColor(0x79, 0x55, 0x48)}},
        {QStringLiteral("comparefiles"), {QStringLiteral("<>"), QColor(0x45, 0x5a, 0x64)}},
        {QStringLiteral("exit"), {QString(), {}, QStyle::SP_DialogCloseButton}},
        {QStringLiteral("print"), {QStringLiteral("Pr"), QColor(0x42, 0x42, 0x42)}},
        {QStringLiteral("printsetup"), {QStringLiteral("Ps"), QColor(0x42, 0x42, 0x42)}},
        {QStringLiteral("reportdesign"), {QStringLiteral("Rd"), QColor(0x42, 0x42, 0x42)}},
        {QStringLiteral("undo"), {QString(), {}, QStyle::SP_ArrowBack}},
        {QStringLiteral("redo"), {QString(), {}, QStyle::SP_ArrowForward}},
        {QStringLiteral("cut"), {QStringLiteral("X"), QColor(0xc6, 0x28, 0x28)}},
        {QStringLiteral("copy"), {QStringLiteral("Cp"), QColor(0x15, 0x65, 0xc0)}},
        {QStringLiteral("paste"), {QStringLiteral("Pa"), QColor(0x15, 0x65, 0xc0)}},
        {QStringLiteral("selectall"), {QStringLiteral("A"), QColor(0x15, 0x65, 0xc0)}},
        {QStringLiteral("clear"), {QStringLiteral("Cr"), QColor(0x75, 0x75, 0x75)}},
        {QStringLiteral("find"), {QStringLiteral("F"), QColor(0xf9, 0xa8, 0x25)}},
        {QStringLiteral("findprevious"), {QStringLiteral("F<"), QColor(0xf9, 0xa8, 0x25)}},
        {QStringLiteral("findnext"), {QStringLiteral("F>"), QColor(0xf9, 0xa8, 0x25)}},
        {QStringLiteral("replace"), {QStringLiteral("R"), QColor(0xf9, 0xa8, 0x25)}},
        {QStringLiteral("help"), {QString(), {}, QStyle::SP_DialogHelpButton}},
        {QStringLiteral("web"), {QStringLiteral("W"), QColor(0x02, 0x77, 0xbd)}},
        {QStringLiteral("forum"), {QStringLiteral("Fm"), QColor(0x02, 0x77, 0xbd)}},
        {QStringLiteral("facebook"), {QStringLiteral("f"), QColor(0x3b, 0x59, 0x98)}},
        {QStringLiteral("twitter"), {QStringLiteral("t"), QColor(0x1d, 0xa1, 0xf2)}},
        {QStringLiteral("linkedin"), {QStringLiteral("in"), QColor(0x00, 0x77, 0xb5)}},
        {QStringLiteral("cascade"), {QStringLiteral("Ca"), QColor(0x45, 0x5a, 0x64)}},
        {QStringLiteral("tileh"), {QStringLiteral("="), QColor(0x45, 0x5a, 0x64)}},
        {QStringLiteral("tilev"), {QStringLiteral("||"), QColor(0x45, 0x5a, 0x64)}},
        {QStringLiteral("closewindow"), {QString(), {}, QStyle::SP_TitleBarCloseButton}},
        {QStringLiteral("minimizeall"), {QString(), {}, QStyle::SP_TitleBarMinButton}},
        {QStringLiteral("arrange"), {QStringLiteral("Ar"), QColor(0x45, 0x5a, 0x64)}},
        {QStringLiteral("gotoline"), {QStringLiteral("G"), QColor(0x37, 0x47, 0x4f)}},
        {QStringLiteral("fold"), {QStringLiteral("-"), QColor(0x37, 0x47, 0x4f)}},
        {QStringLiteral("unfold"), {QStringLiteral("+"), QColor(0x37, 0x47, 0x4f)}},
        {QStringLiteral("wordwrap"), {QStringLiteral("Ww"), QColor(0x37, 0x47, 0x4f)}},
    };
    return table;
}

QPixmap drawGlyph(const Glyph &glyph, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    painter.fillPath(frame, glyph.colour);
    QFont font = QApplication::font();
    font.setBold(true);
    font.setPixelSize(glyph.text.size() > 2 ? size * 5 / 16 : glyph.text.size() > 1 ? size * 7 / 16 : size * 11 / 16);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, glyph.text);
    return pixmap;
}

} // namespace

QIcon actionIcon(const QString &key)
{
    const auto it = glyphs().constFind(key);
    if (it == glyphs().constEnd())
        return QIcon();
    if (it->text.isEmpty())
        return QApplication::style()->standardIcon(it->standard);
    QIcon icon;
    for (int size : {16, 24, 32})
        icon.addPixmap(drawGlyph(*it, size));
    return icon;
}

} // namespace qv
