/*
 * Builds the Error Manager by hand and places the controls with fixed pixel geometry in
 * layoutControls. Showing or hiding the details grows or shrinks the window height. The exception
 * stack is copied when the dialog is constructed. The details report (system information, a
 * separator line and the stack) is built the first time the dialog is shown or the report is
 * copied, and building it enables Send. ShowErrorDialog falls back to stderr without a widget
 * application, and re-posts itself to the user-interface thread when called from another thread.
 */
#include "frmerrormanagerex.h"

#include "exceptionstack.h"
#include "guard.h"
#include "platform/ui/prompts.h"
#include "systeminfo.h"
#include "urlopener.h"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QThread>

#include <cstdio>

namespace qv {
namespace {

constexpr int kClientWidth = 472;
constexpr int kClientHeight = 259;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonStep = 27;
constexpr int kTextLeft = 57;        // the icon sits left of it: 32 pixels wide, 15 pixels apart
constexpr int kIconGap = 15;
constexpr int kIconSize = 32;
constexpr int kBevelTop = 114;
constexpr int kDetailsTop = 120;

// shortHint keeps only the part before "|" as the Details tooltip.
const QString kDetailsHint = QStringLiteral("Show or hide additional information|");

// section(…, 0, 0) returns the text before the first "|"; a hint with no "|" comes back whole.
QString shortHint(const QString &hint) { return hint.section(QLatin1Char('|'), 0, 0); }

} // namespace

TExceptionDialog::TExceptionDialog(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TExceptionDialog"));
    setWindowTitle(QStringLiteral("Error Manager"));
    setMinimumWidth(200);

    TextLabel = new QPlainTextEdit(this);
    TextLabel->setObjectName(QStringLiteral("TextLabel"));
    TextLabel->setReadOnly(true);
    TextLabel->setFrameShape(QFrame::NoFrame);
    TextLabel->setBackgroundRole(QPalette::Window);
    TextLabel->viewport()->setBackgroundRole(QPalette::Window);
    TextLabel->setToolTip(QStringLiteral("Use Ctrl+C to copy the report to the clipboard"));
    // the server's hints come indented by a tab: a small indent, not the 80-pixel default
    TextLabel->setTabStopDistance(TextLabel->fontMetrics().horizontalAdvance(QLatin1Char(' ')) * 4);

    const auto makeButton = [this](const char *name, const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        // Auto-default is off for every button, so only OK, made the default below, answers Enter.
        button->setAutoDefault(false);
        return button;
    };
    OkBtn = makeButton("OkBtn", QStringLiteral("&OK"));
    OkBtn->setDefault(true);
    SendBtn = makeButton("SendBtn", QStringLiteral("&Send"));
    SendBtn->setEnabled(false);   // enabled when the details are complete
    Button1 = makeButton("Button1", QStringLiteral("&Copy "));
    DetailsBtn = makeButton("DetailsBtn", QStringLiteral("&Details"));
    DetailsBtn->setEnabled(false);
    DetailsBtn->setToolTip(shortHint(kDetailsHint));

    BevelDetails = new QFrame(this);
    BevelDetails->setObjectName(QStringLiteral("BevelDetails"));
    BevelDetails->setFrameShape(QFrame::HLine);
    BevelDetails->setFrameShadow(QFrame::Sunken);

    DetailsMemo = new QPlainTextEdit(this);
    DetailsMemo->setObjectName(QStringLiteral("DetailsMemo"));
    DetailsMemo->setReadOnly(true);
    DetailsMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    DetailsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DetailsMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed(QStringLiteral("Courier New"));
    fixed.setStyleHint(QFont::Monospace);
    DetailsMemo->setFont(fixed);
    QPalette white = DetailsMemo->palette();
    white.setColor(QPalette::Base, Qt::white);
    DetailsMemo->setPalette(white);

    connect(OkBtn, &QPushButton::clicked, this, [this] { guarded([&] { accept(); }); });
    connect(SendBtn, &QPushButton::clicked, this, [this] { guarded([&] { SendBtnClick(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([&] { CopyReportToClipboard(); }); });
    connect(DetailsBtn, &QPushButton::clicked, this, [this] { guarded([&] { DetailsBtnClick(); }); });

    // key preview: Ctrl+C copies the report whichever control has the focus
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);

    // A copy taken now, so a later throw on this thread while the dialog is open does not change
    // the stack it reports.
    m_stack = lastExceptionStack();

    // FormCreate
    resize(kClientWidth, kClientHeight);
    layoutControls();   // a hidden widget gets its resize event only when shown
    // The design height, 259, is remembered as the expanded height before the first collapse.
    m_fullClientHeight = height();
    // Starts collapsed. With m_collapsedHeight still 0, setDetailsVisible sizes the window to end
    // at the bevel's top, 114, and stores that as the collapsed height.
    setDetailsVisible(false);
}

void TExceptionDialog::setDerror(const QString &message)
{
    QString text = message;
    // CR LF is replaced first, then lone CR. "a\r\nb\rc" becomes three lines with no extra empty
    // line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    TextLabel->setPlainText(text);
    UpdateMessageScrollBars();
}

void TExceptionDialog::setDetailsVisible(bool visible)
{
    const bool wasVisible = m_detailsVisible;
    m_detailsVisible = visible;
    QString caption = DetailsBtn->text();
    // Strips the arrows added last time, so "&Details >>" goes back to "&Details" before the arrow
    // for the new state is added.
    caption.remove(QLatin1Char('<')).remove(QLatin1Char('>'));
    caption = caption.trimmed();
    if (visible) {
        const QScreen *shown = screen();
        // Expanded, the window may not be shorter than 100 pixels below the collapsed height, nor
        // taller than the screen's available height.
        setMinimumHeight(m_collapsedHeight + 100);
        setMaximumHeight(shown ? shown->availableGeometry().height() : QWIDGETSIZE_MAX);
        caption = QStringLiteral("<< ") + caption;
        resize(width(), m_fullClientHeight);
        // The memo fills down to 3 pixels above the bottom: 259 − 120 − 3 = 136 pixels at the
        // design size.
        DetailsMemo->resize(DetailsMemo->width(), m_fullClientHeight - DetailsMemo->y() - 3);
    } else {
        // The expanded height is saved only when collapsing from the expanded state, or on the
        // first collapse. A height the user set while expanded is then restored on the next
        // expand.
        if (wasVisible || m_collapsedHeight == 0)
            m_fullClientHeight = height();
        caption += QStringLiteral(" >>");
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        if (m_collapsedHeight > 0) {
            resize(width(), m_collapsedHeight);
        } else {
            // The bevel sits at 114, so the collapsed window ends just above it and hides the
            // bevel and the memo.
            resize(width(), BevelDetails->y());
            m_collapsedHeight = height();
        }
        // Equal minimum and maximum lock the collapsed height while the width stays free.
        setMinimumHeight(m_collapsedHeight);
        setMaximumHeight(m_collapsedHeight);
    }
    DetailsBtn->setText(caption);
    DetailsMemo->setEnabled(visible);
    layoutControls();
}

QString TExceptionDialog::ReportAsText() const
{
    QString report = TextLabel->toPlainText();
    const QString details = DetailsMemo->toPlainText();
    // The details follow after a blank line, and only once they have been built.
    if (!details.isEmpty())
        report += QStringLiteral("\n\n") + details;
    return report;
}

void TExceptionDialog::CopyReportToClipboard()
{
    // Building here lets Ctrl+C or Copy include the details even before the first show has built
    // them.
    if (!m_reportCreated)
        CreateDetailsReport();
    QApplication::clipboard()->setText(ReportAsText());
}

void TExceptionDialog::CreateDetailsReport()
{
    // The destructor restores updates, the buttons and the focus on every exit, including an
    // exception thrown while the lines are gathered.
    struct Finally {
        TExceptionDialog *dialog;
        ~Finally()
        {
            dialog->DetailsMemo->setUpdatesEnabled(true);
            dialog->OkBtn->setEnabled(true);
            dialog->DetailsBtn->setEnabled(true);
            dialog->OkBtn->setFocus();
        }
    };
    WaitCursor wait;
    Finally finally{this};
    // Updates stay off while the text is filled; finally turns them back on when the method ends.
    DetailsMemo->setUpdatesEnabled(false);
    QStringList lines = systemInformationLines();
    // With the defaults this is a line of 78 dashes; a subclass can change the character or the
    // count.
    lines << SeparatorChar().repeated(ReportWidth());
    lines << QStringLiteral("Stack list : ");
    if (m_stack.isEmpty())
        lines << QStringLiteral("(no stack available)");
    else
        lines << m_stack;
    DetailsMemo->setPlainText(lines.join(QLatin1Char('\n')));
    // Scrolls back to the top so the system information shows first.
    DetailsMemo->moveCursor(QTextCursor::Start);
    DetailsMemo->ensureCursorVisible();
    m_reportCreated = true;
    AfterDetails();
}

void TExceptionDialog::AfterDetails() { SendBtn->setEnabled(true); }

void TExceptionDialog::DetailsBtnClick() { setDetailsVisible(!m_detailsVisible); }

void TExceptionDialog::SendBtnClick() { openUrl(QUrl(kSupportPageUrl)); }

void TExceptionDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show builds the report; later shows keep it.
    if (!m_reportCreated)
        guarded([&] { CreateDetailsReport(); });
}

void TExceptionDialog::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    const QIcon icon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
    // The icon goes 47 pixels left of the label, at x = 57 − 15 − 32 = 10, level with the label's
    // top.
    const int left = TextLabel->x() - kIconGap - kIconSize;
    painter.drawPixmap(left, TextLabel->y(), icon.pixmap(kIconSize, kIconSize));
}

void TExceptionDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutControls();
    UpdateMessageScrollBars();
}

