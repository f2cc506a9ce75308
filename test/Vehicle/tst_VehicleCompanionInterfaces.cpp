/*
 * Checks the meta-objects moc generates for the vehicle's companion classes against tables of
 * expected text rows, so that a renamed, retyped or dropped member fails a test instead of
 * breaking a QML binding at run time. interface_data() adds one data row per class, and Qt Test
 * runs interface() once for each. The row's tag is also the class name and the key into
 * metaObjects(), so a class needs an entry in both places: a row without a map entry fails at the
 * null check, and a map entry without a row goes untested. Only static meta-objects are read; no
 * companion object is created.
 */
#include "VehicleTestSupport.h"

#include "MetaObjectTable.h"

#include "Autotune.h"
#include "CompassUiAdapter.h"
#include "CustomPreflightCheckList.h"
#include "Events/EventHandler.h"
#include "GeneratorStatus.h"
#include "HealthAndArmingCheckReport.h"
#include "InitialConnectStateMachine.h"
#include "MissionTimer.h"
#include "MultiGCSManager.h"
#include "RegistryUiAdapter.h"
#include "StandardModes.h"
#include "StateMachine.h"
#include "TerrainProtocolHandler.h"
#include "TrajectoryPoints.h"
#include "VehicleHardwareConfig.h"
#include "VehicleMavlinkMonitor.h"
#include "VehicleMessageHandler.h"
#include "VehicleObjectAvoidance.h"
#include "VehiclePX4FlowImageHandler.h"
#include "VehicleRadio.h"
#include "VehicleSensors.h"
#include "FactGroups/VehicleFactGroups.h"

// What QML binds to and other code connects to on the vehicle's companion objects (its
// connection sequence, events, checks, messages, registry flags, checklist, autotune and
// instruments): base class, properties in declaration order with type, access and
// notify signal, methods in meta-object order with parameter names, enumerations.

