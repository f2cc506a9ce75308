/*
 * Reads camera capture records from two kinds of flight log and turns them into packets for
 * geotagging. The ULog parser walks the log message by message: a format message fills a table of
 * field offsets, a subscription names the message id, and data messages with that id are read
 * through the table. A record ahead of its subscription is therefore skipped. The PX4 parser
 * searches for header bytes instead, accepts a hit only if the next header follows at the expected
 * distance, and pairs a trigger with the next position. Numbers are read through a bounds-checked
 * helper, so a cut-off log does not lead to reads outside the buffer.
 */
#include "ULogParser.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cmath>
#include <cstring>

// Not a C string: there is no closing NUL, so its size has to be passed wherever it is used.
const char ULogParser::_ULogMagic[7] = { 'U', 'L', 'o', 'g', 0x01, 0x12, 0x35 };

namespace {

// Little-endian reads that never leave the buffer: false when [pos, pos + size) is outside.
template <typename T>
bool readAt(const QByteArray& buf, qint64 pos, T& value)
{
    // The sum is made in 64 bits and cannot wrap. In a buffer of 10 bytes a 4-byte read at 6
    // succeeds and one at 7 fails, leaving value untouched.
    if (pos < 0 || pos + static_cast<qint64>(sizeof(T)) > buf.size()) {
        return false;
    }
    // Copied because a field in a log can start at any address, where a direct read through a
    // typed pointer may not be allowed.
    std::memcpy(&value, buf.constData() + pos, sizeof(T));
    value = qFromLittleEndian(value);
    return true;
}

// The byte order is settled on an integer of the same size and the bits are copied afterwards, so
// no floating-point variable ever holds swapped bytes. The specialisations have to stand before
// their first use.
template <>
bool readAt<double>(const QByteArray& buf, qint64 pos, double& value)
{
    quint64 bits = 0;
    if (!readAt(buf, pos, bits)) {
        return false;
    }
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

template <>
bool readAt<float>(const QByteArray& buf, qint64 pos, float& value)
{
    quint32 bits = 0;
    if (!readAt(buf, pos, bits)) {
        return false;
    }
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

// Text of [begin, end) up to its first NUL byte.
QByteArray textUpToNul(const QByteArray& buf, qint64 begin, qint64 end)
{
    // Also keeps a negative length from becoming a huge size_t below. The caller has to make sure
    // that end lies within the buffer.
    if (begin >= end) {
        return QByteArray();
    }
    const char* start = buf.constData() + begin;
    const void* nul = std::memchr(start, 0, static_cast<size_t>(end - begin));
    const qint64 length = nul ? static_cast<const char*>(nul) - start : end - begin;
    return QByteArray(start, static_cast<int>(length));
}

// Brings longitudes of -180 and more into the range from -180 up to, but not including, 180: 190
// becomes 370 mod 360 - 180 = -170, and 180 becomes -180.
double normalisedLongitude(double longitude)
{
    return std::fmod(longitude + 180.0, 360.0) - 180.0;
}

} // namespace

// Knows the basic types by their exact names. For any other name, such as that of a nested
// message, it returns 0, which parseFieldFormat takes as a reason to refuse the format.
int ULogParser::sizeOfType(QString& typeName)
{
    static const struct { const char* name; int size; } sizes[] = {
        { "int8_t", 1 }, { "uint8_t", 1 }, { "int16_t", 2 }, { "uint16_t", 2 },
        { "int32_t", 4 }, { "uint32_t", 4 }, { "int64_t", 8 }, { "uint64_t", 8 },
        { "float", 4 }, { "double", 8 }, { "char", 1 }, { "bool", 1 },
    };
    for (const auto& entry : sizes) {
        if (typeName == QLatin1String(entry.name)) {
            return entry.size;
        }
    }
    qWarning() << "Unknown type in ULog : " << typeName;
    return 0;
}

// Splits "float[4]" into "float" and 4; a plain "float" comes back unchanged with size 1.
QString ULogParser::extractArraySize(QString& typeNameFull, int& arraySize)
{
    const int start = typeNameFull.indexOf(QLatin1Char('['));
    const int end = typeNameFull.indexOf(QLatin1Char(']'));
    if (start == -1 || end == -1 || end < start) {
        arraySize = 1;
        return typeNameFull;
    }
    // A message of a ULog file holds at most 65535 bytes, so no array is longer; a size
    // that is no number, zero, negative or longer than that leaves 0 (no valid type).
    bool ok = false;
    const int size = typeNameFull.mid(start + 1, end - start - 1).toInt(&ok);
    arraySize = (ok && size > 0 && size <= _maxMessageSize) ? size : 0;
    return typeNameFull.left(start);
}

// "float[3]" gives 4 * 3 = 12. An unknown type or a bad array size makes one factor 0 and so the
// whole result, which marks the type as invalid.
int ULogParser::sizeOfFullType(QString& typeNameFull)
{
    int arraySize = 1;
    QString typeName = extractArraySize(typeNameFull, arraySize);
    // Both factors are at most 65535 here: the product fits an int.
    return sizeOfType(typeName) * arraySize;
}

// Builds the offset table by adding up field sizes in the order of the format: "uint64_t
// timestamp;uint64_t timestamp_utc;uint32_t seq;" puts the three at 0, 8 and 16, and the next
// field at 20. An entry counts only if a semicolon ends it. The table is cleared first, so a later
// format replaces an earlier one.
bool ULogParser::parseFieldFormat(QString& fields)
{
    _cameraCaptureOffsets.clear();
    int offset = 0;
    int entryStart = 0;
    int semicolon = fields.indexOf(QLatin1Char(';'));
    while (semicolon != -1) {
        const QString entry = fields.mid(entryStart, semicolon - entryStart);
        const int space = entry.indexOf(QLatin1Char(' '));
        if (space != -1) {
            QString typeName = entry.left(space);
            const QString fieldName = entry.mid(space + 1);
            // Padding gets no entry and does not move the offset; the table relies on it coming
            // after the fields that are read.
            if (!fieldName.contains(QLatin1String("_padding"))) {
                const int size = sizeOfFullType(typeName);
                if (size <= 0 || offset + size > _maxMessageSize) {
                    // A field of no known size, or past the largest message, leaves the
                    // offsets of every later field unknown: the format is refused whole.
                    qCDebug(GeotaggingLog) << "camera_capture format refused at field" << fieldName;
                    _cameraCaptureOffsets.clear();
                    return false;
                }
                _cameraCaptureOffsets.insert(fieldName, offset);
                offset += size;
            }
        }
        entryStart = semicolon + 1;
        semicolon = fields.indexOf(QLatin1Char(';'), entryStart);
    }
    return true;
}

bool ULogParser::getTagsFromLog(QByteArray& log, QList<GeoTagWorker::cameraFeedbackPacket>& cameraFeedback, QString& errorMessage)
{
    errorMessage.clear();

    if (log.indexOf(QByteArray(_ULogMagic, sizeof(_ULogMagic))) == -1) {
        errorMessage = QCoreApplication::translate("ULogParser", "Could not detect ULog file header magic");
        return false;
    }

    const qint64 logSize = log.size();
    // The ULog file header takes 16 bytes: 7 of magic, 1 of version and 8 of timestamp. The first
    // message follows it.
    qint64 p = 16;
    bool subscriptionSeen = false;
    bool formatRefused = false;

    while (logSize > 17 && p < logSize - 1) {
        quint16 payloadSize = 0;
        if (!readAt(log, p, payloadSize) || p + 3 > logSize) {
            break;
        }
        const char type = log.at(static_cast<int>(p + 2));
        // Two bytes of size and one of type come before the payload, and the size does not count
        // them: a message at 16 with size 20 has its payload at 19 and the next message at 39.
        const qint64 payload = p + 3;
        const qint64 payloadEnd = payload + payloadSize;
        if (payloadEnd > logSize) {
            // The message runs past the end of the log: a truncated file.
            qCDebug(GeotaggingLog) << "ULog message at" << p << "runs past the end of the log";
            break;
        }

        if (type == 'F') {
            const QString text = QString::fromLatin1(textUpToNul(log, payload, payloadEnd));
            const int colon = text.indexOf(QLatin1Char(':'));
            if (colon != -1 && text.left(colon) == QLatin1String("camera_capture")) {
                QString fields = text.mid(colon + 1);
                // A refused format stops the reading of data records until a later camera_capture
                // format is accepted.
                formatRefused = !parseFieldFormat(fields);
            }
        } else if (type == 'A') {
            quint16 msgId = 0;
            // The payload starts with one byte for the instance, then two for the message id; the
            // name fills the rest.
            if (readAt(log, payload + 1, msgId)) {
                const QByteArray name = textUpToNul(log, payload + 3, payloadEnd);
                if (name.contains("camera_capture")) {
                    subscriptionSeen = true;
                    _cameraCaptureMsgID = msgId;
                }
            }
        } else if (type == 'D') {
            quint16 msgId = 0;
            if (subscriptionSeen && !formatRefused && readAt(log, payload, msgId) && msgId == _cameraCaptureMsgID) {
                // The offsets in the table count from behind the two-byte message id.
                const qint64 data = payload + 2;
                // Cut out as a buffer of its own, so that the bounds check stops at the end of
                // this record. Checked against the whole log, a short record would be completed
                // with bytes of the next message.
                const QByteArray record = log.mid(static_cast<int>(data), static_cast<int>(payloadEnd - data));
                auto offsetOf = [this](const char* name) { return _cameraCaptureOffsets.value(QLatin1String(name), 0); };

                GeoTagWorker::cameraFeedbackPacket packet;
                quint64 timestamp = 0, timestampUtc = 0;
                qint32 seq = 0;
                double lat = 0, lon = 0;
                float alt = 0, groundDistance = 0;
                quint8 result = 0;
                // Stops at the first field that does not fit. A packet is added only when all
                // eight were read, so none is half filled.
                const bool complete = readAt(record, offsetOf("timestamp"), timestamp)
                                   && readAt(record, offsetOf("timestamp_utc"), timestampUtc)
                                   && readAt(record, offsetOf("seq"), seq)
                                   && readAt(record, offsetOf("lat"), lat)
                                   && readAt(record, offsetOf("lon"), lon)
                                   && readAt(record, offsetOf("alt"), alt)
                                   && readAt(record, offsetOf("ground_distance"), groundDistance)
                                   && readAt(record, offsetOf("result"), result);
                if (complete) {
                    // Log times are in microseconds, packet times in seconds: 2,500,000 becomes
                    // 2.5.
                    packet.timestamp = static_cast<double>(timestamp) / 1.0e6;
                    packet.timestampUtc = static_cast<double>(timestampUtc) / 1.0e6;
                    packet.imageSequence = static_cast<uint32_t>(seq);
                    packet.latitude = lat;
                    packet.longitude = normalisedLongitude(lon);
                    packet.altitude = alt;
                    packet.groundDistance = groundDistance;
                    packet.captureResult = result;
                    cameraFeedback.append(packet);
                } else {
                    qCDebug(GeotaggingLog) << "camera_capture record at" << p << "is shorter than its format";
                }
            }
        }
        // Moves on by the stated size for every type, so messages of no interest are stepped over
        // without being understood.
        p = payloadEnd;
    }

    // Looks at the caller's list, which therefore has to come in empty. A log that breaks off
    // still succeeds if records were found before the break.
    if (cameraFeedback.isEmpty()) {
        errorMessage = formatRefused
            ? QCoreApplication::translate("ULogParser", "The camera_capture format of the ULog has a field of invalid size")
            : QCoreApplication::translate("ULogParser", "Could not detect camera_capture packets in ULog");
        return false;
    }
    return true;
}

// Every return gives true, also for a log without triggers, so the caller has to look at the list
// to learn whether anything was found.
bool PX4LogParser::getTagsFromLog(QByteArray& log, QList<GeoTagWorker::cameraFeedbackPacket>& cameraFeedback)
{
    static const QByteArray header("\xA3\x95", 2);
    static const QByteArray triggerHeader("\xA3\x95\x37", 3);
    static const QByteArray positionHeader("\xA3\x95\x10", 3);

    // Length of a message type from its format message; -1 without one (such messages
    // are then never taken as valid).
    auto typeLength = [&log](char type) -> int {
        // The type being described is the fourth byte of a format message and its length the
        // fifth, hence the offset of 4 below.
        const int format = log.indexOf(QByteArray("\xA3\x95\x80", 3) + QByteArray(1, type));
        if (format == -1 || format + 4 >= log.size()) {
            return -1;
        }
        // A plain char can be signed: without the cast a length of 200 would come out as -56.
        return static_cast<quint8>(log.at(format + 4));
    };
    const int positionLength = typeLength('\x10');
    const int triggerLength = typeLength('\x37');

    if (log.size() <= 2) {
        return true;
    }
    // A header at pos is a whole message of the given length when the next message
    // header starts right after it.
    auto framed = [&log](int pos, int length) {
        // A message of length 45 at 100 is accepted only if the next header stands at 145. This
        // weeds out header bytes that merely occur inside other data.
        return length > 0 && log.indexOf(header, pos + 1) == pos + length;
    };

    const int logEnd = log.size() - 1;
    int previousSeq = -1;
    int searchPos = 1;
    while (searchPos < logEnd) {
        const int m = log.indexOf(triggerHeader, searchPos + 1);
        if (m == -1) {
            return true;
        }
        if (!framed(m, triggerLength)) {
            // The search goes on at m + 1, so setting m is enough to get past this hit.
            searchPos = m;
            continue;
        }
        quint64 timeUs = 0;
        qint32 seq = 0;
        // The time takes 8 bytes behind the 3-byte header, which puts the sequence number at 11.
        // If it does not fit, the log ends here and no later trigger could fit either.
        if (!readAt(log, m + 3, timeUs) || !readAt(log, m + 11, seq)) {
            return true;
        }
        // The number has to grow by 1 to 20: the first trigger may have 0 to 19, and after 7 only
        // 8 to 27 pass. Repeats and chance hits with wild numbers are dropped.
        if (!(previousSeq < seq && seq <= previousSeq + 20)) {
            searchPos = m;
            continue;
        }

        GeoTagWorker::cameraFeedbackPacket packet;
        packet.timestamp = static_cast<double>(timeUs) / 1.0e6;
        packet.imageSequence = static_cast<uint32_t>(seq);

        bool positioned = false;
        int q = log.indexOf(positionHeader, m + 1);
        while (q != -1) {
            qint32 lat = 0, lon = 0;
            float alt = 0;
            // Takes the first whole position message after the trigger and passes over hits that
            // are not framed.
            if (framed(q, positionLength) && readAt(log, q + 3, lat) && readAt(log, q + 7, lon) && readAt(log, q + 11, alt)) {
                // Degrees are stored as integers scaled by ten million: 125000000 is 12.5.
                packet.latitude = lat / 1.0e7;
                packet.longitude = normalisedLongitude(lon / 1.0e7);
                packet.altitude = alt;
                positioned = true;
                break;
            }
            q = log.indexOf(positionHeader, q + 1);
        }
        // Added even when no position was found; the packet then carries just the time and the
        // sequence number from the log.
        cameraFeedback.append(packet);
        previousSeq = seq;
        // Continues behind the position just used, so no position serves two triggers. Without
        // one, none is left for later triggers either, and the loop ends.
        searchPos = positioned ? q : logEnd;
    }
    return true;
}
