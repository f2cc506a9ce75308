#pragma once

#include <QList>
#include <QLoggingCategory>
#include <QSerialPortInfo>
#include <QString>

class QSerialPort;

Q_DECLARE_LOGGING_CATEGORY(OrvSerialPortInfoLog)

// A serial port of the machine and the kind of board behind it, recognised from the USB board
// list ":/json/USBBoardInfo.json" by USB ids, with fallbacks on the port's description and
// manufacturer texts.
class OrvSerialPortInfo : public QSerialPortInfo
{
public:
    typedef enum {
        BoardTypePixhawk,
        BoardTypeSiKRadio,
        BoardTypePX4Flow,
        BoardTypeOpenPilot,
        BoardTypeRTKGPS,
        BoardTypeUnknown
    } BoardType_t;

    OrvSerialPortInfo();
    OrvSerialPortInfo(const QSerialPort& port);
    OrvSerialPortInfo(const QSerialPortInfo& info);

    static QList<OrvSerialPortInfo> availablePorts();
    /// The ports of a machine's port list that may carry a vehicle: system ports and the
    /// second port of a Cube board are left out.
    static QList<OrvSerialPortInfo> vehiclePorts(const QList<QSerialPortInfo>& machinePorts);
    static bool isSystemPort(const QSerialPortInfo& port);

    bool getBoardInfo(BoardType_t& boardType, QString& name) const;
    bool isBootloader() const;
    bool canFlash() const;

    // The recognition rules on the port's identity as plain values; getBoardInfo applies them to
    // this port. hasIds tells whether the port has USB vendor and product ids at all.
    struct PortIdentity {
        bool    isNull = false;
        bool    hasIds = false;
        int     vendorId = 0;
        int     productId = 0;
        QString description;
        QString manufacturer;
    };
    PortIdentity identity() const;
    static bool boardInfoForIdentity(const PortIdentity& identity, BoardType_t& boardType, QString& name);
    static bool isBootloaderIdentity(const PortIdentity& identity);
    static bool canFlashIdentity(const PortIdentity& identity);
    static bool isSystemLocation(const QString& systemLocation);

    // Loads the board list from the given JSON text instead of the resource; returns whether
    // the list loaded completely. Replaces whatever was loaded before.
    static bool loadBoardListFromJson(const QByteArray& json);

    static QString _boardTypeToString(BoardType_t boardType);

private:
    typedef struct {
        int         vendorId;
        int         productId;
        BoardType_t boardType;
        QString     name;
    } BoardInfo_t;

    typedef struct {
        QString     regExp;
        BoardType_t boardType;
        bool        androidOnly;
    } BoardRegExpFallback_t;

    static void        _loadJsonData();
    static bool        _parseJsonData(const QByteArray& bytes);
    static BoardType_t _boardClassStringToType(const QString& boardClass);

    static bool                             _jsonLoaded;
    static QList<BoardInfo_t>               _boardInfoList;
    static QList<BoardRegExpFallback_t>     _boardDescriptionFallbackList;
    static QList<BoardRegExpFallback_t>     _boardManufacturerFallbackList;
};
