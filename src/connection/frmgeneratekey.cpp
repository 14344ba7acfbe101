/*
 * Builds the SSH key generation dialog and runs its OK path. GenerateKey checks the typed name,
 * generates a key, puts it in the key store, writes its public part to a .pub file and shows that
 * file in Tformserverkey. A new key is stored as the typed name plus "_pub". When the typed name
 * itself is already stored, the user is asked first, and the stored key's type and bit count are
 * reused under that name. The Additional checkbox enables the comment and format fields, and
 * GenerateKey reads them only while it is checked. cxbtnokClick puts the outcome in Keystate,
 * which callers read after the dialog closes.
 */
#include "frmgeneratekey.h"
#include "platform/ui/buttonrow.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/options.h"
#include "frmserverkey.h"
#include "mainconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/store/programfolder.h"
#include "platform/ui/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qv {
namespace {

// Builds a non-editable combo, so only the listed items can be chosen. addItems selects the first
// item, and setCurrentText then moves to start only if start is one of the items; otherwise the
// first item stays selected.
QComboBox *fixedList(QWidget *parent, const char *name, const QStringList &items, const QString &start)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItems(items);
    combo->setCurrentText(start);
    return combo;
}

// Maps the Format combo text to an export format. "PKCS8" and "PKCS8enc" both give Pem, so the
// "enc" variant exports no differently. "Default" and any text not listed fall through to OpenSsh.
PublicKeyFormat publicFormatFor(const QString &format)
{
    if (format == QLatin1String("IETF"))
        return PublicKeyFormat::Ietf;
    if (format == QLatin1String("PKCS8") || format == QLatin1String("PKCS8enc"))
        return PublicKeyFormat::Pem;
    if (format == QLatin1String("DER"))
        return PublicKeyFormat::Der;
    return PublicKeyFormat::OpenSsh;
}

} // namespace

