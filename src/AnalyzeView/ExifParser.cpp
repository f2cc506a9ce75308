/*
 * Reads a JPEG's digitising time and patches GPS data into it, working directly on the bytes of
 * the buffer. Writing has two phases: the segment, the directories and the spare bytes are checked
 * first, and the buffer is changed only after the last check, so a refusal leaves it as it was.
 * Positions passed to the helpers are indices into the buffer, while offsets stored in the picture
 * count from the TIFF header, so the header's position is added on each lookup. The number helpers
 * check no bounds and rely on earlier inside() calls.
 */
#include "ExifParser.h"

#include <QDateTime>
#include <QDebug>
#include <QSet>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

// The first tag marks the entry that write() adds and refuses to add twice. The next two point to
// sub-directories, which are walked as well; the last two hold offsets of picture data.
constexpr quint16 kTagGpsInfo           = 0x8825;
constexpr quint16 kTagExifIfd           = 0x8769;
constexpr quint16 kTagInteropIfd        = 0xA005;
constexpr quint16 kTagJpegInterchange   = 0x0201;
constexpr quint16 kTagStripOffsets      = 0x0111;

// The sum is formed in 64 bits, so a large 32-bit offset from the picture cannot wrap round to a
// small position and pass.
bool inside(const QByteArray& buf, qint64 pos, qint64 size)
{
    return pos >= 0 && size >= 0 && pos + size <= buf.size();
}

// The caller must have checked the range. The conversion reads from a byte pointer, so pos needs
// no alignment and the result does not depend on the host's byte order.
quint16 get16(const QByteArray& buf, qint64 pos)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(buf.constData() + pos));
}

quint32 get32(const QByteArray& buf, qint64 pos)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(buf.constData() + pos));
}

void put16(QByteArray& buf, qint64 pos, quint16 value)
{
    qToLittleEndian(value, reinterpret_cast<uchar*>(buf.data() + pos));
}

void put32(QByteArray& buf, qint64 pos, quint32 value)
{
    qToLittleEndian(value, reinterpret_cast<uchar*>(buf.data() + pos));
}

// Bytes per value of a TIFF field type. An unknown type gives 0, so its value counts as held in
// the entry and is not taken for an offset on account of its size.
int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
    }
}

// Every offset field of the TIFF data (directory links, entry value offsets, the
// sub-directory and thumbnail pointers), found by walking the directories from IFD0.
// False when a directory or an entry lies outside the TIFF data.
bool collectOffsetFields(const QByteArray& buf, qint64 tiff, quint32 ifd, QList<qint64>& fields,
                         QList<qint64>& ifdStarts, QSet<quint32>& seen)
{
    while (ifd != 0) {
        // An offset met twice means a loop or a shared directory, and following it could go on for
        // ever. The size test also bounds the recursion: at most 17 directories are accepted.
        if (seen.contains(ifd) || seen.size() > 16) {
            return false;
        }
        seen.insert(ifd);
        const qint64 dir = tiff + ifd;
        if (!inside(buf, dir, 2)) {
            return false;
        }
        const quint16 count = get16(buf, dir);
        // After the 2-byte count come 12 bytes per entry and a 4-byte link to the next directory;
        // 3 entries need 36 + 4 = 40 bytes here.
        if (!inside(buf, dir + 2, 12 * qint64(count) + 4)) {
            return false;
        }
        ifdStarts.append(ifd);
        for (quint16 i = 0; i < count; i++) {
            const qint64 entry = dir + 2 + 12 * qint64(i);
            const quint16 tag = get16(buf, entry);
            const quint16 type = get16(buf, entry + 2);
            const quint32 n = get32(buf, entry + 4);
            // Up to 4 bytes are stored in the entry itself; anything longer lies elsewhere and the
            // entry holds its offset. A text of 20 bytes has an offset, a single 2-byte number has
            // none.
            const qint64 bytes = qint64(typeSize(type)) * n;
            if (tag == kTagExifIfd || tag == kTagInteropIfd) {
                fields.append(entry + 8);
                if (!collectOffsetFields(buf, tiff, get32(buf, entry + 8), fields, ifdStarts, seen)) {
                    return false;
                }
            } else if ((tag == kTagJpegInterchange || tag == kTagStripOffsets) && n == 1 && bytes <= 4) {
                // This value fits in the entry and yet is an offset, which its size does not show.
                // Left out, it would point to the wrong bytes once the GPS directory is inserted.
                fields.append(entry + 8);
            } else if (bytes > 4) {
                fields.append(entry + 8);
            }
        }
        const qint64 next = dir + 2 + 12 * qint64(count);
        // The link is recorded even when it is 0 and ends the walk; write() shifts only offsets at
        // or past its insertion point, so a 0 stays 0.
        fields.append(next);
        ifd = get32(buf, next);
    }
    return true;
}

