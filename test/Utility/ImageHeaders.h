#pragma once

// Images whose headers declare sizes far beyond their bytes: a PNG of zero pixels made a
// row at a time (16384 x 16384 comes to some 260 KB and decodes to 256 MB or more), and a
// small JPEG whose frame header is made to declare another size.

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QtEndian>
#include <QtGui/QImage>

#include <zlib.h>

namespace image_headers {

inline void appendChunk(QByteArray& png, const char* type, const QByteArray& data)
{
    char length[4];
    qToBigEndian<quint32>(static_cast<quint32>(data.size()), length);
    png.append(length, 4);
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    char crc[4];
    qToBigEndian<quint32>(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), typed.size())), crc);
    png.append(crc, 4);
}

// A PNG of width x height pixels, all zero. colourType 0 is grey, 2 RGB, 6 RGBA; bitDepth
// 8 or 16. With rows < height only that many rows of pixel data follow the header (the
// file ends early, as a header-only probe needs).
inline QByteArray zeroPng(int width, int height, int colourType = 0, int bitDepth = 8, int rows = -1)
{
    const int channels = colourType == 2 ? 3 : (colourType == 6 ? 4 : 1);
    const int rowBytes = 1 + width * channels * bitDepth / 8;
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(width), header.data());
    qToBigEndian<quint32>(static_cast<quint32>(height), header.data() + 4);
    header[8] = static_cast<char>(bitDepth);
    header[9] = static_cast<char>(colourType);
    appendChunk(png, "IHDR", header);

    z_stream stream {};
    deflateInit(&stream, Z_BEST_SPEED);
    const QByteArray row(rowBytes, '\0');
    QByteArray idat;
    char buffer[64 * 1024];
    const int count = rows < 0 ? height : rows;
    for (int r = 0; r < count; ++r) {
        const int flush = r + 1 < count ? Z_NO_FLUSH : Z_FINISH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(row.constData()));
        stream.avail_in = static_cast<uInt>(row.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            deflate(&stream, flush);
            idat.append(buffer, static_cast<int>(sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", idat);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

// The valid 16384 x 16384 grey PNG of zeros, made once per test program.
inline const QByteArray& pngBomb()
{
    static const QByteArray bomb = zeroPng(16384, 16384);
    return bomb;
}

// A 16 x 16 JPEG whose frame header declares width x height.
inline QByteArray jpegDeclaring(int width, int height)
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const uchar marker = static_cast<uchar>(jpeg[i + 1]);
        if (static_cast<uchar>(jpeg[i]) == 0xff && (marker == 0xc0 || marker == 0xc2)) {
            qToBigEndian<quint16>(static_cast<quint16>(height), jpeg.data() + i + 5);
            qToBigEndian<quint16>(static_cast<quint16>(width), jpeg.data() + i + 7);
            break;
        }
    }
    return jpeg;
}

} // namespace image_headers
