/*
 * Speaks a serial bootloader protocol to identify, erase, program, verify and restart a board.
 * Each command is written as a frame ending in PROTO_EOC, flushed, and then answered by optional
 * data and a two-byte status; reboot alone waits for no answer. Board info must be read before
 * program and verify, since the flash size feeds the checksum and the version picks the verify
 * method. Erase has to precede program, and verify must run on the object that programmed a bin
 * image, because the expected checksum is kept there. Failures return false and leave their text
 * in _errorString, which outer calls extend or replace.
 */
#include "Bootloader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QtEndian>

#include "FirmwareImage.h"
#include "Orv.h"

namespace {
// The digit count is a minimum width: hex(10, 2) gives "0a", while hex(0x12345, 4) keeps all five
// digits.
QString hex(uint32_t value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0'));
}
} // namespace

Bootloader::Bootloader(QObject* parent)
    : QObject(parent)
{
}

// The line settings are stored on the closed port and take effect as it opens. The caller keeps
// ownership of the port, which stays open for the calls that follow.
bool Bootloader::open(QSerialPort* port, const QString& portName)
{
    port->setPortName(portName);
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    if (!port->open(QIODevice::ReadWrite)) {
        _errorString = tr("Open failed on port %1: %2").arg(portName, port->errorString());
        return false;
    }
    return true;
}

// True means the port accepted all the bytes into its buffer, not that they have left the machine.
// That is why callers flush before they wait for an answer.
bool Bootloader::_write(QSerialPort* port, const uint8_t* data, qint64 maxSize)
{
    const qint64 bytesWritten = port->write(reinterpret_cast<const char*>(data), maxSize);
    if (bytesWritten == -1) {
        _errorString = tr("Write failed: %1").arg(port->errorString());
        qWarning() << _errorString;
        return false;
    }
    if (bytesWritten != maxSize) {
        _errorString = tr("Incorrect number of bytes returned for write: actual(%1) expected(%2)").arg(bytesWritten).arg(maxSize);
        qWarning() << _errorString;
        return false;
    }
    return true;
}

bool Bootloader::_write(QSerialPort* port, uint8_t byte)
{
    return _write(port, &byte, 1);
}

// Collects exactly the requested number of bytes, however the port splits them up. On failure the
// buffer may already hold part of the answer.
bool Bootloader::_read(QSerialPort* port, uint8_t* data, qint64 cBytesExpected, int readTimeout)
{
    qint64 bytesAlreadyRead = 0;
    while (bytesAlreadyRead < cBytesExpected) {
        // The time-out counts from the last arrival.
        QElapsedTimer timeout;
        timeout.start();
        while (port->bytesAvailable() < 1) {
            // The limit is tested between waits of up to 100 ms, so a time-out can be noticed
            // about that much later than readTimeout.
            if (timeout.elapsed() > readTimeout) {
                _errorString = tr("Timeout waiting for bytes to be available");
                return false;
            }
            port->waitForReadyRead(100);
        }
        // Asks only for what is still missing, so bytes of the next answer stay in the port. With
        // 4 expected and 3 already read, at most 1 is taken.
        const qint64 bytesRead = port->read(reinterpret_cast<char*>(data + bytesAlreadyRead), cBytesExpected - bytesAlreadyRead);
        if (bytesRead == -1) {
            _errorString = tr("Read failed: error: %1").arg(port->errorString());
            return false;
        }
        bytesAlreadyRead += bytesRead;
    }
    return true;
}

// Reads the status pair that closes a command: PROTO_INSYNC, then the result code. Commands that
// return data send this pair after the data, so it has to be read last, or the next command would
// find it in its own answer.
bool Bootloader::_getCommandResponse(QSerialPort* port, int responseTimeout)
{
    uint8_t response[2];
    if (!_read(port, response, 2, responseTimeout)) {
        _errorString.prepend(tr("Get Command Response: "));
        return false;
    }
    // Without the sync byte the second byte can't be trusted as a result code, so both are
    // reported raw.
    if (response[0] != PROTO_INSYNC) {
        _errorString = tr("Invalid sync response: 0x%1 0x%2").arg(hex(response[0], 2), hex(response[1], 2));
        return false;
    }
    if (response[1] == PROTO_OK) {
        return true;
    }
    if (response[1] == PROTO_BAD_SILICON_REV) {
        _errorString = tr("This board is using a microcontroller with faulty silicon and an incorrect configuration and should be put out of service.");
        return false;
    }
    QString responseCode;
    if (response[1] == PROTO_FAILED) {
        responseCode = QStringLiteral("PROTO_FAILED");
    } else if (response[1] == PROTO_INVALID) {
        responseCode = QStringLiteral("PROTO_INVALID");
    } else {
        responseCode = tr("Unknown response code");
    }
    _errorString = tr("Command failed: 0x%1 (%2)").arg(hex(response[1], 2), responseCode);
    return false;
}