void rational(QByteArray& buf, qint64 pos, quint32 numerator, quint32 denominator)
{
    put32(buf, pos, numerator);
    put32(buf, pos + 4, denominator);
}

void entry(QByteArray& buf, qint64 pos, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    put16(buf, pos, tag);
    put16(buf, pos + 2, type);
    put32(buf, pos + 4, count);
    put32(buf, pos + 8, value);
}

// One character and its closing null make a count of 2, which fits in the value field, so no
// offset is needed. Only the first character of text is used.
void entryText(QByteArray& buf, qint64 pos, quint16 tag, const char* text)
{
    put16(buf, pos, tag);
    put16(buf, pos + 2, 2);
    put32(buf, pos + 4, 2);
    buf[static_cast<int>(pos + 8)] = text[0];
    buf[static_cast<int>(pos + 9)] = 0;
    buf[static_cast<int>(pos + 10)] = 0;
    buf[static_cast<int>(pos + 11)] = 0;
}

void degreesMinutesSeconds(double value, quint32& degrees, quint32& minutes, quint32& secondsTimes1000)
{
    const double absolute = std::fabs(value);
    degrees = static_cast<quint32>(absolute);
    const double minutesFull = (absolute - std::floor(absolute)) * 60.0;
    minutes = static_cast<quint32>(minutesFull);
    secondsTimes1000 = static_cast<quint32>((minutesFull - std::floor(minutesFull)) * 60000.0);
}

} // namespace

double ExifParser::readTime(QByteArray& buf)
{
    const int tiff = buf.indexOf(QByteArray("II*", 3));
    // The second pattern is tag 0x9004 in little-endian order and the low byte of type 2, text. A
    // match is the start of a 12-byte entry, with its count at +4 and its offset at +8.
    const int tag = buf.indexOf(QByteArray("\x04\x90\x02", 3));
    if (tiff == -1 || tag == -1 || !inside(buf, tag, 12)) {
        qWarning() << "Could not decode creation time and date: no digitising time in the picture";
        return -1;
    }
    const quint32 count = get32(buf, tag + 4);
    const quint32 offset = get32(buf, tag + 8);
    // The count includes the closing null, so count - 1 bytes are read. A count of 0 is refused
    // because it would give a length of -1.
    if (count < 1 || !inside(buf, qint64(tiff) + offset, qint64(count) - 1)) {
        qWarning() << "Could not decode creation time and date: the time lies outside the picture";
        return -1;
    }
    const QByteArray raw = buf.mid(tiff + static_cast<int>(offset), static_cast<int>(count) - 1);
    const QString text = QString::fromUtf8(raw.left(raw.indexOf('\0') == -1 ? raw.size() : raw.indexOf('\0')));

    // Expects text such as "2021:06:15 10:20:30": the blank parts date from time, and colons part
    // the numbers within each.
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() < 2) {
        qWarning() << "Could not decode creation time and date: " << parts;
        return -1;
    }
    const QStringList date = parts[0].split(QLatin1Char(':'));
    if (date.size() < 3) {
        qWarning() << "Could not decode creation date: " << date;
        return -1;
    }
    const QStringList time = parts[1].split(QLatin1Char(':'));
    if (time.size() < 3) {
        qWarning() << "Could not decode creation time: " << time;
        return -1;
    }
    const QDateTime dateTime(QDate(date[0].toInt(), date[1].toInt(), date[2].toInt()),
                             QTime(time[0].toInt(), time[1].toInt(), time[2].toInt()), Qt::LocalTime);
    return static_cast<double>(dateTime.toMSecsSinceEpoch() / 1000);
}

