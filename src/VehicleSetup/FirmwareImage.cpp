/*
 * Turns a firmware file into something the serial bootloader can program, choosing the loader by
 * file extension. A .bin is used where it lies, a .px4 or .apj document is checked against the
 * board id and unpacked into a temporary flat file, and an .ihx becomes address and byte blocks in
 * memory. load() is the entry point; the size limit and the metadata cache paths have to be set
 * before it, because the document loader reads them. The unpacked file lives only as long as this
 * object, which owns its folder. Failures are reported as status text plus a false return.
 */
#include "FirmwareImage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "Utility/XmlDepth.h"

#include <zlib.h>

#include "JsonHelper.h"
#include "OrvLoggingCategory.h"

// Of these keys, _px4Load demands only board_id, image and image_size. Each size key belongs to a
// value key holding Base64 text of zlib data, and gives the length after unpacking.
const char* FirmwareImage::_jsonBoardIdKey = "board_id";
const char* FirmwareImage::_jsonParamXmlSizeKey = "parameter_xml_size";
const char* FirmwareImage::_jsonParamXmlKey = "parameter_xml";
const char* FirmwareImage::_jsonAirframeXmlSizeKey = "airframe_xml_size";
const char* FirmwareImage::_jsonAirframeXmlKey = "airframe_xml";
const char* FirmwareImage::_jsonImageSizeKey = "image_size";
const char* FirmwareImage::_jsonImageKey = "image";
const char* FirmwareImage::_jsonMavAutopilotKey = "mav_autopilot";

FirmwareImage::FirmwareImage(QObject* parent)
    : QObject(parent)
{
}

// Defaulted here and not in the header, because the header only forward-declares QTemporaryDir and
// the unique_ptr needs the complete type to delete it.
FirmwareImage::~FirmwareImage() = default;

void FirmwareImage::setMetaDataCacheFiles(const QString& parameterFile, const QString& airframeFile)
{
    _parameterCacheFile = parameterFile;
    _airframeCacheFile = airframeFile;
}

// Results are meaningful only after a true return, since a loader that fails midway may leave a
// size or some blocks behind. The extension match is case sensitive, so "fw.PX4" is refused as
// unsupported.
bool FirmwareImage::load(const QString& imageFilename, uint32_t boardId)
{
    _boardId = boardId;
    _imageSize = 0;

    if (imageFilename.endsWith(QLatin1String(".bin"))) {
        // Tells the consumer which accessor to use: binFilename() when true, the ihx block methods
        // when false.
        _binFormat = true;
        return _binLoad(imageFilename);
    }
    if (imageFilename.endsWith(QLatin1String(".px4")) || imageFilename.endsWith(QLatin1String(".apj"))) {
        _binFormat = true;
        return _px4Load(imageFilename);
    }
    if (imageFilename.endsWith(QLatin1String(".ihx"))) {
        _binFormat = false;
        return _ihxLoad(imageFilename);
    }
    emit statusMessage(QStringLiteral("Unsupported file format"));
    return false;
}

// Opens the file only to prove that it is readable and to take its size. The content is not
// copied, so the user's file must stay in place until programming is over.
bool FirmwareImage::_binLoad(const QString& imageFilename)
{
    QFile binFile(imageFilename);
    if (!binFile.open(QIODevice::ReadOnly)) {
        emit statusMessage(tr("Unabled to open firmware file %1, %2").arg(imageFilename, binFile.errorString()));
        return false;
    }
    _imageSize = static_cast<uint32_t>(binFile.size());
    binFile.close();
    _binFilename = imageFilename;
    return true;
}

// The relation runs one way: board 33 accepts firmware made for 9, but board 9 does not accept
// firmware made for 33.
bool FirmwareImage::isCompatible(uint32_t boardId, uint32_t firmwareId)
{
    if (boardId == firmwareId) {
        return true;
    }
    // Boards of the same family that run the older board's firmware.
    return firmwareId == 9 && (boardId == 33 || boardId == 255);
}

