/*
 * Builds the change password dialog and turns its fields into an ALTER ROLE statement run on the
 * main connection. OK first checks that both password boxes agree, then builds the statement
 * through PasswordStatement and executes it, and closes the dialog with accept. Any failure is
 * shown in an error dialog and leaves the dialog open for another try.
 */
#include "frmchangepassword.h"
#include "platform/ui/buttonrow.h"
#include "tooldialogs.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "platform/db/pgconnection.h"
#include "platform/db/pgquote.h"
#include "platform/ui/themeicons.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <libpq-fe.h>

namespace qv {

Tformchangepassword::Tformchangepassword(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formchangepassword"));
    setWindowTitle(QStringLiteral("Change password"));
    auto *layout = new QHBoxLayout(this);
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgPassword"));
    picture->setPixmap(themeIcon(QStringLiteral("dialog-password")).pixmap(32, 32));
    picture->setAlignment(Qt::AlignTop);
    layout->addWidget(picture);

    auto *right = new QVBoxLayout;
    pacoPassword = new QTabWidget(this);
    pacoPassword->setObjectName(QStringLiteral("pacoPassword"));
    auto *page = new QWidget(pacoPassword);
    auto *form = new QFormLayout(page);
    auto edit = [&](QLineEdit *&line, const char *name, const char *label) {
        line = new QLineEdit(page);
        line->setObjectName(QString::fromLatin1(name));
        form->addRow(QString::fromLatin1(label), line);
    };
    edit(cxteedUsername, "cxteedUsername", "Login");
    edit(cxteedPassword, "cxteedPassword", "Password");
    edit(cxteedPassword2, "cxteedPassword2", "Confirm password");
    // The user cannot edit the login box. Its text, set by setDUsername, is the role the statement
    // alters.
    cxteedUsername->setEnabled(false);
    for (QLineEdit *secret : {cxteedPassword, cxteedPassword2}) {
        secret->setEchoMode(QLineEdit::Password);
        // The hidden-text hints keep input methods from suggesting or remembering the typed
        // passwords.
        secret->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    }
    pacoPassword->addTab(page, QStringLiteral("Password"));
    right->addWidget(pacoPassword);

    right->addLayout(newOkCancelRow(this, {QStringLiteral("btnOk"), QStringLiteral("&OK")}, btnOk,
                                    {QStringLiteral("btnCancel"), QStringLiteral("&Cancel")}, btnCancel));
    layout->addLayout(right);

    connect(btnOk, &QPushButton::clicked, this, [this] { guarded([&] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void Tformchangepassword::setDUsername(const QString &userName)
{
    FUsername = userName;
    cxteedUsername->setText(userName);
}

QString Tformchangepassword::PasswordStatement(const QString &role, const QString &password)
{
    // The role name goes through quoteIdent before it is placed in the statement.
    const QString head = QStringLiteral("ALTER ROLE ") + quoteIdent(role, true) + QStringLiteral(" PASSWORD ");
    if (password.isEmpty())
        return head + QStringLiteral("''");   // the server clears the password
    PgConnection &connection = connectedMainConnection();
    connection.prepareForStatement();
    const QByteArray user = role.toUtf8();
    const QByteArray secret = password.toUtf8();
    // With no algorithm given, libpq asks the server for its password_encryption setting, so the
    // call needs the live connection handle. The returned buffer belongs to libpq and is released
    // with PQfreemem.
    char *verifier = PQencryptPasswordConn(connection.handle(), secret.constData(), user.constData(), nullptr);
    // A null result means libpq could not produce the verifier. The connection's error text,
    // trimmed, is thrown in a PgError.
    if (!verifier)
        throw PgError(QStringLiteral("The new password could not be prepared: ") +
                      QString::fromUtf8(PQerrorMessage(connection.handle())).trimmed());
    // The verifier is copied into a QString before its buffer is freed, then sent as a quoted
    // literal.
    const QString text = QString::fromUtf8(verifier);
    PQfreemem(verifier);
    return head + quoteLiteral(text);
}

void Tformchangepassword::btnOkClick()
{
    // The mismatch check comes before any server work, so nothing is sent when the two boxes
    // differ.
    if (cxteedPassword->text() != cxteedPassword2->text()) {
        ShowErrorDialog(QStringLiteral("Password confirmation doesn't match password.!"));
        return;
    }
    try {
        const QString sql = PasswordStatement(cxteedUsername->text(), cxteedPassword->text());
        connectedMainConnection().executeCommand(sql, {}, /*sensitive=*/true);
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
        return;
    }
    // Only a statement that ran without throwing reaches accept. After an error, the dialog keeps
    // its fields.
    accept();
}

void Tformchangepassword::btnCancelClick() { reject(); }

} // namespace qv
