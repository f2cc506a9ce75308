// What the plan editor's QML, the mission map and the plan controllers bind to and
// connect to on the mission items and their sections: base class, properties in
// declaration order with type, access and notify signal, methods in meta-object order
// (signals, slots, invokable methods) with parameter names, enumerations. Then what a
// binding sees when it reads them on live items.
#include "PlanItemTestSupport.h"

#include "MetaObjectTable.h"

#include "CameraSection.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "MissionSettingsItem.h"
#include "Section.h"
#include "SimpleMissionItem.h"
#include "SpeedSection.h"
#include "TakeoffMissionItem.h"
#include "VisualMissionItem.h"
#include "WaypointLabel.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <memory>

namespace {

// Maps a class name to its meta-object. The keys double as the row tags of interface_data():
// interface() takes the current tag, looks it up here and stops the row if nothing is found. A new
// row there therefore needs an entry here under exactly the same spelling.
const QHash<QString, const QMetaObject*>& metaObjects()
{
    // Built on the first call and kept for the rest of the run, so handing out a reference is
    // fine. The values point at static meta-objects, so the hash owns nothing.
    static const QHash<QString, const QMetaObject*> objects = {
        { QStringLiteral("VisualMissionItem"), &VisualMissionItem::staticMetaObject },
        { QStringLiteral("SimpleMissionItem"), &SimpleMissionItem::staticMetaObject },
        { QStringLiteral("TakeoffMissionItem"), &TakeoffMissionItem::staticMetaObject },
        { QStringLiteral("MissionSettingsItem"), &MissionSettingsItem::staticMetaObject },
        { QStringLiteral("MissionItem"), &MissionItem::staticMetaObject },
        { QStringLiteral("Section"), &Section::staticMetaObject },
        { QStringLiteral("CameraSection"), &CameraSection::staticMetaObject },
        { QStringLiteral("SpeedSection"), &SpeedSection::staticMetaObject },
        { QStringLiteral("WaypointLabel"), &WaypointLabel::staticMetaObject },
    };
    return objects;
}

// Each row reads type, name, access and notify signal, with a dash where a property has no notify
// signal. The rows are plain text compared with what the meta-object yields, so a change of type
// spelling, access or order counts as a difference just as a rename does.
QStringList visualItemProperties()
{
    // Two properties can share one signal: readyForSaveText names readyForSaveStateChanged and
    // readyForUploadText names readyForUploadStateChanged. A binding on either text is evaluated
    // again only because of that sharing, which readyTextsFollowTheStates() also checks.
    return {
        "bool homePosition constant -",
        "QGeoCoordinate coordinate read/write coordinateChanged",
        "double amslEntryAlt read-only amslEntryAltChanged",
        "double terrainAltitude read-only terrainAltitudeChanged",
        "QGeoCoordinate exitCoordinate read-only exitCoordinateChanged",
        "double amslExitAlt read-only amslExitAltChanged",
        "bool exitCoordinateSameAsEntry read-only exitCoordinateSameAsEntryChanged",
        "QString commandDescription read-only commandDescriptionChanged",
        "QString commandName read-only commandNameChanged",
        "QString abbreviation read-only abbreviationChanged",
        "bool isCurrentItem read/write isCurrentItemChanged",
        "bool hasCurrentChildItem read/write hasCurrentChildItemChanged",
        "int sequenceNumber read/write sequenceNumberChanged",
        "int displayedSequenceNumber read/write displayedSequenceNumberChanged",
        "int lastSequenceNumber read-only lastSequenceNumberChanged",
        "bool specifiesCoordinate read-only specifiesCoordinateChanged",
        "bool isStandaloneCoordinate read-only isStandaloneCoordinateChanged",
        "bool specifiesAltitudeOnly read-only specifiesAltitudeOnlyChanged",
        "bool isSimpleItem read-only isSimpleItemChanged",
        "bool isTakeoffItem read-only isTakeoffItemChanged",
        "bool isMissionSettingsItem constant -",
        "bool isLandCommand read-only isLandCommandChanged",
        "QString editorQml constant -",
        "QString mapVisualQML constant -",
        "double specifiedFlightSpeed read-only specifiedFlightSpeedChanged",
        "double specifiedGimbalYaw read-only specifiedGimbalYawChanged",
        "double specifiedGimbalPitch read-only specifiedGimbalPitchChanged",
        "double specifiedVehicleYaw read-only specifiedVehicleYawChanged",
        "double missionGimbalYaw read-only missionGimbalYawChanged",
        "double missionVehicleYaw read-only missionVehicleYawChanged",
        "bool flyView constant -",
        "bool wizardMode read/write wizardModeChanged",
        "QString displayTextPromptMapClick constant -",
        "QStringList altitudeModeLabels read-only altitudeModeLabelsChanged",
        "int altitudeModeIndex read-only altitudeModeIndexChanged",
        "OrvaneQmlGlobal::AltitudeMode altitudeMode read/write altitudeModeChanged",
        "QString altitudeModeHelpText read-only altitudeModeHelpTextChanged",
        "PlanMasterController* masterController constant -",
        "ReadyForSaveState readyForSaveState read-only readyForSaveStateChanged",
        "QString readyForSaveText read-only readyForSaveStateChanged",
        "ReadyForUploadState readyForUploadState read-only readyForUploadStateChanged",
        "QString readyForUploadText read-only readyForUploadStateChanged",
        "VisualMissionItem* parentItem read/write parentItemChanged",
        "QmlObjectListModel* childItems constant -",
        "OrvGeoBoundingCube* boundingCube read-only boundingCubeChanged",
        "double altDifference read/write altDifferenceChanged",
        "double altPercent read/write altPercentChanged",
        "double terrainPercent read/write terrainPercentChanged",
        "bool terrainCollision read/write terrainCollisionChanged",
        "double azimuth read/write azimuthChanged",
        "double distance read/write distanceChanged",
        "double distanceFromStart read/write distanceFromStartChanged",
    };
}

// A row holds the access where it is not public, the kind, the return type and the signature.
// Private and protected slots are listed because moc records slots whatever their access, so
// renaming an internal slot means editing this table too.
QStringList visualItemMethods()
{
    // Parameter names are part of the row since a QML signal handler can refer to arguments by
    // name. They need not match the property: displayedSequenceNumberChanged passes its value as
    // sequenceNumber. Signals without a property of their own, such as anyFactChanged and
    // waypointAltitudeClamped, are listed as well, because connections can still use them.
    return {
        "signal void altDifferenceChanged(double altDifference)",
        "signal void altPercentChanged(double altPercent)",
        "signal void terrainPercentChanged(double terrainPercent)",
        "signal void terrainCollisionChanged(bool terrainCollision)",
        "signal void azimuthChanged(double azimuth)",
        "signal void commandDescriptionChanged()",
        "signal void commandNameChanged()",
        "signal void abbreviationChanged()",
        "signal void coordinateChanged(QGeoCoordinate coordinate)",
        "signal void exitCoordinateChanged(QGeoCoordinate exitCoordinate)",
        "signal void distanceChanged(double distance)",
        "signal void distanceFromStartChanged(double distanceFromStart)",
        "signal void isCurrentItemChanged(bool isCurrentItem)",
        "signal void hasCurrentChildItemChanged(bool hasCurrentChildItem)",
        "signal void sequenceNumberChanged(int sequenceNumber)",
        "signal void displayedSequenceNumberChanged(int sequenceNumber)",
        "signal void isSimpleItemChanged(bool isSimpleItem)",
        "signal void isTakeoffItemChanged(bool isTakeoffItem)",
        "signal void isLandCommandChanged()",
        "signal void specifiesCoordinateChanged()",
        "signal void isStandaloneCoordinateChanged()",
        "signal void specifiesAltitudeOnlyChanged()",
        "signal void specifiedFlightSpeedChanged()",
        "signal void specifiedGimbalYawChanged()",
        "signal void specifiedGimbalPitchChanged()",
        "signal void specifiedVehicleYawChanged()",
        "signal void lastSequenceNumberChanged(int sequenceNumber)",
        "signal void missionGimbalYawChanged(double missionGimbalYaw)",
        "signal void missionVehicleYawChanged(double missionVehicleYaw)",
        "signal void terrainAltitudeChanged(double terrainAltitude)",
        "signal void additionalTimeDelayChanged()",
        "signal void boundingCubeChanged()",
        "signal void readyForSaveStateChanged()",
        "signal void readyForUploadStateChanged()",
        "signal void wizardModeChanged(bool wizardMode)",
        "signal void parentItemChanged(VisualMissionItem* parentItem)",
        "signal void amslEntryAltChanged(double alt)",
        "signal void amslExitAltChanged(double alt)",
        "signal void anyFactChanged()",
        "signal void waypointAltitudeClamped()",
        "signal void exitCoordinateSameAsEntryChanged(bool exitCoordinateSameAsEntry)",
        "signal void altitudeModeLabelsChanged()",
        "signal void altitudeModeIndexChanged()",
        "signal void altitudeModeChanged()",
        "signal void altitudeModeHelpTextChanged()",
        "protected slot void _amslEntryAltChanged()",
        "protected slot void _amslExitAltChanged()",
        "protected slot void _reallyUpdateTerrainAltitude()",
        "protected slot void _terrainDataReceived(bool success, QList<double> heights)",
        "private slot void _onDefaultMissionItemAltitudeChanged()",
        "private slot void _updateTerrainAltitude()",
        "method void setAltitudeModeFromIndex(int index)",
    };
}

// Holds only what this class adds; inherited properties such as coordinate stay in the base class
// table. Nine rows name commandChanged as their signal. Eight of them, leaving out command itself,
// form the followers list in simpleItemPropertiesFollowTheCommand(), so a property added under
// that signal belongs in both places.
QStringList simpleItemProperties()
{
    return {
        "QString category read-only commandChanged",
        "bool friendlyEditAllowed read-only friendlyEditAllowedChanged",
        "bool rawEdit read/write rawEditChanged",
        "bool specifiesAltitude read-only commandChanged",
        "Fact* altitude read-only commandChanged",
        "Fact* loiterTime read-only commandChanged",
        "Fact* loiterRadius read-only commandChanged",
        "Fact* amslAltAboveTerrain read-only commandChanged",
        "int command read/write commandChanged",
        "int vavCustomAction read/write vavCustomActionChanged",
        "bool hasLoiterTime read-only commandChanged",
        "bool hasLoiterRadius read-only commandChanged",
        "QStringList vavActionModel read-only vavActionModelChanged",
        "SpeedSection* speedSection read-only speedSectionChanged",
        "CameraSection* cameraSection read-only cameraSectionChanged",
        "QmlObjectListModel* comboboxFacts constant -",
        "QmlObjectListModel* textFieldFacts constant -",
        "QmlObjectListModel* nanFacts constant -",
    };
}

// _terrainDataReceived and _onDefaultMissionItemAltitudeChanged also stand in the base class
// table. Both entries are right, since each class records the slots it declares itself, and a
// lookup by name starts at the derived class and finds this one first.
QStringList simpleItemMethods()
{
    return {
        "signal void commandChanged(int command)",
        "signal void friendlyEditAllowedChanged(bool friendlyEditAllowed)",
        "signal void headingDegreesChanged(double heading)",
        "signal void rawEditChanged(bool rawEdit)",
        "signal void cameraSectionChanged(CameraSection* cameraSection)",
        "signal void speedSectionChanged(SpeedSection* speedSection)",
        "signal void loiterTimeChanged()",
        "signal void vavCustomActionChanged()",
        "signal void vavActionModelChanged()",
        "protected slot void _setupMetaData()",
        "protected slot void _enforceConstraints()",
        "private slot void _terrainDataReceived(bool success, QList<double> heights)",
        "private slot void _onDefaultMissionItemAltitudeChanged()",
        "private slot void _setDirty()",
        "private slot void _sectionDirtyChanged(bool dirty)",
        "private slot void _sendCommandChanged()",
        "private slot void _sendCoordinateChanged()",
        "private slot void _sendFriendlyEditAllowedChanged()",
        "private slot void _altitudeChanged()",
        "private slot void _altitudeModeChanged()",
        "private slot void _terrainAltChanged()",
        "private slot void _updateLastSequenceNumber()",
        "private slot void _rebuildFacts()",
        "private slot void _rebuildTextFieldFacts()",
        "private slot void _possibleAdditionalTimeDelayChanged()",
        "private slot void _setDefaultsForCommand()",
        "private slot void _possibleVehicleYawChanged()",
        "private slot void _setupPermanentMetaDataOnce()",
        "private slot void _handleCommandChanged()",
        "private slot void _updateVavActionModel()",
        "private slot void _manualVavActionUpdate()",
        "method void setMapCenterHintForCommandChange(QGeoCoordinate mapCenter)",
    };
}

// Covers just the slots and signals this class declares. Its direct base is ComplexMissionItem,
// which has no row in interface_data(), so nothing inherited from there is pinned by this table.
QStringList missionSettingsMethods()
{
    return {
        "signal void specifyMissionFlightSpeedChanged(bool specifyMissionFlightSpeed)",
        "signal void missionEndActionChanged()",
        "signal void flyViewHomePositionChanged(QGeoCoordinate coordinate)",
        "private slot void _setDirtyAndUpdateLastSequenceNumber()",
        "private slot void _setDirty()",
        "private slot void _sectionDirtyChanged(bool dirty)",
        "private slot void _updateAltitudeInCoordinate(QVariant value)",
        "private slot void _setHomeAltFromTerrain(double terrainAltitude)",
        "private slot void _setCoordinateWorker(QGeoCoordinate coordinate)",
        "private slot void _updateHomePosition(QGeoCoordinate homePosition)",
        "private slot void _setAltitudeMode()",
        "private slot void _setAltitudeDefaultValue()",
    };
}

// The return type is compared too: specifyGimbalChanged and specifyCameraModeChanged read "signal
// bool", while the other two signals read "signal void". Changing a return type in the class
// changes the row even when no caller uses the value.
QStringList cameraSectionMethods()
{
    return {
        "signal bool specifyGimbalChanged(bool specifyGimbal)",
        "signal bool specifyCameraModeChanged(bool specifyCameraMode)",
        "signal void specifiedGimbalYawChanged(double gimbalYaw)",
        "signal void specifiedGimbalPitchChanged(double gimbalPitch)",
        "private slot void _setDirty()",
        "private slot void _setDirtyAndUpdateItemCount()",
        "private slot void _updateSpecifiedGimbalYaw()",
        "private slot void _updateSpecifiedGimbalPitch()",
        "private slot void _specifyChanged()",
        "private slot void _updateSettingsSpecified()",
        "private slot void _cameraActionChanged()",
        "private slot void _dirtyIfSpecified()",
    };
}

} // namespace

