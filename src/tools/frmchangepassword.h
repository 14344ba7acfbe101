#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qv {

// "Change password": sets a new password for a login role on the main connection.
class Tformchangepassword : public QDialog {
    Q_OBJECT
public:
    explicit Tformchangepassword(QWidget *parent = nullptr);

    QTabWidget *pacoPassword;
    QLineEdit *cxteedUsername, *cxteedPassword, *cxteedPassword2;
    QPushButton *btnOk, *btnCancel;

    // The login whose password is changed; shown in the "Login" box.
    void setDUsername(const QString &userName);

    void btnOkClick();
    void btnCancelClick();

    // The statement that sets `password` for `role`: the role through the quoting helper;
    // a non-empty password is sent as the verifier libpq computes on the client with the
    // server's password_encryption, so the clear text never reaches the server, its logs
    // or the SQL monitor. Throws PgError.
    static QString PasswordStatement(const QString &role, const QString &password);

private:
    QString FUsername;
};

} // namespace qv
