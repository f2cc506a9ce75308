#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>

// What the station knows of one gimbal manager of the vehicle (a component that
// publishes gimbal-manager messages): its ids, its capabilities and who controls it.
// While it lives it asks its manager every 10 s to request the component's information
// again.
class GimbalDeviceInformation : public QObject
{
    Q_OBJECT

public:
    enum ControlState {
        ControlStateUnknown         = 0,    // no status yet
        ControlStateFree            = 1,    // no primary controller
        ControlStateInControl       = 2,    // this station is the primary controller
        ControlStateOtherInControl  = 3,    // someone else is
    };

    static constexpr int kRequestIntervalMsecs = 10000;

    GimbalDeviceInformation(uint8_t componentId, uint8_t gimbalDeviceId, QObject* parent);
    ~GimbalDeviceInformation() override;

    uint8_t      componentId() const                { return _componentId; }
    uint8_t      gimbalDeviceId() const             { return _gimbalDeviceId; }
    bool         managerInformationReceived() const { return _managerInformationReceived; }
    void         setManagerInformationReceived(bool received) { _managerInformationReceived = received; }
    ControlState controlState() const               { return _controlState; }
    void         setControlState(ControlState state) { _controlState = state; }
    uint32_t     capFlags() const                   { return _capFlags; }
    void         setCapFlags(uint32_t flags)        { _capFlags = flags; }
    bool         canPointLocationGlobal() const;

signals:
    void requestGimbalDeviceInformation(int componentId);

private:
    uint8_t      _componentId;
    uint8_t      _gimbalDeviceId;
    bool         _managerInformationReceived = false;
    ControlState _controlState = ControlStateUnknown;
    uint32_t     _capFlags = 0;
    QTimer       _requestTimer;
};
