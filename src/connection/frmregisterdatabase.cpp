/*
 * Builds the connection manager dialog and its helpers. Accounts from GetAccountNames and
 * LoadAccount fill the tree, and each row keeps its value list under kValuesRole. Clicking a row
 * copies that list into the connection fields through copyAccountToFields, which the edit path
 * also uses to fill TformAccount. OK gathers every field into TConnectParams and hands it to
 * MainConnection by the SSH route or the direct one. MainConnection's attemptStarted and
 * attemptEnded signals switch the busy state and close the dialog on success, and while an attempt
 * runs, Cancel, Esc and closing stop it instead. The key buttons generate, delete or import keys
 * in the key store and then reload the key list.
 */
#include "frmregisterdatabase.h"
#include "platform/ui/buttonrow.h"

#include "accountmanager.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/iformppal.h"
#include "common/registry.h"
#include "frmaccount.h"
#include "frmgeneratekey.h"
#include "frmimportkey.h"
#include "platform/ui/prompts.h"
#include "platform/ui/themeicons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

// Handles only QLineEdit and QComboBox; any other widget is left unchanged. On an editable combo,
// the text goes into its edit field even when no item matches.
void setText(QWidget *field, const QString &text)
{
    if (auto *edit = qobject_cast<QLineEdit *>(field))
        edit->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(field))
        combo->setCurrentText(text);
}

// Fixed-string and case-sensitive matching only select an item whose text is exactly the same. A
// stored text that differs in case or by a trailing blank finds no item, and the previous choice
// stays.
void setListText(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

QLineEdit *lineEdit(QWidget *parent, const char *name, bool masked = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Editable combos start with an empty edit text. Non-editable ones are set to their first item so
// they never show a blank choice.
QComboBox *combo(QWidget *parent, const char *name, const QStringList &items, bool editable)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(editable);
    box->addItems(items);
    if (!editable)
        box->setCurrentIndex(0);
    return box;
}

// The range is set before the value; QSpinBox's default range is 0 to 99, so setting 5432 first
// would clamp it to 99.
QSpinBox *spin(QWidget *parent, const char *name, int low, int high, int start)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(low, high);
    box->setValue(start);
    return box;
}

// A file-name edit: the text field (named after the control) and a button that picks a file.
QWidget *fileEdit(QWidget *parent, QLineEdit *&edit, const char *name, const QString &title)
{
    // The row widget is the parent of both the edit and the button, so the form can place it as
    // one field.
    auto *row = new QWidget(parent);
    edit = lineEdit(row, name);
    auto *button = new QToolButton(row);
    button->setObjectName(QLatin1String(name) + QStringLiteral("Button"));
    button->setText(QStringLiteral("..."));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit);
    layout->addWidget(button);
    // The lambda keeps its own copy of the pointer. With row as the context object, the connection
    // ends when the row is destroyed.
    QLineEdit *target = edit;
    QObject::connect(button, &QToolButton::clicked, row, [target, title] {
        guarded([&] {
            // The current text is passed as the starting location, and no file filter is given. A
            // cancelled picker returns empty and leaves the text as it is.
            const QString path = prompts().openFileName(title, target->text(), QString());
            if (!path.isEmpty())
                target->setText(path);
        });
    });
    return row;
}

QToolButton *smallButton(QWidget *parent, const char *name, const QString &text, const QString &hint)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

} // namespace