// QtTest finds the private slots through the meta-object and runs them itself: initTestCase() once
// at the start, init() before each test function and again before each of its data rows,
// cleanupTestCase() once at the end. A slot ending in _data fills the table for the slot of the
// same name without that ending, so the two must be renamed together.
class MissionItemInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void interface_data();
    void interface();
    void missionSettingsItemAnswers();
    void simpleItemPropertiesFollowTheCommand_data();
    void simpleItemPropertiesFollowTheCommand();
    void readyTextsFollowTheStates();
    void waypointLabelTravelsAsAValue();

private:
    // Shared by all tests and started and stopped explicitly, not by construction, so its state
    // carries over from one test to the next except for what init() resets.
    PlanItemTestBed _bed;
    // A pointer, because the tree can be built only once the bed has been started and has to go
    // before the bed is stopped. Declared after _bed, it would also be destroyed first.
    std::unique_ptr<MissionCommandTree> _tree;
};

void MissionItemInterfacesTest::initTestCase()
{
    _bed.start();
    // The tree is given a raw pointer taken from the bed, so the bed has to be started first and
    // must keep its plugins for as long as the tree exists.
    _tree = std::make_unique<MissionCommandTree>(_bed.plugins.get());
}

void MissionItemInterfacesTest::cleanupTestCase()
{
    // Reverse order of initTestCase(): the tree goes while the bed that supplied its pointer is
    // still running.
    _tree.reset();
    _bed.stop();
}

