/*
 * Builds the about box entirely in code: a framed panel holding a drawn picture and three labels,
 * with a close button below it. The layout fixes the box's size to its content. On every show the
 * labels are filled from the class constants and the box is centred on the primary screen. The
 * close button and a mouse release on the picture both reject the dialog.
 */
#include "formaboutbox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace qv {
namespace {

// The box's picture: drawn, so the program ships no image file for it.
QPixmap aboutPicture()
{
    // The gradient, the circle and the letter are all placed inside this 360 by 120 pixel frame.
    // Resizing it means moving the circle's centre (300, 60) and the text rectangle as well.
    QPixmap picture(360, 120);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, 360, 120);
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x4f, 0x9a, 0xc8));
    painter.fillRect(picture.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    // A radius of 80 around (300, 60) reaches past the right edge (x up to 380) and past the top
    // and bottom (y from -20 to 140). Only part of the circle is visible.
    painter.drawEllipse(QPointF(300, 60), 80, 80);
    QFont font = painter.font();
    font.setPointSize(44);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(16, 0, 120, 120), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Q"));
    return picture;
}

} // namespace

TforAboutBox::TforAboutBox(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("forAboutBox"));
    setWindowTitle(QStringLiteral("About"));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Box);
    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(aboutPicture());
    // QLabel has no click signal. This filter is what turns a release on the picture into
    // Image1Click.
    Image1->installEventFilter(this);
    lblVer = new QLabel(Panel1);
    lblVer->setObjectName(QStringLiteral("lblVer"));
    QFont nameFont = lblVer->font();
    nameFont.setPointSize(nameFont.pointSize() + 4);
    nameFont.setBold(true);
    lblVer->setFont(nameFont);
    lblAppName = new QLabel(Panel1);
    lblAppName->setObjectName(QStringLiteral("lblAppName"));
    lblProdVer = new QLabel(Panel1);
    lblProdVer->setObjectName(QStringLiteral("lblProdVer"));

    auto *panelLayout = new QVBoxLayout(Panel1);
    panelLayout->addWidget(Image1);
    panelLayout->addWidget(lblVer);
    panelLayout->addWidget(lblAppName);
    panelLayout->addWidget(lblProdVer);

    btnclose = new QPushButton(QStringLiteral("Close"), this);
    btnclose->setObjectName(QStringLiteral("btnclose"));
    btnclose->setDefault(true);   // Enter closes; Esc closes as the dialog's cancel
    connect(btnclose, &QPushButton::clicked, this, &TforAboutBox::btncloseClick);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Panel1);
    layout->addWidget(btnclose, 0, Qt::AlignHCenter);
    // SetFixedSize stops the user from resizing the box, and the box follows the labels' size
    // hints whenever their text changes.
    layout->setSizeConstraint(QLayout::SetFixedSize);   // sized to its content
}

void TforAboutBox::showEvent(QShowEvent *event)
{
    // The labels are refilled on every show, always from the same constants.
    FormShow();
    QDialog::showEvent(event);
    // frameGeometry includes the window frame, so the whole box is centred. With no primary
    // screen, the box stays wherever the window system placed it.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect bounds = frameGeometry();
        bounds.moveCenter(screen->availableGeometry().center());
        move(bounds.topLeft());
    }
}

// The name goes to lblVer and the version to lblAppName (as the box has always had them).
void TforAboutBox::FormShow()
{
    lblVer->setText(kProductName);
    lblAppName->setText(kVersionText);
    lblProdVer->setText(kEditionText);
}

bool TforAboutBox::eventFilter(QObject *watched, QEvent *event)
{
    // Only the release on the picture is consumed. Every other event, on the picture or on any
    // other watched object, goes on to QDialog.
    if (watched == Image1 && event->type() == QEvent::MouseButtonRelease) {
        Image1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TforAboutBox::btncloseClick() { reject(); }
void TforAboutBox::Image1Click() { reject(); }

} // namespace qv
