#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <csignal>

namespace qv {

void writeFileAtomically(const QString &path, const QByteArray &content, bool privateFile)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered: a short write (file size limit, full disk) shows in write()'s result; a
    // buffered QSaveFile loses it at commit() and renames a truncated file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()).toStdString());
    if (privateFile)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!writeWhole(file, content) || !file.commit())
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()).toStdString());
    if (privateFile)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

bool writeWhole(QIODevice &device, const QByteArray &content)
{
    qint64 done = 0;
    while (done < content.size()) {
        // A short write sets no error; the next call meets the reason and records it.
        const qint64 written = device.write(content.constData() + done, content.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

QByteArray readWholeFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot read \"%1\": %2").arg(path, file.errorString()).toStdString());
    return file.readAll();
}

} // namespace qv
