/*
 * Replaces a file whole in one of two ways: writeFileAtomically() through QSaveFile, or AsideFile,
 * which creates a randomly named file beside the target and renames it over the target in
 * commit(). Both write unbuffered through writeWhole(), so a short write surfaces with the
 * system's reason, and both throw FileError.
 */
#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

void writeFileAtomically(const QString &path, const QByteArray &content, bool privateFile)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // Unbuffered: a short write (file size limit, full disk) shows in write()'s result; a
    // buffered QSaveFile loses it at commit() and renames a truncated file over the old one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()).toStdString());
    // Set on the temporary file before any content is written, so the data is never readable under
    // wider permissions.
    if (privateFile)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!writeWhole(file, content) || !file.commit())
        throw FileError(QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()).toStdString());
    if (privateFile)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {

FileError cannotWrite(const QString &path, const QString &reason)
{
    return FileError(QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), reason).toStdString());
}

} // namespace

AsideFile::AsideFile(const QString &path) : m_path(path) {}

AsideFile::~AsideFile()
{
    if (m_aside.isEmpty())
        return;
    m_file.close();
    QFile::remove(m_aside);
}

void AsideFile::open()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    for (int attempt = 0;; ++attempt) {
        // The suffix is a random number written in base 36. Attempts 0 to 99 retry after a name
        // clash, so a 101st clash throws.
        const QString aside = m_path + QStringLiteral(".") + QString::number(QRandomGenerator::global()->generate(), 36);
        // 0666 less the umask, as for any new file; O_EXCL: never a file someone else made
        const int fd = ::open(QFile::encodeName(aside).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 100)
                continue;
            throw cannotWrite(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        }
        // Recorded at once, so that the destructor removes the file if a later step throws.
        m_aside = aside;
        struct stat old {};
        // When the target already exists, its permission bits are copied; otherwise the mode from
        // open() stays.
        if (::stat(QFile::encodeName(m_path).constData(), &old) == 0)
            ::fchmod(fd, old.st_mode & 07777);
        if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw cannotWrite(m_path, m_file.errorString());
        }
        return;
    }
}

void AsideFile::commit()
{
    m_file.close();
    if (m_file.error() != QFileDevice::NoError)
        throw cannotWrite(m_path, m_file.errorString());
    if (std::rename(QFile::encodeName(m_aside).constData(), QFile::encodeName(m_path).constData()) != 0)
        throw cannotWrite(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    // Cleared so that the destructor does not delete what is now `path`; after a failed rename it
    // stays set and the leftover file is removed.
    m_aside.clear();
}

bool writeWhole(QIODevice &device, const QByteArray &content)
{
    qint64 done = 0;
    while (done < content.size()) {
        // A short write sets no error; the next call meets the reason and records it.
        const qint64 written = device.write(content.constData() + done, content.size() - done);
        // A result of zero or less means nothing was taken and the loop could not progress; empty
        // content skips the loop and gives true.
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
