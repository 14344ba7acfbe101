/*
 * Each edit reads the whole project file into a list of lines, changes the list and writes every
 * line back through writeFileAtomically. Existence checks decide the return codes before any read
 * or write. The addStr methods catch FileError and either show it in the Error Manager or turn it
 * into a std::runtime_error. The other methods let FileError reach their caller.
 */
#include "ccontrolfile.h"

#include "frmerrormanagerex.h"
#include "platform/store/atomicfile.h"

#include <QFile>
#include <QFileInfo>

namespace qv {
namespace {

const QString kHeader = QStringLiteral("[FILES]");

QString fileNamePart(const QString &path)
{
    // Takes the later of the last forward slash and the last backslash, so either separator
    // counts. With neither, lastIndexOf gives -1 and mid(0) keeps the whole text; "C:\p\a.sql"
    // gives "a.sql".
    const qsizetype slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

void showFileError(const std::exception &e)
{
    ShowErrorDialog(QStringLiteral("Error procesando el archivo: ") + QString::fromUtf8(e.what()));
}

} // namespace

QStringList ControlFile::readLines() const
{
    QString text = QString::fromUtf8(readWholeFile(fileName));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    // CR LF becomes LF and one trailing newline is dropped, so a file written by writeLines splits
    // back into exactly its lines. An empty file gives an empty list, not one empty line.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

void ControlFile::writeLines(const QStringList &lines) const
{
    // The final newline here is the one readLines chops off again.
    writeFileAtomically(fileName, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8(), false);
}

int ControlFile::createFile()
{
    if (QFileInfo::exists(fileName))
        return -1;
    writeLines({kHeader});
    return 0;
}

int ControlFile::AddFile(const QString &NewFile)
{
    if (!QFileInfo::exists(fileName))
        return -1;
    writeLines(readLines() << NewFile);
    return 0;
}

int ControlFile::RemovePrjFile(const QString &RemFile)
{
    if (!QFileInfo::exists(fileName))
        return 0;
    QStringList kept;
    // Only the file-name part is compared, so the header "[FILES]" stays unless RemFile is itself
    // "[FILES]".
    for (const QString &line : readLines())
        if (fileNamePart(line) != RemFile)
            kept << line;
    writeLines(kept);
    return 1;
}

int ControlFile::DropFile()
{
    if (!QFileInfo::exists(fileName))
        return 0;
    QFile file(fileName);
    if (!file.remove())
        throw FileError(QStringLiteral("Cannot delete \"%1\": %2").arg(fileName, file.errorString()).toStdString());
    return 1;
}

QStringList ControlFile::GetFiles() const
{
    QStringList files;
    if (!QFileInfo::exists(fileName))
        return files;
    for (const QString &line : readLines())
        if (!line.contains(QLatin1Char('[')))
            files << line;
    return files;
}

void ControlFile::addStrNextFirst(const QString &text)
{
    QStringList lines;
    try {
        lines = readLines();
    } catch (const FileError &e) {
        showFileError(e);
        return;
    }
    // After the header the text becomes the second line; in an empty file, qMin makes it the
    // first.
    lines.insert(qMin<qsizetype>(1, lines.size()), text);
    try {
        writeLines(lines);
    } catch (const FileError &) {
        throw std::runtime_error("Error procesando el archivo");
    }
}

void ControlFile::addStrLast(const QString &text)
{
    try {
        writeLines(readLines() << text);
    } catch (const FileError &e) {
        showFileError(e);
    }
}

void ControlFile::addStrNextFirstAndLast(const QString &str1, const QString &str2)
{
    // These are two separate read-write cycles. If the first read fails and is shown, the second
    // still runs.
    addStrNextFirst(str1);
    addStrLast(str2);
}

} // namespace qv
