/*
 * Judges an image by the size it declares before any pixel is decoded. The functions that take an
 * image wrap the bytes or the file in a QImageReader and pass it to checkReader, which reads
 * dimensions and pixel format and leaves the arithmetic to checkSize. decode goes the same way,
 * then reads the pixels from the very reader that was checked. An error travels up unchanged in
 * the Result.
 */
#include "OrvImageBound.h"

#include "FileUtils.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImageReader>

#include <algorithm>

namespace image_bound {

namespace {

// The reader of one image held in memory; the content decides its format.
struct MemoryReader
{
    // The buffer refers to the caller's array, so the data must outlive this object. Opening it
    // read-only keeps the const_cast harmless.
    MemoryReader(const QByteArray& data, const char* format)
        : buffer(const_cast<QByteArray*>(&data))
    {
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        if (format && *format) {
            reader.setFormat(format);
        }
        reader.setDecideFormatFromContent(true);
    }

    // Declared before the reader, and so destroyed after it, because the reader keeps a pointer to
    // this buffer.
    QBuffer buffer;
    QImageReader reader;
};

Result<QSize> checkReader(QImageReader& reader, const Limit& limit)
{
    if (!reader.canRead()) {
        // No reader decodes it: there is nothing to bound.
        return QSize();
    }
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) {
        return tl::make_unexpected(util::Error(QStringLiteral("Image of unknown size")));
    }
    // Formats that decode wider than 32 bits a pixel (16-bit PNG) are counted as such.
    const QImage::Format decoded = reader.imageFormat();
    // An unknown format counts as 32 bits. A 64-bit format makes 8 bytes a pixel, while an 8-bit
    // one is still raised to 4.
    const int bits = decoded == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(decoded).bitsPerPixel();
    if (const Result<void> fits = checkSize(size, std::max(bits, 32) / 8, limit); !fits) {
        return tl::make_unexpected(fits.error());
    }
    return size;
}

} // namespace

Result<void> checkSize(const QSize& size, int bytesPerPixel, const Limit& limit)
{
    if (size.width() <= 0 || size.height() <= 0) {
        return tl::make_unexpected(util::Error(QStringLiteral("Image of no size")));
    }
    if (size.width() > limit.maxSide || size.height() > limit.maxSide) {
        return tl::make_unexpected(util::Error(QStringLiteral("Image of %1 x %2 pixels is larger than %3 x %3 pixels")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(limit.maxSide)));
    }
    // Widened before multiplying, since 32767 x 32767 x 4 is 4294705156 and overflows an int.
    // Under kImage, 8192 x 8192 at 4 bytes is exactly 256 MB and passes; at 8 bytes it is refused.
    const qint64 bytes = qint64(size.width()) * size.height() * std::max(bytesPerPixel, 4);
    if (bytes > limit.maxDecodedBytes) {
        return tl::make_unexpected(util::Error(QStringLiteral("Image of %1 x %2 pixels takes more than %3 MB decoded")
                                                   .arg(size.width())
                                                   .arg(size.height())
                                                   .arg(limit.maxDecodedBytes / (1024 * 1024))));
    }
    return {};
}

Result<QSize> checkHeader(const QByteArray& data, const Limit& limit, const char* format)
{
    MemoryReader memory(data, format);
    return checkReader(memory.reader, limit);
}

Result<QSize> checkFileHeader(const QString& path, const Limit& limit)
{
    QFile file;
    if (const Result<qint64> opened = FileUtils::openRegularFile(path, file); !opened) {
        return tl::make_unexpected(opened.error());
    }
    // The file is declared first, so it stays open for as long as the reader uses it.
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    return checkReader(reader, limit);
}

Result<QImage> decode(const QByteArray& data, const Limit& limit, const char* format)
{
    MemoryReader memory(data, format);
    // Data that no reader takes gets through here with an invalid size; the read below then fails
    // and supplies the error text.
    if (const Result<QSize> size = checkReader(memory.reader, limit); !size) {
        return tl::make_unexpected(size.error());
    }
    QImage image;
    if (!memory.reader.read(&image)) {
        return tl::make_unexpected(util::Error(memory.reader.errorString()));
    }
    return image;
}

} // namespace image_bound