// Serves commands without arguments or returned data. Each level puts its name in front of the
// error, so a silent board gives sync the text "Sync: Send Command: Get Command Response: Timeout
// waiting for bytes to be available".
bool Bootloader::_sendCommand(QSerialPort* port, uint8_t cmd, int responseTimeout)
{
    const uint8_t buf[2] = { cmd, PROTO_EOC };
    if (!_write(port, buf, 2)) {
        _errorString.prepend(tr("Send Command: "));
        return false;
    }
    port->flush();
    if (!_getCommandResponse(port, responseTimeout)) {
        _errorString.prepend(tr("Send Command: "));
        return false;
    }
    return true;
}

// Asks for one board property and reads a 32-bit little-endian value: bytes 01 02 00 00 give
// 0x201. The value is stored before the closing status is checked, so it may have changed even
// when the call returns false.
bool Bootloader::_getPX4BoardInfo(QSerialPort* port, uint8_t param, uint32_t& value)
{
    const uint8_t buf[3] = { PROTO_GET_DEVICE, param, PROTO_EOC };
    uint8_t answer[4];
    bool ok = _write(port, buf, sizeof(buf));
    if (ok) {
        port->flush();
        ok = _read(port, answer, 4);
    }
    if (ok) {
        value = qFromLittleEndian<quint32>(answer);
        ok = _getCommandResponse(port);
    }
    if (!ok) {
        _errorString.prepend(tr("Get Board Info: "));
    }
    return ok;
}

bool Bootloader::sync(QSerialPort* port)
{
    if (!_sendCommand(port, PROTO_GET_SYNC)) {
        _errorString.prepend(QStringLiteral("Sync: "));
        return false;
    }
    return true;
}

// Fills the members that program and verify rely on. The caller's three variables are written only
// at the end, so a failure leaves them as they were.
bool Bootloader::getPX4BoardInfo(QSerialPort* port, uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize)
{
    bool ok = _getPX4BoardInfo(port, INFO_BL_REV, _bootloaderVersion);
    // The version is checked before anything else is asked, so a bootloader outside the supported
    // range gets no further queries.
    if (ok && (_bootloaderVersion < BL_REV_MIN || _bootloaderVersion > BL_REV_MAX)) {
        _errorString = tr("Found unsupported bootloader version: %1").arg(_bootloaderVersion);
        ok = false;
    }
    if (ok) {
        ok = _getPX4BoardInfo(port, INFO_BOARD_ID, _boardID);
    }
    if (ok) {
        ok = _getPX4BoardInfo(port, INFO_FLASH_SIZE, _boardFlashSize);
        if (!ok) {
            qWarning() << _errorString;
        }
    }
    if (!ok) {
        _errorString.prepend(tr("Get Board Info: "));
        return false;
    }

    // The larger-flash revision of board 9 reports the old id with a newer bootloader.
    if (_boardID == 9 && _bootloaderVersion >= 5 && _boardFlashSize > 0xfc000) {
        _boardID = 255;
    }
    bootloaderVersion = _bootloaderVersion;
    boardID = _boardID;
    flashSize = _boardFlashSize;
    return true;
}

// This request carries no parameter byte, unlike the other board query, and its answer is two
// bytes, of which the first is taken as the id.
bool Bootloader::get3DRRadioBoardId(QSerialPort* port, uint32_t& boardID)
{
    const uint8_t buf[2] = { PROTO_GET_DEVICE, PROTO_EOC };
    uint8_t answer[2];
    bool ok = _write(port, buf, 2);
    if (ok) {
        port->flush();
        ok = _read(port, answer, 2);
    }
    if (ok) {
        ok = _getCommandResponse(port);
    }
    if (!ok) {
        _errorString.prepend(tr("Get Board Id: "));
        return false;
    }
    _boardID = answer[0];
    // Clears what an earlier board may have left behind. Version 0 also makes verify compare bytes
    // instead of asking for a checksum.
    _bootloaderVersion = 0;
    _boardFlashSize = 0;
    boardID = _boardID;
    return true;
}

