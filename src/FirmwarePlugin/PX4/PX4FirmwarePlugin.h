/*
 * Describes PX4 to the rest of the program through overrides of the general firmware interface.
 * Mode names live in constant string members; the rows of the mode table point at those strings,
 * and inline accessors map general roles such as pause or return to one of them. Most calls
 * receive the vehicle as an argument, so the plugin's own fields hold just the table and the
 * names, while state belonging to one vehicle sits in the separate instance data object. Parameter
 * metadata passes through in stages: a file is loaded into an object, and that object is handed
 * back in for lookups.
 */
#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include "FirmwarePlugin.h"

// Per-vehicle data of the PX4 plugin, owned by its vehicle.
class PX4FirmwarePluginInstanceData : public QObject
{
    Q_OBJECT

public:
    // The parent given here deletes this object with itself, by the usual QObject ownership, so it
    // needs no separate delete.
    explicit PX4FirmwarePluginInstanceData(QObject* parent = nullptr) : QObject(parent) {}

    // Starts false for each new instance, so a warning shown for one vehicle does not silence the
    // warning for another.
    bool versionNotified = false;   // the firmware-version warning has been shown
};

// The firmware plugin of PX4 autopilots: PX4's mode table and its encoding in the
// heartbeat's custom mode, guided commands, limits from PX4's parameters, capabilities
// and the firmware version check.
class PX4FirmwarePlugin : public FirmwarePlugin
{
    Q_OBJECT

public:
    PX4FirmwarePlugin();
    // Nothing has to be released by hand: the table rows hold plain pointers to strings that are
    // members of the same object.
    ~PX4FirmwarePlugin() override = default;

    // One row of the mode table. The name points at one of the plugin's names.
    struct FlightModeInfo_t {
        // PX4 groups several automatic modes under one main mode and tells them apart by the sub
        // mode, so both bytes are needed to identify such a mode.
        uint8_t         main_mode;
        uint8_t         sub_mode;
        // Not owned by the row. It stays valid as long as the plugin that holds the string, so a
        // copied row must not outlive that plugin.
        const QString*  name;
        bool            canBeSet;
        // Two independent flags rather than one vehicle kind, so a single row can apply to fixed
        // wings and multirotors alike.
        bool            fixedWing;
        bool            multiRotor;
    };

    // ---- flight modes ----
    QStringList flightModes(Vehicle* vehicle) override;
    // Turns the numbers from a heartbeat into a name; setFlightMode goes the other way and hands
    // its numbers back through the two pointers.
    QString     flightMode(uint8_t baseMode, uint32_t customMode) const override;
    bool        setFlightMode(const QString& flightMode, uint8_t* baseMode, uint32_t* customMode) override;
    bool        isGuidedMode(const Vehicle* vehicle) const override;
    QStringList joystickFlightModes(Vehicle* vehicle) override;
    // The MAVLink high-latency message has 16 bits for the custom mode where the heartbeat has 32,
    // so the value is widened here to the size that flightMode takes.
    uint32_t    highLatencyCustomModeTo32Bits(uint16_t hlCustomMode) override;

    // These accessors return names, not numbers. Several roles may share a mode: pausing and going
    // to a location both answer with the hold mode, so code comparing names cannot tell those two
    // roles apart.
    QString pauseFlightMode() const override        { return _holdFlightMode; }
    QString missionFlightMode() const override      { return _missionFlightMode; }
    QString rtlFlightMode() const override          { return _rtlFlightMode; }
    QString landFlightMode() const override         { return _landingFlightMode; }
    QString gotoFlightMode() const override         { return _holdFlightMode; }
    QString followFlightMode() const override       { return _followMeFlightMode; }
    QString orbitFlightMode() const override        { return _orbitFlightMode; }
    QString takeoffFlightMode() const override      { return _takeoffFlightMode; }
    QString vtolTakeoffFlightMode() const override  { return _vtolTakeoffFlightMode; }
    QString initFlightMode() const override         { return _pendingFlightMode; }
    QString positionFlightMode() const override     { return _posCtlFlightMode; }
    QString altitudeFlightMode() const override     { return _altCtlFlightMode; }
    QString slowFlightMode() const override         { return _posSlowFlightMode; }
    QString mcFollowMode() const override           { return _mcFollowFlightMode; }
    QString gpsFixedWingMode() const override       { return _gpsFixedWingFlightMode; }
    QString visualFixedWingMode() const override    { return _visualFixedWingFlightMode; }
    QString takeControlFlightMode() const override  { return _manualFlightMode; }