// Fills the fields from a stored account list. Its layout is: 0 login, 1 encrypted password, 2
// server, 3 port, 4 database, 5 schema, 6 SSH server, 7 SSH user, 8 encrypted SSH password, 9 SSH
// port, 10 key, 11 tunnel flag, 12 client charset, 13 editor charset. Returns false, after showing
// the error, when either password fails to decrypt.
bool copyAccountToFields(const QStringList &values, const AccountFields &f, bool clearMissingSsh)
{
    QString password, sshPassword;
    try {
        // Both passwords are decrypted before any field changes, so a failure leaves the other
        // fields as they were. value() gives an empty string past the end of the list.
        password = DecryptPassword(values.value(1));
        if (values.size() > 6)
            sshPassword = DecryptPassword(values.value(8));
    } catch (const std::exception &e) {
        f.password->clear();
        f.sshPassword->clear();
        ShowErrorDialog(QString::fromUtf8(e.what()));
        return false;
    }
    f.login->setText(values.value(0));
    f.password->setText(password);
    setText(f.server, values.value(2));
    // A missing, non-numeric, zero or negative port (toInt gives 0) falls back to 5432; "5433" is
    // kept as 5433.
    f.port->setValue(values.value(3).toInt() > 0 ? values.value(3).toInt() : 5432);
    setText(f.database, values.value(4));
    setText(f.schema, values.value(5));
    // More than six values means the SSH part was stored. A list of seven to eleven still sets the
    // SSH fields, with the missing ones read as empty.
    if (values.size() > 6) {
        f.sshServer->setText(values.value(6));
        f.sshPort->setValue(values.value(9).toInt() > 0 ? values.value(9).toInt() : 22);
        f.sshUser->setText(values.value(7));
        f.sshPassword->setText(sshPassword);
        f.key->setCurrentText(values.value(10));
        // Any value but "0" checks the tunnel box, including an empty one from a short list.
        f.tunnel->setChecked(values.value(11) != QLatin1String("0"));
    } else if (clearMissingSsh) {
        f.sshServer->clear();
        f.sshUser->clear();
        f.sshPassword->clear();
        f.key->setCurrentText(QString());
        f.sshPort->setValue(22);
        f.tunnel->setChecked(false);
    }
    // The charsets are only applied when more than twelve values are stored. With exactly
    // thirteen, index 13 is empty and setListText matches no item, so the editor charset stays
    // unchanged.
    if (values.size() > 12) {
        setListText(f.clientCharset, values.value(12));
        setListText(f.editorCharset, values.value(13));
    }
    return true;
}

// Wraps a member handler so every connection made with it runs inside guarded. Exceptions from
// handlers such as DeleteClientKey end there instead of leaving the slot.
std::function<void()> TformRegisterDatabase::slot(void (TformRegisterDatabase::*handler)())
{
    return [this, handler] { guarded([&] { (this->*handler)(); }); };
}

QWidget *TformRegisterDatabase::newLeftPanel()
{
    auto *paneLeft = new QWidget(this);
    paneLeft->setObjectName(QStringLiteral("paneLeft"));
    auto *image = new QLabel(paneLeft);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(programIcon().pixmap(64, 64));
    auto *label2 = new QLabel(QStringLiteral("Quenvale for"), paneLeft);
    label2->setObjectName(QStringLiteral("cxLabel2"));
    auto *label3 = new QLabel(QStringLiteral("PostgreSQL"), paneLeft);
    label3->setObjectName(QStringLiteral("cxLabel3"));
    for (QLabel *label : {label2, label3})
        label->setStyleSheet(QStringLiteral("font-weight: bold; color: navy;"));
    cxlblVersion = new QLabel(paneLeft);
    cxlblVersion->setObjectName(QStringLiteral("cxlblVersion"));
    auto *leftLayout = new QVBoxLayout(paneLeft);
    leftLayout->addWidget(image);
    leftLayout->addWidget(label2);
    leftLayout->addWidget(label3);
    leftLayout->addStretch();
    leftLayout->addWidget(cxlblVersion);
    return paneLeft;
}