bool Bootloader::erase(QSerialPort* port)
{
    // Erasing gets its own time limit, because the status arrives only when the command is done.
    if (!_sendCommand(port, PROTO_CHIP_ERASE, _eraseTimeout)) {
        _errorString = tr("Board erase failed: %1").arg(_errorString);
        return false;
    }
    return true;
}

bool Bootloader::program(QSerialPort* port, const FirmwareImage* image)
{
    return image->isBinFormat() ? _binProgram(port, image) : _ihxProgram(port, image);
}

// Sends the file in chunks, waiting for the status of each one before the next, and builds the
// checksum that _verifyCRC later compares. The checksum is complete only when the whole function
// has succeeded.
bool Bootloader::_binProgram(QSerialPort* port, const FirmwareImage* image)
{
    QFile firmwareFile(image->binFilename());
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        _errorString = tr("Unable to open firmware file %1: %2").arg(image->binFilename(), firmwareFile.errorString());
        return false;
    }
    const uint32_t imageSize = static_cast<uint32_t>(firmwareFile.size());

    uint8_t imageBuf[PROTO_PROG_MULTI_MAX];
    uint32_t bytesSent = 0;
    // The checksum runs on from chunk to chunk, so it must restart here, or a second program call
    // would continue the previous image's value.
    _imageCRC = 0;

    while (bytesSent < imageSize) {
        const int bytesToSend = static_cast<int>(qMin<uint32_t>(PROTO_PROG_MULTI_MAX, imageSize - bytesSent));
        const qint64 bytesRead = firmwareFile.read(reinterpret_cast<char*>(imageBuf), bytesToSend);
        // The chunk was cut to fit the size taken at the start, so a short read means the file no
        // longer delivers what was expected and counts as a failure.
        if (bytesRead == -1 || bytesRead != bytesToSend) {
            _errorString = tr("Firmware file read failed: %1").arg(firmwareFile.errorString());
            return false;
        }

        // One frame in one write: the device sees the chunk as soon as possible.
        uint8_t frame[PROTO_PROG_MULTI_MAX + 3];
        frame[0] = PROTO_PROG_MULTI;
        // The length travels in a single byte, so PROTO_PROG_MULTI_MAX must not exceed 255. A
        // chunk of 10 bytes makes a frame of 13: command, length, data at 2 to 11, and the end
        // mark at 12.
        frame[1] = static_cast<uint8_t>(bytesToSend);
        memcpy(frame + 2, imageBuf, static_cast<size_t>(bytesToSend));
        frame[bytesToSend + 2] = PROTO_EOC;
        bool failed = !_write(port, frame, bytesToSend + 3);
        if (!failed) {
            port->flush();
            failed = !_getCommandResponse(port);
        }
        if (failed) {
            _errorString = tr("Flash failed: %1 at address 0x%2").arg(_errorString, hex(bytesSent, 8));
            return false;
        }

        bytesSent += static_cast<uint32_t>(bytesToSend);
        // Only acknowledged chunks enter the checksum, each one seeded with the result so far.
        _imageCRC = Orv::crc32(imageBuf, static_cast<unsigned>(bytesToSend), _imageCRC);
        emit updateProgress(static_cast<int>(bytesSent), static_cast<int>(imageSize));
    }
    firmwareFile.close();

    // The device checksums the whole flash: the erased rest reads 0xff.
    const uint8_t fill = 0xff;
    // An image of 0x40000 bytes on a board with 0xfc000 bytes of flash adds 0xbc000 fill bytes. If
    // the flash size is 0 or no larger than the image, nothing is added.
    for (uint32_t i = imageSize; i < _boardFlashSize; ++i) {
        _imageCRC = Orv::crc32(&fill, 1, _imageCRC);
    }
    return true;
}

// The address goes out low byte first: 0x1234 is sent as 0x34, 0x12. Sixteen bits limit it to
// 0xffff.
bool Bootloader::_setAddress(QSerialPort* port, uint16_t address)
{
    const uint8_t frame[4] = { PROTO_LOAD_ADDRESS, static_cast<uint8_t>(address & 0xff), static_cast<uint8_t>(address >> 8), PROTO_EOC };
    if (!_write(port, frame, 4)) {
        return false;
    }
    port->flush();
    return _getCommandResponse(port);
}

