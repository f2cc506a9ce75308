/*
 * Gives QML the switches, colours, URLs and lists through which a build shapes its user interface.
 * No property has a WRITE function, so a value changes only when a getter returns something else.
 * The READ getters are virtual, so a subclass overrides the getter alone and the property declared
 * here picks it up. A CONSTANT property gives QML no notice of change, so its getter must return
 * the same answer for the object's lifetime. For a property with a NOTIFY signal, the subclass
 * emits that signal once its getter returns the new value.
 */
#pragma once

#include "QmlComponentInfo.h"

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QUrl>

/// Which parts of the user interface a build shows and which QML files it uses.
/// Every option is a virtual getter; a build overrides the ones it changes.
class OrvOptions : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool combineSettingsAndSetup READ combineSettingsAndSetup CONSTANT)
    Q_PROPERTY(double toolbarHeightMultiplier READ toolbarHeightMultiplier CONSTANT)
    Q_PROPERTY(bool enablePlanViewSelector READ enablePlanViewSelector CONSTANT)
    Q_PROPERTY(CustomInstrumentWidget* instrumentWidget READ instrumentWidget CONSTANT)
    Q_PROPERTY(QUrl flyViewOverlay READ flyViewOverlay CONSTANT)
    Q_PROPERTY(QUrl planViewOverlay READ planViewOverlay CONSTANT)
    Q_PROPERTY(QUrl mgrsOverlay READ mgrsOverlay CONSTANT)
    Q_PROPERTY(QUrl customMapOverlay READ customMapOverlay CONSTANT)
    Q_PROPERTY(QUrl preFlightChecklistUrl READ preFlightChecklistUrl CONSTANT)
    Q_PROPERTY(QUrl mainToolbarUrl READ mainToolbarUrl CONSTANT)
    Q_PROPERTY(QUrl planToolbarUrl READ planToolbarUrl CONSTANT)
    Q_PROPERTY(QColor toolbarBackgroundLight READ toolbarBackgroundLight CONSTANT)
    Q_PROPERTY(QColor toolbarBackgroundDark READ toolbarBackgroundDark CONSTANT)
    Q_PROPERTY(QUrl planToolbarIndicatorsUrl READ planToolbarIndicatorsUrl CONSTANT)
    Q_PROPERTY(bool showSensorCalibrationCompass READ showSensorCalibrationCompass NOTIFY showSensorCalibrationCompassChanged)
    Q_PROPERTY(bool showSensorCalibrationGyro READ showSensorCalibrationGyro NOTIFY showSensorCalibrationGyroChanged)
    Q_PROPERTY(bool showSensorCalibrationAccel READ showSensorCalibrationAccel NOTIFY showSensorCalibrationAccelChanged)
    Q_PROPERTY(bool showSensorCalibrationLevel READ showSensorCalibrationLevel NOTIFY showSensorCalibrationLevelChanged)
    Q_PROPERTY(bool showSensorCalibrationAirspeed READ showSensorCalibrationAirspeed NOTIFY showSensorCalibrationAirspeedChanged)
    Q_PROPERTY(bool sensorsHaveFixedOrientation READ sensorsHaveFixedOrientation CONSTANT)
    Q_PROPERTY(bool wifiReliableForCalibration READ wifiReliableForCalibration CONSTANT)
    Q_PROPERTY(bool showFirmwareUpgrade READ showFirmwareUpgrade NOTIFY showFirmwareUpgradeChanged)
    Q_PROPERTY(QString firmwareUpgradeSingleURL READ firmwareUpgradeSingleURL CONSTANT)
    Q_PROPERTY(bool guidedBarShowEmergencyStop READ guidedBarShowEmergencyStop NOTIFY guidedBarShowEmergencyStopChanged)
    Q_PROPERTY(bool guidedBarShowOrbit READ guidedBarShowOrbit NOTIFY guidedBarShowOrbitChanged)
    Q_PROPERTY(bool guidedBarShowROI READ guidedBarShowROI NOTIFY guidedBarShowROIChanged)
    Q_PROPERTY(bool missionWaypointsOnly READ missionWaypointsOnly NOTIFY missionWaypointsOnlyChanged)
    Q_PROPERTY(bool multiVehicleEnabled READ multiVehicleEnabled NOTIFY multiVehicleEnabledChanged)
    Q_PROPERTY(bool showOfflineMapExport READ showOfflineMapExport NOTIFY showOfflineMapExportChanged)
    Q_PROPERTY(bool showOfflineMapImport READ showOfflineMapImport NOTIFY showOfflineMapImportChanged)
    Q_PROPERTY(bool useMobileFileDialog READ useMobileFileDialog CONSTANT)
    Q_PROPERTY(bool showMissionStatus READ showMissionStatus CONSTANT)
    Q_PROPERTY(bool guidedActionsRequireRCRSSI READ guidedActionsRequireRCRSSI CONSTANT)
    Q_PROPERTY(bool showMissionAbsoluteAltitude READ showMissionAbsoluteAltitude NOTIFY showMissionAbsoluteAltitudeChanged)
    Q_PROPERTY(bool showSimpleMissionStart READ showSimpleMissionStart NOTIFY showSimpleMissionStartChanged)
    Q_PROPERTY(bool disableVehicleConnection READ disableVehicleConnection CONSTANT)
    Q_PROPERTY(float devicePixelRatio READ devicePixelRatio NOTIFY devicePixelRatioChanged)
    Q_PROPERTY(float devicePixelDensity READ devicePixelDensity NOTIFY devicePixelDensityChanged)
    Q_PROPERTY(bool showMavlinkLogOptions READ showMavlinkLogOptions CONSTANT)
    Q_PROPERTY(bool enableMultiVehicleList READ enableMultiVehicleList CONSTANT)
    Q_PROPERTY(bool enableMapScale READ enableMapScale CONSTANT)
    Q_PROPERTY(bool enableSaveMainWindowPosition READ enableSaveMainWindowPosition CONSTANT)
    Q_PROPERTY(QStringList surveyBuiltInPresetNames READ surveyBuiltInPresetNames CONSTANT)
    Q_PROPERTY(QUrl missionSettingsEditorUrl READ missionSettingsEditorUrl CONSTANT)
    Q_PROPERTY(QUrl warningDialog READ warningDialog CONSTANT)
    Q_PROPERTY(QUrl emergencyActionsDialog READ emergencyActionsDialog CONSTANT)