QGroupBox *TformRegisterDatabase::newAccountsBox()
{
    auto *grboAccounts = new QGroupBox(QStringLiteral("Accounts"), this);
    grboAccounts->setObjectName(QStringLiteral("grboAccounts"));
    dxtrAccounts = new QTreeWidget(grboAccounts);
    dxtrAccounts->setObjectName(QStringLiteral("dxtrAccounts"));
    dxtrAccounts->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Login"), QStringLiteral("Server"),
                                   QStringLiteral("Database")});
    // A flat list: rows have no children, so no expand markers are drawn.
    dxtrAccounts->setRootIsDecorated(false);
    dxtrAccounts->setSortingEnabled(false);
    dxtrAccounts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dxtrAccounts->setAlternatingRowColors(true);
    auto *add = smallButton(grboAccounts, "spbuAddAcount", QStringLiteral("Add"), QString());
    auto *edit = smallButton(grboAccounts, "spbuEditAcount", QStringLiteral("Edit"), QString());
    auto *del = smallButton(grboAccounts, "spbuDelAcount", QStringLiteral("Delete"), QString());
    auto *accountButtons = new QHBoxLayout;
    accountButtons->addWidget(add);
    accountButtons->addWidget(edit);
    accountButtons->addWidget(del);
    accountButtons->addStretch();
    auto *accountsLayout = new QVBoxLayout(grboAccounts);
    accountsLayout->addWidget(dxtrAccounts);
    accountsLayout->addLayout(accountButtons);

    // The click handlers take no item argument; they read the current item through focusedNode
    // instead.
    connect(dxtrAccounts, &QTreeWidget::itemClicked, this, slot(&TformRegisterDatabase::dxtrAccountsClick));
    connect(dxtrAccounts, &QTreeWidget::itemDoubleClicked, this, slot(&TformRegisterDatabase::dxtrAccountsDblClick));
    connect(add, &QToolButton::clicked, this, slot(&TformRegisterDatabase::spbuAddAcountClick));
    connect(edit, &QToolButton::clicked, this, slot(&TformRegisterDatabase::spbuEditAcountClick));
    connect(del, &QToolButton::clicked, this, slot(&TformRegisterDatabase::spbuDelAcountClick));
    return grboAccounts;
}

QWidget *TformRegisterDatabase::newConnectionPage()
{
    auto *connectionPage = new QWidget;
    cxteedUsername = lineEdit(connectionPage, "cxteedUsername");
    cxteedPassword = lineEdit(connectionPage, "cxteedPassword", true);
    cxcoboHostName = combo(connectionPage, "cxcoboHostName", {}, true);
    cxcoboDbName = combo(connectionPage, "cxcoboDbName", {}, true);
    // "ALL" is both the only list item and the starting text; the text is passed to the connection
    // as typed.
    cxcoboSchemas = combo(connectionPage, "cxcoboSchemas", {QStringLiteral("ALL")}, true);
    cxcoboSchemas->setCurrentText(QStringLiteral("ALL"));
    // Port limits are 1 to 65535, starting at the PostgreSQL default of 5432.
    cxspedConPort = spin(connectionPage, "cxspedConPort", 1, 65535, 5432);
    cxchkIncSystems = new QCheckBox(QStringLiteral("Include system schemas"), connectionPage);
    cxchkIncSystems->setObjectName(QStringLiteral("cxchkIncSystems"));
    cxComboCharSet = combo(connectionPage, "cxComboCharSet", clientCharsetItems(), false);
    coboEditorCharset = combo(connectionPage, "coboEditorCharset", editorCharsetItems(), false);
    auto *accountInfo = new QGroupBox(QStringLiteral("Account information"), connectionPage);
    auto *connectionForm = new QFormLayout(accountInfo);
    connectionForm->addRow(QStringLiteral("Login"), cxteedUsername);
    connectionForm->addRow(QStringLiteral("Password"), cxteedPassword);
    connectionForm->addRow(QStringLiteral("Server"), cxcoboHostName);
    connectionForm->addRow(QStringLiteral("Database"), cxcoboDbName);
    connectionForm->addRow(QStringLiteral("Schema"), cxcoboSchemas);
    connectionForm->addRow(QStringLiteral("Port"), cxspedConPort);
    connectionForm->addRow(cxchkIncSystems);
    connectionForm->addRow(QStringLiteral("Charset"), cxComboCharSet);
    connectionForm->addRow(QStringLiteral("Font charset"), coboEditorCharset);
    (new QVBoxLayout(connectionPage))->addWidget(accountInfo);
    return connectionPage;
}

