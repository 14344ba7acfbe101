/*
 * Provides the import-key dialog and ImportClientKey, the flow built around it. The dialog only
 * gathers a key name and a file path. Its browse button fills the path and derives a name from the
 * file name; OK checks the name and test-loads the file before it sets Keystate and accepts.
 * ImportClientKey runs the dialog and copies out both texts. It then loads the key again, shows
 * its MD5 fingerprint and bit length for confirmation, and writes it to the key store under that
 * name.
 */
#include "frmimportkey.h"

#include "common/frmerrormanagerex.h"
#include "common/guard.h"
#include "common/options.h"
#include "mainconnection.h"
#include "platform/ssh/sshkey.h"
#include "platform/ui/prompts.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

// Alternates a description and a pattern list, separated by "|". It is passed through qtFileFilter
// before it reaches the file dialog.
const QString kKeyFileFilter = QStringLiteral(
    "All formats |*.ssl;*.pem;*.ietf;*.pub;*.ietfpub|OpenSSL format (*.ssl)|*.ssl|PKCS8 format (*.pem)|*.pem|"
    "IETF format (*.ietf)|*.ietf|Public key (*.pub)|*.pub|Public IETF key (*.ietfpub)|*.ietfpub|"
    "All files (*.*)|*.*");

TformImportKey::TformImportKey(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formImportKey"));
    setWindowTitle(QStringLiteral("Import private key"));
    // FormCreate: the file dialog starts in the "Certificates path " folder.
    m_startFolder = opt::CertificatesPathKeyDialog.readOrDefault();

    cxeditKey = new QLineEdit(this);
    cxeditKey->setObjectName(QStringLiteral("cxeditKey"));
    cxeditPath = new QLineEdit(this);
    cxeditPath->setObjectName(QStringLiteral("cxeditPath"));
    // Read-only, so the path can only come from the browse button.
    cxeditPath->setReadOnly(true);
    auto *load = new QToolButton(this);
    load->setObjectName(QStringLiteral("SpeedButton1"));
    load->setText(QStringLiteral("..."));
    load->setToolTip(QStringLiteral("Load key"));
    auto *ok = new QPushButton(QStringLiteral("&Ok"), this);
    ok->setObjectName(QStringLiteral("cxbtnOk"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("&Close"), this);
    cancel->setObjectName(QStringLiteral("cxbtnCancel"));

    auto *group = new QGroupBox(QStringLiteral("Key"), this);
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("Name"), cxeditKey);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(cxeditPath);
    pathRow->addWidget(load);
    form->addRow(QStringLiteral("Path"), pathRow);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    resize(460, 150);

    connect(load, &QToolButton::clicked, this, [this] { guarded([&] { SpeedButton1Click(); }); });
    connect(ok, &QPushButton::clicked, this, [this] { guarded([&] { cxbtnOkClick(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { cxbtnCancelClick(); });
}

void TformImportKey::SpeedButton1Click()
{
    // An empty result means the picker was cancelled, and both fields keep their text.
    const QString path = prompts().openFileName(QStringLiteral("Import key"), m_startFolder, qtFileFilter(kKeyFileFilter));
    if (path.isEmpty())
        return;
    cxeditPath->setText(path);
    // The name is the file name up to its first dot; for example, ".../server.key.pem" gives
    // "server".
    cxeditKey->setText(QFileInfo(path).fileName().section(QLatin1Char('.'), 0, 0));
}

void TformImportKey::cxbtnOkClick()
{
    // The empty checks come before any parsing, so the key store and the file are not touched for
    // a blank entry.
    if (cxeditKey->text().isEmpty()) {
        ShowErrorDialog(QStringLiteral(" The SSH key name is empty."));
        return;
    }
    if (cxeditPath->text().isEmpty()) {
        ShowErrorDialog(QStringLiteral("The SSH key path is empty."));
        return;
    }
    // a name the store refuses or a file that holds no key is refused here: the dialog keeps
    // what was entered for a correction
    try {
        // Only SshKeyError is caught here; any other exception goes on to the guarded wrapper of
        // the OK connection. The loaded key is discarded, because ImportClientKey loads the file
        // again.
        SshKeyStore::checkKeyName(cxeditKey->text());
        SshKey::fromFile(cxeditPath->text());
    } catch (const SshKeyError &e) {
        ShowErrorDialog(QString::fromUtf8(e.what()));
        return;
    }
    // Keystate turns true only on this path; Cancel and closing the window leave it false.
    Keystate = true;
    accept();
}

void TformImportKey::cxbtnCancelClick() { reject(); }

bool ImportClientKey(QWidget *parent)
{
    // The texts are copied inside this block because the dialog and its line edits are destroyed
    // at its closing brace, before the key is loaded and the question is asked.
    QString name, path;
    {
        TformImportKey dialog(parent);
        prompts().execDialog(dialog);
        if (!dialog.Keystate)
            return false;
        name = dialog.cxeditKey->text();
        path = dialog.cxeditPath->text();
    }
    // Repeats the dialog's empty checks on the copied texts.
    if (name.isEmpty() || path.isEmpty())
        return false;
    bool stored = false;
    // Any exception inside, from the name check, the file load or the store, ends the lambda with
    // stored still false.
    guarded([&] {
        SshKeyStore::checkKeyName(name);
        const SshKey key = SshKey::fromFile(path);
        QString question = QStringLiteral("Fingerprint for the key imported from server: ") + key.md5Fingerprint()
                           + QStringLiteral(".\r\n") + QStringLiteral("Key length: ") + QString::number(key.bits())
                           + QStringLiteral(" bits.\r\n") + QStringLiteral("Are you want to save the server key?");
        // Enter imports: the user chose the key and its name a moment ago. A stored key of that
        // name (another file of the same name) would be lost for good: the user is told, and
        // Enter keeps it.
        SshKeyStore store = keyStore();
        const bool replaces = store.contains(name);
        if (replaces)
            question += QStringLiteral("\r\nA key named \"") + name
                        + QStringLiteral("\" is already stored and will be replaced.");
        // Any answer other than Ok, including closing the box, returns without storing.
        if (prompts().messageBox(QMessageBox::Question, QStringLiteral("Import private key"), question,
                                 QMessageBox::Ok | QMessageBox::Cancel,
                                 replaces ? QMessageBox::Cancel : QMessageBox::Ok) != QMessageBox::Ok)
            return;
        store.replace(name, key);
        stored = true;
    });
    // True only when store.replace ran without throwing.
    return stored;
}

} // namespace qv
