#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

namespace qv {

// Facts about the machine for the error dialog's details, from QSysInfo and /proc.
struct ProcessorInfo {
    QString vendor;       // "GenuineIntel"
    QString name;         // "Intel(R) Core(TM) i7 ..."
    int mhz = 0;
    QSet<QString> flags;  // the kernel's flag words ("sse2", "lm", ...)
    bool fdivBug = false;
};

// Parses the text of /proc/cpuinfo (the first processor's block).
ProcessorInfo parseCpuInfo(const QString &cpuinfo);

// The feature words appended to the processor line, in their fixed order:
// " [FDIV Bug]", " MMXex", " MMX", " SSE", " SSE2", " SSE3", " SSSE3", " SSE4A", " SSE4B",
// " SSE4.2", " 3DNow!ex", " 3DNow!", " 64 bits", " DEP".
QString processorFeatureWords(const ProcessorInfo &processor);

// The four system lines of the report: "System   : ...", "Processor: ...", "Memory: ...",
// "Display  : ...".
QStringList systemInformationLines();

} // namespace qv
