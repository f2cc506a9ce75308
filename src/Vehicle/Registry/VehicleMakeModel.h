/*
 * Holds the values of a command profile and offers them to QML as read-only properties. The
 * getters return protected fields that a subclass fills; until then numbers are 0 and texts and
 * the command list are empty. Behaviour comes from two virtual methods: one rebuilds what depends
 * on the vehicle, the other reports the commands an upload is checked against. The properties are
 * declared CONSTANT, so a subclass should have its make and limits in place before QML first reads
 * them.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>

#include <vector>

#include "MAVLinkLib.h"

// A vehicle's command profile: which mission commands a simple user may pick in the
// plan editor and which commands an uploaded mission may hold. The make, limits and
// dates are part of the profile's interface; this program fills only the command lists.
class VehicleMakeModel : public QObject
{
    Q_OBJECT

    Q_PROPERTY(QString      make                            READ make                           CONSTANT)
    Q_PROPERTY(QString      model                           READ model                          CONSTANT)
    Q_PROPERTY(QString      serialNumber                    READ serialNumber                   CONSTANT)
    Q_PROPERTY(QDateTime    manufacturingDate               READ manufacturingDate              CONSTANT)
    Q_PROPERTY(uint         batteryCount                    READ batteryCount                   CONSTANT)
    Q_PROPERTY(uint         loiterRadiusDefault             READ loiterRadiusDefault            CONSTANT)
    Q_PROPERTY(uint         loiterRadiusMin                 READ loiterRadiusMin                CONSTANT)
    Q_PROPERTY(uint         loiterDurationDefault           READ loiterDurationDefault          CONSTANT)
    Q_PROPERTY(uint         loiterDurationMin               READ loiterDurationMin              CONSTANT)
    Q_PROPERTY(uint         loiterDurationMax               READ loiterDurationMax              CONSTANT)
    Q_PROPERTY(uint         loiterToLandDistanceDefault     READ loiterToLandDistanceDefault    CONSTANT)
    Q_PROPERTY(uint         loiterToLandDistanceMin         READ loiterToLandDistanceMin        CONSTANT)
    Q_PROPERTY(uint         loiterToLandDistanceMax         READ loiterToLandDistanceMax        CONSTANT)
    Q_PROPERTY(uint         loiterToLandRadiusDefault       READ loiterToLandRadiusDefault      CONSTANT)
    Q_PROPERTY(uint         loiterToLandRadiusMin           READ loiterToLandRadiusMin          CONSTANT)
    Q_PROPERTY(uint         loiterToLandRadiusMax           READ loiterToLandRadiusMax          CONSTANT)
    Q_PROPERTY(uint         landTransitionAltitudeDefault   READ landTransitionAltitudeDefault  CONSTANT)
    Q_PROPERTY(uint         landTransitionAltitudeMin       READ landTransitionAltitudeMin      CONSTANT)
    Q_PROPERTY(uint         landTransitionAltitudeMax       READ landTransitionAltitudeMax      CONSTANT)
    Q_PROPERTY(uint         takeOffAltitudeDefault          READ takeOffAltitudeDefault         CONSTANT)
    Q_PROPERTY(uint         takeOffAltitudeMin              READ takeOffAltitudeMin             CONSTANT)
    Q_PROPERTY(uint         takeOffAltitudeMax              READ takeOffAltitudeMax             CONSTANT)
    Q_PROPERTY(uint         waypointDistanceDefault         READ waypointDistanceDefault        CONSTANT)
    Q_PROPERTY(uint         waypointDistanceMin             READ waypointDistanceMin            CONSTANT)
    Q_PROPERTY(uint         waypointDistanceMax             READ waypointDistanceMax            CONSTANT)
    Q_PROPERTY(double       climbAngleDefault               READ climbAngleDefault              CONSTANT)
    Q_PROPERTY(double       climbAngleMax                   READ climbAngleMax                  CONSTANT)
    Q_PROPERTY(double       sinkAngleDefault                READ sinkAngleDefault               CONSTANT)
    Q_PROPERTY(double       sinkAngleMax                    READ sinkAngleMax                   CONSTANT)
    Q_PROPERTY(QStringList  supportedCommands               READ supportedCommands              CONSTANT)

public:
    // A parent owns the profile in the usual Qt way. Its type can matter as well:
    // VehicleTarvexonGeneric casts it to Vehicle to learn which vehicle it serves.
    explicit VehicleMakeModel(QObject* parent = nullptr);
    // Virtual, so deletion by the parent or through a base pointer also runs the subclass's
    // destructor.
    ~VehicleMakeModel() override;

    // The texts are returned by value; QString shares its data, so this is cheap and a caller
    // cannot change the field through the result.
    QString     make() const                            { return _make; }
    QString     model() const                           { return _model; }
    QString     serialNumber() const                    { return _serialNumber; }
    // Without a date the result is a default-constructed QDateTime, so a caller has to test
    // isValid() before using it.
    QDateTime   manufacturingDate() const               { return _manufacturingDate ? *_manufacturingDate : QDateTime(); }
    // The numeric getters return uint to match the type named in Q_PROPERTY. The fields are
    // uint32_t, which has the same width on Qt's platforms, so no value is cut off.
    uint        batteryCount() const                    { return _batteryCount; }
    // A profile that sets no limits, such as VehicleTarvexonGeneric, gives 0 here and in the
    // numeric getters below. A reader must therefore be ready for 0 to mean "not set" and not a
    // real bound.
    uint        loiterRadiusDefault() const             { return _loiterRadiusDefault; }
    uint        loiterRadiusMin() const                 { return _loiterRadiusMin; }
    uint        loiterDurationDefault() const           { return _loiterDurationDefault; }
    uint        loiterDurationMin() const               { return _loiterDurationMin; }
    uint        loiterDurationMax() const               { return _loiterDurationMax; }
    uint        loiterToLandDistanceDefault() const     { return _loiterToLandDistanceDefault; }
    uint        loiterToLandDistanceMin() const         { return _loiterToLandDistanceMin; }
    uint        loiterToLandDistanceMax() const         { return _loiterToLandDistanceMax; }
    uint        loiterToLandRadiusDefault() const       { return _loiterToLandRadiusDefault; }
    uint        loiterToLandRadiusMin() const           { return _loiterToLandRadiusMin; }
    uint        loiterToLandRadiusMax() const           { return _loiterToLandRadiusMax; }
    uint        landTransitionAltitudeDefault() const   { return _landTransitionAltitudeDefault; }
    uint        landTransitionAltitudeMin() const       { return _landTransitionAltitudeMin; }
    uint        landTransitionAltitudeMax() const       { return _landTransitionAltitudeMax; }
    uint        takeOffAltitudeDefault() const          { return _takeOffAltitudeDefault; }
    uint        takeOffAltitudeMin() const              { return _takeOffAltitudeMin; }
    uint        takeOffAltitudeMax() const              { return _takeOffAltitudeMax; }
    uint        waypointDistanceDefault() const         { return _waypointDistanceDefault; }
    uint        waypointDistanceMin() const             { return _waypointDistanceMin; }
    uint        waypointDistanceMax() const             { return _waypointDistanceMax; }
    double      climbAngleDefault() const               { return _climbAngleDefault; }
    double      climbAngleMax() const                   { return _climbAngleMax; }
    double      sinkAngleDefault() const                { return _sinkAngleDefault; }
    double      sinkAngleMax() const                    { return _sinkAngleMax; }
    // Commands as texts, for example "MAV_CMD_NAV_WAYPOINT", while crosscheckCommands gives
    // MAV_CMD values. The two lists are independent and may differ: VehicleTarvexonGeneric puts
    // MAV_CMD_DO_CHANGE_SPEED in the upload list but does not offer it here.
    QStringList supportedCommands() const               { return _supportedCommands; }

    // Commands a mission may hold when it is uploaded; empty: every command.
    virtual std::vector<MAV_CMD> crosscheckCommands();

public slots:
    // Pure virtual, so a profile needs a subclass to exist. Being a slot it can be connected to a
    // signal and run repeatedly; an implementation has to rebuild its lists, as appending to the
    // old ones would duplicate entries.
    virtual void updateSupportedCommands() = 0;

protected:
    // There are no setters: subclasses write these fields directly, and no signal reports the
    // change.
    QString     _make;
    QString     _model;
    QString     _serialNumber;
    // Null means that no date is known. The defaulted destructor does not delete the object, so a
    // subclass that sets the pointer stays responsible for its lifetime.
    QDateTime*  _manufacturingDate = nullptr;
    uint32_t    _batteryCount = 0;
    // Default and minimum without a maximum. Nothing in this class compares the limits with each
    // other, so the subclass has to keep the minimum at or below the default.
    uint32_t    _loiterRadiusDefault = 0;
    uint32_t    _loiterRadiusMin = 0;
    // From here the limits mostly come as default, minimum and maximum; whoever fills them must
    // keep minimum <= default <= maximum.
    uint32_t    _loiterDurationDefault = 0;
    uint32_t    _loiterDurationMin = 0;
    uint32_t    _loiterDurationMax = 0;
    uint32_t    _loiterToLandDistanceDefault = 0;
    uint32_t    _loiterToLandDistanceMin = 0;
    uint32_t    _loiterToLandDistanceMax = 0;
    uint32_t    _loiterToLandRadiusDefault = 0;
    uint32_t    _loiterToLandRadiusMin = 0;
    uint32_t    _loiterToLandRadiusMax = 0;
    uint32_t    _landTransitionAltitudeDefault = 0;
    uint32_t    _landTransitionAltitudeMin = 0;
    uint32_t    _landTransitionAltitudeMax = 0;
    uint32_t    _takeOffAltitudeDefault = 0;
    uint32_t    _takeOffAltitudeMin = 0;
    uint32_t    _takeOffAltitudeMax = 0;
    uint32_t    _waypointDistanceDefault = 0;
    uint32_t    _waypointDistanceMin = 0;
    uint32_t    _waypointDistanceMax = 0;
    // Angles are doubles and can hold fractions of a unit. They have an upper bound but no lower
    // one.
    double      _climbAngleDefault = 0;
    double      _climbAngleMax = 0;
    double      _sinkAngleDefault = 0;
    double      _sinkAngleMax = 0;
    // VehicleTarvexonGeneric clears this list on each rebuild, so an entry added elsewhere lasts
    // only until the next update.
    QStringList _supportedCommands;
};
