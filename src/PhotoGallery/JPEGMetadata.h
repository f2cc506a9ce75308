#pragma once

#include <QByteArray>
#include <QString>

#include <map>

/// The metadata of a JPEG photo: a few EXIF values ("Exif:Make", "Exif:Model",
/// "Exif:DateTime", "Exif:FocalLength", "Exif:GPSLatitude", "Exif:GPSLongitude",
/// "Exif:GPSAltitude", "Exif:GPSAltitudeRef") and every value of its XMP packets,
/// keyed by their qualified names. Reentrant.
std::map<QString, QString> extractJPEGMetadata(const QByteArray& data);

/// Splits a JPEG byte stream into its marker segments without copying; never
/// reads outside [begin, end).
class JPEGSegmentParser
{
public:
    struct Segment
    {
        unsigned char marker = 0;
        const char* begin = nullptr;
        const char* end = nullptr;
    };

    enum class Result { Segment, End, Error };
    enum class MarkerClass { Standalone, RestartInterval, Scan, Invalid, LengthPrefixed };

    JPEGSegmentParser(const char* begin, const char* end) : _position(begin), _end(end) {}

    Result next(Segment& segment);
    static MarkerClass classifyMarker(unsigned char marker);

private:
    const char* _position;
    const char* _end;
};