    // ---- guided commands and limits ----
    void    setGuidedMode(Vehicle* vehicle, bool guidedMode) override;
    bool    guidedModeRTL(Vehicle* vehicle, bool smartRTL) override;
    bool    guidedModeLand(Vehicle* vehicle) override;
    bool    pauseVehicle(Vehicle* vehicle) override;
    bool    guidedModeChangeAltitude(Vehicle* vehicle, double altitude) override;
    bool    guidedModeGotoLocation(Vehicle* vehicle, const QGeoCoordinate& gotoCoord) override;
    bool    guidedModeTakeoff(Vehicle* vehicle, double altitude, double latitude, double longitude) override;
    bool    guidedModeVtolTakeoff(Vehicle* vehicle, double altitude, double latitude, double longitude) override;
    bool    guidedModeChangeGroundSpeed(Vehicle* vehicle, double groundspeed) override;
    bool    guidedModeChangeEquivalentAirspeed(Vehicle* vehicle, double airspeed) override;
    void    startMission(Vehicle* vehicle) override;
    double  minimumTakeoffAltitude(Vehicle* vehicle) override;
    double  maximumHorizontalSpeedMultirotor(Vehicle* vehicle) override;
    double  maximumHorizontalSpeedBoat(Vehicle* vehicle) override;
    double  minimumHorizontalSpeedBoat(Vehicle* vehicle) override;
    double  maximumEquivalentAirspeed(Vehicle* vehicle) override;
    double  minimumEquivalentAirspeed(Vehicle* vehicle) override;
    bool    multicopterSpeedLimitsAvailable(Vehicle* vehicle) override;
    bool    boatSpeedLimitsAvailable(Vehicle* vehicle) override;
    bool    fixedWingAirSpeedLimitsAvailable(Vehicle* vehicle) override;
    QString autoDisarmParameter(Vehicle* vehicle) override;

    // ---- capabilities, version check, mission commands, resources ----
    bool    isCapable(const Vehicle* vehicle, FirmwareCapabilities capabilities) override;
    bool    supportsNegativeThrust(Vehicle* vehicle) override;
    AutoPilotPlugin* autopilotPlugin(Vehicle* vehicle) override;
    void    initializeVehicle(Vehicle* vehicle) override;
    bool    adjustIncomingMavlinkMessage(Vehicle* vehicle, mavlink_message_t* message) override;
    using FirmwarePlugin::supportedMissionCommands;
    // Declaring this override alone would hide the base class's other overloads of the same name;
    // the using declaration keeps them callable on this type.
    QList<MAV_CMD> supportedMissionCommands() override;
    QString missionCommandOverrides(MAV_TYPE vehicleType) const override;
    QString offlineEditingParamFile(Vehicle* vehicle) override;
    QString brandImageIndoor(const Vehicle* vehicle) const override;
    QString brandImageOutdoor(const Vehicle* vehicle) const override;
    QString getVersionParam() override;
    QString _getLatestVersionFileUrl(Vehicle* vehicle) override;
    QString _versionRegex() override;
    bool    sendHomePositionToVehicle() override;

    // Parameter metadata from PX4's XML (PX4ParameterMetaData).
    void     _getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion) override;
    QString  _internalParameterMetaDataFile(Vehicle* vehicle) override;
    // The result is typed as a plain QObject so the general interface need not know PX4's metadata
    // class. The two functions below take such an object back as their first argument.
    QObject* _loadParameterMetaData(const QString& metaDataFile) override;
    FactMetaData* _getMetaDataForFact(QObject* parameterMetaData, const QString& name, FactMetaData::ValueType_t type, MAV_TYPE vehicleType) override;
    void     addMetaDataToFact(QObject* parameterMetaData, Fact* fact, MAV_TYPE vehicleType) override;

    // The firmware versions the version check accepts: 1.10.1 and later.
    static bool firmwareVersionSupported(uint32_t flightSwVersion);

protected:
    // Hands out a read-only reference without copying the list, so it must not be kept beyond the
    // plugin's lifetime.
    const QList<FlightModeInfo_t>& flightModeTable() const { return _flightModeInfoList; }
    void setModeSettable(const QString& name, bool settable);

    // Declared before the names, so it is constructed before them. Rows that read the strings can
    // therefore be filled in only once the names exist, as in a constructor body.
    QList<FlightModeInfo_t> _flightModeInfoList;

    // The names are const, so the strings behind the row pointers cannot be reassigned after
    // construction. Changing a name changes what the accessors return and what any code matching
    // on that text sees.
    const QString _manualFlightMode;
    const QString _acroFlightMode;
    const QString _stabilizedFlightMode;
    const QString _rattitudeFlightMode;
    const QString _altCtlFlightMode;
    const QString _posCtlFlightMode;
    const QString _offboardFlightMode;
    const QString _readyFlightMode;
    const QString _takeoffFlightMode;
    const QString _holdFlightMode;
    const QString _missionFlightMode;
    const QString _rtlFlightMode;
    const QString _landingFlightMode;
    const QString _preclandFlightMode;
    const QString _rtgsFlightMode;
    const QString _followMeFlightMode;
    const QString _simpleFlightMode;
    const QString _posSlowFlightMode;
    const QString _orbitFlightMode;
    const QString _vtolTakeoffFlightMode;
    const QString _pendingFlightMode;
    const QString _mcFollowFlightMode;
    const QString _gpsFixedWingFlightMode;
    const QString _visualFixedWingFlightMode;

private:
    double _parameterOr(Vehicle* vehicle, const char* name, double fallback) const;
    bool   _hasParameter(Vehicle* vehicle, const char* name) const;
};
