#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>

#include "MAVLinkLib.h"

// One telemetry radio of a vehicle, known by the MAVLink component id it reports
// RADIO_STATUS from. It keeps the last signal values and times out 2000 ms after its
// last message; the vehicle creates it on its first RADIO_STATUS and keeps it.
class VehicleRadio : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int          componentId READ componentId    CONSTANT)
    Q_PROPERTY(QString      name        READ name           NOTIFY radioDataChanged)
    Q_PROPERTY(int          localRSSI   READ localRSSI      NOTIFY radioDataChanged)
    Q_PROPERTY(int          remoteRSSI  READ remoteRSSI     NOTIFY radioDataChanged)
    Q_PROPERTY(int          snr         READ snr            NOTIFY radioDataChanged)
    Q_PROPERTY(uint         txBuffer    READ txBuffer       NOTIFY radioDataChanged)
    Q_PROPERTY(uint         rxErrors    READ rxErrors       NOTIFY radioDataChanged)
    Q_PROPERTY(uint         fixed       READ fixed          NOTIFY radioDataChanged)
    Q_PROPERTY(qulonglong   timestamp   READ timestamp      NOTIFY radioDataChanged)
    Q_PROPERTY(bool         timedOut    READ timedOut       NOTIFY radioDataChanged)

public:
    VehicleRadio(QObject* parent, int componentId);

    int         componentId() const { return _componentId; }
    QString     name() const        { return _name; }
    int         localRSSI() const   { return _localRSSI; }
    int         remoteRSSI() const  { return _remoteRSSI; }
    int         snr() const         { return _snr; }
    uint        txBuffer() const    { return _txBuffer; }
    uint        rxErrors() const    { return _rxErrors; }
    uint        fixed() const       { return _fixed; }
    qulonglong  timestamp() const   { return _timestamp; }
    bool        timedOut() const    { return _timedOut; }
    // True while the radio is one of the Kestrum radios (component ids MAV_COMP_ID_RADIO to MAV_COMP_ID_RADIO3).
    bool        isKestrum() const   { return _isKestrum; }

    void handleRadioStatus(const mavlink_message_t& message);
    void setTimedOut(bool timedOut);

    static constexpr int kTimeoutMsecs = 2000;

    // The SiK radio firmware reports from this system and component id and gives its
    // RSSI in its own scale.
    static constexpr int kSikSystemId = 51;
    static constexpr int kSikComponentId = MAV_COMP_ID_TELEMETRY_RADIO;

signals:
    void radioDataChanged();

private:
    void _timeout();

    const int   _componentId;
    QString     _name;
    int         _localRSSI = 255;
    int         _remoteRSSI = 255;
    int         _snr = 255;
    uint8_t     _txBuffer = 0;
    uint16_t    _rxErrors = 0;
    uint16_t    _fixed = 0;
    quint64     _timestamp = 0;
    bool        _timedOut = false;
    bool        _isKestrum = false;
    QTimer      _timeoutTimer;
};
