#pragma once

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// Inflates a gzip file into a plain file. Only a complete gzip member counts as
// success; a truncated or corrupt input fails and leaves no partial output
// behind. Bytes after the end of the first member are ignored.
class OrvZlib
{
public:
    // Largest output written unless the caller gives another limit.
    static constexpr qint64 kDefaultMaxOutputSize = 256ll * 1024 * 1024;

    static bool inflateGzipFile(const QString& gzippedFileName, const QString& decompressedFilename,
                                qint64 maxOutputSize = kDefaultMaxOutputSize);

private:
    OrvZlib() = delete;
};
