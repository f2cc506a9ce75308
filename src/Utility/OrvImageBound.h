#pragma once

#include "Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QSize>
#include <QtGui/QImage>

// The bound on every image the program decodes from outside (map and terrain tiles,
// imported maps, photos, images a vehicle or a server sends). A compressed image a few
// hundred kilobytes long can declare a size that takes gigabytes once decoded; its
// dimensions are read from its header first, and it is decoded only when they fit.
namespace image_bound {

struct Limit
{
    int maxSide;              // pixels, either side
    qint64 maxDecodedBytes;   // the decoded image, at least 4 bytes a pixel
};

// A map or terrain tile: no tile source serves tiles larger than this.
inline constexpr Limit kTile { 4096, 4096LL * 4096 * 4 };
// Any other image: photos of the largest cameras still fit.
inline constexpr Limit kImage { 32767, 256LL * 1024 * 1024 };

// Refuses a size (of an image or a raster) that would decode to more than the limit;
// bytesPerPixel is that of the decoded form.
Result<void> checkSize(const QSize& size, int bytesPerPixel, const Limit& limit);

// Reads the image's dimensions from its header (nothing is decoded) and checks them.
// An image whose reader cannot tell its size is refused, since it cannot be bounded;
// data that no reader takes passes with an invalid size, as nothing would decode it.
// format is a hint as QImageReader takes it; the content decides.
Result<QSize> checkHeader(const QByteArray& data, const Limit& limit, const char* format = nullptr);

// The same for an image file, of which only the header is read. Only a regular file is
// opened, and without blocking.
Result<QSize> checkFileHeader(const QString& path, const Limit& limit);

// Decodes the image once its header passed checkHeader; data that is no image fails.
Result<QImage> decode(const QByteArray& data, const Limit& limit, const char* format = nullptr);

} // namespace image_bound