namespace {

// Maps a class name to its static meta-object, so that interface() can find the class from the
// data tag alone. Callers look up with value(), which yields a null pointer for a name that is not
// listed.
const QHash<QString, const QMetaObject*>& metaObjects()
{
    // Built on the first call and shared by the later ones. The stored pointers address static
    // members, so they stay valid for the whole run. Each key has to equal what className()
    // returns, because interface() compares the two.
    static const QHash<QString, const QMetaObject*> objects = {
        { QStringLiteral("StateMachine"), &StateMachine::staticMetaObject },
        { QStringLiteral("InitialConnectStateMachine"), &InitialConnectStateMachine::staticMetaObject },
        { QStringLiteral("StandardModes"), &StandardModes::staticMetaObject },
        { QStringLiteral("EventHandler"), &EventHandler::staticMetaObject },
        { QStringLiteral("HealthAndArmingCheckReport"), &HealthAndArmingCheckReport::staticMetaObject },
        { QStringLiteral("HealthAndArmingCheckProblem"), &HealthAndArmingCheckProblem::staticMetaObject },
        { QStringLiteral("VehicleMessageHandler"), &VehicleMessageHandler::staticMetaObject },
        { QStringLiteral("VehicleMessage"), &VehicleMessage::staticMetaObject },
        { QStringLiteral("MultiGCSManager"), &MultiGCSManager::staticMetaObject },
        { QStringLiteral("RegistryUiAdapter"), &RegistryUiAdapter::staticMetaObject },
        { QStringLiteral("CustomPreflightCheckList"), &CustomPreflightCheckList::staticMetaObject },
        { QStringLiteral("Autotune"), &Autotune::staticMetaObject },
        { QStringLiteral("VehicleRadio"), &VehicleRadio::staticMetaObject },
        { QStringLiteral("VehicleMavlinkMonitor"), &VehicleMavlinkMonitor::staticMetaObject },
        { QStringLiteral("GeneratorStatus"), &GeneratorStatus::staticMetaObject },
        { QStringLiteral("VehicleObjectAvoidance"), &VehicleObjectAvoidance::staticMetaObject },
        { QStringLiteral("TrajectoryPoints"), &TrajectoryPoints::staticMetaObject },
        { QStringLiteral("CompassUiAdapter"), &CompassUiAdapter::staticMetaObject },
        { QStringLiteral("VehicleHardwareConfig"), &VehicleHardwareConfig::staticMetaObject },
        { QStringLiteral("VehiclePX4FlowImageHandler"), &VehiclePX4FlowImageHandler::staticMetaObject },
        { QStringLiteral("MissionTimer"), &MissionTimer::staticMetaObject },
        { QStringLiteral("TerrainProtocolHandler"), &TerrainProtocolHandler::staticMetaObject },
        { QStringLiteral("VehicleSensors"), &VehicleSensors::staticMetaObject },
        { QStringLiteral("VehicleGPSFactGroup"), &VehicleGPSFactGroup::staticMetaObject },
        { QStringLiteral("VehicleBatteryFactGroup"), &VehicleBatteryFactGroup::staticMetaObject },
        { QStringLiteral("VehicleDistanceSensorFactGroup"), &VehicleDistanceSensorFactGroup::staticMetaObject },
        { QStringLiteral("VehicleCellularStatusFactGroup"), &VehicleCellularStatusFactGroup::staticMetaObject },
        { QStringLiteral("VehicleVibrationFactGroup"), &VehicleVibrationFactGroup::staticMetaObject },
        { QStringLiteral("VehicleSetpointFactGroup"), &VehicleSetpointFactGroup::staticMetaObject },
        { QStringLiteral("TimeEstimateToTargetFactGroup"), &TimeEstimateToTargetFactGroup::staticMetaObject },
        { QStringLiteral("GPSRTKFactGroup"), &GPSRTKFactGroup::staticMetaObject },
        { QStringLiteral("VehicleTemperatureFactGroup"), &VehicleTemperatureFactGroup::staticMetaObject },
        { QStringLiteral("VehicleWindFactGroup"), &VehicleWindFactGroup::staticMetaObject },
        { QStringLiteral("VehicleClockFactGroup"), &VehicleClockFactGroup::staticMetaObject },
        { QStringLiteral("TerrainFactGroup"), &TerrainFactGroup::staticMetaObject },
    };
    return objects;
}

// Expected rows for the setters that CompassUiAdapter declares as public slots with one common
// signature. They are kept apart from the signals because they are spliced into the method list
// between the last signal and the private slot updateUI().
QStringList compassSlots()
{
    QStringList rows;
    // The order here becomes the order of the rows, so a new setter belongs at the position where
    // the class declares it, not simply at the end.
    for (const char* name : { "setRoll", "setPitch", "setHeading", "setHeadingToHome", "setWindSpeed", "setWindDirection",
                              "setGroundSpeed", "setAirSpeed", "setClimbRate", "setAltitudeRelative", "setAltitudeAMSL",
                              "setAltitudeAGL", "setDistanceToHome", "setCurrDistanceSensor",
                              "setDistanceSensorQualitySignal", "setMaxDistanceSensor" }) {
        // For "setRoll" this gives "public slot void setRoll(QVariant value)". The access, return
        // type and parameter name are part of the text and so part of what is compared.
        rows << QStringLiteral("public slot void %1(QVariant value)").arg(QString::fromLatin1(name));
    }
    return rows;
}

// Constant Fact* properties, one per fact, in this order.
QStringList factRows(std::initializer_list<const char*> names)
{
    // Starts empty and grows by one row per name, so callers can join the result with + to rows of
    // other types that come before or after the facts.
    QStringList rows;
    for (const char* name : names) {
        // For "hdop" this gives "Fact* hdop constant -"; the dash fills the column where other
        // rows name their notify signal. Constant applies to the pointer only: the value behind it
        // still changes, and the Fact announces that itself through signals such as
        // rawValueChanged.
        rows << QStringLiteral("Fact* %1 constant -").arg(QString::fromLatin1(name));
    }
    return rows;
}

// Expected properties of RegistryUiAdapter: twelve flags from the loop, then four rows written
// out. All sixteen name the same notify signal, so one emission of updateProperties makes QML read
// every bound one again.
QStringList registryProperties()
{
    QStringList rows;
    for (const char* name : { "hasOverrideMode", "hasTargetLanding", "hasGpsDenied", "hasMobileOperations", "hasCombatControls",
                              "hasPrecisionPlotting", "enforceSetWindEstimate", "hasKeyboardControls", "hasAtakUI",
                              "hasTarvexonTopBar", "hasAnalyzeMenuUI", "hasHandrailUI" }) {
        rows << QStringLiteral("bool %1 read-only updateProperties").arg(QString::fromLatin1(name));
    }
    // Two of these are flags as well, but they are declared after properties of other types.
    // Moving them into the loop above would change the order of the rows.
    rows << QStringLiteral("QVariantMap navigationModes read-only updateProperties")
         << QStringLiteral("QString model read-only updateProperties")
         << QStringLiteral("bool hasDubinsPath read-only updateProperties")
         << QStringLiteral("bool storeMediaOnBoard read-only updateProperties");
    return rows;
}

} // namespace

// Qt Test finds the tests through this class's own meta-object: private slots are run as tests,
// and the _data suffix marks the function that supplies rows for the slot of the same name. There
// is no init() or cleanup() because the tests only read static data and share no state.
class VehicleCompanionInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void interface_data();
    void interface();
};

