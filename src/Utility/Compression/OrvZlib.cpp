/*
 * Streams a gzip file through zlib in small chunks, so memory use does not grow with the size of
 * the file. Compressed bytes go from the input file into one buffer, decoded bytes from a second
 * buffer into a QSaveFile, whose commit at the very end puts the result in place. Two variables
 * steer the run: ret holds zlib's last verdict, and success turns false at the first error. Only a
 * stream that reached its end with success still true is committed; any other exit leaves an
 * existing target untouched.
 */
#include "OrvZlib.h"

#include <zlib.h>

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace {

constexpr int kBufferSize = 5120;

} // namespace

bool OrvZlib::inflateGzipFile(const QString& gzippedFileName, const QString& decompressedFilename, qint64 maxOutputSize)
{
    QFile inputFile(gzippedFileName);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qWarning() << "OrvZlib::inflateGzipFile: open input file failed" << gzippedFileName << inputFile.errorString();
        return false;
    }

    // Written to a temporary file beside the target and renamed on success.
    QSaveFile outputFile(decompressedFilename);
    if (!outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "OrvZlib::inflateGzipFile: open output file failed" << decompressedFilename
                   << outputFile.errorString();
        return false;
    }

    z_stream stream{};
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    stream.next_in = Z_NULL;
    stream.avail_in = 0;

    // 15 window bits plus 16: gzip wrapper only.
    int ret = inflateInit2(&stream, 31);
    if (ret != Z_OK) {
        qWarning() << "OrvZlib::inflateGzipFile: inflateInit2 failed:" << ret;
        inflateEnd(&stream);
        return false;
    }

    char inBuffer[kBufferSize];
    char outBuffer[kBufferSize];
    qint64 written = 0;
    bool success = true;

    // An empty input never reaches inflate: ret is still Z_OK from the setup, which the check
    // after the loop reports as truncated.
    while (success && ret != Z_STREAM_END) {
        const qint64 bytesRead = inputFile.read(inBuffer, kBufferSize);
        if (bytesRead < 0) {
            qWarning() << "OrvZlib::inflateGzipFile: read input file failed" << gzippedFileName
                       << inputFile.errorString();
            success = false;
            break;
        }
        if (bytesRead == 0) {
            break;
        }
        stream.next_in = reinterpret_cast<Bytef*>(inBuffer);
        stream.avail_in = static_cast<uInt>(bytesRead);

        // One input chunk can expand to many output buffers, so inflate is called again while it
        // fills the buffer completely. A chunk that yields 12000 bytes takes three rounds: 5120,
        // 5120 and 1760.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(outBuffer);
            stream.avail_out = kBufferSize;

            ret = inflate(&stream, Z_NO_FLUSH);
            if (ret == Z_BUF_ERROR && stream.avail_in == 0) {
                // The last call filled the output exactly and used up the
                // chunk: no progress is possible until more input arrives.
                ret = Z_OK;
                break;
            }
            if (ret != Z_OK && ret != Z_STREAM_END) {
                qWarning() << "OrvZlib::inflateGzipFile: inflate failed:" << ret;
                success = false;
                break;
            }

            const qint64 produced = kBufferSize - static_cast<qint64>(stream.avail_out);
            // Checked before the write, so that the excess is not written; output of exactly
            // maxOutputSize bytes still passes.
            if (written + produced > maxOutputSize) {
                qWarning() << "OrvZlib::inflateGzipFile: output size limit reached:" << maxOutputSize << "bytes";
                success = false;
                break;
            }
            if (outputFile.write(outBuffer, produced) != produced) {
                qWarning() << "OrvZlib::inflateGzipFile: output file write failed:" << outputFile.fileName()
                           << outputFile.errorString();
                success = false;
                break;
            }
            written += produced;
        } while (stream.avail_out == 0 && ret != Z_STREAM_END);
    }

    // Frees zlib's state after success and failure alike, which is why the loop is left by break
    // and not by return.
    inflateEnd(&stream);

    if (success && ret != Z_STREAM_END) {
        qWarning() << "OrvZlib::inflateGzipFile: unexpected end of input, file is truncated:" << gzippedFileName;
        success = false;
    }
    if (success && !outputFile.commit()) {
        qWarning() << "OrvZlib::inflateGzipFile: output file write failed:" << decompressedFilename
                   << outputFile.errorString();
        success = false;
    }
    return success;
}
