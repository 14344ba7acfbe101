/*
 * Builds the account dialog, with a General tab and an SSH tab, and saves its fields as a stored
 * account when Ok is pressed. The Ok handler chooses the edit path when DWinStatus is true and the
 * new-account path otherwise. Both paths check the name through checkAccountName, which throws on
 * a bad name, and then compare it with the existing account names ignoring case. Only then do they
 * call saveFields and accept. A new account refuses a duplicate name with an error dialog. An edit
 * asks before overwriting, and only when the name changed.
 */
#include "frmaccount.h"

#include "accountmanager.h"
#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/registry.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {

const QStringList &clientCharsetItems()
{
    // Each item's text, trailing spaces included, is exactly what saveFields stores as "Client
    // Charset".
    static const QStringList items = {
        "Default",     "SQL_ASCII ", "BIG5",       "GBK",        "EUC_JP ",     "EUC_CN ",     "EUC_KR ",
        "EUC_TW ",     "JOHAB ",     "UNICODE ",   "MULE_INTERNAL ", "LATIN1 ", "LATIN2 ",     "LATIN3 ",
        "LATIN4 ",     "LATIN5 ",    "LATIN6 ",    "LATIN7 ",    "LATIN8 ",     "LATIN9 ",     "LATIN10 ",
        "ISO_8859_5 ", "ISO_8859_6 ", "ISO_8859_7 ", "ISO_8859_8 ", "KOI8 ",     "ALT ",        "WIN874 ",
        "WIN866",      "WIN ",       "WIN1250",    "WIN1251",    "WIN1252",     "WIN1253",     "WIN1254",
        "WIN1255",     "WIN1256",    "WIN1257",    "WIN1258",    "UHC",         "TCVN ",       "SJIS"};
    return items;
}

const QStringList &editorCharsetItems()
{
    // The current text of this list is stored as "Editor Charset"; index 0 "Default" is selected
    // at start.
    static const QStringList items = {"Default",  "Western",    "Russian",        "Hebrew",      "Arabic",
                                      "Greek",    "Turkish",    "Baltic",         "Central Europe", "Vietnamese",
                                      "JOHAB",    "THAI",       "GB2312",         "CHINESEBIG5",
                                      "SHIFTJI  (Japanese shift-JIS characters)", "HANGEUL", "MAC", "OEM", "Symbol"};
    return items;
}

namespace {

QLineEdit *textField(QWidget *parent, const char *name, bool masked = false)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

QSpinBox *portField(QWidget *parent, const char *name, int start)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    // Both port fields accept 1–65535 and start at 5432 for the database and 22 for SSH.
    spin->setRange(1, 65535);
    spin->setValue(start);
    return spin;
}

QComboBox *charsetList(QWidget *parent, const char *name, const QStringList &items)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    combo->setCurrentIndex(0);
    return combo;
}

} // namespace