// Checks come before side effects: structure, required keys, types and board id are settled before
// any metadata is cached or any image is unpacked. A document for another board therefore never
// replaces the cached metadata.
bool FirmwareImage::_px4Load(const QString& imageFilename)
{
    QFile px4File(imageFilename);
    if (!px4File.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit statusMessage(tr("Unable to open firmware file %1, error: %2").arg(imageFilename, px4File.errorString()));
        return false;
    }
    // The raw text is kept beside the parsed document because _decompressJsonValue cuts the long
    // values out of the text.
    const QByteArray bytes = px4File.readAll();
    px4File.close();

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        emit statusMessage(tr("Supplied file is not a valid JSON document"));
        return false;
    }
    const QJsonObject json = doc.object();

    QString errorString;
    const QStringList requiredKeys = { _jsonBoardIdKey, _jsonImageKey, _jsonImageSizeKey };
    if (!JsonHelper::validateRequiredKeys(json, requiredKeys, errorString)) {
        emit statusMessage(tr("Firmware file missing required key: %1").arg(errorString));
        return false;
    }
    const QStringList keys = { _jsonBoardIdKey,       _jsonParamXmlSizeKey, _jsonParamXmlKey,   _jsonAirframeXmlSizeKey,
                               _jsonAirframeXmlKey,   _jsonImageSizeKey,    _jsonImageKey,      _jsonMavAutopilotKey };
    // Matched to the key list by position, so a key added to one list needs its type at the same
    // place in the other.
    const QList<QJsonValue::Type> types = { QJsonValue::Double, QJsonValue::Double, QJsonValue::String, QJsonValue::Double,
                                            QJsonValue::String, QJsonValue::Double, QJsonValue::String, QJsonValue::Double };
    if (!JsonHelper::validateKeyTypes(json, keys, types, errorString)) {
        emit statusMessage(tr("Firmware file has invalid key: %1").arg(errorString));
        return false;
    }

    const uint32_t firmwareBoardId = static_cast<uint32_t>(json.value(_jsonBoardIdKey).toInt());
    if (!isCompatible(_boardId, firmwareBoardId)) {
        emit statusMessage(tr("Downloaded firmware board id does not match hardware board id: %1 != %2")
                               .arg(firmwareBoardId).arg(_boardId));
        return false;
    }

    // Informational only: the value decides nothing here, and 12 is printed when the key is
    // absent.
    emit statusMessage(QStringLiteral("MAV_AUTOPILOT = %1").arg(json.value(_jsonMavAutopilotKey).toInt(12)));

    // Both metadata results are ignored on purpose of the signature, which returns nothing: bad or
    // absent metadata yields a status line and the image is still loaded.
    _cacheMetaData(json, bytes, _jsonParamXmlSizeKey, _jsonParamXmlKey, _parameterCacheFile,
                   QStringLiteral("parameters"), QStringLiteral("parameter"));
    _cacheMetaData(json, bytes, _jsonAirframeXmlSizeKey, _jsonAirframeXmlKey, _airframeCacheFile,
                   QStringLiteral("airframes"), QStringLiteral("airframe"));

    _imageSize = static_cast<uint32_t>(json.value(_jsonImageSizeKey).toInt(0));
    QByteArray image;
    // _maxImageSize is the board's flash size when the caller set one, so an oversized image is
    // refused before memory is reserved for it.
    if (!_decompressJsonValue(json, bytes, _jsonImageSizeKey, _jsonImageKey, image, _maxImageSize)) {
        return false;
    }

    // The bootloader programs whole words.
    while (image.size() % 4) {
        image.append(static_cast<char>(0xff));
    }

    // The flat image goes into a folder of its own, never beside the user's file.
    _unpackDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/SkyloomFirmware-XXXXXX"));
    const QString binFilename = _unpackDir->isValid() ? _unpackDir->filePath(QStringLiteral("PX4FlashUpgrade.bin")) : QString();
    QFile decompressFile(binFilename);
    if (binFilename.isEmpty() || !decompressFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit statusMessage(tr("Unable to open decompressed file %1 for writing, error: %2")
                               .arg(binFilename, binFilename.isEmpty() ? _unpackDir->errorString() : decompressFile.errorString()));
        return false;
    }
    const qint64 written = decompressFile.write(image);
    // A short write counts as failure, otherwise a truncated image could be programmed.
    if (written != image.size()) {
        emit statusMessage(tr("Write failed for decompressed image file, error: %1").arg(decompressFile.errorString()));
        return false;
    }
    decompressFile.close();
    // Published last, so binFilename() never names a file that failed to be written.
    _binFilename = binFilename;
    return true;
}

