/*
 * Builds the modal "Script error" dialog: a fixed-width icon label beside a read-only message box,
 * over a right-aligned row of three buttons that each end the dialog with their own ModalResult
 * code. setDError fills the text and picks the error icon through SetMessageIcon, and reject maps
 * closing the window to mrCancel. ShowScriptErrorDialog makes the dialog on the stack and runs it
 * through prompts().execDialog, on the user-interface thread only.
 */
#include "frmscripterror.h"

#include "platform/ui/prompts.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QThread>
#include <QCoreApplication>
#include <stdexcept>
#include <QVBoxLayout>

namespace qv {

TformScriptError::TformScriptError(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TformScriptError"));
    setWindowTitle(QStringLiteral("Script error"));

    imgType = new QLabel(this);
    imgType->setObjectName(QStringLiteral("imgType"));
    imgType->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    imgType->setFixedWidth(40);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    memoError = new QTextEdit(GroupBox1);
    memoError->setObjectName(QStringLiteral("memoError"));
    memoError->setReadOnly(true);
    memoError->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoError->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->setContentsMargins(4, 4, 4, 4);
    groupLayout->addWidget(memoError);

    // Each button closes the dialog through done() with its own code. Auto-default is off, so
    // focusing a button does not make it the Enter target; only Continue, set as default below,
    // takes Enter.
    const auto makeButton = [this](const char *name, const QString &caption, int result) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
        return button;
    };
    // The codes are crossed with the captions: Continue gives mrIgnore (5) and Ignore all gives
    // mrOk (1), the values callers compare against.
    btnContinue = makeButton("btnContinue", QStringLiteral("&Continue"), mrIgnore);
    btnContinue->setDefault(true);
    btnIgnore = makeButton("btnIgnore", QStringLiteral("&Ignore all"), mrOk);
    btnTerminate = makeButton("btnTerminate", QStringLiteral("&Terminate"), mrAbort);

    auto *top = new QHBoxLayout;
    top->addWidget(imgType);
    top->addWidget(GroupBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnContinue);
    buttons->addWidget(btnIgnore);
    buttons->addWidget(btnTerminate);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    resize(348, 159);
    memoError->setFocus();
}

void TformScriptError::SetMessageIcon(int kind)
{
    // The array is indexed by kind, so the order fixes the meaning: 0 warning, 1 critical, 2
    // information, 3 question.
    static const QStyle::StandardPixmap icons[] = {QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                                   QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    // This check runs before the array is indexed, so a kind such as 4 or -1 leaves both the
    // pixmap and the stored kind unchanged.
    if (kind < 0 || kind > 3)
        return;
    imgType->setPixmap(style()->standardIcon(icons[kind], nullptr, this).pixmap(32, 32));
    // The kind is also kept as a dynamic property on the label, so it can be read back from the
    // widget later.
    imgType->setProperty("messageKind", kind);
}

void TformScriptError::setDError(const QString &message)
{
    memoError->setPlainText(message);
    // Kind 1 is the critical icon, so every message set through here shows as an error.
    SetMessageIcon(1);
}

// Esc and the window's close box both come here, so closing gives mrCancel (2) rather than
// QDialog's Rejected (0) and stays within ModalResult.
void TformScriptError::reject() { done(mrCancel); }

int ShowScriptErrorDialog(const QString &message)
{
    // The answer is needed at once: a worker must ask through its run's waitOnWindow(), which
    // gives up on a cancel, never by blocking on the window's thread.
    if (QThread::currentThread() != QCoreApplication::instance()->thread())
        throw std::logic_error("The script error dialog is shown from the user-interface thread only");
    // The dialog has no parent and is destroyed when this function returns with the answer.
    TformScriptError dialog;
    dialog.setDError(message);
    return prompts().execDialog(dialog);
}

} // namespace qv
