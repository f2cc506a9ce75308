#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "OrvLoggingCategory.h"

class QTemporaryDir;


/// A firmware file made ready for the serial bootloader: one flat image file (".bin", or the
/// image unpacked from a ".px4"/".apj" document), or the address/byte blocks of an Intel-hex
/// file (".ihx", radio firmware). Every progress and failure line goes out through
/// statusMessage.
class FirmwareImage : public QObject
{
    Q_OBJECT

public:
    explicit FirmwareImage(QObject* parent = nullptr);
    ~FirmwareImage() override;

    /// Largest image accepted when no flash size is known, and largest metadata document.
    static constexpr uint32_t kDefaultMaxImageSize = 16u * 1024u * 1024u;
    static constexpr uint32_t kMaxMetaDataSize = 8u * 1024u * 1024u;

    /// Loads the file for the board of @p boardId; true when the image is ready to program.
    bool load(const QString& imageFilename, uint32_t boardId);

    uint32_t imageSize() const { return _imageSize; }
    bool isBinFormat() const { return _binFormat; }
    QString binFilename() const { return _binFilename; }

    uint16_t ihxBlockCount() const;
    bool ihxGetBlock(uint16_t index, uint16_t& address, QByteArray& bytes) const;

    static bool isCompatible(uint32_t boardId, uint32_t firmwareId);

    /// The most bytes a declared image may have before it is unpacked: the board's flash
    /// size when known (0 keeps kDefaultMaxImageSize).
    void setMaxImageSize(uint32_t bytes) { _maxImageSize = bytes ? bytes : kDefaultMaxImageSize; }
    /// Where the parameter and airframe metadata of a ".px4" file are cached; empty skips
    /// the metadata.
    void setMetaDataCacheFiles(const QString& parameterFile, const QString& airframeFile);

    static const char* _jsonBoardIdKey;
    static const char* _jsonParamXmlSizeKey;
    static const char* _jsonParamXmlKey;
    static const char* _jsonAirframeXmlSizeKey;
    static const char* _jsonAirframeXmlKey;
    static const char* _jsonImageSizeKey;
    static const char* _jsonImageKey;
    static const char* _jsonMavAutopilotKey;

signals:
    void statusMessage(const QString& warningtext);
    // The parameter metadata the firmware carries was written to this file (or tried to
    // be): the parameter metadata store files it under its version.
    void parameterMetaDataWritten(const QString& file);

private:
    struct IntelHexBlock_t {
        uint16_t   address = 0;
        QByteArray bytes;
    };

    bool _binLoad(const QString& imageFilename);
    bool _px4Load(const QString& imageFilename);
    bool _ihxLoad(const QString& imageFilename);
    bool _decompressJsonValue(const QJsonObject& jsonObject, const QByteArray& jsonDocBytes, const QString& sizeKey,
                              const QString& bytesKey, QByteArray& decompressedBytes, uint32_t maxSize);
    void _cacheMetaData(const QJsonObject& jsonObject, const QByteArray& jsonDocBytes, const QString& sizeKey,
                        const QString& bytesKey, const QString& cacheFile, const QString& rootElement,
                        const QString& what);

    uint32_t _boardId = 0;
    bool _binFormat = false;
    uint32_t _imageSize = 0;
    uint32_t _maxImageSize = kDefaultMaxImageSize;
    QString _binFilename;
    QString _parameterCacheFile;
    QString _airframeCacheFile;
    QList<IntelHexBlock_t> _ihxBlocks;
    std::unique_ptr<QTemporaryDir> _unpackDir;
};