// An ihx image is a list of blocks, each with its own start address, so gaps between blocks are
// not written. No checksum is built here, which is why verify reads these images back byte by
// byte.
bool Bootloader::_ihxProgram(QSerialPort* port, const FirmwareImage* image)
{
    uint32_t bytesSent = 0;
    for (uint16_t index = 0; index < image->ihxBlockCount(); ++index) {
        uint16_t flashAddress = 0;
        QByteArray bytes;
        if (!image->ihxGetBlock(index, flashAddress, bytes)) {
            _errorString = tr("Unable to retrieve block from ihx: index %1").arg(index);
            return false;
        }
        qCDebug(FirmwareUpgradeVerboseLog) << QStringLiteral("Bootloader::_ihxProgram - address:0x%1 size:%2 block:%3")
                                                  .arg(flashAddress, 0, 16).arg(bytes.count()).arg(index);

        // The address is set once for each block. The chunks that follow carry none and rely on
        // the device moving on by itself.
        if (!_setAddress(port, flashAddress)) {
            _errorString = tr("Unable to set flash start address: 0x%2").arg(hex(flashAddress, 8));
            return false;
        }

        int offset = 0;
        while (offset < bytes.count()) {
            const int n = qMin<int>(PROTO_PROG_MULTI_MAX, bytes.count() - offset);
            uint8_t frame[PROTO_PROG_MULTI_MAX + 3];
            frame[0] = PROTO_PROG_MULTI;
            frame[1] = static_cast<uint8_t>(n);
            memcpy(frame + 2, bytes.constData() + offset, static_cast<size_t>(n));
            frame[n + 2] = PROTO_EOC;
            bool failed = !_write(port, frame, n + 3);
            if (!failed) {
                port->flush();
                failed = !_getCommandResponse(port);
            }
            if (failed) {
                _errorString = tr("Flash failed: %1 at address 0x%2").arg(_errorString, hex(flashAddress, 8));
                return false;
            }
            offset += n;
            bytesSent += static_cast<uint32_t>(n);
            // The count runs over all blocks, so the progress doesn't start again with each one.
            emit updateProgress(static_cast<int>(bytesSent), static_cast<int>(image->imageSize()));
        }
    }
    return true;
}

// Bin images use the device's checksum when the bootloader is newer than version 2 and a byte
// comparison otherwise; ihx images are always compared byte by byte.
bool Bootloader::verify(QSerialPort* port, const FirmwareImage* image)
{
    bool ok;
    if (image->isBinFormat() && _bootloaderVersion > 2) {
        ok = _verifyCRC(port);
    } else if (image->isBinFormat()) {
        ok = _binVerifyBytes(port, image);
    } else {
        ok = _ihxVerifyBytes(port, image);
    }
    // The board is restarted whether or not the check passed, so the bootloader session ends here.
    // The outcome of the restart doesn't change the result.
    reboot(port);
    return ok;
}

bool Bootloader::_binVerifyBytes(QSerialPort* port, const FirmwareImage* image)
{
    QFile firmwareFile(image->binFilename());
    if (!firmwareFile.open(QIODevice::ReadOnly)) {
        _errorString = tr("Unable to open firmware file %1: %2").arg(image->binFilename(), firmwareFile.errorString());
        return false;
    }
    const uint32_t imageSize = static_cast<uint32_t>(firmwareFile.size());

    if (!_sendCommand(port, PROTO_LOAD_ADDRESS)) {
        return false;
    }

    uint8_t fileBuf[PROTO_READ_MULTI_MAX];
    uint8_t readBuf[PROTO_READ_MULTI_MAX];
    uint32_t bytesVerified = 0;
    while (bytesVerified < imageSize) {
        const int n = static_cast<int>(qMin<uint32_t>(PROTO_READ_MULTI_MAX, imageSize - bytesVerified));
        const qint64 bytesRead = firmwareFile.read(reinterpret_cast<char*>(fileBuf), n);
        if (bytesRead == -1 || bytesRead != n) {
            _errorString = tr("Firmware file read failed: %1").arg(firmwareFile.errorString());
            return false;
        }
        bool failed = !_write(port, PROTO_READ_MULTI) || !_write(port, static_cast<uint8_t>(n)) || !_write(port, PROTO_EOC);
        if (!failed) {
            port->flush();
            // The data has to be taken before the status, in the order the device sends them. The
            // short circuit skips the status when the data didn't arrive, which keeps the first
            // error text.
            failed = !_read(port, readBuf, n) || !_getCommandResponse(port);
        }
        if (failed) {
            _errorString = tr("Read failed: %1 at address: 0x%2").arg(_errorString, hex(bytesVerified, 8));
            return false;
        }
        for (int i = 0; i < n; ++i) {
            if (fileBuf[i] != readBuf[i]) {
                _errorString = tr("Compare failed: expected(0x%1) actual(0x%2) at address: 0x%3")
                                   .arg(hex(fileBuf[i], 2), hex(readBuf[i], 2), hex(bytesVerified + static_cast<uint32_t>(i), 8));
                return false;
            }
        }
        bytesVerified += static_cast<uint32_t>(n);
        emit updateProgress(static_cast<int>(bytesVerified), static_cast<int>(imageSize));
    }
    firmwareFile.close();
    return true;
}

