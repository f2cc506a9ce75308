#include "JPEGMetadata.h"
#include "Utility/XmlDepth.h"

#include <QDebug>
#include <QDomDocument>

#include <cmath>
#include <cstring>

#include <libexif/exif-data.h>

namespace {

// The identifier that starts an XMP packet in an APP1 segment (with its zero byte).
const char kXmpIdentifier[] = "http://ns.adobe.com/xap/1.0/";
constexpr size_t kXmpIdentifierSize = sizeof(kXmpIdentifier);   // 29, the zero byte included

struct Coordinate
{
    double degrees = 0;
    double minutes = 0;
    double seconds = 0;
    char reference = '?';
};

ExifEntry* _entry(ExifData* data, ExifIfd ifd, int tag)
{
    return data->ifd[ifd] ? exif_content_get_entry(data->ifd[ifd], static_cast<ExifTag>(tag)) : nullptr;
}

QByteArray _text(ExifEntry* entry)
{
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data || entry->size == 0) {
        return QByteArray();
    }
    QByteArray text(reinterpret_cast<const char*>(entry->data), static_cast<int>(entry->size));
    const int zero = text.indexOf('\0');
    return zero >= 0 ? text.left(zero) : text;
}

bool _rational(ExifData* data, ExifEntry* entry, unsigned index, double& value)
{
    if (!entry || entry->format != EXIF_FORMAT_RATIONAL || !entry->data || entry->components <= index ||
        entry->size < (index + 1) * 8) {
        return false;
    }
    const ExifRational r = exif_get_rational(entry->data + index * 8, exif_data_get_byte_order(data));
    value = r.denominator ? double(r.numerator) / double(r.denominator) : 0.0;
    return true;
}

void _coordinate(ExifData* data, int valueTag, int referenceTag, Coordinate& coordinate)
{
    const QByteArray reference = _text(_entry(data, EXIF_IFD_GPS, referenceTag));
    if (!reference.isEmpty()) {
        coordinate.reference = reference.at(0);
    }
    ExifEntry* value = _entry(data, EXIF_IFD_GPS, valueTag);
    _rational(data, value, 0, coordinate.degrees);
    _rational(data, value, 1, coordinate.minutes);
    _rational(data, value, 2, coordinate.seconds);
}

void setUnlessEmpty(const QByteArray& value, const QString& key, std::map<QString, QString>& map)
{
    if (!value.isEmpty()) {
        map[key] = QString::fromUtf8(value);
    }
}

void setUnlessEmpty(const Coordinate& value, const QString& key, std::map<QString, QString>& map)
{
    if (value.reference == '?') {
        return;
    }
    map[key] = QString::asprintf("%.0f\u00b0 %.0f' %.2f'' %c", value.degrees, value.minutes, value.seconds,
                                 value.reference);
}

void parseExif(const QByteArray& bytes, std::map<QString, QString>& map)
{
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                             static_cast<unsigned>(bytes.size()));
    if (!data) {
        return;
    }
    setUnlessEmpty(_text(_entry(data, EXIF_IFD_0, EXIF_TAG_MAKE)), QStringLiteral("Exif:Make"), map);
    setUnlessEmpty(_text(_entry(data, EXIF_IFD_0, EXIF_TAG_MODEL)), QStringLiteral("Exif:Model"), map);

    double focalLength = 0;
    _rational(data, _entry(data, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH), 0, focalLength);
    if (focalLength != 0 || std::isnan(focalLength)) {
        map[QStringLiteral("Exif:FocalLength")] = QString::number(focalLength, 'g', 6) + QStringLiteral(" mm");
    }

    Coordinate latitude;
    Coordinate longitude;
    _coordinate(data, 2, 1, latitude);
    _coordinate(data, 4, 3, longitude);
    setUnlessEmpty(latitude, QStringLiteral("Exif:GPSLatitude"), map);
    setUnlessEmpty(longitude, QStringLiteral("Exif:GPSLongitude"), map);

    double altitude = 0;
    _rational(data, _entry(data, EXIF_IFD_GPS, 6), 0, altitude);
    unsigned char altitudeReference = 0;
    if (ExifEntry* reference = _entry(data, EXIF_IFD_GPS, 5)) {
        if (reference->data && reference->size >= 1) {
            altitudeReference = reference->data[0];
        }
    }
    if (altitudeReference != 0) {
        altitude = -altitude;
    }
    if (altitude != 0 || std::isnan(altitude) || altitudeReference != 0) {
        map[QStringLiteral("Exif:GPSAltitude")] = QString::number(altitude, 'g', 6);
        map[QStringLiteral("Exif:GPSAltitudeRef")] =
            altitudeReference != 0 ? QStringLiteral("BelowNull") : QStringLiteral("AboveNull");
    }
    setUnlessEmpty(_text(_entry(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME)), QStringLiteral("Exif:DateTime"), map);
    exif_data_unref(data);
}

