#pragma once
#include <QString>
#include <QStringList>

namespace qv {

// Key paths of the per-user settings store (the leading backslash is part of the path).
inline const QString kOptionsKey = QStringLiteral("\\SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\Options");
inline const QString kAqbKey = QStringLiteral("\\SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\AQB");
inline const QString kAccountsKey = QStringLiteral("\\SOFTWARE\\OrbiskTech\\Quenvale for PostgreSQL\\Accounts");

// Per-user settings (booleans are 32-bit integers 0/1, everything else text). A missing value
// gives the default; a value of the other type throws RegistryTypeError (see registrystore.h).
QString ReadUserString(const QString &valueName, const QString &defaultValue, const QString &keyPath);
void WriteUserString(const QString &valueName, const QString &value, const QString &keyPath);
bool ReadUserBool(const QString &valueName, bool defaultValue, const QString &keyPath);
void WriteUserBool(const QString &valueName, bool value, const QString &keyPath);

} // namespace qv