// Unpacks one metadata document and replaces its cache file if the content proves usable. Failure
// never reaches the caller as a result; it ends in a status line with the old cache kept.
void FirmwareImage::_cacheMetaData(const QJsonObject& json, const QByteArray& jsonDocBytes, const QString& sizeKey,
                                   const QString& bytesKey, const QString& cacheFile, const QString& rootElement,
                                   const QString& what)
{
    QByteArray xml;
    // Unpacking comes first in the condition, so its status lines appear even when an empty cache
    // path means that nothing will be stored.
    if (!_decompressJsonValue(json, jsonDocBytes, sizeKey, bytesKey, xml, kMaxMetaDataSize) || cacheFile.isEmpty()) {
        return;
    }

    // What the firmware carries replaces the cache only when it is a well-formed document of
    // the expected kind; a half-written file never takes its place.
    QXmlStreamReader reader(xml);
    bool rootOk = false;
    // The first start element must be the expected root; another name leaves the loop with rootOk
    // false. After a match the loop still reads to the end, because only a full pass lets
    // hasError() reveal damage further down.
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && !rootOk) {
            if (reader.name() != rootElement) {
                break;
            }
            rootOk = true;
        }
    }
    QString depthError;
    if (!rootOk || reader.hasError() || !XmlDepth::check(xml, depthError)) {
        emit statusMessage(tr("The %1 meta data in the firmware file is not valid, the cached meta data is kept").arg(what));
        return;
    }

    const bool parameters = what == QLatin1String("parameter");
    // QSaveFile needs an existing directory, which may be absent on a first run.
    QDir().mkpath(QFileInfo(cacheFile).absolutePath());
    QSaveFile file(cacheFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        emit statusMessage(parameters
                               ? tr("Unable to open parameter meta data file %1 for writing, error: %2").arg(cacheFile, file.errorString())
                               : tr("Unable to open airframe meta data file %1 for writing, error: %2").arg(cacheFile, file.errorString()));
    } else if (file.write(xml) != xml.size() || !file.commit()) {
        emit statusMessage(parameters
                               ? tr("Write failed for parameter meta data file, error: %1").arg(file.errorString())
                               : tr("Write failed for airframe meta data file, error: %1").arg(file.errorString()));
    }
    // Whatever the write gave, the file in place is what the store may take.
    if (parameters) {
        emit parameterMetaDataWritten(cacheFile);
    }
}