void _parseXmp(const char* begin, const char* end, std::map<QString, QString>& map)
{
    const QByteArray xmp(begin, static_cast<int>(end - begin));
    QString depthError;
    QDomDocument document;
    if (!XmlDepth::check(xmp, depthError)) {
        qWarning() << "XMP packet ignored:" << depthError;
        return;
    }
    if (!document.setContent(xmp, false)) {
        return;
    }
    const QDomNodeList rdfs = document.documentElement().elementsByTagName(QStringLiteral("rdf:RDF"));
    for (int i = 0; i < rdfs.count(); ++i) {
        for (QDomElement description = rdfs.at(i).firstChildElement(QStringLiteral("rdf:Description"));
             !description.isNull(); description = description.nextSiblingElement(QStringLiteral("rdf:Description"))) {
            const QDomNamedNodeMap attributes = description.attributes();
            for (int a = 0; a < attributes.count(); ++a) {
                const QDomAttr attribute = attributes.item(a).toAttr();
                map[attribute.name()] = attribute.value();
            }
            for (QDomElement child = description.firstChildElement(); !child.isNull();
                 child = child.nextSiblingElement()) {
                map[child.tagName()] = child.text();
            }
        }
    }
}

}   // namespace

JPEGSegmentParser::MarkerClass JPEGSegmentParser::classifyMarker(unsigned char marker)
{
    if (marker >= 0xd0 && marker <= 0xd9) {
        return MarkerClass::Standalone;
    }
    switch (marker) {
    case 0xdd:
        return MarkerClass::RestartInterval;
    case 0xda:
        return MarkerClass::Scan;
    case 0xff:
        return MarkerClass::Invalid;
    default:
        return MarkerClass::LengthPrefixed;
    }
}

JPEGSegmentParser::Result JPEGSegmentParser::next(Segment& segment)
{
    if (_position >= _end) {
        return Result::End;
    }
    if (static_cast<unsigned char>(*_position) != 0xff) {
        return Result::Error;
    }
    ++_position;
    if (_position >= _end) {
        return Result::Error;
    }
    const unsigned char marker = static_cast<unsigned char>(*_position);
    if (marker < 0xc0) {
        return Result::Error;
    }
    ++_position;
    const ptrdiff_t remaining = _end - _position;
    switch (classifyMarker(marker)) {
    case MarkerClass::Standalone:
        segment = {marker, _position, _position};
        if (marker == 0xd9) {
            _position = _end;
        }
        return Result::Segment;
    case MarkerClass::LengthPrefixed: {
        if (remaining < 2) {
            return Result::Error;
        }
        const unsigned length = unsigned(static_cast<unsigned char>(_position[0])) << 8 |
                                unsigned(static_cast<unsigned char>(_position[1]));
        // The length counts its own two bytes: anything shorter is no segment.
        if (length < 2 || remaining < static_cast<ptrdiff_t>(length)) {
            return Result::Error;
        }
        segment = {marker, _position + 2, _position + length};
        _position += length;
        return Result::Segment;
    }
    case MarkerClass::RestartInterval:
        if (remaining < 4) {
            return Result::Error;
        }
        segment = {marker, _position + 2, _position + 4};
        _position += 4;
        return Result::Segment;
    case MarkerClass::Scan: {
        if (remaining < 2) {
            return Result::Error;
        }
        const char* scanStart = _position;
        const char* p = _position;
        for (;;) {
            if (_end - p < 2) {
                return Result::Error;
            }
            if (static_cast<unsigned char>(p[0]) == 0xff) {
                const unsigned char following = static_cast<unsigned char>(p[1]);
                if (following != 0x00 && following != 0xff) {
                    break;
                }
                p += 2;
            } else {
                ++p;
            }
        }
        segment = {marker, scanStart, p};
        _position = p;
        return Result::Segment;
    }
    case MarkerClass::Invalid:
    default:
        return Result::Error;
    }
}

std::map<QString, QString> extractJPEGMetadata(const QByteArray& data)
{
    std::map<QString, QString> map;
    parseExif(data, map);
    JPEGSegmentParser parser(data.constData(), data.constData() + data.size());
    JPEGSegmentParser::Segment segment;
    // The XMP packet comes before the image data. The scan is not walked: in
    // damaged or crafted image data a byte pair can look like an APP1 marker,
    // and its bytes would be read as the photo's metadata.
    while (!parser.atStartOfScan() && parser.next(segment) == JPEGSegmentParser::Result::Segment) {
        const size_t size = static_cast<size_t>(segment.end - segment.begin);
        if (segment.marker != 0xe1 || size < kXmpIdentifierSize ||
            std::memcmp(segment.begin, kXmpIdentifier, kXmpIdentifierSize) != 0) {
            continue;
        }
        _parseXmp(segment.begin + kXmpIdentifierSize, segment.end, map);
    }
    return map;
}
