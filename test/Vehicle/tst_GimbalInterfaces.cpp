/*
 * Pins the meta-object surface of three gimbal classes as text. interface() looks up the class
 * named by the data row, turns its meta-object into rows of properties, methods and enumerations,
 * and compares them with the lists written here, so renaming, reordering or retyping a listed
 * member needs a matching edit. Two further tests run against a started station vehicle: one
 * follows the ownership from vehicle to manager to focus point, the other calls two private slots
 * by name and expects no visible change.
 */
#include "VehicleTestSupport.h"

#include "MetaObjectTable.h"

#include "FocusPoint.h"
#include "GimbalDeviceInformation.h"
#include "GimbalManager.h"

// What QML binds to and other code connects to on the gimbal manager, its device records
// and its focus point: base class, properties in declaration order with type, access and
// notify signal, methods in meta-object order with parameter names (default arguments
// give further methods), enumerations.

namespace {

// Built once, on the first call. The keys double as the data row names of interface(); a row
// without an entry here gets a null pointer and fails its first check.
const QHash<QString, const QMetaObject*>& metaObjects()
{
    static const QHash<QString, const QMetaObject*> objects = {
        { QStringLiteral("GimbalManager"), &GimbalManager::staticMetaObject },
        { QStringLiteral("GimbalDeviceInformation"), &GimbalDeviceInformation::staticMetaObject },
        { QStringLiteral("FocusPoint"), &FocusPoint::staticMetaObject },
    };
    return objects;
}

// Each row reads type, name, access and notify signal, with - for a constant property that has
// none. cfovAzimuth and cfovDistance share the signal of cfovCoordinate, so bindings to them are
// refreshed when the coordinate signals.
QStringList gimbalManagerProperties()
{
    return {
        "bool hasGimbal read-only hasGimbalChanged",
        "QString firmwareVersion read-only firmwareVersionChanged",
        "QString firmwareVersionError read-only firmwareVersionErrorChanged",
        "double gimbalRoll read-only gimbalRollChanged",
        "double gimbalPitch read-only gimbalPitchChanged",
        "double gimbalYaw read-only gimbalYawChanged",
        "bool roiSupported read-only roiSupportedChanged",
        "bool roiActive read-only roiActiveChanged",
        "QGeoCoordinate roiCoordinate read-only roiCoordinateChanged",
        "QGeoCoordinate cfovCoordinate read-only cfovCoordinateChanged",
        "double cfovAzimuth read-only cfovCoordinateChanged",
        "double cfovDistance read-only cfovCoordinateChanged",
        "QGeoCoordinate spiCoordinate read-only spiCoordinateChanged",
        "bool spiCoordinateStale read-only spiCoordinateStaleChanged",
        "FocusPoint* focusPoint constant -",
        "QString vendor read-only vendorChanged",
        "QString gimbalModel read-only gimbalModelChanged",
    };
}

// moc lists signals first, then slots, then invokable methods, in declaration order within each
// group. A default argument adds a shorter copy right after the full method: gimbalControlValue
// has two defaults and so appears with six, five and four parameters. Private slots are part of
// the meta-object too, which is why their names and parameter types are held here.
QStringList gimbalManagerMethods()
{
    return {
        "signal void hasGimbalChanged()",
        "signal void gimbalRollChanged()",
        "signal void gimbalPitchChanged()",
        "signal void gimbalYawChanged()",
        "signal void roiSupportedChanged()",
        "signal void roiActiveChanged()",
        "signal void gimbalInfoChanged()",
        "signal void roiCoordinateChanged()",
        "signal void firmwareVersionChanged()",
        "signal void firmwareVersionErrorChanged()",
        "signal void trackingActiveChanged()",
        "signal void cfovCoordinateChanged()",
        "signal void spiCoordinateChanged()",
        "signal void spiCoordinateStaleChanged()",
        "signal void gimbalFirmwareCompatible(bool result)",
        "signal void gimbalModelChanged()",
        "signal void vendorChanged()",
        "public slot void handleMavlinkMessages(mavlink_message_t message)",
        "public slot void pauseGimbalControl(bool bEnable)",
        "public slot void setPitchYaw(double pitch, double yaw)",
        "public slot void setPitchYaw(double pitch)",
        "private slot void _onRoiCoordinateFromImageComputed(std::optional<QGeoCoordinate> result)",
        "private slot void _onCfovCoordinateComputed(std::optional<QGeoCoordinate> result)",
        "private slot void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle)",
        "private slot void _removeStaleDevices()",
        "private slot void _onTrackingActiveChanged()",
        "private slot void _roiTerrainDataReceived(bool success, QList<double> heights)",
        "private slot void _computeCfovCoordinate()",
        "method void gimbalControlValue(double pitch, double yaw, double pitchRate, double yawRate, bool forceSend, uint32_t flags)",
        "method void gimbalControlValue(double pitch, double yaw, double pitchRate, double yawRate, bool forceSend)",
        "method void gimbalControlValue(double pitch, double yaw, double pitchRate, double yawRate)",
        "method void gimbalControlManual(double pitchUnitless, double yawUnitless)",
        "method void gimbalPitchStep(int direction)",
        "method void gimbalYawStep(int direction)",
        "method void centerGimbal()",
        "method void pilotView()",
        "method void toNadir()",
        "method void setRoiNone()",
    };
}

} // namespace

class GimbalInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void interface_data();
    void interface();
    void vehicleHoldsOneManager();
    void emptySlotsChangeNothing();

