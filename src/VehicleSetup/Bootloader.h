/*
 * Declares the blocking client side of a serial bootloader protocol, from finding and identifying
 * the board to erasing, programming, verifying and rebooting it. The port is an argument of every
 * operation and has no member here, so the caller keeps it. What is remembered between calls is
 * the board's identity, the flash size, an image checksum and the last error text. Programming and
 * verifying each have two private variants, matching the two forms a FirmwareImage can take: a
 * flat file or address blocks.
 */
#pragma once

#include <QObject>
#include <QString>

// Forward declarations are enough here, since both classes appear only as pointers.
class QSerialPort;
class FirmwareImage;

/// Client of the serial bootloader of PX4 autopilot boards and SiK telemetry radios. Every
/// operation blocks its (worker) thread until done and returns false with errorString() set
/// on failure; each step prepends its context to the text.
class Bootloader : public QObject
{
    Q_OBJECT

public:
    explicit Bootloader(QObject* parent = nullptr);

    bool open(QSerialPort* port, const QString& portName);
    bool sync(QSerialPort* port);
    bool getPX4BoardInfo(QSerialPort* port, uint32_t& bootloaderVersion, uint32_t& boardID, uint32_t& flashSize);
    bool get3DRRadioBoardId(QSerialPort* port, uint32_t& boardID);
    bool erase(QSerialPort* port);
    bool program(QSerialPort* port, const FirmwareImage* image);
    bool verify(QSerialPort* port, const FirmwareImage* image);
    bool reboot(QSerialPort* port);

    QString errorString() const { return _errorString; }

    // Protocol bytes
    enum {
        PROTO_OK = 0x10,
        PROTO_FAILED = 0x11,
        PROTO_INSYNC = 0x12,
        PROTO_INVALID = 0x13,
        PROTO_BAD_SILICON_REV = 0x14,
        PROTO_EOC = 0x20,
        PROTO_GET_SYNC = 0x21,
        PROTO_GET_DEVICE = 0x22,
        PROTO_CHIP_ERASE = 0x23,
        PROTO_LOAD_ADDRESS = 0x24,
        PROTO_PROG_MULTI = 0x27,
        PROTO_READ_MULTI = 0x28,
        PROTO_GET_CRC = 0x29,
        PROTO_BOOT = 0x30,
        PROTO_PROG_MULTI_MAX = 64,
        PROTO_READ_MULTI_MAX = 40,
        INFO_BL_REV = 1,
        INFO_BOARD_ID = 2,
        INFO_FLASH_SIZE = 4,
    };
    static constexpr int BL_REV_MIN = 2;
    static constexpr int BL_REV_MAX = 5;

    static constexpr int _eraseTimeout = 20000;
    static constexpr int _rebootTimeout = 100;
    static constexpr int _verifyTimeout = 5000;
    static constexpr int _readTimout = 2000;

signals:
    void updateProgress(int curr, int total);

private:
    bool _write(QSerialPort* port, const uint8_t* data, qint64 maxSize);
    bool _write(QSerialPort* port, uint8_t byte);
    // A caller that gives no timeout waits by _readTimout, as with the two command helpers below;
    // slower operations have to pass a longer one.
    bool _read(QSerialPort* port, uint8_t* data, qint64 cBytesExpected, int readTimeout = _readTimout);
    bool _sendCommand(QSerialPort* port, uint8_t cmd, int responseTimeout = _readTimout);
    bool _getCommandResponse(QSerialPort* port, int responseTimeout = _readTimout);
    bool _getPX4BoardInfo(QSerialPort* port, uint8_t param, uint32_t& value);
    bool _binProgram(QSerialPort* port, const FirmwareImage* image);
    bool _ihxProgram(QSerialPort* port, const FirmwareImage* image);
    bool _binVerifyBytes(QSerialPort* port, const FirmwareImage* image);
    bool _ihxVerifyBytes(QSerialPort* port, const FirmwareImage* image);
    bool _verifyCRC(QSerialPort* port);
    // Sixteen bits match the block addresses that FirmwareImage::ihxGetBlock hands out.
    bool _setAddress(QSerialPort* port, uint16_t address);

    // These values describe one board and one image, so an instance should not be shared between
    // two uploads running at once.
    uint32_t _boardID = 0;
    uint32_t _boardFlashSize = 0;
    uint32_t _imageCRC = 0;
    uint32_t _bootloaderVersion = 0;
    QString _errorString;
};
