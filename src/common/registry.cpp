/*
 * Maps registry-style routines onto the per-user settings store. Only HKEY_CURRENT_USER resolves
 * to a store; every other root makes writes return false and reads return their default. Reads
 * first open the key through openKey, which creates it when it is missing. Writes and deletes go
 * straight to the store. Each call that touches the store passes the store's damaged-file notice
 * on to ReportStoreNotice. The user-level wrappers also report failed writes, and the OrDefault
 * readers turn a RegistryTypeError into the caller's default.
 */
#include "registry.h"

#include "frmerrormanagerex.h"

namespace qv {
namespace {

// The store behind HKEY_CURRENT_USER, or nullptr for the roots that do not exist here.
RegistryStore *storeFor(RegRoot root)
{
    return root == HKEY_CURRENT_USER ? &RegistryStore::user() : nullptr;
}

// Opens the key the way the registry does: creating it when missing.
bool openKey(RegistryStore &store, const QString &keyPath)
{
    // The || short-circuits, so createKey runs only when keyExists is false. The notice is
    // reported even when the key already existed.
    const bool open = store.keyExists(keyPath) || store.createKey(keyPath);
    ReportStoreNotice(store);
    return open;
}

// A failed write of the user routines is shown once, not once per value of a burst
// (the options dialog writes some seventy values in a row).
QString g_lastReportedWriteError;

// Remembers the last error it showed. Suppose a write fails with error E: the dialog appears and E
// is kept. A second failure with E is silent. A success clears the memory, so a later failure with
// E is shown again.
void reportWriteResult(bool written, const QString &valueName)
{
    if (written) {
        g_lastReportedWriteError.clear();
        return;
    }
    // The error is read from the user store because every wrapper that calls this writes under
    // HKEY_CURRENT_USER.
    const QString error = RegistryStore::user().lastError();
    if (error == g_lastReportedWriteError)
        return;
    g_lastReportedWriteError = error;
    ShowErrorDialog(QStringLiteral("The setting \"%1\" could not be saved: %2").arg(valueName, error));
}

} // namespace

// A damaged settings file found while reading is reported once, after the call.
void ReportStoreNotice(RegistryStore &store)
{
    const QString notice = store.takeNotice();
    // An empty notice means the store found nothing damaged, so no dialog is shown.
    if (!notice.isEmpty())
        ShowErrorDialog(notice);
}

bool RegWriteString(RegRoot root, const QString &keyPath, const QString &valueName, const QString &value)
{
    RegistryStore *store = storeFor(root);
    if (!store)
        return false;
    const bool written = store->writeText(keyPath, valueName, value);
    ReportStoreNotice(*store);
    return written;
}

QString RegReadString(RegRoot root, const QString &keyPath, const QString &valueName, const QString &defaultValue)
{
    RegistryStore *store = storeFor(root);
    if (!store || !openKey(*store, keyPath))
        return defaultValue;
    // A missing value gives std::nullopt and so the default. A value stored as an integer makes
    // readText throw RegistryTypeError, which reaches the caller.
    return store->readText(keyPath, valueName).value_or(defaultValue);
}

bool RegWriteBool(RegRoot root, const QString &keyPath, const QString &valueName, bool value)
{
    RegistryStore *store = storeFor(root);
    if (!store)
        return false;
    const bool written = store->writeInteger(keyPath, valueName, value ? 1 : 0);
    ReportStoreNotice(*store);
    return written;
}

bool RegReadBool(RegRoot root, const QString &keyPath, const QString &valueName, bool defaultValue)
{
    RegistryStore *store = storeFor(root);
    if (!store || !openKey(*store, keyPath))
        return defaultValue;
    const auto number = store->readInteger(keyPath, valueName);
    // Any non-zero number reads as true (5 gives true, 0 gives false). A missing value gives the
    // default.
    return number ? *number != 0 : defaultValue;
}

bool RegKeyNames(RegRoot root, const QString &keyPath, const QString &subPath, QStringList &names)
{
    // The list is cleared first so that every failure path returns with it empty.
    names = QStringList();
    RegistryStore *store = storeFor(root);
    // No separator is inserted between keyPath and subPath, so a non-empty subPath must bring its
    // own leading backslash.
    if (!store || !openKey(*store, keyPath + subPath))
        return false;
    names = store->subKeyNames(keyPath + subPath);
    return true;
}

bool RegValueNames(RegRoot root, const QString &keyPath, const QString &subPath, QStringList &names)
{
    names = QStringList();
    RegistryStore *store = storeFor(root);
    if (!store || !openKey(*store, keyPath + subPath))
        return false;
    names = store->valueNames(keyPath + subPath);
    return true;
}

bool RegDeleteKey(RegRoot root, const QString &keyPath)
{
    RegistryStore *store = storeFor(root);
    if (!store)
        return false;
    // Unlike the reads, deleting does not open the key first, so a missing key is not created just
    // to be deleted.
    const bool deleted = store->deleteKey(keyPath);
    ReportStoreNotice(*store);
    return deleted;
}

QString ReadUserString(const QString &valueName, const QString &defaultValue, const QString &keyPath)
{
    return RegReadString(HKEY_CURRENT_USER, keyPath, valueName, defaultValue);
}

void WriteUserString(const QString &valueName, const QString &value, const QString &keyPath)
{
    reportWriteResult(RegWriteString(HKEY_CURRENT_USER, keyPath, valueName, value), valueName);
}

bool ReadUserBool(const QString &valueName, bool defaultValue, const QString &keyPath)
{
    return RegReadBool(HKEY_CURRENT_USER, keyPath, valueName, defaultValue);
}

void WriteUserBool(const QString &valueName, bool value, const QString &keyPath)
{
    reportWriteResult(RegWriteBool(HKEY_CURRENT_USER, keyPath, valueName, value), valueName);
}

QString ReadUserStringOrDefault(const QString &valueName, const QString &defaultValue, const QString &keyPath)
{
    // Only RegistryTypeError is turned into the default; any other exception still reaches the
    // caller.
    try {
        return ReadUserString(valueName, defaultValue, keyPath);
    } catch (const RegistryTypeError &) {
        return defaultValue;
    }
}

bool ReadUserBoolOrDefault(const QString &valueName, bool defaultValue, const QString &keyPath)
{
    try {
        return ReadUserBool(valueName, defaultValue, keyPath);
    } catch (const RegistryTypeError &) {
        return defaultValue;
    }
}

} // namespace qv
