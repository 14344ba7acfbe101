/*
 * Builds a read-only dialog that shows a key file's folder, its name and its text, with a Copy
 * button that puts the text on the clipboard. The caller sets the key name first and the folder
 * second, because setKeyPath reads the file named by the folder followed directly by the stored
 * name. Nothing is inserted between the two, so the folder must already end with a separator.
 */
#include "frmserverkey.h"

#include "common/guard.h"
#include "platform/store/atomicfile.h"

#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qv {

Tformserverkey::Tformserverkey(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formserverkey"));
    setWindowTitle(QStringLiteral("Server key"));
    cxeditPath = new QLineEdit(this);
    cxeditPath->setObjectName(QStringLiteral("cxeditPath"));
    cxeditPath->setReadOnly(true);
    cxeditKey = new QLineEdit(this);
    cxeditKey->setObjectName(QStringLiteral("cxeditKey"));
    cxeditKey->setReadOnly(true);
    cxmemoKey = new QPlainTextEdit(this);
    cxmemoKey->setObjectName(QStringLiteral("cxmemoKey"));
    cxmemoKey->setReadOnly(true);
    auto *memo1 = new QPlainTextEdit(this);
    memo1->setObjectName(QStringLiteral("Memo1"));
    memo1->setReadOnly(true);
    memo1->setPlainText(QStringLiteral("The key file has been generated into the path directory.\n"
                                       "To connect with authentication by key, you should pass \n"
                                       "the  file to the server and set the server to work with this file\n"
                                       "or copy the key string in the Secure Shell panel."));
    memo1->setMaximumHeight(90);
    auto *copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("cxButton1"));
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("cxbtnCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Path directory"), cxeditPath);
    form->addRow(QStringLiteral("Key name"), cxeditKey);
    form->addRow(QStringLiteral("Key string"), cxmemoKey);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(memo1);
    layout->addLayout(buttons);
    resize(560, 380);

    // Copy runs inside guarded; Close only rejects and is connected directly.
    connect(copy, &QPushButton::clicked, this, [this] { guarded([&] { cxButton1Click(); }); });
    connect(close, &QPushButton::clicked, this, [this] { cxbtnCancelClick(); });
}

void Tformserverkey::setKeyName(const QString &name)
{
    m_keyName = name;
    cxeditKey->setText(name);
}

void Tformserverkey::setKeyPath(const QString &folder)
{
    cxeditPath->setText(folder);
    // The path is a plain concatenation, e.g. folder "/keys/" and name "id.pub" give
    // "/keys/id.pub", and the file's bytes are decoded as UTF-8 into the memo.
    cxmemoKey->setPlainText(QString::fromUtf8(readWholeFile(folder + m_keyName)));
}

void Tformserverkey::cxButton1Click()
{
    QApplication::clipboard()->setText(cxmemoKey->toPlainText());
    // Copying also ends the dialog as accepted, so a caller can tell Copy from Close by the exec
    // result.
    accept();
}

void Tformserverkey::cxbtnCancelClick() { reject(); }

} // namespace qv
