#pragma once

// The test process's own memory figures from /proc/self/status. Tests that feed the program
// a body far larger than any sound one compare them before and after; benchmarks report
// them beside their times.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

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
