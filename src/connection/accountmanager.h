#pragma once
#include <QString>
#include <QStringList>

namespace qv {

// Stored accounts: one key per account under kAccountsKey, holding the 14 text values of
// TStoredAccount in this fixed order (position = index):
//   0 "Login", 1 "Password" (enciphered), 2 "Server", 3 "Database Port", 4 "Database Name",
//   5 "Schemas", 6 "SSH Server", 7 "SSH username", 8 "SSH password" (enciphered),
//   9 "SSH port", 10 "SSH key", 11 "Use SSH" ("1"/"0"), 12 "Client Charset", 13 "Editor Charset".
// Older records hold 6 values (no SSH part) or 12 (no charsets).
const QStringList &accountValueNames();

// Sub-key names of keyPath + subPath, in creation order (the key is created when missing).
QStringList GetAccountNames(const QString &keyPath, const QString &subPath);
// Value names of keyPath + subPath, in creation order.
QStringList GetAccountValueNames(const QString &keyPath, const QString &subPath);

// Writes the 14 values in the fixed order; passwords are enciphered. Throws std::runtime_error
// when the name is unusable (empty, "\" or "/") or the settings cannot be written.
void SaveAccount(const QString &name, const QString &login, const QString &password, const QString &server,
                 const QString &databaseName, const QString &port, const QString &schemas, const QString &sshServer,
                 const QString &sshUser, const QString &sshPassword, const QString &sshPort, const QString &sshKey,
                 const QString &useSsh, const QString &clientCharset, const QString &editorCharset);

// The account's values by position: 6, 12 or 14 of them by the record's generation, read by
// name, so a missing value reads as empty and never shifts the later ones (passwords still
// enciphered). keyPath is kAccountsKey + "\" + name.
QStringList LoadAccount(const QString &keyPath, const QString &subPath);

// After the server took a new password for `login`: every account with that login on the same
// server (host compared ignoring case, port, and the same tunnel host when tunnelled) that
// stores a password gets the new one, so its next connection does not fail with the old one.
// Accounts that leave the password to be typed stay as they are. Returns the names updated;
// throws std::runtime_error when the settings cannot be written.
QStringList UpdateStoredPasswords(const QString &login, const QString &server, int port, const QString &sshServer,
                                  const QString &newPassword);

// Deletes the account with everything beneath it; false when there was none.
bool DeleteAccount(const QString &name);

// The stored-password cipher under the user's key (see platform/crypto/stringcipher.h).
// DecryptPassword throws CipherError "Invalid Base64 Character" / "Invalid file format".
QString EncryptPassword(const QString &plain);
QString DecryptPassword(const QString &cipherText);

// Throws std::runtime_error with a message for the user when the name cannot be an account name.
void checkAccountName(const QString &name);

} // namespace qv