void TExceptionDialog::layoutControls()
{
    // At the design width the buttons start at 472 − 8 − 75 = 389.
    const int buttonLeft = width() - kMargin - kButtonWidth;
    QPushButton *buttons[] = {OkBtn, SendBtn, Button1, DetailsBtn};
    for (int i = 0; i < 4; ++i)
        buttons[i]->setGeometry(buttonLeft, kMargin + i * kButtonStep, kButtonWidth, kButtonHeight);
    // At the design width the label is 389 − 8 − 57 = 324 wide and 114 − 2 − 8 = 104 high. Its
    // width never drops below 20.
    TextLabel->setGeometry(kTextLeft, kMargin, qMax(20, buttonLeft - kMargin - kTextLeft), kBevelTop - 2 - kMargin);
    BevelDetails->setGeometry(4, kBevelTop, width() - 8, 2);
    // Collapsed, the memo keeps its height below the window's end; expanded, it fills to 3 pixels
    // above the bottom.
    const int memoHeight = m_detailsVisible ? height() - kDetailsTop - 3 : DetailsMemo->height();
    DetailsMemo->setGeometry(4, kDetailsTop, width() - 8, qMax(0, memoHeight));
}

void TExceptionDialog::UpdateMessageScrollBars()
{
    // the lines the text takes once wrapped at the label's width (a long paragraph is many)
    const QFont font = TextLabel->font();
    const qreal margin = TextLabel->document()->documentMargin();
    // The label's width less the document margins, never below 1, so the line layout always gets a
    // positive width.
    const qreal width = qMax(1.0, TextLabel->contentsRect().width() - 2 * margin);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int lines = 0;
    for (QTextBlock block = TextLabel->document()->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), font);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        // Each line the layout creates at this width counts once, so a long paragraph adds one
        // count per wrapped line.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            ++lines;
        }
        layout.endLayout();
        lines = qMax(lines, 1);
    }
    // Line count times line spacing, plus both margins. For example, 7 lines at 15 pixels with
    // margin 4 need 113 pixels.
    const qreal needed = lines * QFontMetricsF(font).lineSpacing() + 2 * margin;
    const bool tooManyLines = TextLabel->contentsRect().height() < needed;
    TextLabel->setVerticalScrollBarPolicy(tooManyLines ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TExceptionDialog::handleCopyKey(QKeyEvent *event)
{
    // Matches the platform's copy shortcut, Ctrl+C on most systems.
    if (!event->matches(QKeySequence::Copy))
        return false;
    CopyReportToClipboard();
    // The beep confirms the copy, since nothing in the dialog changes visibly.
    QApplication::beep();
    return true;
}

void TExceptionDialog::keyPressEvent(QKeyEvent *event)
{
    bool handled = false;
    guarded([&] { handled = handleCopyKey(event); });
    if (!handled)
        QDialog::keyPressEvent(event);
}

bool TExceptionDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        bool handled = false;
        // The filter is installed on every child, so Ctrl+C inside a read-only text edit copies
        // the whole report rather than that edit's selection.
        guarded([&] { handled = handleCopyKey(static_cast<QKeyEvent *>(event)); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowErrorDialog(const QString &message)
{
    // Without a QApplication no widget can be shown, so the message goes to stderr in the local
    // 8-bit encoding.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "Error: %s\n", message.toLocal8Bit().constData());
        return;
    }
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        // a worker thread: the dialog is shown by the user-interface thread and the worker goes
        // on (waiting for it could deadlock with a window that waits for the worker to end)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [message] { ShowErrorDialog(message); }, Qt::QueuedConnection);
        return;
    }
    // A local dialog that execDialog runs modally; it is destroyed when this function returns.
    TExceptionDialog dialog;
    dialog.setDerror(message);
    prompts().execDialog(dialog);
}

} // namespace qv