bool ExifParser::write(QByteArray& buf, GeoTagWorker::cameraFeedbackPacket& geotag)
{
    // The layout this writer can patch: an APP1 segment holding little-endian TIFF data
    // with IFD0 right after the header, no GPS directory yet, twelve zero bytes after
    // IFD0 to make room for the new entry, and a following directory to insert before.
    const int app1 = buf.indexOf(QByteArray("\xff\xe1", 2));
    if (app1 == -1 || !inside(buf, app1, 4)) {
        qWarning() << "Geotagging: the picture has no APP1 segment";
        return false;
    }
    const quint16 app1Length = qFromBigEndian<quint16>(reinterpret_cast<const uchar*>(buf.constData() + app1 + 2));
    // The length counts its own two bytes but not the two of the marker: a marker at 2 with length
    // 1000 ends at 1004.
    const qint64 app1End = qint64(app1) + 2 + app1Length;
    const int tiffPos = buf.indexOf(QByteArray("II*", 3));
    if (tiffPos == -1 || tiffPos < app1 + 4 || !inside(buf, tiffPos, 8) || tiffPos + 8 > app1End || app1End > buf.size()) {
        qWarning() << "Geotagging: no little-endian EXIF data in the picture's APP1 segment";
        return false;
    }
    const qint64 tiff = tiffPos;
    if (get32(buf, tiff + 4) != 8) {
        qWarning() << "Geotagging: the picture's first directory does not follow its TIFF header";
        return false;
    }
    // The segment length is a 16-bit field, so the longest segment that can still take the
    // directory is 65535 - 165 = 65370.
    if (int(app1Length) + kGpsDirectorySize > 0xFFFF) {
        qWarning() << "Geotagging: the APP1 segment has no room for a GPS directory";
        return false;
    }

    QList<qint64> offsetFields;
    QList<qint64> ifdStarts;
    QSet<quint32> seen;
    if (!collectOffsetFields(buf, tiff, 8, offsetFields, ifdStarts, seen)) {
        qWarning() << "Geotagging: the picture's EXIF directories are damaged";
        return false;
    }
    const quint16 n = get16(buf, tiff + 8);
    for (quint16 i = 0; i < n; i++) {
        if (get16(buf, tiff + 10 + 12 * qint64(i)) == kTagGpsInfo) {
            qWarning() << "Geotagging: the picture already has a GPS directory";
            return false;
        }
    }
    // 8 bytes of header, 2 of count, 12 per entry and 4 of link: 10 entries end at 134.
    const qint64 ifd0End = 14 + 12 * qint64(n);        // relative to the TIFF header
    const quint32 w = get32(buf, tiff + 10 + 12 * qint64(n));
    // w is the next directory's offset and the place where the GPS directory will go. A link of 0,
    // meaning no further directory, fails the first test too.
    if (w < ifd0End + 12 || tiff + w > app1End) {
        qWarning() << "Geotagging: no room after the picture's first directory";
        return false;
    }
    const QByteArray spare = buf.mid(static_cast<int>(tiff + ifd0End), 12);
    if (spare != QByteArray(12, '\0')) {
        qWarning() << "Geotagging: the bytes after the picture's first directory are in use";
        return false;
    }
    for (qint64 field : qAsConst(offsetFields)) {
        const quint32 value = get32(buf, field);
        // Zero bytes can still be a value that some entry points to, so an offset into the twelve
        // bytes rules the picture out as well. This is the last check before the buffer changes.
        if (value >= ifd0End && value < ifd0End + 12) {
            qWarning() << "Geotagging: the bytes after the picture's first directory are in use";
            return false;
        }
    }

    // Offsets at or past w move with the inserted directory.
    for (qint64 field : qAsConst(offsetFields)) {
        const quint32 value = get32(buf, field);
        // Done before any bytes move, while the recorded field positions still hold. With w = 500,
        // an offset of 500 becomes 665 and one of 300 stays.
        if (value >= w) {
            put32(buf, field, value + kGpsDirectorySize);
        }
    }

    // The GPS values.
    quint32 latDeg, latMin, latSec, lonDeg, lonMin, lonSec;
    degreesMinutesSeconds(geotag.latitude, latDeg, latMin, latSec);
    degreesMinutesSeconds(geotag.longitude, lonDeg, lonMin, lonSec);
    const float altitude = geotag.altitude;
    const bool belowSeaLevel = altitude < 0;
    // Held in hundredths without a sign: -12.5 becomes 1250, written below as 1250/100 together
    // with the below-sea-level mark.
    const quint32 altitudeCm = static_cast<quint32>(std::fabs(altitude * 100.0f));

    // The new pointer entry goes where the next-directory offset stood; that offset
    // moves into the first four of the twelve spare bytes.
    const quint32 nextIfd = get32(buf, tiff + 10 + 12 * qint64(n));
    // Taking out twelve bytes and putting twelve in just before them leaves everything behind them
    // in place, so w is still right for the insertion below.
    buf.remove(static_cast<int>(tiff + ifd0End), 12);
    QByteArray pointer(12, '\0');
    buf.insert(static_cast<int>(tiff + 10 + 12 * qint64(n)), pointer);
    entry(buf, tiff + 10 + 12 * qint64(n), kTagGpsInfo, 4, 1, w);
    put32(buf, tiff + 22 + 12 * qint64(n), nextIfd);
    put16(buf, tiff + 8, static_cast<quint16>(n + 1));

    // Layout from the directory's start: count at 0, eight entries from 2, the zero link at 98,
    // latitude at 102, longitude at 126, altitude at 150, datum name at 158, end at 165. Value
    // offsets count from the TIFF header, hence w plus these numbers. Adding an entry moves all
    // that follows and changes kGpsDirectorySize.
    QByteArray gps(kGpsDirectorySize, '\0');
    put16(gps, 0, 8);
    qint64 e = 2;
    entry(gps, e, 0x0000, 1, 4, 0); gps[static_cast<int>(e + 8)] = 2; e += 12;
    // The values carry no sign; the letters here and the 0 or 1 of tag 0x0005 hold it.
    entryText(gps, e, 0x0001, geotag.latitude > 0 ? "N" : "S"); e += 12;
    entry(gps, e, 0x0002, 5, 3, w + 102); e += 12;
    entryText(gps, e, 0x0003, geotag.longitude > 0 ? "E" : "W"); e += 12;
    entry(gps, e, 0x0004, 5, 3, w + 126); e += 12;
    entry(gps, e, 0x0005, 1, 1, belowSeaLevel ? 1 : 0); e += 12;
    entry(gps, e, 0x0006, 5, 1, w + 150); e += 12;
    entry(gps, e, 0x0012, 2, 7, w + 158); e += 12;
    put32(gps, 98, 0);
    rational(gps, 102, latDeg, 1);
    rational(gps, 110, latMin, 1);
    rational(gps, 118, latSec, 1000);
    rational(gps, 126, lonDeg, 1);
    rational(gps, 134, lonMin, 1);
    rational(gps, 142, lonSec, 1000);
    rational(gps, 150, altitudeCm, 100);
    std::memcpy(gps.data() + 158, "WGS-84", 7);
    buf.insert(static_cast<int>(tiff + w), gps);

    // The segment grew by the GPS directory alone, since the pointer entry used up spare bytes.
    // The length field lies before every edit, so its position has not moved.
    qToBigEndian(static_cast<quint16>(app1Length + kGpsDirectorySize), reinterpret_cast<uchar*>(buf.data() + app1 + 2));
    return true;
}