// Runs before every data row too, so the four command rows of
// simpleItemPropertiesFollowTheCommand() each begin with a freshly reset bed instead of what the
// previous row left.
void MissionItemInterfacesTest::init()
{
    _bed.resetForEditing();
}

// One row per class, with the class name as tag. The values streamed into a row are matched to the
// columns by position and must have the column's exact type, so an empty table is written as
// QStringList() and cannot be left out.
void MissionItemInterfacesTest::interface_data()
{
    QTest::addColumn<QString>("superClass");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("enums");

    // Enumerators are listed with their numbers because QML and toInt() see the value, not the
    // name. Inserting a state in the middle would shift the later ones: a new entry after
    // ReadyForSave would turn NotReadyForSaveTerrain from 1 into 2 and fail this row.
    QTest::newRow("VisualMissionItem") << "DirtyState" << visualItemProperties() << visualItemMethods()
        << QStringList {
               "enum ReadyForSaveState ReadyForSave=0 NotReadyForSaveTerrain=1 NotReadyForSaveData=2 NotReadyForSaveGlobalPositionInvalid=3",
               "enum ReadyForUploadState ReadyForUpload=0 NotReadyForUploadTerrain=1 NotReadyForUploadData=2 NotReadyForUploadGlobalPositionInvalid=3",
           };
    // The second column is the direct base class only. With the next row it spells out the chain
    // TakeoffMissionItem, SimpleMissionItem, VisualMissionItem, DirtyState, one step for each row.
    QTest::newRow("SimpleMissionItem") << "VisualMissionItem" << simpleItemProperties() << simpleItemMethods()
        << QStringList { "enum VavCustomAction PayloadDropOpenBothDoors=0 PayloadDropOpenRightDoor=1 PayloadDropOpenLeftDoor=2 TurnRadioOff=3 TurnRadiOn=4" };
    QTest::newRow("TakeoffMissionItem") << "SimpleMissionItem"
        << QStringList {
               "QGeoCoordinate launchCoordinate read/write launchCoordinateChanged",
               "bool launchTakeoffAtSameLocation read/write launchTakeoffAtSameLocationChanged",
           }
        << QStringList {
               "signal void launchCoordinateChanged(QGeoCoordinate launchCoordinate)",
               "signal void launchTakeoffAtSameLocationChanged(bool launchTakeoffAtSameLocation)",
               "private slot void _terrainDataReceived(bool success, QList<double> heights)",
               "private slot void _reallyUpdateTerrainAltitude()",
               "private slot void _sampleTerrainFromLandedVehicle()",
               "private slot void _vehicleFlyingChanged(bool flying)",
               "private slot void _setupMetaData()",
               "method void setConstrainedTakeoff(QGeoCoordinate point)",
           }
        << QStringList();
    // cameraSection and speedSection are constant here, whereas SimpleMissionItem gives both a
    // notify signal. A binding on the settings item reads the section once and then relies on the
    // signals of the section itself.
    QTest::newRow("MissionSettingsItem") << "ComplexMissionItem"
        << QStringList {
               "Fact* missionAltitude constant -",
               "Fact* plannedHomePositionAltitude constant -",
               "Fact* missionEndAction constant -",
               "CameraSection* cameraSection constant -",
               "SpeedSection* speedSection constant -",
               "QGeoCoordinate flyViewHomePosition read/write flyViewHomePositionChanged",
           }
        << missionSettingsMethods()
        << QStringList { "enum MissionEndAction Hold=0 Land=1 ReturnToLaunch=2" };
    // This class sits directly on QObject and declares no properties, hence the empty list in the
    // second place. Without it the method rows would land in the properties column.
    QTest::newRow("MissionItem") << "QObject" << QStringList()
        << QStringList {
               "signal void isCurrentItemChanged(bool isCurrentItem)",
               "signal void sequenceNumberChanged(int sequenceNumber)",
               "signal void displayedSequenceNumberChanged(int sequenceNumber)",
               "signal void specifiedFlightSpeedChanged(double flightSpeed)",
               "signal void specifiedGimbalYawChanged(double gimbalYaw)",
               "signal void specifiedGimbalPitchChanged(double gimbalPitch)",
               "private slot void _param1Changed(QVariant value)",
               "private slot void _param2Changed(QVariant value)",
               "private slot void _param3Changed(QVariant value)",
           }
        << QStringList();
    // available and settingsSpecified are declared once here. The CameraSection and SpeedSection
    // rows do not repeat them, as each table covers a single level of the hierarchy.
    QTest::newRow("Section") << "DirtyState"
        << QStringList {
               "bool available read/write availableChanged",
               "bool settingsSpecified read-only settingsSpecifiedChanged",
           }
        << QStringList {
               "signal void availableChanged(bool available)",
               "signal void settingsSpecifiedChanged(bool settingsSpecified)",
               "signal void itemCountChanged(int itemCount)",
           }
        << QStringList();
    // The enumeration is one row written as two adjacent string literals, which the language
    // joins. The blank after StopTakingPhotos=3 is needed; without it the text would run on as
    // "3TakeVideo=4" and no longer match.
    QTest::newRow("CameraSection") << "Section"
        << QStringList {
               "bool specifyGimbal read/write specifyGimbalChanged",
               "Fact* gimbalPitch constant -",
               "Fact* gimbalYaw constant -",
               "Fact* cameraAction constant -",
               "Fact* cameraPhotoIntervalTime constant -",
               "Fact* cameraPhotoIntervalDistance constant -",
               "bool cameraModeSupported constant -",
               "bool specifyCameraMode read/write specifyCameraModeChanged",
               "Fact* cameraMode constant -",
           }
        << cameraSectionMethods()
        << QStringList { "enum CameraAction CameraActionNone=0 TakePhotosIntervalTime=1 TakePhotoIntervalDistance=2 StopTakingPhotos=3 "
                         "TakeVideo=4 StopTakingVideo=5 TakePhoto=6" };
    QTest::newRow("SpeedSection") << "Section"
        << QStringList {
               "bool specifyFlightSpeed read/write specifyFlightSpeedChanged",
               "Fact* flightSpeed constant -",
           }
        << QStringList {
               "signal void specifyFlightSpeedChanged(bool specifyFlightSpeed)",
               "signal void specifiedFlightSpeedChanged(double flightSpeed)",
               "private slot void _updateSpecifiedFlightSpeed()",
           }
        << QStringList();
    // A gadget with no base has a null superClass(), which interface() turns into an empty string,
    // hence the empty first column. Gadgets have no signals either, so even the writable
    // properties show a dash and the method list is empty.
    QTest::newRow("WaypointLabel") << ""
        << QStringList {
               "QGeoCoordinate location read/write -",
               "QString time read/write -",
               "QString stationTime read/write -",
               "QString distance read/write -",
               "int heading read/write -",
               "bool offline read/write -",
           }
        << QStringList() << QStringList();
}

