#pragma once

// A fake vehicle with a parameter set, connected over UDP loopback to a station
// made of the real protocol service, link manager and multi-vehicle manager, with
// its parameters loaded through its own parameter manager. The firmware plugin the
// vehicles get is the one the test picks.

#include "VehicleTestSupport.h"

#include <QTemporaryDir>

#include "AutoPilotPlugin.h"
#include "FakeParameterServer.h"
#include "FirmwarePlugin.h"
#include "ParameterCache.h"
#include "ParameterManager.h"
#include "VehicleComponent.h"

// Hands every PX4 vehicle the plugin of the running test.
class SetupTestFactory : public FirmwarePluginFactory
{
public:
    FirmwarePlugin* firmwarePluginForAutopilot(MAV_AUTOPILOT, MAV_TYPE) override { return plugin; }
    QList<MAV_AUTOPILOT> supportedFirmwareTypes() const override { return { MAV_AUTOPILOT_PX4 }; }
    QList<OrvMAVLink::FirmwareClass_t> supportedFirmwareClasses() const override { return { OrvMAVLink::FirmwareClassPX4 }; }

    static SetupTestFactory* instance()
    {
        static SetupTestFactory* factory = new SetupTestFactory();
        return factory;
    }

    FirmwarePlugin* plugin = nullptr;
};

// The recording host that also tells of switches of the advanced interface.
class SetupTestHost : public RecordingVehicleHost
{
public:
    void connectShowAdvancedUIChanged(QObject* context, std::function<void(bool)> handler) override
    {
        _advancedHandlers.append({ QPointer<QObject>(context), std::move(handler) });
    }
    bool showFirmwareUpgrade() override { return advancedUI; }

    void setAdvancedUI(bool advanced)
    {
        advancedUI = advanced;
        for (const auto& entry : std::as_const(_advancedHandlers)) {
            if (entry.first) {
                entry.second(advanced);
            }
        }
    }

private:
    QList<QPair<QPointer<QObject>, std::function<void(bool)>>> _advancedHandlers;
};

struct SetupParam {
    const char*     name;
    MAV_PARAM_TYPE  type;
    QVariant        value;
};

class SetupVehicle
{
public:
    explicit SetupVehicle(MAV_TYPE type = MAV_TYPE_QUADROTOR, MAV_AUTOPILOT autopilot = MAV_AUTOPILOT_PX4, int systemId = 1)
        : fake(systemId, 1)
        , server(&fake)
    {
        fake.setVehicleType(type, autopilot);
    }

    void add(const QList<SetupParam>& params)
    {
        for (const SetupParam& p : params) {
            server.addParameter(1, QString::fromLatin1(p.name), p.type, p.value);
        }
    }

    // Connects and loads the parameters; the vehicle, or null.
    Vehicle* connect(int timeoutMsecs = 20000)
    {
        return start() && load(timeoutMsecs) ? vehicle : nullptr;
    }

    // Connects only: the vehicle exists, its parameters are not loaded yet.
    Vehicle* start()
    {
        if (!fixture.connectVehicle(fake, QStringLiteral("Setup link"))) {
            return nullptr;
        }
        fake.startHeartbeats(100);
        vehicle = fixture.waitForVehicle(fake.systemId());
        return vehicle;
    }

    bool load(int timeoutMsecs = 20000)
    {
        cache = std::make_unique<ParameterCache>(QDir(cacheDir.path()), 200);
        vehicle->parameterManager()->setParameterCache(cache.get());
        vehicle->parameterManager()->checkParamCache(0);
        WAIT_UNTIL(vehicle->parameterManager()->parametersReady(), timeoutMsecs);
        return vehicle->parameterManager()->parametersReady();
    }

    Fact* fact(const char* name) const
    {
        return vehicle->parameterManager()->getParameter(-1, QString::fromLatin1(name));
    }

    // Members in this order: the station goes before the fake vehicle it talks to;
    // the test's host is installed after the fixture's own.
    FakeVehicle                     fake;
    FakeParameterServer             server;
    VehicleFixture                  fixture;
    SetupTestHost                   host;
    QTemporaryDir                   cacheDir;
    std::unique_ptr<ParameterCache> cache;
    Vehicle*                        vehicle = nullptr;
};

// A STATUSTEXT of the vehicle, as calibrations report their course.
inline mavlink_message_t setupStatusText(int systemId, const QByteArray& text)
{
    mavlink_statustext_t s;
    memset(&s, 0, sizeof(s));
    s.severity = MAV_SEVERITY_INFO;
    strncpy(s.text, text.constData(), sizeof(s.text));
    mavlink_message_t m;
    mavlink_msg_statustext_encode_chan(static_cast<uint8_t>(systemId), 1, MAVLINK_COMM_0, &m, &s);
    return m;
}

// The names of a plugin's components in list order.
inline QStringList componentNames(AutoPilotPlugin* plugin)
{
    QStringList names;
    for (const QVariant& element : plugin->vehicleComponents()) {
        VehicleComponent* component = qobject_cast<VehicleComponent*>(element.value<QObject*>());
        names << (component ? component->name() : QStringLiteral("?"));
    }
    return names;
}