public:
    // Constructing an instance also registers the widget type with QML, so one must exist before
    // QML that names CustomInstrumentWidget is loaded. With a null parent the creator has to
    // delete the object.
    explicit OrvOptions(QObject* parent = nullptr);

    // The getters from here to showMissionStatus() are not const, unlike the later ones. An
    // override that adds const is a different function, and the property would go on calling this
    // one; writing override lets the compiler catch it.
    virtual bool combineSettingsAndSetup() { return false; }
    virtual double toolbarHeightMultiplier() { return 1.0; }
    virtual bool enablePlanViewSelector() { return true; }
    // Returns the same pointer on each call, as the CONSTANT property requires. An override that
    // built a new widget per call would break that and pile up objects.
    virtual CustomInstrumentWidget* instrumentWidget();
    virtual bool showMissionStatus() { return true; }
    // An empty QUrl names no file, so the base class supplies no overlay; the same holds for the
    // next three getters.
    virtual QUrl flyViewOverlay() const { return QUrl(); }
    virtual QUrl planViewOverlay() const { return QUrl(); }
    virtual QUrl mgrsOverlay() const { return QUrl(); }
    virtual QUrl customMapOverlay() const { return QUrl(); }
    virtual QUrl preFlightChecklistUrl() const { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/PreFlightCheckList.qml")); }
    virtual QUrl mainToolbarUrl() const { return QUrl(QStringLiteral("qrc:/toolbar/MainToolBar.qml")); }
    virtual QUrl planToolbarUrl() const { return QUrl(QStringLiteral("qrc:/qml/PlanToolBar.qml")); }
    // The fourth argument is alpha out of 255: 204 gives 80% opaque white here, and 192 gives
    // about 75% opaque black for the dark variant.
    virtual QColor toolbarBackgroundLight() const { return QColor(255, 255, 255, 204); }
    virtual QColor toolbarBackgroundDark() const { return QColor(0, 0, 0, 192); }
    // Relative, unlike the qrc URLs around it, so the file it names depends on the base URL it is
    // resolved against. Plain QUrl keeps it relative; QUrl::fromUserInput would take a name
    // without a scheme for an http address.
    virtual QUrl planToolbarIndicatorsUrl() const { return QUrl(QStringLiteral("PlanToolBar.qml")); }
    virtual bool showSensorCalibrationCompass() const { return true; }
    virtual bool showSensorCalibrationGyro() const { return true; }
    virtual bool showSensorCalibrationAccel() const { return true; }
    // The one calibration flag of the five that is off by default; a build has to override it to
    // turn it on.
    virtual bool showSensorCalibrationLevel() const { return false; }
    virtual bool showSensorCalibrationAirspeed() const { return true; }
    virtual bool wifiReliableForCalibration() const { return false; }
    virtual bool sensorsHaveFixedOrientation() const { return false; }
    virtual bool showFirmwareUpgrade() const { return true; }
    virtual bool guidedBarShowEmergencyStop() const { return true; }
    virtual bool guidedBarShowOrbit() const { return true; }
    virtual bool guidedBarShowROI() const { return true; }
    virtual bool missionWaypointsOnly() const { return false; }
    // Independent of enableMultiVehicleList() below: overriding one leaves the other true. Only
    // this one can announce a change at run time.
    virtual bool multiVehicleEnabled() const { return true; }
    virtual bool guidedActionsRequireRCRSSI() const { return false; }
    virtual bool showOfflineMapExport() const { return true; }
    virtual bool showOfflineMapImport() const { return true; }
    virtual bool showMissionAbsoluteAltitude() const { return false; }
    virtual bool showSimpleMissionStart() const { return false; }
    virtual bool disableVehicleConnection() const { return false; }
    virtual bool showMavlinkLogOptions() const { return true; }
    virtual bool enableMultiVehicleList() const { return true; }
    virtual bool enableMapScale() const { return true; }
    virtual bool enableSaveMainWindowPosition() const { return true; }
    virtual QStringList surveyBuiltInPresetNames() const { return QStringList(); }
    virtual QUrl missionSettingsEditorUrl() const { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/MissionSettingsEditor.qml")); }
    virtual QUrl warningDialog() const { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/Orvane/Widgets/WarningDialog.qml")); }
    virtual QUrl emergencyActionsDialog() const { return QUrl::fromUserInput(QStringLiteral("qrc:/maintoolbar/EmergencyActionsDialog.qml")); }
    // The default does not look at the platform, so a build that needs true must override it.
    virtual bool useMobileFileDialog() const { return false; }
    virtual QString firmwareUpgradeSingleURL() const { return QString(); }
    // Zero is not a usable scale, so a reader must test for it before multiplying or dividing. The
    // same goes for devicePixelDensity().
    virtual float devicePixelRatio() const { return 0; }
    virtual float devicePixelDensity() const { return 0; }

signals:
    // The base class emits none of these signals, since its getters return fixed values. The bool
    // carries the new value and must match what the getter returns at that moment, because QML
    // bindings read the property again.
    void showSensorCalibrationCompassChanged(bool show);
    void showSensorCalibrationGyroChanged(bool show);
    void showSensorCalibrationAccelChanged(bool show);
    void showSensorCalibrationLevelChanged(bool show);
    void showSensorCalibrationAirspeedChanged(bool show);
    void showFirmwareUpgradeChanged(bool show);
    void guidedBarShowEmergencyStopChanged(bool show);
    void guidedBarShowOrbitChanged(bool show);
    void guidedBarShowROIChanged(bool show);
    void missionWaypointsOnlyChanged(bool missionWaypointsOnly);
    void multiVehicleEnabledChanged(bool multiVehicleEnabled);
    // From here on the signals carry no value, so a connected C++ slot has to call the getter to
    // learn the new state.
    void showOfflineMapExportChanged();
    void showOfflineMapImportChanged();
    void showMissionAbsoluteAltitudeChanged();
    void showSimpleMissionStartChanged();
    void devicePixelRatioChanged();
    void devicePixelDensityChanged();

private:
    // Null until the base instrumentWidget() is first called, and still null if an override never
    // calls it. The widget is a child of this object and is destroyed with it, so it needs no
    // delete here.
    CustomInstrumentWidget* _defaultInstrumentWidget = nullptr;
};
