/*
 * Keeps saved connection accounts as keys under kAccountsKey in the user settings store, each
 * holding text values in the positions named by accountValueNames. SaveAccount checks the name,
 * enciphers both passwords and writes the 14 values in order. LoadAccount reads values back by
 * name and sizes the list by the newest value group present. UpdateStoredPasswords walks every
 * account through LoadAccount and rewrites the password of each match. A failed store write
 * becomes std::runtime_error carrying the store's last error.
 */
#include "accountmanager.h"

#include "common/registry.h"
#include "platform/crypto/stringcipher.h"
#include "platform/store/registrystore.h"

#include <stdexcept>

namespace qv {
namespace {

QString accountPath(const QString &name) { return kAccountsKey + QLatin1Char('\\') + name; }

[[noreturn]] void storeFailure(RegistryStore &store)
{
    throw std::runtime_error(
        QStringLiteral("The account could not be saved: %1").arg(store.lastError()).toStdString());
}

// The user store, with the key at `path` created (empty) when it is missing. A damaged
// settings file found on the way is reported now, where the account list comes out empty.
RegistryStore &storeWithKey(const QString &path)
{
    RegistryStore &store = RegistryStore::user();
    // Creating the key first means subKeyNames and valueNames always query an existing key. The
    // result of createKey is not checked.
    if (!store.keyExists(path))
        store.createKey(path);
    ReportStoreNotice(store);
    return store;
}

} // namespace

const QStringList &accountValueNames()
{
    static const QStringList names = {
        QStringLiteral("Login"),          QStringLiteral("Password"),      QStringLiteral("Server"),
        QStringLiteral("Database Port"),  QStringLiteral("Database Name"), QStringLiteral("Schemas"),
        QStringLiteral("SSH Server"),     QStringLiteral("SSH username"),  QStringLiteral("SSH password"),
        QStringLiteral("SSH port"),       QStringLiteral("SSH key"),       QStringLiteral("Use SSH"),
        QStringLiteral("Client Charset"), QStringLiteral("Editor Charset")};
    return names;
}

QStringList GetAccountNames(const QString &keyPath, const QString &subPath)
{
    const QString path = keyPath + subPath;
    return storeWithKey(path).subKeyNames(path);
}

QStringList GetAccountValueNames(const QString &keyPath, const QString &subPath)
{
    const QString path = keyPath + subPath;
    return storeWithKey(path).valueNames(path);
}

void checkAccountName(const QString &name)
{
    // A name of only whitespace is rejected. A backslash would act as a separator in the key path
    // built by accountPath.
    if (name.trimmed().isEmpty())
        throw std::runtime_error("The account name is empty.");
    if (name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('/')))
        throw std::runtime_error(
            QStringLiteral("The account name \"%1\" must not contain \"\\\" or \"/\".").arg(name).toStdString());
}

void SaveAccount(const QString &name, const QString &login, const QString &password, const QString &server,
                 const QString &databaseName, const QString &port, const QString &schemas, const QString &sshServer,
                 const QString &sshUser, const QString &sshPassword, const QString &sshPort, const QString &sshKey,
                 const QString &useSsh, const QString &clientCharset, const QString &editorCharset)
{
    checkAccountName(name);
    // The order must match accountValueNames: port goes to index 3 and database name to index 4,
    // even though the parameters list them the other way round.
    const QStringList values = {login,     EncryptPassword(password), server,   port,    databaseName,
                                schemas,   sshServer,                 sshUser,  EncryptPassword(sshPassword),
                                sshPort,   sshKey,                    useSsh,   clientCharset, editorCharset};
    RegistryStore &store = RegistryStore::user();
    const QString path = accountPath(name);
    // Writes in index order and throws at the first failed write. Values written before that point
    // stay written.
    for (int i = 0; i < values.size(); ++i)
        if (!store.writeText(path, accountValueNames().at(i), values.at(i)))
            storeFailure(store);
}

QStringList LoadAccount(const QString &keyPath, const QString &subPath)
{
    RegistryStore &store = RegistryStore::user();
    const QString path = keyPath + subPath;
    const QStringList present = GetAccountValueNames(keyPath, subPath);
    // Checks whether any name in positions from..to is present, comparing names without regard to
    // case.
    auto has = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            if (present.contains(accountValueNames().at(i), Qt::CaseInsensitive))
                return true;
        return false;
    };
    // A record with "Use SSH" but no charsets gives has(12,13) false and has(6,11) true, so 12
    // values are read. A record with only values 0–5 gives 6.
    const int count = has(12, 13) ? 14 : has(6, 11) ? 12 : 6;
    QStringList values;
    for (int i = 0; i < count; ++i) {
        std::optional<QString> text;
        try {
            text = store.readText(path, accountValueNames().at(i));
        } catch (const RegistryTypeError &) {
            // readText threw because the value is stored as an integer, so it is read as one and
            // turned into decimal text (5432 becomes "5432").
            text = QString::number(store.readInteger(path, accountValueNames().at(i)).value_or(0));
        }
        // A missing value becomes "" so that later positions never shift.
        values << text.value_or(QString());
    }
    return values;
}

QStringList UpdateStoredPasswords(const QString &login, const QString &server, int port, const QString &sshServer,
                                  const QString &newPassword)
{
    QStringList updated;
    RegistryStore &store = RegistryStore::user();
    // The password is enciphered once, and the same cipher text is written to every matching
    // account.
    const QString cipher = EncryptPassword(newPassword);
    for (const QString &name : GetAccountNames(kAccountsKey, QString())) {
        const QStringList values = LoadAccount(accountPath(name), QString());
        // A 6-value record has no index 11, so it counts as not tunnelled.
        const bool tunnelled = values.size() > 11 && values.at(11) == QLatin1String("1");
        // Login is compared exactly. Server is trimmed and compared ignoring case. Port is parsed,
        // so " 5432" matches 5432. The tunnel state must equal whether sshServer is non-empty. An
        // empty stored password skips the account.
        if (values.at(0) != login || values.at(1).isEmpty() ||
            values.at(2).trimmed().compare(server.trimmed(), Qt::CaseInsensitive) != 0 ||
            values.at(3).trimmed().toInt() != port || tunnelled != !sshServer.isEmpty() ||
            (tunnelled && values.at(6).trimmed().compare(sshServer.trimmed(), Qt::CaseInsensitive) != 0))
            continue;
        if (!store.writeText(accountPath(name), accountValueNames().at(1), cipher))
            storeFailure(store);
        updated << name;
    }
    return updated;
}

bool DeleteAccount(const QString &name)
{
    // An empty name returns false without touching the store.
    if (name.isEmpty())
        return false;
    return RegistryStore::user().deleteKey(accountPath(name));
}

QString EncryptPassword(const QString &plain)
{
    // Empty stays empty rather than being enciphered, so an empty value means no stored password;
    // UpdateStoredPasswords relies on this.
    return plain.isEmpty() ? QString() : encipherText(plain, accountKey());
}

QString DecryptPassword(const QString &cipherText)
{
    return cipherText.isEmpty() ? QString() : decipherText(cipherText, accountKey());
}

} // namespace qv
