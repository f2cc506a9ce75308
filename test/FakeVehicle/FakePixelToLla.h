#pragma once

#include <QList>
#include <QObject>

#include "FakeVehicle.h"

// The visual position service of a FakeVehicle's camera computer: it answers each
// PIXEL_TO_LLA_REQUEST (600) by the current rule with an acknowledgement (601) and a
// result (602), and records the requests it got. Answers come from the vehicle's system
// on componentId.
class FakePixelToLla : public QObject
{
    Q_OBJECT

public:
    enum class Answer {
        AcceptAndLocate,    // ack accepted, then a success result at `position`
        AcceptAndFail,      // ack accepted, then a failure result with `errorText`
        Reject,             // ack rejected with `errorText`
        AcceptOnly,         // ack accepted, no result
        Silent,             // nothing
    };

    FakePixelToLla(FakeVehicle* vehicle, int componentId = 100, QObject* parent = nullptr);
    ~FakePixelToLla() override;

    void setAnswer(Answer answer) { _answer = answer; }
    void setPosition(double latitude, double longitude, double altitude)
    {
        _latitude = latitude;
        _longitude = longitude;
        _altitude = altitude;
    }
    void setErrorText(const QByteArray& text) { _errorText = text; }
    // Answers go out cut to this many payload bytes (a peer that sends them short);
    // 0 sends them as MAVLink 2 does, with trailing zeros trimmed.
    void setPayloadLength(int length) { _payloadLength = length; }

    const QList<mavlink_pixel_to_lla_request_t>& requests() const { return _requests; }
    QList<uint8_t> requestSenderComponents() const { return _senderComponents; }
    QList<int> requestPayloadLengths() const { return _payloadLengths; }

    // Answers of its own, for requests it never saw.
    mavlink_message_t ack(uint64_t uid, uint8_t status, const QByteArray& text);
    mavlink_message_t result(uint64_t uid, uint8_t status, double latitude, double longitude, double altitude,
                             const QByteArray& text);
    void send(mavlink_message_t message, int payloadLength = 0);

private:
    void _handle(const mavlink_message_t& message);

    FakeVehicle* _vehicle;
    int _componentId;
    Answer _answer = Answer::AcceptAndLocate;
    double _latitude = 0;
    double _longitude = 0;
    double _altitude = 0;
    QByteArray _errorText = "no solution";
    int _payloadLength = 0;
    uint8_t _sequence = 0;
    QList<mavlink_pixel_to_lla_request_t> _requests;
    QList<uint8_t> _senderComponents;
    QList<int> _payloadLengths;
};
