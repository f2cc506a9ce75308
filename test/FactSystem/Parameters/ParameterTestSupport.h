/*
 * Tests drive a real manager through ParamFixture: load() builds one if needed, starts the request
 * and turns the event loop until the parameters are ready. Replies of the fake servers come in
 * over the link, MAVLinkProtocol emits them, and a lambda in the fixture hands them to whichever
 * manager exists. TestVehicle is the manager's view of its vehicle: public fields set its answers,
 * and lists and a counter collect what it is told. ParamTestEnvironment must be built before
 * settings are opened. Choose the firmware before load(), whose first step is the hash request.
 */
#pragma once

// A parameter manager against a fake vehicle over a real UDP loopback link: the
// station's protocol service and link manager, a FakeVehicle with its parameter
// server, and a vehicle stand-in that records what the manager shows the user.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "FakeParameterExtServer.h"
#include "FakeParameterServer.h"
#include "FakeVehicle.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "ParameterCache.h"
#include "ParameterExt.h"
#include "ParameterExtManager.h"
#include "ParameterManager.h"
#include "ParameterVehicle.h"
#include "UDPLink.h"

// Turns the event loop in steps of 5 ms, so replies and timers are served while waiting, and
// evaluates expr anew on each pass. Running out of time is silent: callers check the condition
// again afterwards to turn a time-out into a failure.
#define PARAM_WAIT_UNTIL(expr, timeout) \
    do { QElapsedTimer _t; _t.start(); while (!(expr) && _t.elapsed() < (timeout)) QTest::qWait(5); } while (0)

// Settings, caches and temporary files of the test process in a folder of their own.
class ParamTestEnvironment
{
public:
    // QSettings::setPath does not affect settings objects that exist already, so this has to run
    // before the first one is created.
    ParamTestEnvironment()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
        QCoreApplication::setApplicationName(QStringLiteral("ParamTest"));
        QDir(root.path()).mkpath(QStringLiteral("config"));
        QDir(root.path()).mkpath(QStringLiteral("user"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
    }

    QString userCachePath() const { return root.filePath(QStringLiteral("user")); }

    // Built before the constructor body, which needs its path; the folder is deleted together with
    // this object.
    QTemporaryDir root;
};

class TestVehicle : public ParameterVehicle
{
public:
    int             id() const override                     { return vehicleId; }
    int             defaultComponentId() const override     { return defaultComponent; }
    MAV_AUTOPILOT   firmwareType() const override           { return firmware; }
    bool            lowBandwidth() const override           { return lowBw; }
    LinkInterface*  priorityLink() const override           { return link; }
    MAVLinkProtocol* mavlinkProtocol() const override       { return protocol; }
    bool            isOfflineEditingVehicle() const override { return offline; }
    QString         offlineEditingParamFile() const override { return offlineFile; }
    void            setOfflineEditingDefaultComponentId(int componentId) override { defaultComponent = componentId; }
    QString         vehicleTypeString() const override      { return QStringLiteral("Multi-Rotor"); }
    int             firmwareMajorVersion() const override   { return major; }
    int             firmwareMinorVersion() const override   { return minor; }
    int             firmwarePatchVersion() const override   { return patch; }
    QString         gitHash() const override                { return QStringLiteral("abc123"); }
    QString         userParamCachePath() const override     { return userCache; }
    QString         applicationName() const override        { return QStringLiteral("Skyloom"); }
    void            showAppMessage(const QString& message) override { messages.append(message); }
    // Recorded as "component:name", for example "1:TARGET".
    void            reportMissingParameter(int componentId, const QString& name) override { missing.append(QStringLiteral("%1:%2").arg(componentId).arg(name)); }
    void            parametersReadyPreChecks() override     { preChecks++; }
    FactMetaData*   parameterMetaData(int componentId, const QString& name, FactMetaData::ValueType_t type) override
    {
        Q_UNUSED(componentId)
        auto it = metaData.find(name);
        // A name nobody registered yields null, so the manager has to manage without metadata. The
        // pointer returned otherwise stays owned by the map: it is valid until that name is
        // registered again or the vehicle is destroyed.
        if (it == metaData.end()) {
            return nullptr;
        }
        // The type asked for plays no part; the metadata keeps the type it was registered with.
        Q_UNUSED(type)
        return it->get();
    }
    const RemapParamNameMajorVersionMap_t& paramNameRemapMajorVersionMap() const override { return remap; }
    // The inner map is sorted by key, so its last key is the highest: keys 1 and 4 give 4. A major
    // version without an entry gives 0, and an entry must not be empty, because lastKey() needs an
    // element.
    int remapParamNameHigestMinorVersionNumber(int majorVersion) const override { return remap.contains(majorVersion) ? remap[majorVersion].lastKey() : 0; }