Tformgeneratekey::Tformgeneratekey(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formgeneratekey"));
    setWindowTitle(QStringLiteral("SSH generate key"));
    auto *pages = new QTabWidget(this);
    auto *page = new QWidget;
    pages->addTab(page, QStringLiteral("&Server key"));

    cxedtKeyname = new QLineEdit(page);
    cxedtKeyname->setObjectName(QStringLiteral("cxedtKeyname"));
    // The algorithm list has one entry, so every new key is ssh-rsa; only the replace path in
    // GenerateKey can take another type, from the stored key.
    cxcoboAlgorithm = fixedList(page, "cxcoboAlgorithm", {QStringLiteral("ssh-rsa")}, QStringLiteral("ssh-rsa"));
    cxcoboBitCount = fixedList(page, "cxcoboBitCount", {QStringLiteral("2048"), QStringLiteral("3072"), QStringLiteral("4096")},
                               QStringLiteral("2048"));
    auto *why = new QLabel(QStringLiteral("DSA keys and RSA keys shorter than 2048 bits are not offered:\n"
                                          "current SSH servers refuse them."),
                           page);
    why->setObjectName(QStringLiteral("lblRefusedKeys"));
    cxchkAdditional = new QCheckBox(QStringLiteral("Additional info"), page);
    cxchkAdditional->setObjectName(QStringLiteral("cxchkAdditional"));
    cxeditPassword = new QLineEdit(page);
    cxeditPassword->setObjectName(QStringLiteral("cxeditPassword"));
    cxeditPassword->setEchoMode(QLineEdit::Password);
    cxcoboCipher = fixedList(page, "cxcoboCipher",
                             {QStringLiteral("TripleDES"), QStringLiteral("Blowfish"), QStringLiteral("AES128"),
                              QStringLiteral("Cast128")},
                             QStringLiteral("TripleDES"));
    // One tooltip text is shared by the password field and the cipher combo.
    const QString publicOnly = QStringLiteral("Only the public part is written to a file, and a public key carries "
                                              "no password: the password and cipher are not used for it.");
    cxeditPassword->setToolTip(publicOnly);
    cxcoboCipher->setToolTip(publicOnly);
    cxcoboKeyFormat = fixedList(page, "cxcoboKeyFormat",
                                {QStringLiteral("Default"), QStringLiteral("DER"), QStringLiteral("PKCS8"),
                                 QStringLiteral("PKCS8enc"), QStringLiteral("IETF")},
                                QStringLiteral("Default"));
    cxeditComment = new QLineEdit(page);
    cxeditComment->setObjectName(QStringLiteral("cxeditComment"));

    auto *general = new QGroupBox(QStringLiteral("General"), page);
    auto *generalForm = new QFormLayout(general);
    generalForm->addRow(QStringLiteral("Name"), cxedtKeyname);
    generalForm->addRow(QStringLiteral("Algorithm"), cxcoboAlgorithm);
    generalForm->addRow(QStringLiteral("BitCount"), cxcoboBitCount);
    generalForm->addRow(why);
    generalForm->addRow(cxchkAdditional);
    auto *additional = new QGroupBox(QStringLiteral("Additional"), page);
    auto *additionalForm = new QFormLayout(additional);
    additionalForm->addRow(QStringLiteral("Password"), cxeditPassword);
    additionalForm->addRow(QStringLiteral("Cipher"), cxcoboCipher);
    additionalForm->addRow(QStringLiteral("Format"), cxcoboKeyFormat);
    additionalForm->addRow(QStringLiteral("Comment"), cxeditComment);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(general);
    pageLayout->addWidget(additional);

    QPushButton *ok = nullptr, *cancel = nullptr;
    QHBoxLayout *buttons = newOkCancelRow(this, {QStringLiteral("cxbtnok"), QStringLiteral("&Ok")}, ok,
                                          {QStringLiteral("cxbtnCancel"), QStringLiteral("&Cancel")}, cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);

    // Runs once before the toggled connection exists, so the Additional fields start disabled to
    // match the unchecked box.
    cxchkAdditionalChange();
    connect(cxchkAdditional, &QCheckBox::toggled, this, [this] { cxchkAdditionalChange(); });
    // OK runs inside guarded like the other handlers that can raise; Cancel only calls reject.
    connect(ok, &QPushButton::clicked, this, [this] { guarded([&] { cxbtnokClick(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { cxbtnCancelClick(); });
}

// An empty name leaves the field as it is, so a caller with no server name does not blank it.
void Tformgeneratekey::setKeyname(const QString &name)
{
    if (!name.isEmpty())
        cxedtKeyname->setText(name);
}

void Tformgeneratekey::cxchkAdditionalChange()
{
    const bool on = cxchkAdditional->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(cxeditPassword), static_cast<QWidget *>(cxcoboCipher),
                       static_cast<QWidget *>(cxcoboKeyFormat), static_cast<QWidget *>(cxeditComment)})
        w->setEnabled(on);
}

// Resolves the option text step by step. An empty option gives programFolder() + "/keys/", and a
// relative one is joined under programFolder(), so "keys" and "keys/" both give programFolder() +
// "/keys". cleanPath drops any trailing slash, which is why one is appended at the end. Example:
// "/data//certs/" becomes "/data/certs" and then "/data/certs/".
QString Tformgeneratekey::publicKeyFolder()
{
    QString folder = opt::CertificatesPathKeyGeneration.readOrDefault().trimmed();
    if (folder.isEmpty())
        folder = programFolder() + QStringLiteral("/keys/");
    if (!QDir::isAbsolutePath(folder))
        folder = programFolder() + QLatin1Char('/') + folder;
    folder = QDir::cleanPath(folder);
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

void Tformgeneratekey::cxbtnokClick()
{
    // Reset first, so if GenerateKey throws past its own catches, Keystate reads false instead of
    // an earlier success.
    Keystate = false;
    Keystate = GenerateKey();
    if (Keystate)
        accept();
}

void Tformgeneratekey::cxbtnCancelClick() { reject(); }

bool Tformgeneratekey::GenerateKey()
{
    WaitCursor wait;
    // An empty name becomes "client_key" and is written back into the field, so the later checks
    // and messages use it.
    if (cxedtKeyname->text().isEmpty())
        cxedtKeyname->setText(QStringLiteral("client_key"));
    const QString typed = cxedtKeyname->text();
    SshKeyStore store = keyStore();
    // Example: typing "db1" stores the new key as "db1_pub" and writes the file "db1_pub.pub".
    QString name = typed + QStringLiteral("_pub");
    QString algorithm = cxcoboAlgorithm->currentText();
    int bits = cxcoboBitCount->currentText().toInt();
    const bool additional = cxchkAdditional->isChecked();
    try {
        // Only the "_pub" name is checked here. A refusal is thrown and caught below, and shown
        // with ShowErrorDialog.
        SshKeyStore::checkKeyName(name);
        if (store.contains(typed)) {
            // Generating under the name of a stored key replaces it: ask first.
            if (!confirmYesNo(QStringLiteral("SSH generate key"),
                              QStringLiteral("The key store already holds the key %1. Do you want to replace it "
                                             "with a new key?")
                                  .arg(typed)))
                return false;
            // Replace path: the key keeps the typed name with no "_pub" suffix, and its type and
            // bit count come from the stored key. This means the BitCount choice is ignored; a
            // stored 4096-bit key is regenerated at 4096 even if 2048 is selected.
            const SshKey old = store.load(typed);
            name = typed;
            algorithm = old.typeName();
            bits = old.bits();
        } else if (store.contains(name)) {
            // The typed name is free but its "_pub" form is taken: this is refused instead of
            // asking, unlike the replace case above.
            throw SshKeyError(QStringLiteral("The key store already holds a key named %1.").arg(name).toStdString());
        }
    } catch (const std::exception &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
        return false;
    }
    // Errors from generating, storing or writing are shown as a warning prefixed "Cannot generate
    // key: ", not through the error dialog used above.
    try {
        const QString folder = publicKeyFolder();
        SshKey key = SshKey::generate(algorithm, bits);
        // The same comment goes into the stored key and into the exported public text; it is empty
        // when Additional is off.
        const QString comment = additional ? cxeditComment->text() : QString();
        key.setComment(comment);
        store.replace(name, key);
        // Without Additional, the format is always OpenSsh, whatever the Format combo shows.
        const PublicKeyFormat format = additional ? publicFormatFor(cxcoboKeyFormat->currentText()) : PublicKeyFormat::OpenSsh;
        // Creates the folder and any missing parents.
        QDir().mkpath(folder);
        writeFileAtomically(folder + name + QStringLiteral(".pub"), key.exportPublic(format, comment), false);
        // The viewer gets the file name and the folder separately, matching the path written just
        // above.
        Tformserverkey shown(this);
        shown.setKeyName(name + QStringLiteral(".pub"));
        shown.setKeyPath(folder);
        prompts().execDialog(shown);
    } catch (const std::exception &e) {
        showWarning(QStringLiteral("Warning"), QStringLiteral("Cannot generate key: ") + QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace qv
