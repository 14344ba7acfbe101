#pragma once
#include <QString>

namespace qv {

// The templates dialog's settings keys (relative to the per-user settings store).
inline const QString kSynMainKey = QStringLiteral("Software\\Tovrel\\syn\\Main");
inline const QString kSynEditorKey = QStringLiteral("Software\\Tovrel\\syn\\Editor");

// Reads values of one key of the settings store with defaults. Opening never creates the key;
// a value that is missing, or stored with another type, yields the default.
class TMyReg {
public:
    // Opens an existing key; false when it does not exist.
    bool OpenKeyReadOnly(const QString &keyPath);
    bool KeyExists(const QString &keyPath) const;

    bool ReadReg(const QString &valueName, bool defaultValue) const;
    int ReadReg(const QString &valueName, int defaultValue) const;
    QString ReadReg(const QString &valueName, const QString &defaultValue) const;
    QString ReadReg(const QString &valueName, const char *defaultValue) const
    {
        return ReadReg(valueName, QString::fromUtf8(defaultValue));
    }
    double ReadRegDouble(const QString &valueName, double defaultValue) const;

    // Writing opens the key with creation.
    bool WriteInteger(const QString &keyPath, const QString &valueName, int value);
    bool WriteString(const QString &keyPath, const QString &valueName, const QString &value);

private:
    QString m_key;
};

} // namespace qv