// Runs once, before the first call of interface(). Each row streams five values in the order of
// the columns: base class, properties, methods, enumerations, methods to come. The last four have
// the same type, so a list in the wrong position still compiles and shows up only as a mismatch.
// An empty list is a requirement too: the class must add nothing of that kind.
void VehicleCompanionInterfacesTest::interface_data()
{
    // Rows give the base class as a plain string literal, which Qt Test converts to the QString
    // this column holds. It names the direct base only.
    QTest::addColumn<QString>("superClass");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("enums");
    // Methods still to come with their subsystem (file transfer for the registry
    // download): left out of the comparison while absent, checked in place once declared.
    QTest::addColumn<QStringList>("toCome");

    // The lists hold what a class adds itself. QObject's objectName property and destroyed signal
    // appear in none of them, so four empty lists mean a class that adds nothing visible to its
    // base.
    QTest::newRow("StateMachine") << "QObject" << QStringList() << QStringList() << QStringList() << QStringList();
    // The direct base is StateMachine, not QObject, so putting another class between the two would
    // fail the test. Private slots are listed as well, because the meta-object exposes slots
    // whatever their access. As in the other rows, signals come first, then slots, then invokable
    // methods, which is the order moc writes.
    QTest::newRow("InitialConnectStateMachine")
        << "StateMachine" << QStringList()
        << QStringList {
               "signal void progressUpdate(float value)",
               "private slot void _standardModesRequestCompleted()",
               "private slot void _mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode, mavlink_message_t message)",
               "private slot void _onSubProgressUpdateChanged(float value)",
               "private slot void _ftpCommandComplete()",
               "private slot void _downloadRegistry(QString endpoint)",
               "private slot void _ftpCommandError(QString msg)",
               "private slot void _disconnectFtpSlots()",
           }
        << QStringList() << QStringList();
    QTest::newRow("StandardModes") << "QObject" << QStringList()
                                   << QStringList { "signal void modesUpdated()", "signal void requestCompleted()" }
                                   << QStringList() << QStringList();
    QTest::newRow("EventHandler") << "QObject" << QStringList()
                                  << QStringList { "signal void healthAndArmingChecksUpdated()" } << QStringList() << QStringList();
    // Seven of the eight properties share the signal updated; only supported has its own. The two
    // severity signals belong to no property, so they serve code that connects to them rather than
    // bindings.
    QTest::newRow("HealthAndArmingCheckReport")
        << "QObject"
        << QStringList {
               "bool supported read-only supportedChanged",
               "bool canArm read-only updated",
               "bool canTakeoff read-only updated",
               "bool canStartMission read-only updated",
               "QString gpsState read-only updated",
               "QmlObjectListModel* problemsForCurrentMode read-only updated",
               "QmlObjectListModel* problemsForOtherModes read-only updated",
               "bool hasOtherModeProblems read-only updated",
           }
        << QStringList { "signal void updated()", "signal void supportedChanged()", "signal void highestSeverityChanged()",
                         "signal void messageHighestSeverityChanged()" }
        << QStringList() << QStringList();
    // All properties are constant and there is no signal, so a binding never learns of a change. A
    // problem whose text or severity differs therefore has to be shown through another object.
    QTest::newRow("HealthAndArmingCheckProblem")
        << "QObject"
        << QStringList { "QString message constant -", "QString description constant -", "QString severity constant -" }
        << QStringList() << QStringList() << QStringList();
    // The four messageType flags change together through one signal. processingFailedChanged is
    // the only signal here that carries its value; after the others the receiver has to read the
    // property. The spelling "formated" is part of the interface, since QML finds properties by
    // name, and the plural and singular forms are separate properties with separate signals.
    QTest::newRow("VehicleMessageHandler")
        << "QObject"
        << QStringList {
               "QmlObjectListModel* messages constant -",
               "bool processingFailed read-only processingFailedChanged",
               "bool messageTypeNone read-only messageTypeChanged",
               "bool messageTypeNormal read-only messageTypeChanged",
               "bool messageTypeWarning read-only messageTypeChanged",
               "bool messageTypeError read-only messageTypeChanged",
               "int messageCount read-only messageCountChanged",
               "int unreadMessageCount read-only unreadMessageCountChanged",
               "QString formatedMessages read-only formatedMessagesChanged",
               "QString formatedMessage read-only formatedMessageChanged",
               "QString criticalMessage read-only criticalMessageChanged",
           }
        << QStringList {
               "signal void messageTypeChanged()",
               "signal void messageCountChanged()",
               "signal void unreadMessageCountChanged()",
               "signal void formatedMessagesChanged()",
               "signal void formatedMessageChanged()",
               "signal void processingFailedChanged(bool failed)",
               "signal void criticalMessageChanged()",
               "private slot void _dequeueChunkedStatusText()",
               "method void clearMessages()",
               "method void resetMessages()",
               "method void addNewMessagesAsUnread(bool addNewMessagesAsUnread)",
           }
        << QStringList() << QStringList();
    // An enumeration row is the name followed by key=value pairs. The numbers are pinned as well
    // as the names, so inserting an enumerator in the middle fails here even though code using the
    // names would still compile. MessageCategory is exposed although no property has that type.
    QTest::newRow("VehicleMessage")
        << "QObject"
        << QStringList { "QString message constant -", "QString messageTime constant -", "MessageType type constant -" }
        << QStringList()
        << QStringList { "enum MessageType MessageNone=0 MessageNormal=1 MessageWarning=2 MessageError=3",
                         "enum MessageCategory MessageCategoryNone=0 MessageCategoryGeoJson=1 MessageCategoryGeoJsonError=2" }
        << QStringList();
    // Each of the six properties has a notify signal of its own. isControllerChanged and
    // requestControlAckChanged have no property behind them: their argument is the only place in
    // this interface where the value appears, so a listener that connects late cannot read it
    // afterwards.
    QTest::newRow("MultiGCSManager")
        << "OrvTool"
        << QStringList {
               "bool isConnected read-only isConnectedChanged",
               "bool controlRequested read-only controlRequestedChanged",
               "bool noOneInControl read-only noOneInControlChanged",
               "QString requesterName read-only requesterNameChanged",
               "QString timeoutStr read-only timeoutStrChanged",
               "int notificationCount read-only notificationCountChanged",
           }
        << QStringList {
               "signal void isControllerChanged(bool isController)",
               "signal void isConnectedChanged()",
               "signal void controlRequestedChanged()",
               "signal void noOneInControlChanged()",
               "signal void requesterNameChanged()",
               "signal void timeoutStrChanged()",
               "signal void notificationCountChanged()",
               "signal void requestControlAckChanged(QString ack)",
               "private slot void _mavlinkMessageReceived(mavlink_message_t message)",
               "private slot void _activeVehicleChanged(Vehicle* vehicle)",
               "method void requestHandoffControl(Vehicle* vehicle)",
               "method void respondHandoffControl(bool accepted)",
           }
        << QStringList() << QStringList();
    // updateProperties reads like a command but is a signal, the notify signal of every row that
    // registryProperties() returns.
    QTest::newRow("RegistryUiAdapter") << "QObject" << registryProperties()
                                       << QStringList { "signal void updateProperties()" } << QStringList() << QStringList();
    // importPreflightCheckList is listed twice because the meta-object holds two entries for it,
    // the pattern moc writes for a trailing default argument: the full form first, then the one
    // without it. FINAL is part of the property text, so adding or removing it counts as a change.
    // The signal deletedPreflightCheckList and the method deletePreflightCheckList differ by one
    // letter.
    QTest::newRow("CustomPreflightCheckList")
        << "QObject"
        << QStringList {
               "QString mainTitle read-only mainTitleChanged FINAL",
               "QList<QVariantMap> preflightCheckList read-only preflightCheckListChanged FINAL",
               "QString title read-only titleChanged FINAL",
           }
        << QStringList {
               "signal void mainTitleChanged()",
               "signal void deletedPreflightCheckList()",
               "signal void preflightCheckListChanged()",
               "signal void titleChanged()",
               "method void importPreflightCheckList(QUrl url, bool copyFile)",
               "method void importPreflightCheckList(QUrl url)",
               "method void deletePreflightCheckList()",
           }
        << QStringList() << QStringList();
    // One signal covers all four properties, so any change makes bindings read the whole set
    // again. autotuneRequest() comes last although it is public, because it is an invokable method
    // and not a slot.
    QTest::newRow("Autotune")
        << "QObject"
        << QStringList {
               "bool autotuneEnabled read-only autotuneChanged",
               "bool autotuneInProgress read-only autotuneChanged",
               "float autotuneProgress read-only autotuneChanged",
               "QString autotuneStatus read-only autotuneChanged",
           }
        << QStringList {
               "signal void autotuneChanged()",
               "public slot void handleEnabled()",
               "public slot void sendMavlinkRequest()",
               "private slot void _mavCommandResult(int vehicleId, int component, MAV_CMD command, MAV_RESULT result, bool noReponseFromVehicle, int progress)",
               "method void autotuneRequest()",
           }
        << QStringList() << QStringList();

    // componentId is constant while the nine other properties change together through
    // radioDataChanged. uint and qulonglong are the names Qt's meta-type system uses for unsigned
    // int and unsigned long long.
    QTest::newRow("VehicleRadio")
        << "QObject"
        << QStringList {
               "int componentId constant -",
               "QString name read-only radioDataChanged",
               "int localRSSI read-only radioDataChanged",
               "int remoteRSSI read-only radioDataChanged",
               "int snr read-only radioDataChanged",
               "uint txBuffer read-only radioDataChanged",
               "uint rxErrors read-only radioDataChanged",
               "uint fixed read-only radioDataChanged",
               "qulonglong timestamp read-only radioDataChanged",
               "bool timedOut read-only radioDataChanged",
           }
        << QStringList { "signal void radioDataChanged()" } << QStringList() << QStringList();
    // Both counts are exposed as QString, so QML gets text to show rather than numbers to
    // calculate with.
    QTest::newRow("VehicleMavlinkMonitor")
        << "QObject"
        << QStringList { "QString mavlinkSentCount read-only mavlinkStatusChanged",
                         "QString mavlinkDuplicateCount read-only mavlinkStatusChanged" }
        << QStringList { "signal void mavlinkStatusChanged()" } << QStringList() << QStringList();
    // The enumeration is a single row: the compiler joins the two adjacent literals. The space
    // that ends the first one is needed, or the text would read "STATUS_TIMEDOUT=3STATUS_OTHER=4";
    // a comma between them would make two rows. A scoped enumeration is written "enum class", so
    // changing the kind is noticed too.
    QTest::newRow("GeneratorStatus")
        << "QObject"
        << QStringList {
               "Status status read-only statusChanged",
               "QString statusString read-only statusChanged",
               "bool charging read-only statusChanged",
               "bool hasFault read-only statusChanged",
           }
        << QStringList { "signal void statusChanged()", "private slot void _onTimeout()" }
        << QStringList { "enum class Status STATUS_NONE=0 STATUS_OFF=1 STATUS_POWERSOURCE_FAULT=2 STATUS_TIMEDOUT=3 "
                         "STATUS_OTHER=4 STATUS_CHARGING=5" }
        << QStringList();
    // The property present notifies through statusChanged, together with the colour and the text.
    // presentChanged is a separate signal that carries the value and is not the notify signal of
    // any property, so bindings to present do not depend on it.
    QTest::newRow("VehicleObjectAvoidance")
        << "QObject"
        << QStringList {
               "bool present read-only statusChanged",
               "Colors statusColor read-only statusChanged",
               "QString statusText read-only statusChanged",
               "QList<int> colorDistances read-only objectColorDistancesChanged",
           }
        << QStringList {
               "signal void presentChanged(bool present)",
               "signal void statusChanged()",
               "signal void objectColorDistancesChanged()",
               "method void start(int minDistance)",
               "method void stop()",
           }
        << QStringList { "enum Colors OA_COLOR_TRANSPARENT=0 OA_COLOR_RED=1 OA_COLOR_ORANGE=2 OA_COLOR_GREEN=3 OA_COLOR_GREY=4" }
        << QStringList();
    // There is nothing to bind to here: the points are reachable only through list() and the four
    // signals. Two of those carry a coordinate, while pointsCleared and pointsUpdated carry
    // nothing.
    QTest::newRow("TrajectoryPoints")
        << "QObject" << QStringList()
        << QStringList {
               "signal void pointAdded(QGeoCoordinate coordinate)",
               "signal void updateLastPoint(QGeoCoordinate coordinate)",
               "signal void pointsCleared()",
               "signal void pointsUpdated()",
               "public slot void clear()",
               "private slot void _vehicleCoordinateChanged(QGeoCoordinate coordinate)",
               "method QVariantList list()",
           }
        << QStringList() << QStringList();
    // The method column is one list joined with +: thirteen signals, the sixteen setters from
    // compassSlots() and one private slot, thirty rows in all. Streaming the parts with << instead
    // would spread them over the following columns. Related readings share a signal, for example
    // the three speeds and the three altitudes. distanceSensorValidChanged and
    // maxDistanceSensorChanged belong to no property.
    QTest::newRow("CompassUiAdapter")
        << "QObject"
        << QStringList {
               "double gimbalYaw read-only gimbalYawChanged",
               "double roll read-only rollChanged",
               "double pitch read-only pitchChanged",
               "double heading read-only headingChanged",
               "double headingToHome read-only headingChanged",
               "double windSpeed read-only windChanged",
               "double windDirection read-only windChanged",
               "double groundSpeed read-only speedChanged",
               "double airSpeed read-only speedChanged",
               "double climbRate read-only speedChanged",
               "double altitudeRelative read-only altitudeChanged",
               "double altitudeAMSL read-only altitudeChanged",
               "double altitudeAGL read-only altitudeChanged",
               "double distanceToHome read-only distanceToHomeChanged",
               "QString currDistanceSensor read-only currDistanceSensorChanged",
               "bool showDistanceSensorMeter read-only showDistanceSensorMeterChanged FINAL",
               "int fovDirection read-only fovDirectionChanged",
           }
        << (QStringList {
               "signal void gimbalYawChanged()",
               "signal void rollChanged()",
               "signal void pitchChanged()",
               "signal void headingChanged()",
               "signal void windChanged()",
               "signal void speedChanged()",
               "signal void altitudeChanged()",
               "signal void distanceToHomeChanged()",
               "signal void currDistanceSensorChanged()",
               "signal void fovDirectionChanged()",
               "signal void distanceSensorValidChanged()",
               "signal void maxDistanceSensorChanged()",
               "signal void showDistanceSensorMeterChanged()",
           } + compassSlots() + QStringList { "private slot void updateUI()" })
        << QStringList() << QStringList();
    // Nothing is exposed, yet the row still checks the class name and base, and fails as soon as
    // the class gains a property, signal, slot or registered enumeration.
    QTest::newRow("VehicleHardwareConfig") << "QObject" << QStringList() << QStringList() << QStringList() << QStringList();
    // imageReady carries no image and no identifier; it only tells the receiver that there is one
    // to fetch.
    QTest::newRow("VehiclePX4FlowImageHandler") << "QObject" << QStringList()
                                                << QStringList { "signal void imageReady()" } << QStringList() << QStringList();
    // The vehicle publishes the timer's state through its own properties.
    QTest::newRow("MissionTimer") << "QObject" << QStringList()
                                  << QStringList {
                                         "signal void remainingMissionTimeChanged()",
                                         "signal void missionTimerActiveChanged()",
                                         "private slot void _vehicleFlightModeChanged(QString flightMode)",
                                         "private slot void _currentIndexHandler(int currentIndex)",
                                         "private slot void _remainingMissionTimerHandler()",
                                     }
                                  << QStringList() << QStringList();
    // The only entry is a private slot, so other code has nothing to connect to or bind to on this
    // class.
    QTest::newRow("TerrainProtocolHandler") << "QObject" << QStringList()
                                            << QStringList { "private slot void _sendNextTerrainData()" } << QStringList()
                                            << QStringList();
    // Each sensor word comes as a base and an extended property that share one signal, which
    // carries both values. The enumerators of MavlinkSysStatus are single bits, doubling from 1 to
    // 536870912, so they can be combined: GPS is 32, or 1 << 5, and Battery is 33554432, or 1 <<
    // 25. MavlinkSysStatusExtended starts again at 1, the same number as SysStatusSensor3dGyro, so
    // its values make sense only with the extended word and the Extended test methods.
    QTest::newRow("VehicleSensors")
        << "QObject"
        << QStringList {
               "int sensorsPresentBits read-only sensorsPresentBitsChanged",
               "int sensorsEnabledBits read-only sensorsEnabledBitsChanged",
               "int sensorsHealthBits read-only sensorsHealthBitsChanged",
               "int sensorsUnhealthyBits read-only sensorsUnhealthyBitsChanged",
               "int sensorsPresentBitsExtended read-only sensorsPresentBitsChanged",
               "int sensorsEnabledBitsExtended read-only sensorsEnabledBitsChanged",
               "int sensorsHealthBitsExtended read-only sensorsHealthBitsChanged",
               "int sensorsUnhealthyBitsExtended read-only sensorsUnhealthyBitsChanged",
               "QStringList unhealthySensors read-only unhealthySensorsChanged",
               "bool setupState read-only unhealthySensorsChanged",
               "bool warningState read-only unhealthySensorsChanged",
               "bool errorState read-only unhealthySensorsChanged",
               "bool readyToFly read-only unhealthySensorsChanged",
           }
        << QStringList {
               "signal void sensorsPresentBitsChanged(int sensorsPresentBits, int sensorsPresentBitsExtended)",
               "signal void sensorsEnabledBitsChanged(int sensorsEnabledBits, int sensorsEnabledBitsExtended)",
               "signal void sensorsHealthBitsChanged(int sensorsHealthBits, int sensorsHealthBitsExtended)",
               "signal void sensorsUnhealthyBitsChanged(int sensorsUnhealthyBits, int sensorsUnhealthyBitsExtended)",
               "signal void unhealthySensorsChanged()",
               "method bool testPresent(uint32_t t)",
               "method bool testEnabled(uint32_t t)",
               "method bool testPresentExtended(uint32_t t)",
               "method bool testEnabledExtended(uint32_t t)",
           }
        << QStringList {
               "enum MavlinkSysStatus SysStatusSensor3dGyro=1 SysStatusSensor3dAccel=2 SysStatusSensor3dMag=4 "
               "SysStatusSensorAbsolutePressure=8 SysStatusSensorDifferentialPressure=16 SysStatusSensorGPS=32 "
               "SysStatusSensorOpticalFlow=64 SysStatusSensorVisionPosition=128 SysStatusSensorLaserPosition=256 "
               "SysStatusSensorExternalGroundTruth=512 SysStatusSensorAngularRateControl=1024 "
               "SysStatusSensorAttitudeStabilization=2048 SysStatusSensorYawPosition=4096 "
               "SysStatusSensorZAltitudeControl=8192 SysStatusSensorXYPositionControl=16384 "
               "SysStatusSensorMotorOutputs=32768 SysStatusSensorRCReceiver=65536 SysStatusSensor3dGyro2=131072 "
               "SysStatusSensor3dAccel2=262144 SysStatusSensor3dMag2=524288 SysStatusSensorGeoFence=1048576 "
               "SysStatusSensorAHRS=2097152 SysStatusSensorTerrain=4194304 SysStatusSensorReverseMotor=8388608 "
               "SysStatusSensorLogging=16777216 SysStatusSensorBattery=33554432 SysStatusSensorProximity=67108864 "
               "SysStatusSensorSatDuv=134217728 SysStatusSensorPreamCheck=268435456 "
               "SysStatusSensorObstacleAvoidance=536870912",
               "enum MavlinkSysStatusExtended SysStatusSensorRecoverySystem=1",
           }
        << QStringList();

    // The telemetry fact groups: their facts in declaration order, and what some add.
    QTest::newRow("VehicleGPSFactGroup")
        << "FactGroup"
        << (QStringList { "QGeoCoordinate rawGpsCoord read-only rawGpsCoordChanged",
                          "bool rawGpsCoordValid read-only rawGpsCoordValidChanged",
                          "qulonglong timestamp read-only timestampChanged" }
            + factRows({ "mgrs", "hdop", "vdop", "courseOverGround", "count", "lock", "hacc", "vacc" })
            + QStringList { "bool inUse read-only inUseChanged", "bool timedOut read-only timedOutChanged" })
        << QStringList {
               "signal void rawGpsCoordChanged(const QGeoCoordinate& rawGpsCoord)",
               "signal void rawGpsCoordValidChanged()",
               "signal void timestampChanged()",
               "signal void inUseChanged()",
               "signal void timedOutChanged()",
           }
        << QStringList() << QStringList();
    // Eleven facts, then the only two writable properties in these tables.
    // additionalDetailsAvailable and batteryFaultStrings each appear twice, once as a property and
    // once as a private slot that returns nothing, so renaming one does not rename the other.
    QTest::newRow("VehicleBatteryFactGroup")
        << "FactGroup"
        << (factRows({ "voltage", "percentRemaining", "mahConsumed", "current", "temperature", "instantPower",
                       "timeRemaining", "chargeState", "mode", "fault", "cycleCount" })
            + QStringList { "bool additionalDetailsAvailable read/write additionalDetailsAvailableChanged",
                            "QStringList batteryFaultStrings read/write batteryFaultStringsChanged" })
        << QStringList {
               "signal void additionalDetailsAvailableChanged()",
               "signal void batteryFaultStringsChanged()",
               "private slot void additionalDetailsAvailable()",
               "private slot void batteryFaultStrings()",
           }
        << QStringList() << QStringList();
    // Ten facts for directions, then three for the current reading. The yaw facts go round in
    // steps of 45 degrees, with rotationNone standing where 0 would be, and pitch has only 90 and
    // 270.
    QTest::newRow("VehicleDistanceSensorFactGroup")
        << "FactGroup"
        << factRows({ "rotationNone", "rotationYaw45", "rotationYaw90", "rotationYaw135", "rotationYaw180", "rotationYaw225",
                      "rotationYaw270", "rotationYaw315", "rotationPitch90", "rotationPitch270", "currentDistance",
                      "signalQuality", "maxDistance" })
        << QStringList() << QStringList() << QStringList();
    // Facts and nothing else: the empty lists require that the group adds no signal, slot or
    // enumeration of its own. The same holds for most of the groups below.
    QTest::newRow("VehicleCellularStatusFactGroup")
        << "FactGroup" << factRows({ "quality", "accessTechnology", "status", "failureReason", "uplinkRate", "downlinkRate" })
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("VehicleVibrationFactGroup")
        << "FactGroup" << factRows({ "xAxis", "yAxis", "zAxis", "clipCount1", "clipCount2", "clipCount3" })
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("VehicleSetpointFactGroup")
        << "FactGroup" << factRows({ "roll", "pitch", "yaw", "rollRate", "pitchRate", "yawRate" })
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("TimeEstimateToTargetFactGroup")
        << "FactGroup" << factRows({ "safeReturn", "land", "missionNextItem", "missionEnd", "commandedAction" })
        << QStringList() << QStringList() << QStringList();
    // connected, valid and active are Fact pointers here, not bools. A consumer has to read the
    // fact's value, because the pointer itself says nothing about the state.
    QTest::newRow("GPSRTKFactGroup")
        << "FactGroup"
        << factRows({ "connected", "currentDuration", "currentAccuracy", "currentLatitude", "currentLongitude",
                      "currentAltitude", "valid", "active", "numSatellites" })
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("VehicleTemperatureFactGroup")
        << "FactGroup" << factRows({ "temperature1", "temperature2", "temperature3" })
        << QStringList() << QStringList() << QStringList();
    QTest::newRow("VehicleWindFactGroup")
        << "FactGroup" << factRows({ "direction", "speed", "verticalSpeed" })
        << QStringList() << QStringList() << QStringList();
    // Besides its two facts this group declares the private slot _updateAllValues(), which the
    // meta-object lists, so the method column is not empty as it is for its neighbours.
    QTest::newRow("VehicleClockFactGroup")
        << "FactGroup" << factRows({ "currentTime", "currentDate" })
        << QStringList { "private slot void _updateAllValues()" } << QStringList() << QStringList();
    QTest::newRow("TerrainFactGroup")
        << "FactGroup" << factRows({ "blocksPending", "blocksLoaded" })
        << QStringList() << QStringList() << QStringList();
}