QWidget *TformRegisterDatabase::newSslPage()
{
    auto *sslPage = new QWidget;
    auto *sslGroup = new QGroupBox(QStringLiteral("SSL Options"), sslPage);
    cxchkSSL = new QCheckBox(QStringLiteral("Use SSL"), sslGroup);
    cxchkSSL->setObjectName(QStringLiteral("cxchkSSL"));
    cxchkSSL->setToolTip(QStringLiteral("Requires SSL (sslmode=require); with a certificate authority file the "
                                        "server's certificate and name are verified (verify-full)."));
    cxteClientKey = lineEdit(sslGroup, "cxteClientKey");
    auto *sslForm = new QFormLayout(sslGroup);
    sslForm->addRow(cxchkSSL);
    sslForm->addRow(QStringLiteral("Client key"), cxteClientKey);
    sslForm->addRow(QStringLiteral("Certificate authority file"),
                    fileEdit(sslGroup, jvflCertificateAuthority, "jvflCertificateAuthority",
                             QStringLiteral("Certificate authority file")));
    sslForm->addRow(QStringLiteral("Certificate  file"),
                    fileEdit(sslGroup, jvflCertificateFile, "jvflCertificateFile", QStringLiteral("Certificate file")));
    sslForm->addRow(QStringLiteral("Chipher list"),
                    fileEdit(sslGroup, jvflChipherList, "jvflChipherList", QStringLiteral("Chipher list")));
    // The cipher list is still read into TConnectParams, but this tooltip says it has no effect.
    jvflChipherList->setToolTip(QStringLiteral("The PostgreSQL client library has no cipher-list setting: this list "
                                               "is not applied; the library's default ciphers are used."));
    (new QVBoxLayout(sslPage))->addWidget(sslGroup);
    return sslPage;
}

QWidget *TformRegisterDatabase::newSshPage()
{
    auto *sshPage = new QWidget;
    auto *sshGroup = new QGroupBox(QStringLiteral("SSH shell"), sshPage);
    chktunnel = new QCheckBox(QStringLiteral("Connect through the SSH shell"), sshGroup);
    chktunnel->setObjectName(QStringLiteral("chktunnel"));
    edSSHServer = lineEdit(sshGroup, "edSSHServer");
    edSSHPort = spin(sshGroup, "edSSHPort", 1, 65535, 22);
    edSSHUsername = lineEdit(sshGroup, "edSSHUsername");
    // Starts with a default SSH login; selecting an account with SSH values replaces it.
    edSSHUsername->setText(QStringLiteral("administrator"));
    edSSHPass = lineEdit(sshGroup, "edSSHPass", true);
    // Starts with no items; refillKeys fills it from the key store after the key buttons are used.
    // Typed text is kept because the combo is editable.
    coboKeys = combo(sshGroup, "coboKeys", {}, true);
    auto *spaddkey = smallButton(sshGroup, "spaddkey", QStringLiteral("+"), QStringLiteral("New client key"));
    auto *spdeletekey = smallButton(sshGroup, "spdeletekey", QStringLiteral("-"), QStringLiteral("Delete client key"));
    auto *spgenkey = smallButton(sshGroup, "spgenkey", QStringLiteral("..."), QStringLiteral("Import client key"));
    auto *keyRow = new QHBoxLayout;
    keyRow->addWidget(coboKeys, 1);
    keyRow->addWidget(spaddkey);
    keyRow->addWidget(spdeletekey);
    keyRow->addWidget(spgenkey);
    auto *sshForm = new QFormLayout(sshGroup);
    sshForm->addRow(chktunnel);
    sshForm->addRow(QStringLiteral("Server"), edSSHServer);
    sshForm->addRow(QStringLiteral("Port"), edSSHPort);
    sshForm->addRow(QStringLiteral("Login"), edSSHUsername);
    sshForm->addRow(QStringLiteral("Password"), edSSHPass);
    sshForm->addRow(QStringLiteral("Key"), keyRow);
    (new QVBoxLayout(sshPage))->addWidget(sshGroup);

    connect(spaddkey, &QToolButton::clicked, this, slot(&TformRegisterDatabase::spaddkeyClick));
    connect(spdeletekey, &QToolButton::clicked, this, slot(&TformRegisterDatabase::spdeletekeyClick));
    connect(spgenkey, &QToolButton::clicked, this, slot(&TformRegisterDatabase::spgenkeyClick));
    return sshPage;
}

