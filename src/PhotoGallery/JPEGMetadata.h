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

    /// True when the next segment is a start of scan: what follows it is image
    /// data, where the metadata segments no longer are.
    bool atStartOfScan() const
    {
        return _end - _position >= 2 && static_cast<unsigned char>(_position[0]) == 0xff &&
               static_cast<unsigned char>(_position[1]) == 0xda;
    }

private:
    const char* _position;
    const char* _end;
};