// Compares one class with its row: identity and base first, then properties, methods and
// enumerations. Each check returns from the function when it fails, so a row reports its first
// difference only, and a method change stays hidden until the property table matches again.
void MissionItemInterfacesTest::interface()
{
    QFETCH(QString, superClass);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, enums);
    const QString className = QString::fromLatin1(QTest::currentDataTag());
    // value() returns a null pointer for a tag that has no entry, and the check below leaves the
    // function before that pointer is used.
    const QMetaObject* mo = metaObjects().value(className);
    QVERIFY(mo);
    // Guards the hash itself: an entry that paired the name Section with the meta-object of
    // CameraSection would be caught here and not as a puzzling table difference further down.
    QCOMPARE(QString::fromLatin1(mo->className()), className);
    // superClass() is null at the root of a hierarchy, so it is tested before className() is
    // called. The null QString used in that case compares equal to the empty text in the
    // WaypointLabel row.
    QCOMPARE(mo->superClass() ? QString::fromLatin1(mo->superClass()->className()) : QString(), superClass);
    QVERIFY(metatable::sameRows(metatable::propertyRows(*mo), properties, mo->className()));
    // Only the expected method rows go through canonicalMethodRows(), together with the class
    // name; the expected property and enumeration rows are compared as they are written above.
    QVERIFY(metatable::sameRows(metatable::methodRows(*mo), metatable::canonicalMethodRows(methods, className), mo->className()));
    QVERIFY(metatable::sameRows(metatable::enumRows(*mo), enums, mo->className()));
}