private:
    // Created with the test object, so it exists before the first test function runs and outlives
    // the last.
    VehicleTestEnvironment _environment;
};

void GimbalInterfacesTest::interface_data()
{
    QTest::addColumn<QString>("superClass");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("enums");

    QTest::newRow("GimbalManager") << "QObject" << gimbalManagerProperties() << gimbalManagerMethods() << QStringList();
    // The ControlState values of this record are used from C++ but not registered with the
    // meta-object, so the enumeration list is empty.
    QTest::newRow("GimbalDeviceInformation") << "QObject" << QStringList()
        << QStringList { "signal void requestGimbalDeviceInformation(int componentId)" } << QStringList();
    // The enumeration row holds the numbers as well as the names, so inserting a value in the
    // middle fails here even if the old names survive.
    QTest::newRow("FocusPoint") << "QObject"
        << QStringList {
               "FocusPointMode focusPointMode read-only focusPointModeChanged",
               "QGeoCoordinate focusPointModeCoordinate read-only focusPointModeCoordinateChanged",
           }
        << QStringList {
               "signal void focusPointModeChanged()",
               "signal void focusPointModeCoordinateChanged()",
               "private slot void _updateFocusPointCoordinate()",
               "method void setFocusPointMode(FocusPoint::FocusPointMode mode)",
           }
        << QStringList { "enum class FocusPointMode FocusPointModeNone=0 FocusPointModeLockOnPoint=1 FocusPointModePlaceOnPoint=2" };
}

void GimbalInterfacesTest::interface()
{
    QFETCH(QString, superClass);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, enums);
    const QString className = QString::fromLatin1(QTest::currentDataTag());
    const QMetaObject* mo = metaObjects().value(className);
    QVERIFY(mo);
    QCOMPARE(QString::fromLatin1(mo->className()), className);
    QCOMPARE(QString::fromLatin1(mo->superClass()->className()), superClass);
    QVERIFY(metatable::sameRows(metatable::propertyRows(*mo), properties, mo->className()));
    // The method list goes through canonicalMethodRows() with the class name first; property and
    // enumeration rows are compared as they are written above.
    QVERIFY(metatable::sameRows(metatable::methodRows(*mo), metatable::canonicalMethodRows(methods, className), mo->className()));
    QVERIFY(metatable::sameRows(metatable::enumRows(*mo), enums, mo->className()));
}

// The vehicle makes one gimbal manager, its child; the manager's focus point is its child
// and the same object for the manager's whole life.
void GimbalInterfacesTest::vehicleHoldsOneManager()
{
    SinkVehicle station;
    QVERIFY(station.start(QStringLiteral("gimbal-interface"), 3));
    GimbalManager* manager = qvariant_cast<GimbalManager*>(station.vehicle->property("gimbalManager"));
    QVERIFY(manager);
    QCOMPARE(manager->parent(), station.vehicle);
    // findChildren searches the whole tree below the vehicle, so a second manager nested deeper
    // would be counted as well.
    QCOMPARE(station.vehicle->findChildren<GimbalManager*>().size(), 1);

    FocusPoint* focus = qvariant_cast<FocusPoint*>(manager->property("focusPoint"));
    QVERIFY(focus);
    QCOMPARE(focus->parent(), manager);
    manager->setRoiCoordinate(QGeoCoordinate(47.0, 8.0, 400));
    // A zero-filled message has id 0, a MAVLink heartbeat, from system and component 0. Neither it
    // nor setting a ROI may replace the focus point or fill the identity texts.
    manager->handleMavlinkMessages(mavlink_message_t {});
    QCOMPARE(qvariant_cast<FocusPoint*>(manager->property("focusPoint")), focus);
    QCOMPARE(manager->property("firmwareVersion").toString(), QStringLiteral("Unknown"));
    QCOMPARE(manager->property("vendor").toString(), QStringLiteral("Unknown"));
    QCOMPARE(manager->property("gimbalModel").toString(), QStringLiteral("Unknown"));
    QVERIFY(std::isnan(manager->property("cfovDistance").toDouble()));
    station.stop();
}

void GimbalInterfacesTest::emptySlotsChangeNothing()
{
    SinkVehicle station;
    QVERIFY(station.start(QStringLiteral("gimbal-slots"), 3));
    GimbalManager* manager = station.vehicle->gimbalManager();
    manager->setRoiCoordinate(QGeoCoordinate(47.0, 8.0, 400));
    // Both spies start after the ROI is set, so that change is not counted. anySignal watches
    // roiCoordinateChanged alone, whatever its name suggests.
    QSignalSpy anySignal(manager, &GimbalManager::roiCoordinateChanged);
    QSignalSpy tracking(manager, &GimbalManager::trackingActiveChanged);
    // The slots are private, so they are called by name. invokeMethod returns false when no such
    // slot exists, which keeps a removed slot from passing unnoticed. For an object of the calling
    // thread it runs the slot before returning, so the counters can be read at once.
    QVERIFY(QMetaObject::invokeMethod(manager, "_removeStaleDevices"));
    QVERIFY(QMetaObject::invokeMethod(manager, "_onTrackingActiveChanged"));
    QCOMPARE(anySignal.count(), 0);
    QCOMPARE(tracking.count(), 0);
    QCOMPARE(manager->roiCoordinate(), QGeoCoordinate(47.0, 8.0, 400));
    QVERIFY(manager->gimbalDevices().isEmpty());
    station.stop();
}

QTEST_GUILESS_MAIN(GimbalInterfacesTest)
#include "tst_GimbalInterfaces.moc"
