#pragma once

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QPointer>

#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "StationPosition.h"

ORV_DECLARE_LOGGING_CATEGORY(PositionManagerLog)

class QIODevice;
class QNmeaPositionInfoSourceExt;
class SimulatedPosition;

// Where the ground station itself is and, when its source can tell, which way
// it points. It runs one of three position sources (the internal one of the
// platform or the core plugin, an NMEA receiver the link manager hands over, a
// simulated walk) and publishes what that source reports.
class OrvPositionManager : public OrvTool, public StationPosition
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate gcsPosition READ gcsPosition NOTIFY gcsPositionChanged)
    Q_PROPERTY(double gcsHeading READ gcsHeading NOTIFY gcsHeadingChanged)

public:
    OrvPositionManager(OrvApplication* app, OrvToolbox* toolbox);
    ~OrvPositionManager() override;

    enum OrvPositionSource {
        SimulatedSource,
        InternalSource,
        NmeaSource,
    };

    void setToolbox(OrvToolbox* toolbox) override;
    // Creates the sources and starts the internal one: pluginSource (the core
    // plugin's, with this manager as parent) or the platform's default.
    // vehicles feeds the simulated walk its start points; both may be null.
    void startSources(QGeoPositionInfoSource* pluginSource, MultiVehicleManager* vehicles);

    void setNmeaSourceDevice(QIODevice* device);
    void setPositionSource(OrvPositionSource source);

    QGeoCoordinate gcsPosition() const { return _gcsPosition; }
    double gcsHeading() const { return _gcsHeading; }
    QGeoPositionInfo lastPositionInfo() const override { return _geoPositionInfo; }
    int updateInterval() const { return _updateInterval; }
    double geoAltitudeWGS84() const override;
    QGeoPositionInfoSource::Error getPositionInfoError();
    bool isPositionMethodAvailable() const;
    bool isSatelliteBasedPositioningSupported() override;

    OrvPositionSource currentSourceKind() const { return _currentSourceKind; }
    QGeoPositionInfoSource* currentSource() const { return _currentSource; }

signals:
    void gcsPositionChanged(QGeoCoordinate gcsPosition);
    void gcsHeadingChanged(double gcsHeading);
    void positionInfoUpdated(QGeoPositionInfo update);

private slots:
    void _positionUpdated(const QGeoPositionInfo& update);
    void _error(QGeoPositionInfoSource::Error positioningError);

private:
    int _updateInterval = 0;
    QGeoPositionInfo _geoPositionInfo;
    QGeoCoordinate _gcsPosition;
    double _gcsHeading = qQNaN();
    OrvPositionSource _currentSourceKind = InternalSource;
    const QGeoPositionInfoSource::PositioningMethods _preferredMethods =
        QGeoPositionInfoSource::PositioningMethods(0xff);
    QGeoPositionInfoSource* _currentSource = nullptr;
    QGeoPositionInfoSource* _defaultSource = nullptr;
    QNmeaPositionInfoSourceExt* _nmeaSource = nullptr;
    SimulatedPosition* _simulatedSource = nullptr;
    bool _usingPluginSource = false;
    // The last error the NMEA source reported since it was made.
    QGeoPositionInfoSource::Error _nmeaError = QGeoPositionInfoSource::NoError;
    bool _started = false;
};
