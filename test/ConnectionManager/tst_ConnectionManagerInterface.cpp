// The radio front end's face to QML: every property, signal, slot, invokable and enum
// of its classes in their fixed order (QML and index-based meta-object code depend on
// it), what QML reads through the list properties, and the small accessors.
#include <QtTest>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include "ConnectionManager/QConnectionManager.h"
#include "Support/MetaObjectTable.h"

namespace {

// The expected meta-object of one class, written as text rows that metaObjectOrder compares with
// the rows metatable reads from the real one. Rows stand in meta-object order, so a new member
// needs its row at the matching place and not just at the end of the block.
struct Face {
    // Points to the class's staticMetaObject, which lives as long as the program, so copies of a
    // Face share it and nobody frees it.
    const QMetaObject* metaObject;
    // One row per property: type, name, access and notify signal, as in "bool usePairing
    // read/write usePairingChanged". A constant property has "constant" for its access and "-"
    // where the signal would stand.
    QStringList properties;
    // One row per signal, slot and invokable of the class itself, parameter names included. moc
    // numbers signals first, then slots, then the other invokables, so the rows keep that grouping
    // wherever a member stands in the class body.
    QStringList methods;
    // One row per enum with each key and its number, so renumbering a key fails the test just as
    // renaming it does. Scoped enums start with "enum class".
    QStringList enums;
};

// Builds the whole table anew at each call and hands it out by value. The map key must be the
// class name exactly as className() gives it, because metaObjectOrder compares the two. An entry
// added here is tested without further work, since metaObjectOrder_data takes its rows from the
// keys.
QMap<QString, Face> faces()
{
    // Each entry below fills Face by position: meta-object, properties, methods, enums. The last
    // three are all QStringList, so two swapped blocks would still compile and show only as
    // failing rows. Several manager properties share one notify signal: the three device lists all
    // rely on deviceMapChanged, and availableDrivers on pairingInstancesChanged, so leaving out
    // one emission would leave more than one QML binding stale.
    QMap<QString, Face> table;
    table[QStringLiteral("QConnectionManager")] = Face{
        &QConnectionManager::staticMetaObject,
        {
            QStringLiteral("bool showAllRadios read/write showAllRadiosChanged"),
            QStringLiteral("QList<RadioInstanceMerged*> pairingInstancesMerged read-only pairingInstancesMergedChanged"),
            QStringLiteral("QString connectionManagerStatusStr read-only connectionManagerStatusStrChanged"),
            QStringLiteral("ConnectionStatusQEnum connectionManagerStatus read-only connectionManagerStatusChanged"),
            QStringLiteral("bool existVehicleConnecting read-only existVehicleConnectingChanged"),
            QStringLiteral("QGeoCoordinate radioCoordinate read-only radioCoordinateChanged"),
            QStringLiteral("bool radioCoordinateValid read-only radioCoordinateValidChanged"),
            QStringLiteral("bool usePairing read/write usePairingChanged"),
            QStringLiteral("QString pairingStatusStr read-only pairingStatusChanged"),
            QStringLiteral("PairingStatus pairingStatus read-only pairingStatusChanged"),
            QStringLiteral("QString downlinkLinkQuality read-only downlinkLinkQualityChanged"),
            QStringLiteral("int downlinkLinkQualityPct read-only downlinkLinkQualityChanged"),
            QStringLiteral("QString downlinkSNR read-only downlinkSNRChanged"),
            QStringLiteral("int downlinkSNRValue read-only downlinkSNRChanged"),
            QStringLiteral("QString connectedVehicle read-only connectedVehicleChanged"),
            QStringLiteral("QString vehicleConnectionInfo read/write vehicleConnectionInfoChanged"),
            QStringLiteral("QString pairingKey read/write pairingKeyChanged"),
            QStringLiteral("QList<RadioInstanceStatus*> enabledInstancesStatus read-only enabledInstancesStatusChanged"),
            QStringLiteral("QList<RadioInstance*> enabledInstances read-only enabledInstancesChanged"),
            QStringLiteral("QList<RadioInstanceStatus*> pairingInstancesStatus read-only pairingInstancesStatusChanged"),
            QStringLiteral("QList<RadioInstance*> pairingInstances read-only pairingInstancesChanged"),
            QStringLiteral("QStringList availableDrivers read-only pairingInstancesChanged"),
            QStringLiteral("QList<Device*> pairedDevices read-only deviceMapChanged"),
            QStringLiteral("QList<Device*> unpairedDevices read-only deviceMapChanged"),
            QStringLiteral("QList<Device*> connectedDevices read-only deviceMapChanged"),
        },
        {
            QStringLiteral("signal void showAllRadiosChanged()"),
            QStringLiteral("signal void connectionManagerStatusChanged()"),
            QStringLiteral("signal void connectionManagerStatusStrChanged()"),
            QStringLiteral("signal void pairingInstancesMergedChanged()"),
            QStringLiteral("signal void existVehicleConnectingChanged()"),
            QStringLiteral("signal void radioInstanceTelemetryChanged()"),
            QStringLiteral("signal void remoteConnected(QString remote)"),
            QStringLiteral("signal void statusCallback(int code, QString context)"),
            QStringLiteral("signal void telemetryCallback(switchboard::DriverId driverId, QString data)"),
            QStringLiteral("signal void pairingStatusChanged()"),
            QStringLiteral("signal void downlinkLinkQualityChanged()"),
            QStringLiteral("signal void downlinkSNRChanged()"),
            QStringLiteral("signal void devicesStateChanged()"),
            QStringLiteral("signal void connectedVehicleChanged()"),
            QStringLiteral("signal void usePairingChanged()"),
            QStringLiteral("signal void pairingKeyChanged()"),
            QStringLiteral("signal void vehicleConnectionInfoChanged()"),
            QStringLiteral("signal void enabledInstancesStatusChanged()"),
            QStringLiteral("signal void enabledInstancesChanged()"),
            QStringLiteral("signal void pairingInstancesStatusChanged()"),
            QStringLiteral("signal void pairingInstancesChanged()"),
            QStringLiteral("signal void deviceMapChanged()"),
            QStringLiteral("signal void radioCoordinateValidChanged(bool valid)"),
            QStringLiteral("signal void radioCoordinateChanged(QGeoCoordinate coordinate)"),
            QStringLiteral("private slot void _remoteConnected(QString remote)"),
            QStringLiteral("private slot void _setPairingStatus(QConnectionManager::PairingStatus status, QString pairingStatus)"),
            QStringLiteral("private slot void _setEnabled()"),
            QStringLiteral("private slot void _telemetryCallback(switchboard::DriverId driverId, QString data)"),
            QStringLiteral("private slot void _updateHerelinkRSSI()"),
            QStringLiteral("private slot void _updateDeviceMap()"),
            QStringLiteral("private slot void _updateVideoForDevice(QString device_name)"),
            QStringLiteral("method void applyEditBulkSettings()"),
            QStringLiteral("method void cancelReconfigureSettings()"),
            QStringLiteral("method void applyReconfigureBulkSettings(bool localOnly)"),
            QStringLiteral("method void editInstancePairingSettingValue(switchboard::DriverId driverId, QString settingName, QVariant settingValue)"),
            QStringLiteral("method void editReconfigureSettingValue(switchboard::DriverId driverId, QString settingName, QVariant settingValue)"),
            QStringLiteral("method void addDriverInstanceIfNeeded(QString driverName)"),
            QStringLiteral("method QObject* getConnectedRadioInstanceStatusByID(switchboard::DriverId id)"),
            QStringLiteral("method void startPairing()"),
            QStringLiteral("method void pairToDevice(QString deviceName)"),
            QStringLiteral("method void connectToDevice(QString deviceName)"),
            QStringLiteral("method void disconnectDevice(QString deviceName)"),
            QStringLiteral("method void unpairDevice(QString name)"),
            QStringLiteral("method bool isDeviceConnecting(QString name)"),
            QStringLiteral("method bool isDeviceConnected(QString name)"),
            QStringLiteral("method void stopConnecting(QString name)"),
            QStringLiteral("method void stopPairing()"),
            QStringLiteral("method QString getConnectionInfo(QString name)"),
            QStringLiteral("method bool isDriverInstanceInUse(switchboard::DriverId driverId)"),
            QStringLiteral("method void setInstancePairingSettingValue(switchboard::DriverId driverId, QString settingName, QString settingValue)"),
            QStringLiteral("method void setInstancePairingSettingValueBool(switchboard::DriverId driverId, QString settingName, bool settingValue)"),
            QStringLiteral("method void setInstancePairingSettingValueDeferred(switchboard::DriverId driverId, QString settingName, QString settingValue)"),
            QStringLiteral("method bool isDriverInstanceConnected(switchboard::DriverId driverId)"),
            QStringLiteral("method void setInstanceConnectionSettingValue(switchboard::DriverId driverId, QString settingName, QString settingValue, bool localOnly)"),
            QStringLiteral("method void setInstanceConnectionSettingValueBool(switchboard::DriverId driverId, QString settingName, bool settingValue, bool localOnly)"),
            QStringLiteral("method void addDriverInstance(QString driverName)"),
            QStringLiteral("method void removeDriverInstance(switchboard::DriverId driverId)"),
            QStringLiteral("method void useDriverInstanceForStreaming(QString vehicleName, switchboard::DriverId driverId)"),
            QStringLiteral("method void setDriverInstanceTCPEnabled(QString vehicleName, switchboard::DriverId driverId, bool tcp)"),
            QStringLiteral("method bool streamingTCPEnabled(switchboard::DriverId driverId)"),
            QStringLiteral("method QString getDriverName(switchboard::DriverId id)"),
            QStringLiteral("method QObject* getConnectedRadioInstanceByID(switchboard::DriverId id)"),
            QStringLiteral("method QList<RadioInstance*> getConnectRadioInstancesForVehicle(QString vehicleName)"),
            QStringLiteral("method void setConnectRadioInstancesForVehicleSettingValue(QString vehicleName, switchboard::DriverId driverId, QString settingName, QString settingValue)"),
            QStringLiteral("method void setConnectRadioInstancesForVehicleSettingValueBool(QString vehicleName, switchboard::DriverId driverId, QString settingName, bool settingValue)"),
        },
        {
            QStringLiteral("enum ConnectionStatusQEnum StatusIdle=0 StatusConfigureForPairing=1 StatusPairingIdle=2 StatusPairing=3 "
                           "StatusConfigureForConnecting=4 StatusConnecting=5 StatusConnected=6 StatusDisconnected=7 "
                           "StatusReconfiguring=8 StatusReconfigured=9 StatusDriverNotConnected=100 StatusDriverConnected=101 "
                           "StatusDriverConfiguring=102 StatusErrorStatus=-1 StatusErrorPairing=-2 StatusErrorConnecting=-3 "
                           "StatusErrorReconfiguring=-4 StatusErrorDriverDetection=-100 StatusErrorDriverConnection=-101 "
                           "StatusErrorDriverLogin=-102 StatusErrorDriverConfiguration=-103 StatusErrorDriverTimeout=-104"),
            QStringLiteral("enum PairingStatus Error=0 Success=1 PairingIdle=2 PairingActive=3 Connecting=4 ConfiguringModem=5 Connected=6"),
        }};
    // The properties are constant, so QML is told of no later change in them; a changed radio has
    // to reach QML as a new object in a list that the manager announces anew. serialize() has no
    // property beside it and can only be called.
    table[QStringLiteral("RadioInstance")] = Face{
        &RadioInstance::staticMetaObject,
        {
            QStringLiteral("bool enabled constant -"),
            QStringLiteral("zadorezoved::DriverId id constant -"),
            QStringLiteral("QString name constant -"),
            QStringLiteral("int row constant -"),
            QStringLiteral("QList<RadioInstanceSetting*> settings constant -"),
        },
        {
            QStringLiteral("public slot bool enabled()"),
            QStringLiteral("public slot zadorezoved::DriverId id()"),
            QStringLiteral("public slot QString name()"),
            QStringLiteral("public slot int row()"),
            QStringLiteral("public slot QList<RadioInstanceSetting*> settings()"),
            QStringLiteral("public slot QString serialize()"),
        },
        {}};
    // One class describes three kinds of input. A combo box uses index, labels and values
    // together: labels and values run in parallel, so index 1 with labels "5 MHz", "10 MHz" and
    // values "5", "10" means "10". valueBool() has no property, so QML has to call it, as
    // qmlReadsTheLists does. The numbers of SettingType matter beyond QML, since serialize()
    // begins with them: 0 for a text field, 1 for a combo box.
    table[QStringLiteral("RadioInstanceSetting")] = Face{
        &RadioInstanceSetting::staticMetaObject,
        {
            QStringLiteral("SettingType type constant -"),
            QStringLiteral("QString name constant -"),
            QStringLiteral("QString description constant -"),
            QStringLiteral("QString value constant -"),
            QStringLiteral("QRegExp validator constant -"),
            QStringLiteral("bool hidden constant -"),
            QStringLiteral("bool allowLocal constant -"),
            QStringLiteral("int index constant -"),
            QStringLiteral("QStringList labels constant -"),
            QStringLiteral("QStringList values constant -"),
        },
        {
            QStringLiteral("public slot RadioInstanceSetting::SettingType type()"),
            QStringLiteral("public slot QString name()"),
            QStringLiteral("public slot QString description()"),
            QStringLiteral("public slot QString value()"),
            QStringLiteral("public slot bool valueBool()"),
            QStringLiteral("public slot QRegExp validator()"),
            QStringLiteral("public slot bool hidden()"),
            QStringLiteral("public slot bool allowLocal()"),
            QStringLiteral("public slot int index()"),
            QStringLiteral("public slot QStringList labels()"),
            QStringLiteral("public slot QStringList values()"),
            QStringLiteral("public slot QString serialize()"),
        },
        {QStringLiteral("enum class SettingType TextField=0 ComboBox=1 CheckBox=2")}};
    // Unlike RadioInstance, this one changes while it is shown: the status text, its state and the
    // full line each have a signal of their own, and only name, id and row are constant. It has no
    // slots, so QML reaches the values through the properties alone.
    table[QStringLiteral("RadioInstanceStatus")] = Face{
        &RadioInstanceStatus::staticMetaObject,
        {
            QStringLiteral("QString name constant -"),
            QStringLiteral("zadorezoved::DriverId id constant -"),
            QStringLiteral("QString status read-only statusChanged"),
            QStringLiteral("RadioInstanceConnectionStatus connectionStatus read-only connectionStatusChanged"),
            QStringLiteral("QString fullStatus read-only fullStatusChanged"),
            QStringLiteral("int row constant -"),
        },
        {
            QStringLiteral("signal void statusChanged()"),
            QStringLiteral("signal void connectionStatusChanged()"),
            QStringLiteral("signal void fullStatusChanged()"),
        },
        {QStringLiteral("enum class RadioInstanceConnectionStatus RadioNotDetected=0 RadioWrongPassword=1 RadioDetectedConfiguring=2 RadioDetected=3")}};
    // Pairs an instance with its status so that one list entry gives QML both. The two pointers
    // are constant, yet the status behind the second still reports its changes through its own
    // signals, so the pair needs none.
    table[QStringLiteral("RadioInstanceMerged")] = Face{
        &RadioInstanceMerged::staticMetaObject,
        {
            QStringLiteral("RadioInstance* instance constant -"),
            QStringLiteral("RadioInstanceStatus* status constant -"),
        },
        {
            QStringLiteral("public slot RadioInstance* instance()"),
            QStringLiteral("public slot RadioInstanceStatus* status()"),
        },
        {}};
    // isConnected has no signal of its own and is announced by connectionStateChanged, so a change
    // of state that skipped this signal would leave both properties stale. The two video signals
    // carry the device's name, which is the argument the manager's _updateVideoForDevice slot
    // takes. The connectedDriverList property and its signal connectedDriverIDListChanged differ
    // in name, so the pair has to be matched by hand when either is renamed.
    table[QStringLiteral("Device")] = Face{
        &Device::staticMetaObject,
        {
            QStringLiteral("QString name constant -"),
            QStringLiteral("ConnectionState connectionState read/write connectionStateChanged"),
            QStringLiteral("QList<uint> connectedDriverList read/write connectedDriverIDListChanged"),
            QStringLiteral("uint videoStreamingDriverID read/write videoStreamingDriverIDChanged"),
            QStringLiteral("bool videoEnabled read/write videoEnabledChanged"),
            QStringLiteral("bool isConnected read-only connectionStateChanged"),
            QStringLiteral("bool canConnect read-only canConnectChanged"),
        },
        {
            QStringLiteral("signal void connectionStateChanged()"),
            QStringLiteral("signal void connectedDriverIDListChanged()"),
            QStringLiteral("signal void videoStreamingDriverIDChanged(QString device_name)"),
            QStringLiteral("signal void videoEnabledChanged(QString device_name)"),
            QStringLiteral("signal void canConnectChanged()"),
        },
        {QStringLiteral("enum class ConnectionState Unpaired=0 Paired=1 Connected=2")}};
    return table;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first, to supply the rows of the test it is named after. The tests share no members; what they
// have in common is the type registration made once in initTestCase.
class ConnectionManagerInterfaceTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void metaObjectOrder_data();
    void metaObjectOrder();
    void qmlReadsTheLists();
    void showAllRadiosSignalsOnChangeOnly();
    void valueBoolOnlyForOne_data();
    void valueBoolOnlyForOne();
};

// Runs once before the first test. The type names looked up in metaObjectOrder and the imports and
// enum names used by the QML text in qmlReadsTheLists exist only after this registration, so it
// stands here and not in one of the tests, which can also be run singly.
void ConnectionManagerInterfaceTest::initTestCase()
{
    QConnectionManager::registerQmlTypes();
}

// Gives one row per class, so a failure names its class and the remaining classes are still
// checked.
void ConnectionManagerInterfaceTest::metaObjectOrder_data()
{
    QTest::addColumn<QString>("className");
    // keys() returns a list of its own, which the loop keeps alive, so it does not matter that the
    // map from faces() is gone before the first pass. QMap sorts its keys, so the rows run
    // alphabetically, starting with Device.
    for (const QString& name : faces().keys()) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

// Compares the three kinds of row first and then checks that the types are registered. A failed
// QVERIFY leaves the function, so the first kind that differs hides later differences in the same
// class until it is put right.
void ConnectionManagerInterfaceTest::metaObjectOrder()
{
    QFETCH(QString, className);
    // For an unknown name value() would return an empty Face with a null metaObject, which the
    // next line would dereference. The name comes from the keys of the same table, so the entry is
    // there.
    const Face face = faces().value(className);
    // Catches an entry whose key and staticMetaObject belong to different classes, before the rows
    // of one are held against the other.
    QCOMPARE(QString::fromLatin1(face.metaObject->className()), className);
    QVERIFY(metatable::sameRows(metatable::propertyRows(*face.metaObject), face.properties, "property"));
    // Only the expected method rows pass through canonicalMethodRows, with the class name, before
    // they are compared; property and enum rows are compared as the table has them.
    QVERIFY(metatable::sameRows(metatable::methodRows(*face.metaObject),
                                metatable::canonicalMethodRows(face.methods, className), "method"));
    // The numbers count as much as the names: the manager's status codes arrive as plain integers
    // and are turned into ConnectionStatusQEnum, so 6 has to stay StatusConnected.
    QVERIFY(metatable::sameRows(metatable::enumRows(*face.metaObject), face.enums, "enum"));
    // Every type the face names is known to the meta-type system, so QML can read and
    // pass it (instance ids cross as plain numbers).
    for (int i = face.metaObject->propertyOffset(); i < face.metaObject->propertyCount(); ++i) {
        // Property indexes count on from the base classes. Starting at propertyOffset() leaves out
        // QObject's objectName, which the table does not list either.
        const QMetaProperty property = face.metaObject->property(i);
        QVERIFY2(property.userType() != QMetaType::UnknownType, property.name());
    }
    for (int i = face.metaObject->methodOffset(); i < face.metaObject->methodCount(); ++i) {
        // methodOffset() skips what QObject brings along, such as destroyed() and deleteLater().
        // Signals, slots and invokables are all methods to the meta-object, so this loop covers
        // the three together.
        const QMetaMethod method = face.metaObject->method(i);
        for (int p = 0; p < method.parameterCount(); ++p) {
            // A parameter type known by name is also what a queued connection needs in order to
            // copy the argument to another thread; an unknown one would be dropped there with a
            // warning at run time. The signature in the message tells which overload is meant.
            QVERIFY2(method.parameterType(p) != QMetaType::UnknownType, method.methodSignature().constData());
        }
    }
    // The type name has to be an alias of uint and not a type of its own. Otherwise an id would
    // reach QML as an opaque value, and a binding such as "property int id" below could not take
    // it.
    QCOMPARE(QMetaType::type("zadorezoved::DriverId"), int(QMetaType::UInt));
    // The same for a list of ids: as an alias of QList<uint> it can be indexed from QML, which the
    // lastRadio binding does.
    QCOMPARE(QMetaType::type("DriverIDList"), qMetaTypeId<QList<uint>>());
    // There is no built-in type to compare this one with, so it is enough that the name is
    // registered.
    QVERIFY(QMetaType::type("nlohmann::json") != QMetaType::UnknownType);
}

// Builds one instance with a setting of each kind, a status and a device in C++, puts them before
// a small QML component and reads back what its bindings came to. That covers the whole way: list
// properties, enum names, a slot call and the plain id numbers.
void ConnectionManagerInterfaceTest::qmlReadsTheLists()
{
    // The type of the third argument chooses the constructor and with it the kind of setting: a
    // text makes a text field, a bool a check box and an int a combo box, whose int is the chosen
    // index. Writing 1 in place of true would therefore ask for another kind.
    QList<QSharedPointer<RadioInstanceSetting>> settings{
        QSharedPointer<RadioInstanceSetting>::create(QStringLiteral("ip"), QStringLiteral("Radio IP"), QStringLiteral("10.1.0.2"),
                                                     QStringLiteral("/.*/"), false, false),
        QSharedPointer<RadioInstanceSetting>::create(QStringLiteral("mavlink"), QStringLiteral("Stream mavlink"), true, false),
        QSharedPointer<RadioInstanceSetting>::create(QStringLiteral("bandwidth"), QStringLiteral("Bandwidth"), 1,
                                                     QStringList{QStringLiteral("5 MHz"), QStringLiteral("10 MHz")},
                                                     QStringList{QStringLiteral("5"), QStringLiteral("10")}, true),
    };
    // The instance and its status are given the same name, the id 3 and the number 6, as for one
    // radio. Mind the order: the instance takes the id before the name, the status the name before
    // the id.
    auto instance = QSharedPointer<RadioInstance>::create(3, QStringLiteral("Silvus"), 6, settings);
    auto status = QSharedPointer<RadioInstanceStatus>::create(QStringLiteral("Silvus"), 3, QStringLiteral("Detected"), 6,
                                                              RadioInstanceStatus::RadioInstanceConnectionStatus::RadioDetected);
    RadioInstanceMerged merged(instance, status);
    Device device(nullptr, QStringLiteral("Vehicle1"), Device::ConnectionState::Paired);
    // Two different ids, so that the lastRadio binding proves both the length and the indexing:
    // index 2 - 1 gives 5, whereas a wrong length would give 3 or nothing.
    device.setConnectedDriverIDList({3, 5});

    // Declared after merged and device, so it is destroyed before them and no binding can run
    // against an object that has gone. The component and the created object come later still and
    // go first.
    QQmlEngine engine;
    // A context property does not pass ownership to the engine, so objects on the stack can be
    // used here.
    engine.rootContext()->setContextProperty(QStringLiteral("merged"), &merged);
    engine.rootContext()->setContextProperty(QStringLiteral("device"), &device);
    QQmlComponent component(&engine);
    // The bindings are evaluated while create() runs, so the context properties have to be set by
    // then. RadioInstanceSetting.CheckBox, RadioInstanceStatus.RadioDetected and
    // QConnectionManager.StatusConnected are found through the registered type names, not through
    // the objects.
    component.setData(R"(
        import QtQml 2.15
        import Orvane 1.0
        import Orvane.Controls 1.0
        QtObject {
            property int count: merged.instance.settings.length
            property string secondName: merged.instance.settings[1].name
            property bool secondIsCheckBox: merged.instance.settings[1].type === RadioInstanceSetting.CheckBox
            property bool secondChecked: merged.instance.settings[1].valueBool()
            property string chosen: merged.instance.settings[2].values[merged.instance.settings[2].index]
            property int id: merged.instance.id
            property bool detected: merged.status.connectionStatus === RadioInstanceStatus.RadioDetected
            property string line: merged.status.fullStatus
            property bool paired: device.connectionState === Device.Paired
            property int lastRadio: device.connectedDriverList[device.connectedDriverList.length - 1]
            property int connected: QConnectionManager.StatusConnected
        }
    )", QUrl());
    // create() leaves the object to the caller, hence the unique_ptr.
    std::unique_ptr<QObject> object(component.create());
    // A missing import or a syntax error gives a null object, and errorString() then carries the
    // reason into the test output.
    QVERIFY2(object, qPrintable(component.errorString()));
    // A binding that fails at run time only logs a warning and leaves the property at its default.
    // Each value expected from here on differs from the default of its type, which is 0, an empty
    // text or false, so a failed binding cannot pass unnoticed.
    QCOMPARE(object->property("count").toInt(), 3);
    QCOMPARE(object->property("secondName").toString(), QStringLiteral("mavlink"));
    QVERIFY(object->property("secondIsCheckBox").toBool());
    // The check box was built with true, so its constructor has to keep that as the text "1", the
    // one valueBoolOnlyForOne expects to read as true.
    QVERIFY(object->property("secondChecked").toBool());
    // The combo box holds index 1 and the values "5" and "10", so the binding looks up values[1],
    // which is "10".
    QCOMPARE(object->property("chosen").toString(), QStringLiteral("10"));
    QCOMPARE(object->property("id").toInt(), 3);
    QVERIFY(object->property("detected").toBool());
    // No signal figures were set on the status, so the full line is the plain status text; once
    // set, they would follow it behind " | ".
    QCOMPARE(object->property("line").toString(), QStringLiteral("Detected"));
    QVERIFY(object->property("paired").toBool());
    QCOMPARE(object->property("lastRadio").toInt(), 5);
    QCOMPARE(object->property("connected").toInt(), 6);
}

// Shows that the setter compares before it emits, and in which order the two signals come. The
// manager is never started, so the setter has to work without settings or library.
void ConnectionManagerInterfaceTest::showAllRadiosSignalsOnChangeOnly()
{
    QConnectionManager manager(nullptr, nullptr);
    QStringList order;
    // The signals are recorded in one list rather than in two spies, since only a common list
    // shows their order. Both connections stay within one thread and are therefore direct, so the
    // list is complete as soon as the setter returns.
    connect(&manager, &QConnectionManager::showAllRadiosChanged, this, [&order]() { order << QStringLiteral("showAllRadios"); });
    // The pairing signal belongs to the switch because availableDrivers, which lists more types
    // while all radios are shown, is announced by it.
    connect(&manager, &QConnectionManager::pairingInstancesChanged, this, [&order]() { order << QStringLiteral("pairingInstances"); });
    QVERIFY(!manager.showAllRadios());
    manager.setShowAllRadios(true);
    // The same value again has to stay silent; otherwise the list below would hold four entries.
    manager.setShowAllRadios(true);
    QCOMPARE(order, (QStringList{QStringLiteral("showAllRadios"), QStringLiteral("pairingInstances")}));
    manager.setShowAllRadios(false);
    // Going back to false is a change again, so two more entries join the first two.
    QCOMPARE(order.count(), 4);
    QVERIFY(!manager.showAllRadios());
}

// Only the exact text "1" counts as true. This is stricter than updateSetting, where a stored
// "true" or even "no" becomes true, so the two conversions cannot stand in for each other.
void ConnectionManagerInterfaceTest::valueBoolOnlyForOne_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << QStringLiteral("1") << true;
    QTest::newRow("true") << QStringLiteral("true") << false;
    QTest::newRow("yes") << QStringLiteral("yes") << false;
    // A null text is simply not "1"; it must give false and not fail.
    QTest::newRow("empty") << QString() << false;
    // Shows that the text is compared and not converted to a number, for as a number "01" would be
    // 1 and so true.
    QTest::newRow("01") << QStringLiteral("01") << false;
}

// Goes through the text constructor, which lets the value be any text at all; the bool constructor
// could not produce cases such as "yes" or "01".
void ConnectionManagerInterfaceTest::valueBoolOnlyForOne()
{
    QFETCH(QString, value);
    QFETCH(bool, expected);
    RadioInstanceSetting setting(QStringLiteral("x"), QString(), value, QString(), false, false);
    QCOMPARE(setting.valueBool(), expected);
}

QTEST_GUILESS_MAIN(ConnectionManagerInterfaceTest)
#include "tst_ConnectionManagerInterface.moc"
