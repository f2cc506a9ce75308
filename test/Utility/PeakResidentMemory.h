#pragma once

// The most memory the test process has held resident so far (VmHWM), in bytes; 0 where
// /proc/self/status cannot be read. Tests that feed the program a body far larger than
// any sound one compare it before and after.

#include <QtCore/QByteArray>
#include <QtCore/QFile>

inline qint64 peakResidentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
        }
    }
    return 0;
}
