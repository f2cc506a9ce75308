/*
 * Decompresses an .xz file into a target file in blocks of 4096 bytes, with limits on decoder
 * memory and output size. Input is read when the decoder has used up the last block, and output is
 * written when its buffer is full. The code returned by the last lzma_code call decides whether
 * the output is committed.
 */
#include "OrvLZMA.h"

#include <lzma.h>

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QSaveFile>

namespace {

constexpr qint64 kBufferSize = 4096;

} // namespace

// True means the stream ended properly and the target was replaced. On the other ways out the
// QSaveFile is destroyed without commit(), which drops the temporary file and leaves an existing
// target as it was.
bool OrvLZMA::inflateLZMAFile(const QString& lzmaFilename, const QString& decompressedFilename, qint64 maxOutputSize)
{
    QFile inputFile(lzmaFilename);
    if (!inputFile.open(QIODevice::ReadOnly)) {
        qWarning() << "OrvLZMA::inflateLZMAFile: open input file failed" << lzmaFilename << inputFile.errorString();
        return false;
    }

    // Written to a temporary file beside the target and renamed on success.
    QSaveFile outputFile(decompressedFilename);
    if (!outputFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << "OrvLZMA::inflateLZMAFile: open output file failed" << decompressedFilename
                   << outputFile.errorString();
        return false;
    }

    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_stream_decoder(&stream, kMemoryLimit, LZMA_TELL_UNSUPPORTED_CHECK) != LZMA_OK) {
        qWarning() << "OrvLZMA::inflateLZMAFile: Memory allocation failed";
        return false;
    }

    uint8_t inBuffer[kBufferSize];
    uint8_t outBuffer[kBufferSize];
    stream.next_in = inBuffer;
    // No input yet, which makes the first pass of the loop read a block.
    stream.avail_in = 0;
    stream.next_out = outBuffer;
    stream.avail_out = kBufferSize;

    qint64 written = 0;
    auto flushOutput = [&]() -> bool {
        // The filled part of the buffer: with avail_out at 1000, 4096 - 1000 = 3096 bytes are
        // waiting.
        const qint64 pending = kBufferSize - static_cast<qint64>(stream.avail_out);
        if (pending == 0) {
            return true;
        }
        // Tested before the write, so the file does not grow past the limit; output of exactly
        // maxOutputSize bytes passes.
        if (written + pending > maxOutputSize) {
            qWarning() << "OrvLZMA::inflateLZMAFile: output size limit reached:" << maxOutputSize << "bytes";
            return false;
        }
        if (outputFile.write(reinterpret_cast<const char*>(outBuffer), pending) != pending) {
            qWarning() << "OrvLZMA::inflateLZMAFile: output file write failed:" << outputFile.fileName()
                       << outputFile.errorString();
            return false;
        }
        written += pending;
        stream.next_out = outBuffer;
        stream.avail_out = kBufferSize;
        return true;
    };

    lzma_action action = LZMA_RUN;
    lzma_ret ret = LZMA_OK;
    while (true) {
        if (stream.avail_in == 0 && action == LZMA_RUN) {
            const qint64 bytesRead = inputFile.read(reinterpret_cast<char*>(inBuffer), kBufferSize);
            if (bytesRead < 0) {
                qWarning() << "OrvLZMA::inflateLZMAFile: read input file failed" << lzmaFilename
                           << inputFile.errorString();
                lzma_end(&stream);
                return false;
            }
            stream.next_in = inBuffer;
            stream.avail_in = static_cast<size_t>(bytesRead);
            if (bytesRead == 0) {
                // An empty read is the end of the file. LZMA_FINISH tells the decoder that no more
                // input follows, so a truncated file ends in LZMA_BUF_ERROR instead of waiting for
                // more.
                action = LZMA_FINISH;
            }
        }

        ret = lzma_code(&stream, action);

        // The decoder cannot go on without output space, so a full buffer is emptied before the
        // next call.
        if (stream.avail_out == 0 && !flushOutput()) {
            lzma_end(&stream);
            return false;
        }

        if (ret == LZMA_OK) {
            continue;
        }
        if (ret == LZMA_UNSUPPORTED_CHECK) {
            qWarning() << "OrvLZMA::inflateLZMAFile: Unsupported check; not verifying file integrity";
            continue;
        }
        break;
    }

    // The last block seldom fills the buffer exactly, so the loop has left it unwritten.
    if (!flushOutput()) {
        lzma_end(&stream);
        return false;
    }
    // Frees the decoder's memory; from here on only the saved result code is needed.
    lzma_end(&stream);

    switch (ret) {
    case LZMA_STREAM_END:
        if (!outputFile.commit()) {
            qWarning() << "OrvLZMA::inflateLZMAFile: output file write failed:" << decompressedFilename
                       << outputFile.errorString();
            return false;
        }
        return true;
    case LZMA_MEM_ERROR:
        qWarning() << "OrvLZMA::inflateLZMAFile: Memory allocation failed";
        break;
    case LZMA_MEMLIMIT_ERROR:
        qWarning() << "OrvLZMA::inflateLZMAFile: Memory usage limit reached";
        break;
    case LZMA_FORMAT_ERROR:
        qWarning() << "OrvLZMA::inflateLZMAFile: Not a .xz file";
        break;
    case LZMA_OPTIONS_ERROR:
        qWarning() << "OrvLZMA::inflateLZMAFile: Unsupported options in the .xz headers";
        break;
    case LZMA_DATA_ERROR:
    case LZMA_BUF_ERROR:
        qWarning() << "OrvLZMA::inflateLZMAFile: File is corrupt";
        break;
    default:
        qWarning() << "OrvLZMA::inflateLZMAFile: Bug!";
        break;
    }
    return false;
}
