/*
 * Reads and writes values in the per-user settings store through RegistryStore::user().
 * OpenKeyReadOnly remembers a key only after checking that it exists, and every ReadReg overload
 * then reads from that remembered key. A value whose stored type differs from the one asked for
 * yields the caller's default. The two write calls take their own key path and ignore the opened
 * key.
 */
#include "umyreg.h"

#include "platform/store/registrystore.h"

namespace qv {

bool TMyReg::KeyExists(const QString &keyPath) const { return RegistryStore::user().keyExists(keyPath); }

bool TMyReg::OpenKeyReadOnly(const QString &keyPath)
{
    if (!KeyExists(keyPath))
        return false;
    m_key = keyPath;
    return true;
}

bool TMyReg::ReadReg(const QString &valueName, bool defaultValue) const
{
    // Until a key has been opened, m_key is empty and every read returns its default; a failed
    // open leaves any earlier key in place.
    if (m_key.isEmpty())
        return defaultValue;
    const auto v = RegistryStore::user().value(m_key, valueName);
    // Any nonzero integer reads as true, so a stored 2 gives true.
    return v && v->type == RegValueType::Integer ? v->number != 0 : defaultValue;
}

int TMyReg::ReadReg(const QString &valueName, int defaultValue) const
{
    if (m_key.isEmpty())
        return defaultValue;
    const auto v = RegistryStore::user().value(m_key, valueName);
    return v && v->type == RegValueType::Integer ? int(v->number) : defaultValue;
}

QString TMyReg::ReadReg(const QString &valueName, const QString &defaultValue) const
{
    if (m_key.isEmpty())
        return defaultValue;
    const auto v = RegistryStore::user().value(m_key, valueName);
    return v && v->type == RegValueType::Text ? v->text : defaultValue;
}

double TMyReg::ReadRegDouble(const QString &valueName, double defaultValue) const
{
    bool ok = false;
    // The value is read as text and then converted. A value stored as an integer comes back as an
    // empty text, and text such as "abc" does not convert, so both give the default.
    const double value = ReadReg(valueName, QString()).toDouble(&ok);
    return ok ? value : defaultValue;
}

bool TMyReg::WriteInteger(const QString &keyPath, const QString &valueName, int value)
{
    // The int is stored as its 32-bit unsigned pattern, so -1 is written as 4294967295.
    return RegistryStore::user().writeInteger(keyPath, valueName, quint32(value));
}

bool TMyReg::WriteString(const QString &keyPath, const QString &valueName, const QString &value)
{
    return RegistryStore::user().writeText(keyPath, valueName, value);
}

} // namespace qv