// Read as QML reads them: the mission settings item is the plan's start, has a
// coordinate, names no pattern, and answers the planned home altitude for every AMSL
// query.
void MissionItemInterfacesTest::missionSettingsItemAnswers()
{
    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    // Declared after plan, so it is destroyed first and never outlives the controller it was
    // given.
    MissionSettingsItem settings(&plan, false, nullptr);
    // The two altitudes differ on purpose of the check: 417.0 arrives with the coordinate and
    // 421.5 is then set on the planned home altitude. The later reads expect 421.5 everywhere,
    // which shows that the planned home altitude is the one that answers.
    settings.setCoordinate(QGeoCoordinate(47.3, 8.5, 417.0));
    settings.plannedHomePositionAltitude()->setRawValue(421.5);

    // property() goes by name through the meta-object. For an unknown name it returns an invalid
    // QVariant, which converts to false, 0 or an empty text, so these names have to stay in step
    // with the rows of visualItemProperties().
    QCOMPARE(settings.property("isMissionSettingsItem").toBool(), true);
    QCOMPARE(settings.property("specifiesCoordinate").toBool(), true);
    QCOMPARE(settings.property("isSimpleItem").toBool(), false);
    QCOMPARE(settings.property("isStandaloneCoordinate").toBool(), false);
    QCOMPARE(settings.property("specifiesAltitudeOnly").toBool(), false);
    QCOMPARE(settings.property("exitCoordinateSameAsEntry").toBool(), true);
    QCOMPARE(settings.property("terrainCollision").toBool(), false);
    QCOMPARE(settings.property("mapVisualQML").toString(), QStringLiteral("SimpleItemMapVisual.qml"));
    QCOMPARE(settings.property("commandName").toString(), QStringLiteral("Mission Settings"));
    QCOMPARE(settings.property("commandDescription").toString(), QStringLiteral("Mission Start"));
    // patternName(), isSingleItem() and additionalTimeDelay() are called directly because no
    // property row exposes them.
    QCOMPARE(settings.patternName(), QString());
    QCOMPARE(settings.isSingleItem(), true);
    QCOMPARE(settings.additionalTimeDelay(), 0.0);

    const QGeoCoordinate home = settings.coordinate();
    QCOMPARE(home.altitude(), 421.5);
    // Equality of QGeoCoordinate includes the altitude, so the exit coordinate must carry 421.5 as
    // well as the same latitude and longitude.
    QCOMPARE(settings.property("exitCoordinate").value<QGeoCoordinate>(), home);
    QCOMPARE(settings.property("amslEntryAlt").toDouble(), 421.5);
    QCOMPARE(settings.property("amslExitAlt").toDouble(), 421.5);
    QCOMPARE(settings.minAMSLAltitude(), 421.5);
    QCOMPARE(settings.maxAMSLAltitude(), 421.5);

    // A new altitude for the whole mission leaves the planned home alone.
    settings.applyNewAltitude(900.0);
    QCOMPARE(settings.amslEntryAlt(), 421.5);
}