    // Metadata of a name: a range, or the volatile flag.
    void setRange(const QString& name, FactMetaData::ValueType_t type, const QVariant& min, const QVariant& max)
    {
        auto m = std::make_shared<FactMetaData>(type, name);
        m->setRawMin(min);
        m->setRawMax(max);
        metaData[name] = m;
    }
    void setVolatile(const QString& name, FactMetaData::ValueType_t type)
    {
        auto m = std::make_shared<FactMetaData>(type, name);
        m->setVolatileValue(true);
        metaData[name] = m;
    }

    int             vehicleId = 1;
    int             defaultComponent = 1;
    MAV_AUTOPILOT   firmware = MAV_AUTOPILOT_PX4;
    bool            lowBw = false;
    bool            offline = false;
    QString         offlineFile;
    int             major = -1, minor = -1, patch = -1;
    LinkInterface*  link = nullptr;
    MAVLinkProtocol* protocol = nullptr;
    QString         userCache;
    QStringList     messages;
    QStringList     missing;
    int             preChecks = 0;
    QMap<QString, std::shared_ptr<FactMetaData>> metaData;
    RemapParamNameMajorVersionMap_t remap;
};

// Time-outs run ten times faster than on a real link.
constexpr int kTimeDivisor = 10;

class ParamFixture
{
public:
    // The servers take the address of fake and the cache takes the path of cacheDir, so those
    // members are declared ahead of their users.
    ParamFixture()
        : protocol(nullptr, nullptr)
        , linkManager(nullptr, nullptr)
        , fake(1, 1)
        , server(&fake)
        , extServer(&fake)
        , cache(QDir(cacheDir.path()), 200)
    {
        // Protocol and link manager need each other, so they are introduced after both are
        // constructed and before the first link is made.
        protocol.setLinkManager(&linkManager);
        linkManager.setMavlinkProtocol(&protocol);
        const int t = fake.addUdpTransport(0);
        vehicle.protocol = &protocol;
        // The transport is opened first, because the link needs its actual port as target. The
        // result may be null, which the test has to check.
        vehicle.link = addUdpLink(fake.udpLocalPort(t));
        QObject::connect(&protocol, &MAVLinkProtocol::messageReceived, &protocol, [this](LinkInterface*, mavlink_message_t message) {
            // The managers are looked up for each message, since they are created after this
            // connection and may be replaced. The parameter manager gets only PARAM_VALUE from its
            // own vehicle's system id.
            if (manager && message.sysid == vehicle.vehicleId && message.msgid == MAVLINK_MSG_ID_PARAM_VALUE) {
                manager->processParamValueMsg(&message);
            }
            if (extManager) {
                // This manager gets every message unfiltered.
                extManager->_mavlinkMessageReceived(message);
            }
        });
    }

    ~ParamFixture()
    {
        // Managers go first, while the vehicle, cache and link they use still exist. A message
        // delivered during the disconnect then finds null pointers in the lambda and is dropped.
        extManager.reset();
        manager.reset();
        linkManager.disconnectAll();
    }

    LinkInterface* addUdpLink(quint16 targetPort)
    {
        auto* config = new UDPConfiguration(QStringLiteral("param test"));
        config->setLocalPort(0);
        config->setDynamic(true);
        config->addHost(QStringLiteral("127.0.0.1"), targetPort);
        // The raw configuration is handed over here; from now on the shared pointer holds it.
        QSharedPointer<LinkConfiguration> shared = linkManager.addConfiguration(config);
        LinkInterface* link = linkManager.createConnectedLink(shared);
        if (link) {
            PARAM_WAIT_UNTIL(link->isConnected(), 5000);
        }
        return link;
    }

    // The autopilot the vehicle runs: only PX4 answers the parameter hash.
    void setFirmware(MAV_AUTOPILOT firmware)
    {
        vehicle.firmware = firmware;
        server.setAnswersHashCheck(firmware == MAV_AUTOPILOT_PX4);
    }

    ParameterManager* makeManager()
    {
        // Destroys the old manager before the new one is constructed, so two never work for the
        // same vehicle at once. The pointer returned stays owned by the fixture and dies with the
        // next call.
        manager.reset();
        manager = std::make_unique<ParameterManager>(&vehicle);
        manager->setTimeScaleForTesting(kTimeDivisor);
        manager->setParameterCache(&cache);
        return manager.get();
    }

    // Loads everything (hash request first, as the connect sequence does).
    bool load(int timeoutMsecs = 20000)
    {
        // A manager the test has already made and prepared is kept.
        if (!manager) {
            makeManager();
        }
        manager->checkParamCache(0);
        PARAM_WAIT_UNTIL(manager->parametersReady(), timeoutMsecs);
        // False means that the time ran out before the parameters were ready.
        return manager->parametersReady();
    }

    TestVehicle                         vehicle;
    MAVLinkProtocol                     protocol;
    LinkManager                         linkManager;
    FakeVehicle                         fake;
    FakeParameterServer                 server;
    FakeParameterExtServer              extServer;
    QTemporaryDir                       cacheDir;
    ParameterCache                      cache;
    std::unique_ptr<ParameterManager>   manager;
    std::unique_ptr<ParameterExtManager> extManager;
};
