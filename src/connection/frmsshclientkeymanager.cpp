/*
 * Lists each key of the store in the configured certificates folder in a three-column tree of
 * name, algorithm and bits, and offers generate, import, delete and export. Every button handler
 * runs inside guarded. The list is rebuilt by RefreshKeys after a delete, after an import, and
 * after a generate whose dialog reports Keystate. Delete and export act on the first selected row
 * only, and do nothing when no row is selected or the store no longer holds that name.
 */
#include "frmsshclientkeymanager.h"

#include "common/guard.h"
#include "frmgeneratekey.h"
#include "frmimportkey.h"
#include "mainconnection.h"
#include "platform/store/atomicfile.h"
#include "platform/ui/prompts.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qv {

TformSSHClientKeyManager::TformSSHClientKeyManager(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("formSSHClientKeyManager"));
    setWindowTitle(QStringLiteral("SSH client key manager"));
    auto *group = new QGroupBox(QStringLiteral("Available keys"), this);
    cxLbKeys = new QTreeWidget(group);
    cxLbKeys->setObjectName(QStringLiteral("cxLbKeys"));
    cxLbKeys->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Algorithm"), QStringLiteral("Bits")});
    cxLbKeys->setRootIsDecorated(false);
    cxLbKeys->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxLbKeys->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(cxLbKeys);

    auto *buttons = new QVBoxLayout;
    // Buttons are added to the column in call order, so the stretch added before Close pushes
    // Close to the bottom; each click runs its handler inside guarded.
    auto addButton = [&](const char *name, const QString &text, void (TformSSHClientKeyManager::*handler)()) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, handler] { guarded([&] { (this->*handler)(); }); });
    };
    addButton("cxbtnGenerateKey", QStringLiteral("Generate"), &TformSSHClientKeyManager::cxbtnGenerateKeyClick);
    addButton("cxbtnImportKey", QStringLiteral("Import"), &TformSSHClientKeyManager::cxbtnImportKeyClick);
    addButton("cxbtnDelete", QStringLiteral("Delete"), &TformSSHClientKeyManager::cxbtnDeleteClick);
    addButton("cxbtnExport", QStringLiteral("Export"), &TformSSHClientKeyManager::cxbtnExportClick);
    buttons->addStretch();
    addButton("cxbtnClose", QStringLiteral("Close"), &TformSSHClientKeyManager::cxbtnCloseClick);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addLayout(buttons);
    resize(520, 320);
    // The list is filled once here, and a failure while listing stays inside guarded instead of
    // leaving the constructor.
    guarded([&] { RefreshKeys(); });
}

void TformSSHClientKeyManager::RefreshKeys()
{
    // The tree is cleared and rebuilt from the store's names, so any earlier selection is lost.
    cxLbKeys->clear();
    const SshKeyStore store = keyStore();
    for (const QString &name : store.keyNames()) {
        auto *item = new QTreeWidgetItem(cxLbKeys, {name});
        // A key that fails to load still gets a row, marked unreadable, with the error as the name
        // column's tooltip, so one bad file does not hide the others.
        try {
            const SshKey key = store.load(name);
            item->setText(1, key.typeName());
            item->setText(2, QString::number(key.bits()));
        } catch (const std::exception &e) {
            item->setText(1, QStringLiteral("(unreadable)"));
            item->setToolTip(0, QString::fromUtf8(e.what()));
        }
    }
}

QString TformSSHClientKeyManager::selectedName() const
{
    const QList<QTreeWidgetItem *> selected = cxLbKeys->selectedItems();
    // With extended selection several rows may be selected; only the first in selectedItems order
    // is used, and an empty string means none.
    return selected.isEmpty() ? QString() : selected.first()->text(0);
}

void TformSSHClientKeyManager::cxbtnGenerateKeyClick()
{
    Tformgeneratekey dialog(this);
    // The generate dialog starts with an empty key name.
    dialog.setKeyname(QString());
    prompts().execDialog(dialog);
    if (dialog.Keystate)
        RefreshKeys();
}

void TformSSHClientKeyManager::cxbtnImportKeyClick()
{
    // The list is reloaded whether or not the import added a key.
    ImportClientKey(this);
    RefreshKeys();
}

void TformSSHClientKeyManager::cxbtnDeleteClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    SshKeyStore store = keyStore();
    // A name that has left the store since the last refresh is ignored without a message.
    if (!store.contains(name))
        return;
    if (!confirmOkCancel(QStringLiteral("SSH client key manager"),
                         QStringLiteral("Do you want delete the SSH key ") + name + QStringLiteral("?")))
        return;
    // A failed removal throws out through guarded and skips the refresh.
    if (!store.remove(name))
        throw std::runtime_error(QStringLiteral("The SSH key %1 could not be deleted.").arg(name).toStdString());
    RefreshKeys();
}

void TformSSHClientKeyManager::cxbtnExportClick()
{
    const QString name = selectedName();
    if (name.isEmpty())
        return;
    const SshKeyStore store = keyStore();
    if (!store.contains(name))
        return;
    QString path = prompts().saveFileName(QStringLiteral("Export key"), name, qtFileFilter(kKeyFileFilter));
    if (path.isEmpty())
        return;
    // A path without an extension gets ".ssl", e.g. "mykey" becomes "mykey.ssl", while "mykey.pem"
    // is kept as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".ssl");
    const SshKey key = store.load(name);
    // A key with a private part is written as an OpenSSL private key; a public-only key is written
    // as an OpenSSH public line carrying its comment.
    const QByteArray content = key.hasPrivate() ? key.exportPrivate(PrivateKeyFormat::OpenSsl)
                                                : key.exportPublic(PublicKeyFormat::OpenSsh, key.comment());
    writeFileAtomically(path, content, true);
}

void TformSSHClientKeyManager::cxbtnCloseClick() { reject(); }

} // namespace qv
