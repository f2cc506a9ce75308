#pragma once

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "MAVLinkLib.h"
#include "MAVLinkProtocol.h"
#include "OrvLoggingCategory.h"
#include "Utility/SteadyClock.h"

ORV_DECLARE_LOGGING_CATEGORY(StandardModesLog)

class Vehicle;

// The flight modes a vehicle describes itself with AVAILABLE_MODES: fetched one
// message at a time through message requests, kept by custom mode, and used for the
// vehicle's mode names and lists instead of the firmware plugin's table once fetched.
class StandardModes : public QObject
{
    Q_OBJECT

public:
    struct Mode {
        QString name;
        uint8_t standardMode    = 0;
        bool    advanced        = false;
        bool    cannotBeSet     = false;
    };

    StandardModes(QObject* parent, Vehicle* vehicle);
    ~StandardModes() override;

    // Starts a full fetch of the list.
    void request();
    // Every AVAILABLE_MODES message of the vehicle's system.
    void processAvailableModesMsg(const mavlink_message_t& message);
    // The result of a request sent by this object.
    void gotMessage(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, const mavlink_message_t& message);
    // An AVAILABLE_MODES_MONITOR sequence number (outside the initial-connect sequence).
    void availableModesMonitorReceived(uint8_t seq);

    bool        hasModes() const { return _hasModes; }
    QString     flightMode(uint32_t customMode) const;
    bool        setFlightMode(const QString& name, uint32_t* customMode);
    bool        supportedFlightMode(const QString& name) const;
    QStringList flightModes(bool showAdvanced) const;
    QStringList joystickFlightModes(bool showAdvanced) const;
    const QMap<uint32_t, Mode>& modes() const { return _modes; }

    // Failed attempts of one fetch before it gives up.
    static constexpr int kMaxRetries = 20;
    // A fetch that has not received a single AVAILABLE_MODES message gives up after
    // this many failed attempts in a row: the vehicle does not offer standard modes,
    // and it should not hold up the connection for kMaxRetries request time-outs.
    static constexpr int kMaxFailuresWithoutModes = 3;
    // A single request whose result does not come within this time counts as failed
    // (the protocol reports every request it keeps; one it could not keep would
    // otherwise leave the fetch waiting).
    static constexpr int kRequestResultTimeoutMsecs = 10000;
    // As a QTimer's: a request waiting for its result waits this long from now.
    void setRequestResultTimeoutMsecs(int msecs)
    {
        _requestResultTimeout.setInterval(msecs);
        if (_requestResultTimeout.isActive()) {
            _requestResultTimeout.start();
        }
    }

signals:
    void modesUpdated();
    void requestCompleted();

private:
    void _requestMode(uint8_t index);
    void _requestMissingMode();
    void _failure();
    void _ensureUniqueModeNames();
    bool _customVersionBelow33() const;
    QString _logPrefix() const;

    Vehicle*                _vehicle;
    int                     _vehicleId;
    QMap<uint32_t, Mode>    _modes;
    QMap<uint32_t, Mode>    _nextModes;
    QSet<uint8_t>           _missingIndices;
    int                     _retryCount = 0;
    int                     _failuresWithoutModes = 0;
    bool                    _hasModes = false;
    bool                    _receivedModeMessage = false;
    bool                    _awaitingFirstReply = false;
    bool                    _resultSinceRequest = true;
    bool                    _messageSinceRequest = true;
    int                     _lastMonitorSeq = -1;
    SteadyTimer             _requestResultTimeout;
};
