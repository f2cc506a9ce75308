#pragma once

// The test process's own memory figures from /proc/self/status. Tests that feed the program
// a body far larger than any sound one compare them before and after; benchmarks report
// them beside their times.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// One "kB" line of /proc/self/status, named with its colon ("VmRSS:", "VmHWM:"), in kB;
// -1 where it cannot be read.
inline qint64 processStatusKb(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// The most memory the process has held resident so far (VmHWM), in bytes; 0 where it
// cannot be read.
inline qint64 peakResidentBytes()
{
    const qint64 kb = processStatusKb("VmHWM:");
    return kb < 0 ? 0 : kb * 1024;
}

// Starts the peak (VmHWM) over at what the process holds now (Linux: writing 5 to
// clear_refs), after handing what the allocator keeps freed back to the system, so that
// memory a step takes shows even where an earlier one had held as much; false where that
// cannot be done.
inline bool restartPeakResident()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
