#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QTimer>

#include "MAVLinkLib.h"

class FakeVehicle;

// The vehicle side of control handover between ground stations, as a companion
// computer of a FakeVehicle serves it: each station is one of the vehicle's
// transports. The service reports to every station who is in control (1: you,
// 2: another station, 0: nobody), asks stations for their unique identifier, grants
// a request when nobody is in control, and otherwise forwards it to the station in
// control as a handoff request and relays that station's answer. It can be made to
// leave requests unanswered, to answer them with a fixed error code, and to go
// silent.
class FakeControlService : public QObject
{
    Q_OBJECT

public:
    FakeControlService(FakeVehicle& vehicle, uint8_t componentId = MAV_COMP_ID_ONBOARD_COMPUTER, QObject* parent = nullptr);

    uint8_t componentId() const { return _componentId; }

    // A station of this system id on that transport of the vehicle.
    void addStation(int transport, uint8_t stationSystemId);

    // Status reports to every station every intervalMsecs (the first at once).
    void startReports(int intervalMsecs = 500);
    void stopReports();
    void sendReports();

    // The station in control (its system id; 0 for nobody).
    void setController(uint8_t stationSystemId);
    uint8_t controller() const { return _controller; }

    // REQUEST_MESSAGE for the unique identifier, as COMMAND_INT, to a station's
    // transport with the given target fields and requested message id.
    void requestIdentifier(uint8_t stationSystemId, uint8_t targetSystem, uint8_t targetComponent,
                           float requestedId = MAVLINK_MSG_ID_UNIQUE_IDENTIFIER, uint16_t command = MAV_CMD_REQUEST_MESSAGE);

    // How requests for control are treated: relayed (default), never answered, or
    // answered at once with that error code.
    enum class RequestMode { Relay, Unanswered, FixedAnswer };
    void setRequestMode(RequestMode mode, uint8_t errorCode = 0) { _requestMode = mode; _fixedErrorCode = errorCode; }

    // Messages of the exchange to a station, sent from this service's component or,
    // for forged ones, from another component of the vehicle.
    void sendReportTo(uint8_t stationSystemId, uint8_t flightController, int fromComponent = -1);
    void sendAckTo(uint8_t stationSystemId, uint8_t errorCode, int fromComponent = -1);
    void sendHandoffTo(uint8_t stationSystemId, const QByteArray& requesterId, const QByteArray& reason, int fromComponent = -1);

    // What arrived from the stations.
    struct Identifier { uint8_t station; uint8_t senderComponent; QByteArray uuid; };
    QList<Identifier>                   identifiers;
    QList<mavlink_message_t>            requests;       // REQUEST_CONTROL
    QList<mavlink_message_t>            responses;      // HANDOFF_RESPOND

signals:
    void identifierReceived();
    void requestReceived();
    void responseReceived();

private:
    void _send(uint8_t stationSystemId, mavlink_message_t& message, int fromComponent);
    int  _transportOf(uint8_t stationSystemId) const { return _stations.value(stationSystemId, -1); }
    uint8_t _stationOn(int transport) const;

    FakeVehicle&        _vehicle;
    uint8_t             _componentId;
    uint8_t             _sequence = 0;
    QHash<uint8_t, int> _stations;          // station system id -> transport
    uint8_t             _controller = 0;
    uint8_t             _pendingRequester = 0;
    RequestMode         _requestMode = RequestMode::Relay;
    uint8_t             _fixedErrorCode = 0;
    QTimer              _reportTimer;
};