// Cuts one Base64 value out of the document text, decodes it, inflates it and insists on exactly
// the declared length. The output buffer may hold partial data after a false return, so callers
// must look at the result first.
bool FirmwareImage::_decompressJsonValue(const QJsonObject& jsonObject, const QByteArray& jsonDocBytes, const QString& sizeKey,
                                         const QString& bytesKey, QByteArray& decompressedBytes, uint32_t maxSize)
{
    if (!jsonObject.contains(sizeKey)) {
        emit statusMessage(QStringLiteral("Firmware file missing %1 key").arg(sizeKey));
        return false;
    }
    // toInt(0) gives 0 for a value that is not a whole number as well, so 1.5 is refused together
    // with a plain 0.
    const int decompressedSize = jsonObject.value(sizeKey).toInt(0);
    if (decompressedSize == 0) {
        emit statusMessage(tr("Firmware file has invalid decompressed size for %1").arg(sizeKey));
        return false;
    }
    // The declared size drives the allocation of the unpacker: refuse what cannot be real.
    if (decompressedSize < 0 || static_cast<uint32_t>(decompressedSize) > maxSize) {
        emit statusMessage(tr("Firmware file declares %1 bytes for %2, more than the %3 bytes allowed")
                               .arg(decompressedSize).arg(bytesKey).arg(maxSize));
        return false;
    }

    // The value is taken from the document text: it is a long Base64 string.
    const QString jsonDocString = QString::fromUtf8(jsonDocBytes.constData());
    // The separator is the literal key, colon, one space and opening quote. For "image" it cannot
    // match "image_size", because the closing quote of the key is part of it. A single part means
    // that the separator was not found.
    const QStringList parts = jsonDocString.split(QStringLiteral("\"%1\": \"").arg(bytesKey), Qt::KeepEmptyParts);
    if (parts.count() == 1) {
        emit statusMessage(tr("Could not find compressed bytes for %1 in Firmware file").arg(bytesKey));
        return false;
    }
    // Base64 contains no quotes, so the first quote after the separator ends the value. If the key
    // text occurs more than once, the last occurrence is used.
    const QStringList valueParts = parts.last().split(QLatin1Char('"'), Qt::KeepEmptyParts);
    if (valueParts.count() == 1) {
        emit statusMessage(tr("Incorrectly formed compressed bytes section for %1 in Firmware file").arg(bytesKey));
        return false;
    }

    // Unpacked into a buffer one byte longer than declared, so a stream that would grow past
    // its declared size stops there instead of taking memory without bound.
    const QByteArray compressed = QByteArray::fromBase64(valueParts.first().toLatin1());
    decompressedBytes.resize(decompressedSize + 1);
    uLongf outLength = static_cast<uLongf>(decompressedBytes.size());
    const int result = uncompress(reinterpret_cast<Bytef*>(decompressedBytes.data()), &outLength,
                                  reinterpret_cast<const Bytef*>(compressed.constData()), static_cast<uLong>(compressed.size()));
    // With 100 bytes declared the buffer holds 101. A stream of 100 bytes gives Z_OK and shrinks
    // the buffer to 100; one of 150 fills all 101, gives Z_BUF_ERROR and fails the size comparison
    // below. Corrupt data clears the buffer and is reported as 0 length.
    if (result == Z_OK) {
        decompressedBytes.resize(static_cast<int>(outLength));
    } else if (result == Z_BUF_ERROR && outLength == static_cast<uLongf>(decompressedBytes.size())) {
        // Longer than declared: reported as a size mismatch below.
    } else {
        decompressedBytes.clear();
    }

    if (decompressedBytes.isEmpty()) {
        emit statusMessage(tr("Firmware file has 0 length %1").arg(bytesKey));
        return false;
    }
    if (decompressedBytes.size() != decompressedSize) {
        emit statusMessage(tr("Size for decompressed %1 does not match stored size: Expected(%1) Actual(%2)")
                               .arg(decompressedSize).arg(decompressedBytes.size()));
        return false;
    }
    emit statusMessage(tr("Successfully decompressed %1").arg(bytesKey));
    return true;
}

namespace {
// Reads @p digits hexadecimal characters at @p pos; false when too few or not hexadecimal.
bool readHex(const QByteArray& text, int& pos, int digits, uint32_t& value)
{
    // The length is tested before reading because mid() would quietly return fewer characters at
    // the end of the text.
    if (pos + digits > text.size()) {
        return false;
    }
    bool ok = false;
    value = text.mid(pos, digits).toUInt(&ok, 16);
    pos += digits;
    return ok;
}
} // namespace

