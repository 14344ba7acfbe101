#pragma once
#include "mainconnection.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QVBoxLayout;

namespace qv {

class TformAccount;

// "Connection manager": picks or types the main connection's parameters, manages the stored
// accounts and the SSH client keys, and connects (through MainConnection). It closes only
// when the connection has opened.
class TformRegisterDatabase : public QDialog {
    Q_OBJECT
public:
    TformRegisterDatabase(MainConnection &main, QWidget *parent = nullptr);
    ~TformRegisterDatabase() override;

    // Image index of the account list: 214 for a server written "localhost" (any case), else 215.
    static constexpr int kImageRole = Qt::UserRole + 1;
    static constexpr int kValuesRole = Qt::UserRole;

    QLabel *cxlblVersion;
    QTreeWidget *dxtrAccounts;
    QTabWidget *cxpacoGeneral;
    QLineEdit *cxteedUsername, *cxteedPassword;
    QComboBox *cxcoboHostName, *cxcoboDbName, *cxcoboSchemas;
    QSpinBox *cxspedConPort;
    QCheckBox *cxchkIncSystems;
    QComboBox *cxComboCharSet, *coboEditorCharset;
    QCheckBox *cxchkSSL;
    QLineEdit *cxteClientKey, *jvflCertificateAuthority, *jvflCertificateFile, *jvflChipherList;
    QCheckBox *chktunnel;
    QLineEdit *edSSHServer, *edSSHUsername, *edSSHPass;
    QSpinBox *edSSHPort;
    QComboBox *coboKeys;
    QComboBox *coboFormat, *coboEncoding;
    QSpinBox *JvSpEditTimeout;

    // The values the main connection reads.
    TConnectParams connectParams() const;

    void RefreshAccountList();
    void dxtrAccountsClick();
    void dxtrAccountsDblClick();
    void btnOkClick();
    void btnCancelClick();
    void spbuAddAcountClick();
    void spbuEditAcountClick();
    void spbuDelAcountClick();
    void spaddkeyClick();
    void spdeletekeyClick();
    void spgenkeyClick();
    bool DeleteClientKey(const QString &name);
    // A connect is under way: the manager shows it (lblConnecting, prgConnecting, busy cursor),
    // its fields and OK are disabled, and Cancel or Esc stops the connect instead of closing.
    bool isConnecting() const;
    void reject() override;

    QLabel *lblConnecting;
    QProgressBar *prgConnecting;

private:
    // The parts of the window, made in this order by the constructor.
    QWidget *newLeftPanel();
    QGroupBox *newAccountsBox();
    QWidget *newConnectionPage();
    QWidget *newSslPage();
    QWidget *newSshPage();
    QWidget *newAdvancedPage();
    QVBoxLayout *newBusyRow();
    // A handler as a slot: what it throws goes to the error dialog.
    std::function<void()> slot(void (TformRegisterDatabase::*handler)());

    void refillKeys();
    QTreeWidgetItem *focusedNode() const;

    void showConnecting(bool on);

    MainConnection &m_main;
    QPushButton *m_okButton = nullptr, *m_cancelButton = nullptr;
    QList<QWidget *> m_inputs;
    bool m_busyShown = true;   // showConnecting(false) in the constructor sets the idle state
    bool m_cursorSet = false;
};

// Copies an account's stored values (positions of TStoredAccount) into a dialog's fields.
// Both passwords are deciphered first: when one fails, the error is shown, both password
// fields are emptied and nothing else changes (false). `clearMissingSsh`: a record without
// SSH values clears the SSH fields (connection manager) or leaves them (account dialog).
struct AccountFields {
    QLineEdit *login, *password;
    QWidget *server;          // QLineEdit or editable QComboBox
    QSpinBox *port;
    QWidget *database, *schema;
    QLineEdit *sshServer, *sshUser, *sshPassword;
    QSpinBox *sshPort;
    QComboBox *key;
    QCheckBox *tunnel;
    QComboBox *clientCharset, *editorCharset;
};
bool copyAccountToFields(const QStringList &values, const AccountFields &fields, bool clearMissingSsh);

} // namespace qv