// Checks one class per data row, from the cheapest question to the most detailed: is it known, is
// it the right class, does it have the right base, then properties, methods and enumerations. The
// QVERIFY and QCOMPARE macros return on failure, so a class with a wrong property does not get as
// far as its methods; after fixing one mismatch, run again to see the next.
void VehicleCompanionInterfacesTest::interface()
{
    // The variable names must match the column names given to addColumn, and the types too. The
    // compiler cannot check this, so a mismatch shows only when the test runs.
    QFETCH(QString, superClass);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, enums);
    QFETCH(QStringList, toCome);
    // The tag is the text passed to newRow(), for example "Autotune", and so has to be the exact
    // class name rather than a free description.
    const QString className = QString::fromLatin1(QTest::currentDataTag());
    const QMetaObject* mo = metaObjects().value(className);
    // Null when metaObjects() has no entry for the tag. The check has to come first, because
    // everything below dereferences the pointer.
    QVERIFY(mo);
    // Catches a wrong pairing in the map and also a class that lacks Q_OBJECT. Such a class
    // inherits its base's staticMetaObject, so the map still compiles, but the name read here is
    // that of the base.
    QCOMPARE(QString::fromLatin1(mo->className()), className);
    // superClass() is null for a class at the root, such as QObject itself, so it is checked
    // before its name is read.
    QVERIFY(mo->superClass());
    QCOMPARE(QString::fromLatin1(mo->superClass()->className()), superClass);

    QVERIFY(metatable::sameRows(metatable::propertyRows(*mo), properties, mo->className()));

    // The declared methods are taken as they are, without filtering. A method that the class has
    // but the table lacks therefore still counts as a difference, even if its name is in toCome.
    const QStringList actual = metatable::methodRows(*mo);
    QStringList expected;
    for (const QString& row : methods) {
        // The name search and the final comparison both use the canonical form, so the two cannot
        // disagree about how a row is written.
        const QString canonical = metatable::canonicalMethodRow(row, className);
        // Cuts off the parameter list, then takes the last word: "signal void progressUpdate(float
        // value)" becomes "signal void progressUpdate" and then "progressUpdate". Without the
        // first cut the last word would be "value)".
        const QString name = canonical.left(canonical.indexOf(QLatin1Char('('))).section(QLatin1Char(' '), -1);
        bool declared = false;
        for (const QString& have : actual) {
            // The space before the name makes the whole name match; without it, "stop" would also
            // be found at the end of "_stop". Parameters are ignored on purpose: a method declared
            // with a different signature counts as declared, so its expected row is kept and the
            // comparison below reports the difference.
            declared = declared || have.left(have.indexOf(QLatin1Char('('))).endsWith(QLatin1Char(' ') + name);
        }
        // Leaves a row out only if the method is absent and its bare name is in toCome. An absent
        // method that is not listed there stays expected and makes the test fail, and a listed one
        // is compared in its place as soon as the class declares it. With an empty toCome nothing
        // is left out.
        if (declared || !toCome.contains(name)) {
            expected << canonical;
        }
    }
    // Compared after the loop has finished, because expected keeps the table's order and leaving
    // out a row moves the later ones up.
    QVERIFY(metatable::sameRows(actual, expected, mo->className()));
    QVERIFY(metatable::sameRows(metatable::enumRows(*mo), enums, mo->className()));
}

// Runs with a QCoreApplication, so no display is needed; reading static meta-objects requires no
// GUI. The moc output is included below because the Q_OBJECT class is defined in this source file
// and not in a header.
QTEST_GUILESS_MAIN(VehicleCompanionInterfacesTest)
#include "tst_VehicleCompanionInterfaces.moc"