// None of the commands is the waypoint a new item starts with, so setCommand() makes a real change
// in each row. Time and radius are separate answers: an unlimited loiter has a radius but no time,
// a timed loiter has both, and the last two commands have neither, nor an altitude.
void MissionItemInterfacesTest::simpleItemPropertiesFollowTheCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("specifiesAltitude");
    QTest::addColumn<bool>("hasLoiterTime");
    QTest::addColumn<bool>("hasLoiterRadius");
    // The cast to int is required: the column is declared as int, and QtTest rejects a value of
    // the enumeration's own type.
    QTest::newRow("loiter for a time") << int(MAV_CMD_NAV_LOITER_TIME) << true << true << true;
    QTest::newRow("unlimited loiter") << int(MAV_CMD_NAV_LOITER_UNLIM) << true << false << true;
    QTest::newRow("change speed") << int(MAV_CMD_DO_CHANGE_SPEED) << false << false << false;
    QTest::newRow("return to launch") << int(MAV_CMD_NAV_RETURN_TO_LAUNCH) << false << false << false;
}

// Every property notified by commandChanged reads its new value when that signal comes,
// as a QML binding does.
void MissionItemInterfacesTest::simpleItemPropertiesFollowTheCommand()
{
    QFETCH(int, command);
    QFETCH(bool, specifiesAltitude);
    QFETCH(bool, hasLoiterTime);
    QFETCH(bool, hasLoiterRadius);

    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_FIXED_WING));
    auto* item = new SimpleMissionItem(&plan, false, false, &plan);
    // Fixes the starting point so that a change can be seen. From here the timed loiter turns
    // hasLoiterTime from false to true, and change speed turns specifiesAltitude from true to
    // false; a value read too early would still show the old answer.
    QCOMPARE(item->command(), int(MAV_CMD_NAV_WAYPOINT));
    QVERIFY(item->specifiesAltitude());
    QVERIFY(!item->hasLoiterTime());

    const QStringList followers = { QStringLiteral("category"), QStringLiteral("specifiesAltitude"), QStringLiteral("altitude"),
                                    QStringLiteral("loiterTime"), QStringLiteral("loiterRadius"),
                                    QStringLiteral("amslAltAboveTerrain"), QStringLiteral("hasLoiterTime"),
                                    QStringLiteral("hasLoiterRadius") };
    const QMetaObject* mo = item->metaObject();
    QHash<QString, QVariant> seen;
    // The reads happen inside the signal, at the moment a binding would make them, so a member
    // updated only after the emission would show its old value. Sender and context are the same
    // object in one thread, so the connection is direct and the handler has finished before
    // setCommand() returns. The locals are captured by reference.
    connect(item, &SimpleMissionItem::commandChanged, item, [&]() {
        for (const QString& name : followers) {
            const QMetaProperty property = mo->property(mo->indexOfProperty(name.toLatin1().constData()));
            // A failing comparison leaves only the lambda, not the test function. The names after
            // it are then not read, and the size check after setCommand() fails as well.
            QCOMPARE(QString::fromLatin1(property.notifySignal().name()), QStringLiteral("commandChanged"));
            // Keyed by name, so if the signal comes more than once the last reading replaces the
            // earlier one and the hash still holds at most eight entries.
            seen.insert(name, property.read(item));
        }
    });
    item->setCommand(command);
    // Proves that the handler ran to its end. With no signal the hash would be empty, and the
    // invalid variants it returned would convert to false, which is just what the change speed row
    // expects.
    QCOMPARE(seen.size(), followers.size());
    QCOMPARE(seen.value(QStringLiteral("specifiesAltitude")).toBool(), specifiesAltitude);
    QCOMPARE(seen.value(QStringLiteral("hasLoiterTime")).toBool(), hasLoiterTime);
    QCOMPARE(seen.value(QStringLiteral("hasLoiterRadius")).toBool(), hasLoiterRadius);
    // Sets the value seen during the signal against the one the item gives after setCommand() has
    // returned; they must agree, because a binding gets no further commandChanged to correct
    // itself.
    QCOMPARE(seen.value(QStringLiteral("category")).toString(), item->category());
    // Compares pointers, not values: QML must have been handed the very Fact object the item uses,
    // or an edit would go to another one.
    QCOMPARE(seen.value(QStringLiteral("loiterTime")).value<Fact*>(), item->loiterTimeFact());
    QCOMPARE(seen.value(QStringLiteral("loiterRadius")).value<Fact*>(), item->loiterRadiusFact());
    QCOMPARE(seen.value(QStringLiteral("altitude")).value<Fact*>(), item->altitude());
}