QWidget *TformRegisterDatabase::newAdvancedPage()
{
    auto *advancedPage = new QWidget;
    auto *settings = new QGroupBox(QStringLiteral("Settings"), advancedPage);
    coboFormat = combo(settings, "coboFormat",
                       {QStringLiteral("Default"), QStringLiteral("Windows (CR/NL)"), QStringLiteral("Unix (CR)"),
                        QStringLiteral("Macintosh (NL)")},
                       false);
    coboEncoding = combo(settings, "coboEncoding",
                         {QStringLiteral("ANSI"), QStringLiteral("Unicode"), QStringLiteral("Swapped Unicode"),
                          QStringLiteral("UTF-8")},
                         false);
    // The timeout spans 15 to 180 and starts at its minimum, 15.
    JvSpEditTimeout = spin(settings, "JvSpEditTimeout", 15, 180, 15);
    auto *advancedForm = new QFormLayout(settings);
    advancedForm->addRow(QStringLiteral("Font format"), coboFormat);
    advancedForm->addRow(QStringLiteral("Font encoding"), coboEncoding);
    advancedForm->addRow(QStringLiteral("Timeout"), JvSpEditTimeout);
    (new QVBoxLayout(advancedPage))->addWidget(settings);
    return advancedPage;
}

QVBoxLayout *TformRegisterDatabase::newBusyRow()
{
    lblConnecting = new QLabel(this);
    lblConnecting->setObjectName(QStringLiteral("lblConnecting"));
    lblConnecting->setWordWrap(true);
    prgConnecting = new QProgressBar(this);
    prgConnecting->setObjectName(QStringLiteral("prgConnecting"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator, with no progress value.
    prgConnecting->setRange(0, 0);
    prgConnecting->setTextVisible(false);
    prgConnecting->setMaximumHeight(12);
    auto *busyRow = new QVBoxLayout;
    busyRow->addWidget(lblConnecting);
    busyRow->addWidget(prgConnecting);
    return busyRow;
}

TformRegisterDatabase::TformRegisterDatabase(MainConnection &main, QWidget *parent) : QDialog(parent), m_main(main)
{
    setObjectName(QStringLiteral("formRegisterDatabase"));
    setWindowTitle(QStringLiteral("Connection manager"));

    QWidget *paneLeft = newLeftPanel();
    QGroupBox *grboAccounts = newAccountsBox();
    cxpacoGeneral = new QTabWidget(this);
    cxpacoGeneral->setObjectName(QStringLiteral("cxpacoGeneral"));
    cxpacoGeneral->addTab(newConnectionPage(), QStringLiteral("Connection"));
    cxpacoGeneral->addTab(newSslPage(), QStringLiteral("SSL"));
    cxpacoGeneral->addTab(newSshPage(), QStringLiteral("SSH tunnel"));
    cxpacoGeneral->addTab(newAdvancedPage(), QStringLiteral("Advanced"));

    QPushButton *btnOk = nullptr, *btnCancel = nullptr;
    QHBoxLayout *bottom = newOkCancelRow(this, {QStringLiteral("btnOk"), QStringLiteral("&OK")}, btnOk,
                                         {QStringLiteral("btnCancel"), QStringLiteral("&Cancel")}, btnCancel);

    // The busy state of a connect under way: what is being reached, and Cancel stops it.
    QVBoxLayout *busyRow = newBusyRow();
    // Kept so that showConnecting can disable OK and change Cancel's tooltip.
    m_okButton = btnOk;
    m_cancelButton = btnCancel;

    auto *right = new QVBoxLayout;
    right->addWidget(grboAccounts, 1);
    right->addWidget(cxpacoGeneral);
    auto *top = new QHBoxLayout;
    top->addWidget(paneLeft);
    top->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(busyRow);
    layout->addLayout(bottom);
    resize(640, 620);
    // These two containers are disabled during an attempt; the OK and Cancel buttons sit outside
    // them and are handled one by one in showConnecting.
    m_inputs = {grboAccounts, cxpacoGeneral};
    showConnecting(false);
    connect(&m_main, &MainConnection::attemptStarted, this, [this] { showConnecting(true); });
    // Failure also clears the busy state but leaves the manager open with its fields, ready for
    // another try.
    connect(&m_main, &MainConnection::attemptEnded, this, [this](bool connected) {
        showConnecting(false);
        if (connected)
            accept();   // the manager closes only when the connection has opened
    });

    connect(btnOk, &QPushButton::clicked, this, slot(&TformRegisterDatabase::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, slot(&TformRegisterDatabase::btnCancelClick));

    // FormCreate
    cxlblVersion->setText(QStringLiteral("6.0.2.0 "));
    // Runs inside guarded, so a failure while loading accounts does not stop the dialog from being
    // built.
    guarded([&] { RefreshAccountList(); });
}

// Copies every field as shown, with no checks; the charset, schema and key values are passed as
// their displayed text.
TConnectParams TformRegisterDatabase::connectParams() const
{
    TConnectParams p;
    p.Username = cxteedUsername->text();
    p.Password = cxteedPassword->text();
    p.HostName = cxcoboHostName->currentText();
    p.DbName = cxcoboDbName->currentText();
    p.Port = cxspedConPort->value();
    p.Schemas = cxcoboSchemas->currentText();
    p.IncSystems = cxchkIncSystems->isChecked();
    p.CharSet = cxComboCharSet->currentText();
    p.EditorCharset = coboEditorCharset->currentText();
    p.Format = coboFormat->currentText();
    p.Encoding = coboEncoding->currentText();
    p.UseSSL = cxchkSSL->isChecked();
    p.ClientKey = cxteClientKey->text();
    p.CertificateFile = jvflCertificateFile->text();
    p.CertificateAuthority = jvflCertificateAuthority->text();
    p.ChipherList = jvflChipherList->text();
    p.Tunnel = chktunnel->isChecked();
    p.SSHServer = edSSHServer->text();
    p.SSHPort = edSSHPort->value();
    p.SSHUsername = edSSHUsername->text();
    p.SSHPass = edSSHPass->text();
    p.SSHKey = coboKeys->currentText();
    p.Timeout = JvSpEditTimeout->value();
    return p;
}

// Rebuilds the whole list on every call, so the add, edit and delete handlers can simply call it
// afterward.
void TformRegisterDatabase::RefreshAccountList()
{
    dxtrAccounts->clear();
    const QStyle *st = style();
    for (const QString &name : GetAccountNames(kAccountsKey, QString())) {
        const QStringList values = LoadAccount(kAccountsKey + QLatin1Char('\\') + name, QString());
        auto *node = new QTreeWidgetItem(dxtrAccounts, {name, values.value(0), values.value(2), values.value(4)});
        const bool local = values.value(2).toLower() == QLatin1String("localhost");
        node->setData(0, kImageRole, local ? 214 : 215);
        node->setIcon(0, st->standardIcon(local ? QStyle::SP_ComputerIcon : QStyle::SP_DriveNetIcon));
        // The full value list is kept on the row, so a click fills the fields without reading the
        // accounts again.
        node->setData(0, kValuesRole, values);
    }
}

QTreeWidgetItem *TformRegisterDatabase::focusedNode() const { return dxtrAccounts->currentItem(); }

// Rows without stored values are skipped; every row built by RefreshAccountList has them.
void TformRegisterDatabase::dxtrAccountsClick()
{
    QTreeWidgetItem *node = focusedNode();
    if (!node || !node->data(0, kValuesRole).isValid())
        return;
    copyAccountToFields(node->data(0, kValuesRole).toStringList(),
                        {cxteedUsername, cxteedPassword, cxcoboHostName, cxspedConPort, cxcoboDbName, cxcoboSchemas,
                         edSSHServer, edSSHUsername, edSSHPass, edSSHPort, coboKeys, chktunnel, cxComboCharSet,
                         coboEditorCharset},
                        true);
}

// A double-click connects with whatever the fields currently hold; it needs a current row but does
// not reload its values.
void TformRegisterDatabase::dxtrAccountsDblClick()
{
    if (focusedNode())
        btnOkClick();
}

void TformRegisterDatabase::btnOkClick()
{
    // Ignores OK while an attempt runs; the OK button is also disabled by showConnecting then.
    if (m_main.isConnecting())
        return;   // one attempt at a time: Cancel stops the one under way
    const TConnectParams params = connectParams();
    // The route follows the tunnel checkbox, and formppal->DSSH is set to match before the connect
    // starts.
    if (params.Tunnel) {
        formppal->DSSH = true;
        m_main.MyConnectSSH(params);
    } else {
        formppal->DSSH = false;
        m_main.Connect(params);
    }
}

void TformRegisterDatabase::btnCancelClick() { reject(); }

// Cancel, Esc and the close button all come here. During an attempt, only that attempt is
// cancelled and the dialog stays open.
void TformRegisterDatabase::reject()
{
    // Cancel, Esc and closing the window while a connect is under way stop the connect; the
    // manager stays for another try
    if (m_main.isConnecting()) {
        m_main.cancelAttempt();
        return;
    }
    QDialog::reject();
}

bool TformRegisterDatabase::isConnecting() const { return m_main.isConnecting(); }

void TformRegisterDatabase::showConnecting(bool on)
{
    // Repeated calls with the same state do nothing, so the label, inputs and cursor are only
    // switched on a real change.
    if (on == m_busyShown)
        return;
    m_busyShown = on;
    // The target text is read when the busy state turns on, so it names the attempt that just
    // started.
    lblConnecting->setText(on ? QStringLiteral("Connecting to ") + m_main.attemptTarget() +
                                    QStringLiteral(" ... Cancel stops the attempt.")
                              : QString());
    lblConnecting->setVisible(on);
    prgConnecting->setVisible(on);
    for (QWidget *input : std::as_const(m_inputs))
        input->setEnabled(!on);
    m_okButton->setEnabled(!on);
    m_cancelButton->setToolTip(on ? QStringLiteral("Stop connecting") : QString());
    // m_cursorSet pairs each setOverrideCursor with exactly one restore; the destructor checks it
    // too, so the application's cursor stack stays balanced.
    if (on && !m_cursorSet) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        m_cursorSet = true;
        // Focus moves to Cancel, so Enter or Space during an attempt stops it instead of acting on
        // a disabled control.
        m_cancelButton->setFocus();
    } else if (!on && m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

// Cancels any running attempt and restores the cursor if this dialog set it, so neither is left
// behind when the dialog goes.
TformRegisterDatabase::~TformRegisterDatabase()
{
    // a manager that goes leaves no connect behind it
    if (m_main.isConnecting())
        m_main.cancelAttempt();
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

// Opens the account dialog in add mode, prefilled from the current connection fields. The list is
// refreshed whatever the dialog's result, because saving happens inside TformAccount.
void TformRegisterDatabase::spbuAddAcountClick()
{
    TformAccount account(this);
    account.DWinStatus = false;
    account.edLogin->setText(cxteedUsername->text());
    account.edPassword->setText(cxteedPassword->text());
    account.edServer->setText(cxcoboHostName->currentText());
    account.edDatabase->setText(cxcoboDbName->currentText());
    account.edport->setValue(cxspedConPort->value());
    account.edSchema->setText(cxcoboSchemas->currentText());
    // The charsets go through exact matching, so a text missing from the account dialog's list
    // leaves that combo at its own default.
    setListText(account.cxedComboCharSet, cxComboCharSet->currentText());
    setListText(account.cxedcoboEditorCharset, coboEditorCharset->currentText());
    account.chktunnel->setChecked(chktunnel->isChecked());
    account.edSSHServer->setText(edSSHServer->text());
    account.edSSHPort->setValue(edSSHPort->value());
    account.edSSHUsername->setText(edSSHUsername->text());
    account.edSSHPass->setText(edSSHPass->text());
    account.coboKeys->setCurrentText(coboKeys->currentText());
    prompts().execDialog(account);
    RefreshAccountList();
}

void TformRegisterDatabase::spbuEditAcountClick()
{
    QTreeWidgetItem *node = focusedNode();
    // Needs a current row that has stored values; an empty list or a missing selection does
    // nothing.
    if (!node || dxtrAccounts->topLevelItemCount() == 0 || !node->data(0, kValuesRole).isValid())
        return;
    TformAccount account(this);
    account.DWinStatus = true;
    // OriginalName keeps the name from when the dialog opened, so the edit dialog can tell whether
    // the account was renamed.
    account.OriginalName = node->text(0);
    account.edConectName->setText(node->text(0));
    // If a password fails to decrypt, the error has already been shown and the edit dialog is not
    // opened.
    if (!copyAccountToFields(node->data(0, kValuesRole).toStringList(),
                             {account.edLogin, account.edPassword, account.edServer, account.edport,
                              account.edDatabase, account.edSchema, account.edSSHServer, account.edSSHUsername,
                              account.edSSHPass, account.edSSHPort, account.coboKeys, account.chktunnel,
                              account.cxedComboCharSet, account.cxedcoboEditorCharset},
                             false))
        return;
    prompts().execDialog(account);
    RefreshAccountList();
}

void TformRegisterDatabase::spbuDelAcountClick()
{
    QTreeWidgetItem *node = focusedNode();
    // Needs a current row with a non-empty name; only a confirmed and successful DeleteAccount
    // refreshes the list.
    if (!node || dxtrAccounts->topLevelItemCount() == 0 || node->text(0).isEmpty())
        return;
    const QString name = node->text(0);
    if (!confirmYesNo(QStringLiteral("Connection manager"),
                      QStringLiteral("Are you sure that you want to delete the account ") + name + QStringLiteral(" ?")))
        return;
    if (DeleteAccount(name))
        RefreshAccountList();
}

void TformRegisterDatabase::refillKeys()
{
    // The current text is saved and put back after the reload, so a typed or chosen key name
    // survives even when the store no longer holds it.
    const QString text = coboKeys->currentText();
    coboKeys->clear();
    coboKeys->addItems(keyStore().keyNames());
    coboKeys->setCurrentText(text);
}

void TformRegisterDatabase::spaddkeyClick()
{
    Tformgeneratekey generate(this);
    // The SSH server name is offered as the key name. If the server field is empty, the field
    // stays blank and GenerateKey falls back to "client_key".
    generate.setKeyname(edSSHServer->text());
    prompts().execDialog(generate);
    // The list is reloaded only after a successful generation.
    if (generate.Keystate)
        refillKeys();
}

void TformRegisterDatabase::spdeletekeyClick()
{
    // An empty key text never reaches DeleteClientKey; the list is reloaded only when a key was
    // actually removed.
    if (!coboKeys->currentText().isEmpty() && DeleteClientKey(coboKeys->currentText()))
        refillKeys();
}

// Returns false when the key is absent or the user declines. A failed remove throws, and the
// slot's guarded wrapper handles it.
bool TformRegisterDatabase::DeleteClientKey(const QString &name)
{
    SshKeyStore store = keyStore();
    if (!store.contains(name))
        return false;
    if (!confirmOkCancel(QStringLiteral("Connection manager"),
                         QStringLiteral("Do you want delete the SSH key ") + name + QStringLiteral("?")))
        return false;
    if (!store.remove(name))
        throw std::runtime_error(QStringLiteral("The SSH key %1 could not be deleted.").arg(name).toStdString());
    return true;
}

void TformRegisterDatabase::spgenkeyClick()
{
    // The key list is reloaded whether or not a key was imported, so its result is not needed
    // here.
    ImportClientKey(this);
    refillKeys();
}

} // namespace qv
