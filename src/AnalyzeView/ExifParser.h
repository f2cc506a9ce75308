#pragma once

#include "GeoTagWorker.h"

#include <QByteArray>

// Reads a JPEG's digitising time and writes a GPS directory into its EXIF data, both by
// patching the bytes of the whole file held in memory. Only little-endian EXIF data
// whose first directory follows the TIFF header is written; anything else is refused.
class ExifParser
{
public:
    ExifParser() = default;

    // Seconds since the Unix epoch of the digitising time (local time), -1 when undecodable.
    double readTime(QByteArray& buf);
    // False, with buf unchanged, when the picture's EXIF layout cannot take the directory.
    bool   write(QByteArray& buf, GeoTagWorker::cameraFeedbackPacket& geotag);

    static constexpr int kGpsDirectorySize = 165;
};
