#pragma once

// Builders of the files geotagging reads: a small ULog writer with camera_capture
// records, a writer of the older PX4 log format, and JPEG pictures with little-endian
// EXIF data (digitising time, a thumbnail in IFD1 after twelve spare bytes).

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace GeoTagFixtures {

template <typename T>
inline void appendLE(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

struct Capture {
    quint64 timestampUs = 0;
    quint64 timestampUtcUs = 0;
    qint32  seq = 0;
    double  lat = 0;
    double  lon = 0;
    float   alt = 0;
    float   groundDistance = 0;
    quint8  result = 1;
};

// A ULog holding one camera_capture format, its subscription (message id msgId)
// and one data message per capture, as PX4 writes it.
class ULogWriter
{
public:
    ULogWriter()
    {
        _log.append("ULog", 4);
        _log.append("\x01\x12\x35", 3);
        _log.append('\x01');                    // version
        appendLE<quint64>(_log, 0);             // start timestamp
    }

    void message(char type, const QByteArray& payload)
    {
        appendLE<quint16>(_log, static_cast<quint16>(payload.size()));
        _log.append(type);
        _log.append(payload);
    }

    static QByteArray cameraCaptureFormat()
    {
        return QByteArray("camera_capture:uint64_t timestamp;uint64_t timestamp_utc;uint32_t seq;double lat;double lon;"
                          "float alt;float ground_distance;float[4] q;int8_t result;uint8_t[3] _padding0;");
    }

    void format(const QByteArray& text = cameraCaptureFormat()) { message('F', text); }

    void subscribe(quint16 msgId, const QByteArray& name = QByteArray("camera_capture"))
    {
        QByteArray payload;
        payload.append('\0');
        appendLE<quint16>(payload, msgId);
        payload.append(name);
        message('A', payload);
    }

    void capture(quint16 msgId, const Capture& c)
    {
        QByteArray payload;
        appendLE<quint16>(payload, msgId);
        appendLE(payload, c.timestampUs);
        appendLE(payload, c.timestampUtcUs);
        appendLE(payload, c.seq);
        appendLE(payload, c.lat);
        appendLE(payload, c.lon);
        appendLE(payload, c.alt);
        appendLE(payload, c.groundDistance);
        for (int i = 0; i < 4; i++) {
            appendLE<float>(payload, 0.5f);
        }
        payload.append(static_cast<char>(c.result));
        payload.append(QByteArray(3, '\0'));
        message('D', payload);
    }

    // A complete log: format, subscription under id 3, then the captures.
    static QByteArray withCaptures(const QList<Capture>& captures)
    {
        ULogWriter writer;
        writer.format();
        writer.message('I', QByteArray("\x10" "char[3] sys_name" "abc", 20));
        writer.subscribe(3);
        for (const Capture& c : captures) {
            writer.capture(3, c);
        }
        return writer.data();
    }

    QByteArray data() const { return _log; }

private:
    QByteArray _log;
};

inline QList<Capture> capturesWithSequences(qint32 first, int count)
{
    QList<Capture> captures;
    for (int i = 0; i < count; i++) {
        Capture c;
        c.timestampUs = 10000000ull + quint64(i) * 2000000ull;
        c.timestampUtcUs = 1623752430000000ull + quint64(i) * 2000000ull;
        c.seq = first + i;
        c.lat = 47.3977419 + i * 0.0001;
        c.lon = 8.5455938 + i * 0.0001;
        c.alt = 488.75f + i;
        c.groundDistance = 10.0f;
        captures.append(c);
    }
    return captures;
}

// The older PX4 log format: format messages for types 55 and 16, then the given
// messages framed with 0xA3 0x95.
class PX4LogWriter
{
public:
    PX4LogWriter()
    {
        formatMessage(0x37, kTriggerLength);
        formatMessage(0x10, kPositionLength);
    }

    static constexpr int kTriggerLength = 3 + 12;
    static constexpr int kPositionLength = 3 + 12;

    void formatMessage(quint8 type, quint8 length)
    {
        _log.append("\xA3\x95\x80", 3);
        _log.append(static_cast<char>(type));
        _log.append(static_cast<char>(length));
        _log.append(QByteArray(84, 'f'));
    }

    void trigger(quint64 timeUs, qint32 seq)
    {
        _log.append("\xA3\x95\x37", 3);
        appendLE(_log, timeUs);
        appendLE(_log, seq);
    }

    void position(double lat, double lon, float alt)
    {
        _log.append("\xA3\x95\x10", 3);
        appendLE<qint32>(_log, static_cast<qint32>(lat * 1e7));
        appendLE<qint32>(_log, static_cast<qint32>(lon * 1e7));
        appendLE(_log, alt);
    }

    // Something the readers do not look at, so the last message is followed by a header.
    void other() { _log.append("\xA3\x95\x05\x00\x00", 5); }

    QByteArray data() const { return _log; }

private:
    QByteArray _log;
};

// JPEG bytes (Qt's own encoder) of a plain picture.
inline QByteArray jpegOf(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// The TIFF data of the fixture's APP1 segment (offsets from the "II*" bytes):
//   8  IFD0: Orientation, Exif IFD pointer; next IFD = IFD1
//  38  twelve spare zero bytes
//  50  Exif IFD: DateTimeDigitized (20 bytes at 68)
//  88  IFD1: thumbnail offset and length, then the thumbnail at 118
inline QByteArray exifTiff(const QByteArray& dateTime, const QByteArray& thumbnail, bool spareBytesInUse = false)
{
    QByteArray t;
    t.append("II*\0", 4);
    appendLE<quint32>(t, 8);
    appendLE<quint16>(t, 2);
    appendLE<quint16>(t, 0x0112); appendLE<quint16>(t, 3); appendLE<quint32>(t, 1); appendLE<quint32>(t, 1);
    appendLE<quint16>(t, 0x8769); appendLE<quint16>(t, 4); appendLE<quint32>(t, 1); appendLE<quint32>(t, 50);
    appendLE<quint32>(t, 88);
    t.append(QByteArray(12, spareBytesInUse ? 'x' : '\0'));
    appendLE<quint16>(t, 1);
    appendLE<quint16>(t, 0x9004); appendLE<quint16>(t, 2); appendLE<quint32>(t, 20); appendLE<quint32>(t, 68);
    appendLE<quint32>(t, 0);
    QByteArray text = dateTime.left(19);
    text.append(QByteArray(20 - text.size(), '\0'));
    t.append(text);
    appendLE<quint16>(t, 2);
    appendLE<quint16>(t, 0x0201); appendLE<quint16>(t, 4); appendLE<quint32>(t, 1); appendLE<quint32>(t, 118);
    appendLE<quint16>(t, 0x0202); appendLE<quint16>(t, 4); appendLE<quint32>(t, 1); appendLE<quint32>(t, static_cast<quint32>(thumbnail.size()));
    appendLE<quint32>(t, 0);
    t.append(thumbnail);
    return t;
}

// A JPEG with an APP1 EXIF segment right after its start marker.
inline QByteArray exifJpeg(const QByteArray& dateTime = QByteArray("2021:06:15 10:20:30"), QColor colour = Qt::darkGreen,
                           bool spareBytesInUse = false)
{
    const QByteArray picture = jpegOf(64, 48, colour);
    const QByteArray thumbnail = jpegOf(8, 6, colour);
    const QByteArray tiff = exifTiff(dateTime, thumbnail, spareBytesInUse);
    QByteArray app1("\xff\xe1", 2);
    const quint16 length = static_cast<quint16>(2 + 6 + tiff.size());
    app1.append(static_cast<char>(length >> 8));
    app1.append(static_cast<char>(length & 0xff));
    app1.append("Exif\0\0", 6);
    app1.append(tiff);
    QByteArray out = picture.left(2);
    out.append(app1);
    out.append(picture.mid(2));
    return out;
}

inline QByteArray thumbnailOf(QColor colour = Qt::darkGreen)
{
    return jpegOf(8, 6, colour);
}

} // namespace GeoTagFixtures
