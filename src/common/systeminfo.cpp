/*
 * Builds the four text lines that describe the machine in the error report, from QSysInfo,
 * QScreen, /proc/cpuinfo and /proc/meminfo. systemInformationLines calls the line builders in a
 * fixed order. The processor line goes through parseCpuInfo, which keeps only the first processor
 * block, and then through processorFeatureWords, which appends tags for known flags. A /proc file
 * that cannot be read yields empty text, so its fields fall back to zeros and empty strings.
 * Memory totals fall back to sysinfo(2) when /proc/meminfo has no total.
 */
#include "systeminfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>

#include <sys/sysinfo.h>

namespace qv {
namespace {

QString readProcFile(const char *path)
{
    QFile file(QString::fromLatin1(path));
    // An empty string stands for unreadable, and the parsers treat it as having no fields.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString systemLine()
{
    // Version and build come from the kernel release ("6.1.0-13-amd64": 6.1, build 0).
    const QStringList release = QSysInfo::kernelVersion().split(QRegularExpression(QStringLiteral("[.-]")));
    // An index past the end gives 0. A non-numeric piece also gives 0, through toInt.
    const auto part = [&](int i) { return release.size() > i ? release[i].toInt() : 0; };
    QString name = QSysInfo::prettyProductName();
    if (name.isEmpty())
        name = QSysInfo::kernelType();
    // The build number is printed in base 16, so a third piece of 26 shows as "1a".
    return QStringLiteral("System   : %1 %2, Version: %3.%4, Build: %5, \"%6\"")
        .arg(name, QSysInfo::kernelType(), QString::number(part(0)), QString::number(part(1)),
             QString::number(part(2), 16), QString());
}

QString processorLine()
{
    const ProcessorInfo cpu = parseCpuInfo(readProcFile("/proc/cpuinfo"));
    return QStringLiteral("Processor: %1, %2, %3 MHz").arg(cpu.vendor, cpu.name, QString::number(cpu.mhz)) +
           processorFeatureWords(cpu);
}

QString memoryLine()
{
    qint64 total = 0, available = 0;
    const QStringList lines = readProcFile("/proc/meminfo").split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        // simplified() collapses runs of spaces, so "MemTotal:   16303456 kB" becomes
        // ["MemTotal:","16303456","kB"]. The kB figure is then multiplied by 1024 to get bytes.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.size() < 2)
            continue;
        if (fields[0] == QLatin1String("MemTotal:"))
            total = fields[1].toLongLong() * 1024;
        else if (fields[0] == QLatin1String("MemAvailable:"))
            available = fields[1].toLongLong() * 1024;
    }
    // This fallback runs only when MemTotal was not found. In that case the free figure comes from
    // freeram.
    if (total == 0) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0) {
            total = qint64(info.totalram) * info.mem_unit;
            available = qint64(info.freeram) * info.mem_unit;
        }
    }
    // Bytes are shown as whole MiB, using integer division. For example, 16303456 kB is
    // 16694738944 bytes, which shows as 15921.
    return QStringLiteral("Memory: %1; free %2").arg(QString::number(total / 1024 / 1024), QString::number(available / 1024 / 1024));
}

QString displayLine()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen, the line reads 0x0 pixels and 0 bpp.
    const QSize size = screen ? screen->size() : QSize(0, 0);
    const int depth = screen ? screen->depth() : 0;
    return QStringLiteral("Display  : %1x%2 pixels, %3 bpp").arg(QString::number(size.width()), QString::number(size.height()), QString::number(depth));
}

} // namespace

ProcessorInfo parseCpuInfo(const QString &cpuinfo)
{
    ProcessorInfo cpu;
    for (const QString &line : cpuinfo.split(QLatin1Char('\n'))) {
        // Blank lines before the first vendor or name are skipped. The first blank line after one
        // of them ends the scan.
        if (line.trimmed().isEmpty()) {
            if (!cpu.vendor.isEmpty() || !cpu.name.isEmpty())
                break;   // end of the first processor's block
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // The line is split at its first colon, so a value that contains colons is kept whole.
        // Lines with no colon are ignored.
        if (colon < 0)
            continue;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("vendor_id"))
            cpu.vendor = value;
        else if (key == QLatin1String("model name"))
            cpu.name = value;
        else if (key == QLatin1String("cpu MHz"))
            cpu.mhz = qRound(value.toDouble());
        else if (key == QLatin1String("flags")) {
            const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            cpu.flags = QSet<QString>(words.begin(), words.end());
        } else if (key == QLatin1String("fdiv_bug"))
            cpu.fdivBug = value == QLatin1String("yes");
    }
    return cpu;
}

QString processorFeatureWords(const ProcessorInfo &processor)
{
    // The table order is the output order. Each flag is a whole-word lookup in the set, so "sse"
    // does not match "sse2".
    static const std::pair<const char *, const char *> kWords[] = {
        {"mmxext", " MMXex"}, {"mmx", " MMX"},       {"sse", " SSE"},          {"sse2", " SSE2"},
        {"pni", " SSE3"},     {"ssse3", " SSSE3"},   {"sse4a", " SSE4A"},      {"sse4_1", " SSE4B"},
        {"sse4_2", " SSE4.2"}, {"3dnowext", " 3DNow!ex"}, {"3dnow", " 3DNow!"}, {"lm", " 64 bits"},
        {"nx", " DEP"},
    };
    // The FDIV tag always comes before the feature words.
    QString words = processor.fdivBug ? QStringLiteral(" [FDIV Bug]") : QString();
    for (const auto &[flag, word] : kWords)
        if (processor.flags.contains(QString::fromLatin1(flag)))
            words += QString::fromLatin1(word);
    return words;
}

QStringList systemInformationLines() { return {systemLine(), processorLine(), memoryLine(), displayLine()}; }

} // namespace qv
