#pragma once
#include "platform/store/registrystore.h"

#include <QString>
#include <QStringList>

namespace qv {

// Key paths of the per-user settings store (the leading backslash is part of the path).
inline const QString kOptionsKey = QStringLiteral("\\SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\Options");
inline const QString kAqbKey = QStringLiteral("\\SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\AQB");
inline const QString kAccountsKey = QStringLiteral("\\SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\Accounts");

// The predefined roots. Only HKEY_CURRENT_USER exists (the per-user settings store); a
// write under any other root returns false and a read gives its default.
enum RegRoot { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS };

// Routines with an explicit root. Strings are text values; booleans are 32-bit integers 1/0
// and any non-zero integer reads as true. Opening a key creates it when missing (reads
// included). A value stored with the other type throws RegistryTypeError. A key that cannot
// be opened (the store file cannot be read or written) makes writes return false and reads
// return the default.
bool RegWriteString(RegRoot root, const QString &keyPath, const QString &valueName, const QString &value);
QString RegReadString(RegRoot root, const QString &keyPath, const QString &valueName, const QString &defaultValue);
bool RegWriteBool(RegRoot root, const QString &keyPath, const QString &valueName, bool value);
bool RegReadBool(RegRoot root, const QString &keyPath, const QString &valueName, bool defaultValue);
// `names` is always replaced by a new list (empty on failure); the key opened is
// keyPath + subPath (plain concatenation), created when missing.
bool RegKeyNames(RegRoot root, const QString &keyPath, const QString &subPath, QStringList &names);
bool RegValueNames(RegRoot root, const QString &keyPath, const QString &subPath, QStringList &names);
// Deletes the key with all its sub-keys; true when it was deleted.
bool RegDeleteKey(RegRoot root, const QString &keyPath);

// Shows the store's note about a damaged settings file in the error dialog, once (nothing
// when there is none). The routines above call it; direct users of the store call it after a read.
void ReportStoreNotice(RegistryStore &store);

// The same under HKEY_CURRENT_USER (argument order: value name, value or default, key path).
// A write that fails is shown in the error dialog (once for a run of failures).
QString ReadUserString(const QString &valueName, const QString &defaultValue, const QString &keyPath);
void WriteUserString(const QString &valueName, const QString &value, const QString &keyPath);
bool ReadUserBool(const QString &valueName, bool defaultValue, const QString &keyPath);
void WriteUserBool(const QString &valueName, bool value, const QString &keyPath);

// For callers that have a default of their own: a value of the wrong type gives the default
// instead of throwing.
QString ReadUserStringOrDefault(const QString &valueName, const QString &defaultValue, const QString &keyPath);
bool ReadUserBoolOrDefault(const QString &valueName, bool defaultValue, const QString &keyPath);

} // namespace qv