// Parses records one by one until the end-of-file record, the only way to succeed: text that runs
// out earlier fails the check for a leading colon. Records that follow each other in memory are
// merged into one block.
bool FirmwareImage::_ihxLoad(const QString& imageFilename)
{
    _imageSize = 0;
    _ihxBlocks.clear();

    QFile ihxFile(imageFilename);
    if (!ihxFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit statusMessage(QStringLiteral("Unable to open firmware file %1, error: %2").arg(imageFilename, ihxFile.errorString()));
        return false;
    }
    const QByteArray text = ihxFile.readAll();
    ihxFile.close();

    const QString tooShort = tr("Incorrectly formatted line in .ihx file, line too short");
    int pos = 0;
    while (true) {
        if (pos >= text.size() || text.at(pos) != ':') {
            emit statusMessage(QStringLiteral("Incorrectly formatted .ihx file, line does not begin with :"));
            return false;
        }
        ++pos;

        // A record is a colon, then byte count (2 digits), address (4), type (2), the data bytes
        // and a checksum (2).
        uint32_t byteCount = 0, address = 0, recordType = 0, checksum = 0;
        if (!readHex(text, pos, 2, byteCount) || !readHex(text, pos, 4, address) || !readHex(text, pos, 2, recordType)) {
            emit statusMessage(tooShort);
            return false;
        }
        QByteArray data;
        for (uint32_t i = 0; i < byteCount; ++i) {
            uint32_t byte = 0;
            if (!readHex(text, pos, 2, byte)) {
                emit statusMessage(tooShort);
                return false;
            }
            data.append(static_cast<char>(byte));
        }
        if (!readHex(text, pos, 2, checksum)) {
            emit statusMessage(tooShort);
            return false;
        }

        // Every byte of a record, its checksum included, sums to zero.
        uint32_t sum = byteCount + (address >> 8) + (address & 0xff) + recordType + checksum;
        for (char byte : std::as_const(data)) {
            sum += static_cast<uint8_t>(byte);
        }
        // Tested before the record type is acted upon, so a damaged type digit is reported as a
        // checksum error.
        if ((sum & 0xff) != 0) {
            emit statusMessage(tr("Checksum error in .ihx file, record at address 0x%1").arg(address, 4, 16, QLatin1Char('0')));
            return false;
        }

        if (recordType == 1) {
            qCDebug(FirmwareUpgradeLog) << "_ihxLoad - EOF";
            return true;
        }
        // Only data records (type 0) get past this point. Extended address records are refused,
        // which is why a 16-bit address is enough for every block.
        if (recordType > 1) {
            emit statusMessage(tr("Unsupported record type in file: %1").arg(recordType));
            return false;
        }

        // A record of 16 bytes at 0x0000 followed by one at 0x0010 extends the same block, since 0
        // + 16 equals 0x10. One at 0x0100 starts a new block. Only the latest block is considered,
        // so file order matters.
        if (!_ihxBlocks.isEmpty() && _ihxBlocks.last().address + _ihxBlocks.last().bytes.size() == static_cast<int>(address)) {
            _ihxBlocks.last().bytes.append(data);
        } else {
            _ihxBlocks.append({ static_cast<uint16_t>(address), data });
            qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("_ihxLoad - new block - address:%1 size:%2 block:%3")
                                                      .arg(address).arg(byteCount).arg(_ihxBlocks.count());
        }
        // Counts data bytes only, not the gaps between blocks: 16 bytes at 0x0000 and 16 at 0x0100
        // make 32.
        _imageSize += byteCount;

        // Skips whatever follows the checksum up to the newline, a carriage return included.
        // Without a newline the position moves to the end and the next pass fails.
        const int lineEnd = text.indexOf('\n', pos);
        pos = lineEnd < 0 ? text.size() : lineEnd + 1;
    }
}

uint16_t FirmwareImage::ihxBlockCount() const
{
    return static_cast<uint16_t>(_ihxBlocks.count());
}

// Valid indexes run from 0 to ihxBlockCount() - 1. Outputs are reset first, so a refused index
// leaves address 0 and empty bytes, not values from an earlier call.
bool FirmwareImage::ihxGetBlock(uint16_t index, uint16_t& address, QByteArray& bytes) const
{
    address = 0;
    bytes.clear();
    if (index >= ihxBlockCount()) {
        return false;
    }
    address = _ihxBlocks[index].address;
    bytes = _ihxBlocks[index].bytes;
    return true;
}
