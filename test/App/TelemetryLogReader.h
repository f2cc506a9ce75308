#pragma once

// Reading back the telemetry logs that the whole program wrote, record by record.

#include "MAVLinkLib.h"

#include <QFile>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cstring>

struct LogRecord {
    quint64 usecs = 0;
    mavlink_message_t message;
};

/// Reads a telemetry log: records of an 8-byte big-endian time stamp in
/// microseconds and one MAVLink frame. Returns an empty text, or what is wrong.
inline QString readTelemetryLog(const QString& path, QList<LogRecord>& records)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("cannot open %1").arg(path);
    }
    const QByteArray data = file.readAll();
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
    const int size = data.size();
    int pos = 0;
    while (pos < size) {
        if (size - pos < 8 + 3) {
            return QStringLiteral("truncated record at offset %1").arg(pos);
        }
        LogRecord record;
        record.usecs = qFromBigEndian<quint64>(bytes + pos);
        pos += 8;
        int length = 0;
        if (bytes[pos] == MAVLINK_STX) {
            length = MAVLINK_NUM_NON_PAYLOAD_BYTES + bytes[pos + 1] + ((bytes[pos + 2] & MAVLINK_IFLAG_SIGNED) ? MAVLINK_SIGNATURE_BLOCK_LEN : 0);
        } else if (bytes[pos] == MAVLINK_STX_MAVLINK1) {
            length = 8 + bytes[pos + 1];
        } else {
            return QStringLiteral("no frame after the time stamp at offset %1").arg(pos);
        }
        if (pos + length > size) {
            return QStringLiteral("truncated frame at offset %1").arg(pos);
        }
        // A parser of its own for every frame: each record holds one whole frame.
        mavlink_channel_state_t parser;
        memset(&parser, 0, sizeof(parser));
        memset(&record.message, 0, sizeof(record.message));
        uint8_t result = MAVLINK_FRAMING_INCOMPLETE;
        for (int i = 0; i < length; i++) {
            result = _mav_frame_step(&parser, bytes[pos + i], &record.message, nullptr);
            if (result != MAVLINK_FRAMING_INCOMPLETE && i != length - 1) {
                return QStringLiteral("frame at offset %1 ends early").arg(pos);
            }
        }
        if (result != MAVLINK_FRAMING_OK) {
            return QStringLiteral("frame at offset %1 does not parse (%2)").arg(pos).arg(result);
        }
        pos += length;
        records.append(record);
    }
    return QString();
}