// Mirrors _ihxProgram: it walks the same blocks, sets each start address, and compares what the
// device returns with the image. The first differing byte ends the check.
bool Bootloader::_ihxVerifyBytes(QSerialPort* port, const FirmwareImage* image)
{
    uint32_t bytesVerified = 0;
    for (uint16_t index = 0; index < image->ihxBlockCount(); ++index) {
        uint16_t readAddress = 0;
        QByteArray imageBytes;
        if (!image->ihxGetBlock(index, readAddress, imageBytes)) {
            _errorString = tr("Unable to retrieve block from ihx: index %1").arg(index);
            return false;
        }
        qCDebug(FirmwareUpgradeLog) << QStringLiteral("Bootloader::_ihxVerifyBytes - address:0x%1 size:%2 block:%3")
                                           .arg(readAddress, 0, 16).arg(imageBytes.count()).arg(index);

        if (!_setAddress(port, readAddress)) {
            _errorString = tr("Unable to set read start address: 0x%2").arg(hex(readAddress, 8));
            return false;
        }

        int offset = 0;
        uint8_t readBuf[PROTO_READ_MULTI_MAX];
        while (offset < imageBytes.count()) {
            const int n = qMin<int>(PROTO_READ_MULTI_MAX, imageBytes.count() - offset);
            bool failed = !_write(port, PROTO_READ_MULTI) || !_write(port, static_cast<uint8_t>(n)) || !_write(port, PROTO_EOC);
            if (!failed) {
                port->flush();
                failed = !_read(port, readBuf, n) || !_getCommandResponse(port);
            }
            if (failed) {
                _errorString = tr("Read failed: %1 at address: 0x%2").arg(_errorString, hex(readAddress, 8));
                return false;
            }
            for (int i = 0; i < n; ++i) {
                // The cast is needed because QByteArray holds char, which may be signed: a stored
                // 0xff could otherwise compare as -1 against 255 and fail.
                const uint8_t expected = static_cast<uint8_t>(imageBytes[offset + i]);
                if (expected != readBuf[i]) {
                    // The reported address is that of the byte itself: block start 0x100, offset
                    // 32 and i = 3 give 0x123.
                    _errorString = tr("Compare failed: expected(0x%1) actual(0x%2) at address: 0x%3")
                                       .arg(hex(expected, 2), hex(readBuf[i], 2),
                                            hex(readAddress + static_cast<uint32_t>(offset + i), 8));
                    return false;
                }
            }
            offset += n;
            bytesVerified += static_cast<uint32_t>(n);
            emit updateProgress(static_cast<int>(bytesVerified), static_cast<int>(image->imageSize()));
        }
    }
    return true;
}

// Compares the device's checksum with the one _binProgram left in _imageCRC, so it has a meaning
// only after a successful bin programming run on this object.
bool Bootloader::_verifyCRC(QSerialPort* port)
{
    const uint8_t buf[2] = { PROTO_GET_CRC, PROTO_EOC };
    uint8_t answer[4];
    if (!_write(port, buf, 2)) {
        return false;
    }
    port->flush();
    // The data gets a longer-running limit of its own, _verifyTimeout, since the device must work
    // through its flash before it can answer; the status that follows uses the default.
    if (!_read(port, answer, 4, _verifyTimeout) || !_getCommandResponse(port)) {
        return false;
    }
    const uint32_t flashCRC = qFromLittleEndian<quint32>(answer);
    if (flashCRC != _imageCRC) {
        _errorString = tr("CRC mismatch: board(0x%1) file(0x%2)").arg(hex(flashCRC, 4), hex(_imageCRC, 4));
        return false;
    }
    return true;
}

// No status is read, so true says only that the port accepted both bytes, not that the board
// restarted.
bool Bootloader::reboot(QSerialPort* port)
{
    const bool ok = _write(port, PROTO_BOOT) && _write(port, PROTO_EOC);
    // Gives the two bytes time to leave the buffer, so that a caller closing the port next doesn't
    // discard them.
    port->waitForBytesWritten(_rebootTimeout);
    return ok;
}