// The texts of the two ready states are read again with the state's signal.
void MissionItemInterfacesTest::readyTextsFollowTheStates()
{
    const QMetaObject& mo = VisualMissionItem::staticMetaObject;
    const QMetaProperty saveText = mo.property(mo.indexOfProperty("readyForSaveText"));
    const QMetaProperty uploadText = mo.property(mo.indexOfProperty("readyForUploadText"));
    // Compares the signals as meta-methods. If the text had a signal of its own, a state change
    // could leave an old text on display beside the new state.
    QCOMPARE(saveText.notifySignal(), mo.property(mo.indexOfProperty("readyForSaveState")).notifySignal());
    QCOMPARE(uploadText.notifySignal(), mo.property(mo.indexOfProperty("readyForUploadState")).notifySignal());

    PlanMasterController plan(_bed.vehicle(MAV_AUTOPILOT_PX4, MAV_TYPE_QUADROTOR));
    auto* item = new SimpleMissionItem(&plan, false, false, &plan);
    // A new item is ready for both, which is 0 in either enumeration. The property is read as an
    // int, the form in which QML compares it.
    QCOMPARE(item->property("readyForSaveState").toInt(), int(VisualMissionItem::ReadyForSave));
    QCOMPARE(item->property("readyForUploadState").toInt(), int(VisualMissionItem::ReadyForUpload));
    // The expected text comes from the getter and not from a literal, so the wording can change
    // without touching this test.
    QCOMPARE(item->property("readyForSaveText").toString(), item->readyForSaveText());
    QCOMPARE(item->property("readyForUploadText").toString(), item->readyForUploadText());
}