TformAccount::TformAccount(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formAccount"));
    setWindowTitle(QStringLiteral("Account"));
    auto *pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("cxpacoConnect"));

    // The page is created without a parent; addTab then reparents it into the tab widget.
    auto *general = new QWidget;
    edConectName = textField(general, "edConectName");
    edLogin = textField(general, "edLogin");
    edPassword = textField(general, "edPassword", true);
    edServer = textField(general, "edServer");
    edDatabase = textField(general, "edDatabase");
    edport = portField(general, "edport", 5432);
    edSchema = textField(general, "edSchema");
    cxedComboCharSet = charsetList(general, "cxedComboCharSet", clientCharsetItems());
    cxedcoboEditorCharset = charsetList(general, "cxedcoboEditorCharset", editorCharsetItems());
    auto *info = new QGroupBox(QStringLiteral("&General Information"), general);
    auto *infoForm = new QFormLayout(info);
    infoForm->addRow(QStringLiteral("Name"), edConectName);
    infoForm->addRow(QStringLiteral("Login"), edLogin);
    infoForm->addRow(QStringLiteral("Password"), edPassword);
    infoForm->addRow(QStringLiteral("Server"), edServer);
    infoForm->addRow(QStringLiteral("Database"), edDatabase);
    infoForm->addRow(QStringLiteral("Port"), edport);
    infoForm->addRow(QStringLiteral("Schema"), edSchema);
    auto *options = new QGroupBox(QStringLiteral("  Options  "), general);
    auto *optionsForm = new QFormLayout(options);
    optionsForm->addRow(QStringLiteral("Charset"), cxedComboCharSet);
    optionsForm->addRow(QStringLiteral("Font charset"), cxedcoboEditorCharset);
    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(info);
    generalLayout->addWidget(options);
    pages->addTab(general, QStringLiteral("General"));

    auto *ssh = new QWidget;
    chktunnel = new QCheckBox(QStringLiteral("Connect through the SSH shell"), ssh);
    chktunnel->setObjectName(QStringLiteral("chktunnel"));
    edSSHServer = textField(ssh, "edSSHServer");
    edSSHPort = portField(ssh, "edSSHPort", 22);
    edSSHUsername = textField(ssh, "edSSHUsername");
    edSSHPass = textField(ssh, "edSSHPass", true);
    coboKeys = new QComboBox(ssh);
    coboKeys->setObjectName(QStringLiteral("coboKeys"));
    // The combo is editable so that a key can be typed, and its current text is stored as "SSH
    // key".
    coboKeys->setEditable(true);
    auto *shell = new QGroupBox(QStringLiteral("SSH shell"), ssh);
    auto *shellForm = new QFormLayout(shell);
    shellForm->addRow(chktunnel);
    shellForm->addRow(QStringLiteral("Server"), edSSHServer);
    shellForm->addRow(QStringLiteral("Port"), edSSHPort);
    shellForm->addRow(QStringLiteral("Login"), edSSHUsername);
    shellForm->addRow(QStringLiteral("Password"), edSSHPass);
    shellForm->addRow(QStringLiteral("Key"), coboKeys);
    auto *sshLayout = new QVBoxLayout(ssh);
    sshLayout->addWidget(shell);
    sshLayout->addStretch();
    pages->addTab(ssh, QStringLiteral("SSH"));

    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("btnAdd"));
    ok->setDefault(true);
    auto *close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    // The save path can throw std::runtime_error from checkAccountName or SaveAccount, so Ok runs
    // through guarded. Close only rejects.
    connect(ok, &QPushButton::clicked, this, [this] { guarded([&] { btnAddClick(); }); });
    connect(close, &QPushButton::clicked, this, [this] { btnCloseClick(); });
}

void TformAccount::btnAddClick()
{
    // DWinStatus true means the dialog is editing an existing account.
    if (DWinStatus)
        SaveEditedAccount();
    else
        SaveNewAccount();
}

void TformAccount::btnCloseClick() { reject(); }

void TformAccount::saveFields()
{
    // edport->text() gives the spin box text, for example "5432". The checkbox becomes "1" or "0",
    // the form that LoadAccount's callers test at index 11.
    SaveAccount(edConectName->text(), edLogin->text(), edPassword->text(), edServer->text(), edDatabase->text(),
                edport->text(), edSchema->text(), edSSHServer->text(), edSSHUsername->text(), edSSHPass->text(),
                edSSHPort->text(), coboKeys->currentText(),
                chktunnel->isChecked() ? QStringLiteral("1") : QStringLiteral("0"), cxedComboCharSet->currentText(),
                cxedcoboEditorCharset->currentText());
}

bool TformAccount::SaveNewAccount()
{
    const QString name = edConectName->text();
    // Throws before the name lookup, so the dialog is neither accepted nor saved.
    checkAccountName(name);
    for (const QString &existing : GetAccountNames(kAccountsKey, QString())) {
        // The comparison ignores case: "Prod" clashes with "prod". Returning false leaves the
        // dialog open.
        if (existing.toLower() == name.toLower()) {
            ShowErrorDialog(QStringLiteral("An account named %1 already exists; choose another name.").arg(existing));
            return false;
        }
    }
    saveFields();
    accept();
    return true;
}

bool TformAccount::SaveEditedAccount()
{
    const QString name = edConectName->text();
    checkAccountName(name);
    // A name that differs from OriginalName only in case skips the check, so "prod" renamed to
    // "Prod" saves without asking.
    if (name.toLower() != OriginalName.toLower()) {
        for (const QString &existing : GetAccountNames(kAccountsKey, QString())) {
            // Declining returns false and keeps the dialog open. Confirming continues the loop,
            // and saveFields then writes over that existing account's key.
            if (existing.toLower() == name.toLower()
                && !confirmYesNo(QStringLiteral("Account"),
                                 QStringLiteral("An account named %1 already exists. Do you want to overwrite it?")
                                     .arg(existing)))
                return false;
        }
    }
    // Values are written under the edited name.
    saveFields();
    accept();
    return true;
}

} // namespace qv
