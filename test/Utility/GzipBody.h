#pragma once

// A body as a server sends it with "Content-Encoding: gzip", for the tests of downloads
// that come compressed: small files, bombs of zeros or spaces, streams cut short.

#include <QtCore/QByteArray>

#include <zlib.h>

inline QByteArray gzipped(const QByteArray& bytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<int>(deflateBound(&stream, static_cast<uLong>(bytes.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.truncate(static_cast<int>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A gzip body of @p inflatedBytes zeros made a megabyte at a time: a bomb of some hundred
// kilobytes that inflates to hundreds of megabytes.
inline QByteArray gzipBomb(qint64 inflatedBytes)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    const QByteArray zeros(1024 * 1024, '\0');
    QByteArray out;
    char buffer[64 * 1024];
    for (qint64 left = inflatedBytes; left >= 0;) {
        const qint64 piece = qMin<qint64>(left, zeros.size());
        left -= piece;
        const int flush = left > 0 ? Z_NO_FLUSH : Z_FINISH;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
        stream.avail_in = static_cast<uInt>(piece);
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof(buffer);
            deflate(&stream, flush);
            out.append(buffer, static_cast<int>(sizeof(buffer) - stream.avail_out));
        } while (stream.avail_out == 0);
        if (flush == Z_FINISH) {
            break;
        }
    }
    deflateEnd(&stream);
    return out;
}

// A whole HTTP answer whose JSON body comes as a gzip bomb inflating to 256 MB, made once.
inline const QByteArray& gzipBombAnswerBytes()
{
    static const QByteArray answer = [] {
        const QByteArray bomb = gzipBomb(256LL * 1024 * 1024);
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nContent-Length: "
               + QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb;
    }();
    return answer;
}