// A label is written and read through its meta-object, as QML does, and travels in lists.
void MissionItemInterfacesTest::waypointLabelTravelsAsAValue()
{
    WaypointLabel label;
    const QMetaObject& mo = WaypointLabel::staticMetaObject;
    const QMetaProperty time = mo.property(mo.indexOfProperty("time"));
    const QMetaProperty heading = mo.property(mo.indexOfProperty("heading"));
    const QMetaProperty location = mo.property(mo.indexOfProperty("location"));
    // A gadget is not a QObject and has no setProperty(), so values go through QMetaProperty with
    // the address of the object. writeOnGadget() returns false when the value cannot be written,
    // which is why each write is checked.
    QVERIFY(time.writeOnGadget(&label, QStringLiteral("00:03:20")));
    QVERIFY(heading.writeOnGadget(&label, 275));
    // QGeoCoordinate has no implicit conversion to QVariant, unlike the text and the number above,
    // so it is wrapped explicitly.
    QVERIFY(location.writeOnGadget(&label, QVariant::fromValue(QGeoCoordinate(47.1, 8.2, 30))));
    QCOMPARE(time.readOnGadget(&label).toString(), QStringLiteral("00:03:20"));
    QCOMPARE(heading.readOnGadget(&label).toInt(), 275);
    QCOMPARE(location.readOnGadget(&label).value<QGeoCoordinate>(), QGeoCoordinate(47.1, 8.2, 30));

    // Labels travel as values: a list of them as a registered type.
    QVERIFY(QMetaType::type("WaypointLabel") != QMetaType::UnknownType);
    // The list needs its own registration under this exact spelling; that of the element does not
    // cover it. Both lookups must stay ahead of the fromValue() call below, which registers the
    // list type by itself and would make a later lookup succeed in any case.
    QVERIFY(QMetaType::type("QList<WaypointLabel>") != QMetaType::UnknownType);
    const QVariant copy = QVariant::fromValue(QList<WaypointLabel> { label });
    // value() hands back a list of copies, so the reads below show that the fields survive the
    // trip through QVariant and are not read from the original label.
    const QList<WaypointLabel> labels = copy.value<QList<WaypointLabel>>();
    // Checked before first() is used, since that call needs a list that is not empty.
    QCOMPARE(labels.size(), 1);
    QCOMPARE(time.readOnGadget(&labels.first()).toString(), QStringLiteral("00:03:20"));
    QCOMPARE(heading.readOnGadget(&labels.first()).toInt(), 275);
}

// Provides main(), which creates the application object and runs the slots of the class. The moc
// output is included after it because a class with Q_OBJECT declared in a .cpp file needs its
// generated code in the same unit, after the class definition.
QTEST_MAIN(MissionItemInterfacesTest)
#include "tst_MissionItemInterfaces.moc"
