#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// Inflates an xz container into a plain file. The input comes from the vehicle,
// so the decoder's memory and the size of the output are capped. The output
// file only appears (or replaces an existing one) when the whole stream was
// decoded; a failed call leaves no partial file behind.
class OrvLZMA
{
public:
    // Largest decoder memory (dictionary and state) a stream may ask for.
    static constexpr quint64 kMemoryLimit = 80ull * 1024 * 1024;
    // Largest output written unless the caller gives another limit.
    static constexpr qint64 kDefaultMaxOutputSize = 256ll * 1024 * 1024;

    static bool inflateLZMAFile(const QString& lzmaFilename, const QString& decompressedFilename,
                                qint64 maxOutputSize = kDefaultMaxOutputSize);

private:
    OrvLZMA() = delete;
};
