/*
 * Finds the per-user data and configuration folders from the XDG variables or from test overrides,
 * creating each one on every call with owner-only access. It also locates the folder of shipped
 * files. installShippedFiles() copies from that folder into the program folder only the files that
 * are missing there, so files already present are not replaced.
 */
#include "programfolder.h"
#include "atomicfile.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace qv {
namespace {

QString g_programFolderOverride;
QString g_configFolderOverride;

QString ensureFolder(const QString &path)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return QDir::cleanPath(path);
}

QString xdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    const QByteArray value = qgetenv(variable);
    // A relative value is ignored: XDG_DATA_HOME="data" falls back to ~/.local/share.
    if (!value.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(value)))
        return QString::fromLocal8Bit(value);
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

} // namespace

QString programFolder()
{
    if (!g_programFolderOverride.isEmpty())
        return ensureFolder(g_programFolderOverride);
    return ensureFolder(xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/quenvale"));
}

QString configFolder()
{
    if (!g_configFolderOverride.isEmpty())
        return ensureFolder(g_configFolderOverride);
    return ensureFolder(xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config")) + QStringLiteral("/quenvale"));
}

QString shippedFilesFolder()
{
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QStringList candidates = {
        appDir + QStringLiteral("/../share/quenvale"),
        QStringLiteral(QV_SOURCE_RESOURCES),
    };
    // The first candidate that is an existing folder wins, so an installed share folder is
    // preferred to the source tree.
    for (const QString &candidate : candidates)
        if (!candidate.isEmpty() && QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    return QString();
}

void setProgramFolderForTests(const QString &path) { g_programFolderOverride = path; }
void setConfigFolderForTests(const QString &path) { g_configFolderOverride = path; }
QString programFolderOverrideForTests() { return g_programFolderOverride; }
QString configFolderOverrideForTests() { return g_configFolderOverride; }

void installShippedFiles()
{
    const QString source = shippedFilesFolder();
    if (source.isEmpty())
        return;
    const QString target = programFolder();
    QStringList failures;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(source).relativeFilePath(from);
        // the icons are built into the program; the user's folder needs no copy of them
        if (relative.startsWith(QLatin1String("icons/")))
            continue;
        const QString to = target + QLatin1Char('/') + relative;
        // An existing file is kept, even one that differs from the shipped copy.
        if (QFileInfo::exists(to))
            continue;
        QFile file(from);
        if (!QDir().mkpath(QFileInfo(to).absolutePath()) || !file.copy(to)) {
            failures << to + QStringLiteral(": ") + file.errorString();
            // A failure does not stop the copying; each failing path is collected with its reason,
            // and all of them are thrown together at the end.
            continue;
        }
        QFile::setPermissions(to, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    if (!failures.isEmpty())
        throw FileError("Some of the program's files could not be put into its folder:\n" +
                        failures.join(QLatin1Char('\n')).toStdString());
}

} // namespace qv
