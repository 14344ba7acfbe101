// The resident memory of this process as /proc reports it: what a measuring child reads
// around the work it measures.
#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

namespace qv::bench {

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when it cannot be read.
inline long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// The peak so far belongs to start-up; resets it so that VmHWM measures what follows alone.
// False when the kernel did not take the reset.
inline bool resetPeakMemory()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    return reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
}

} // namespace qv::bench
