/*
 * Declares a vessel as a QObject for QML: one VehicleInfo holds the latest report, most getters
 * read straight from it, and update replaces it and emits the notify signals for what differs. Two
 * values depend on the clock as well, tslc and lastUpdated, both measured from _lastUpdateMs.
 * Equality on VehicleInfo covers every field, whereas update compares fields one at a time to
 * choose its signals.
 */
#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QTimer>

#include <limits>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(AISLog)

/// One vessel heard over AIS, keyed by its MMSI.
class AISVehicle : public QObject
{
    Q_OBJECT

public:
    /// One report about a vessel, as an AIS_VESSEL message carries it.
    struct VehicleInfo {
        VehicleInfo() = default;
        explicit VehicleInfo(const mavlink_ais_vessel_t& message);

        // Takes in tslc and flags too, so two reports of the same position with different ages are
        // unequal.
        bool operator==(const VehicleInfo& other) const;
        bool operator!=(const VehicleInfo& other) const { return !(*this == other); }

        uint32_t        mmsi = 0;
        QGeoCoordinate  location;
        // NaN marks a value not reported, since 0 is a real course and speed. cog, velocity and
        // turnRate stay NaN unless their flag is set; heading is copied from every message.
        double          cog = std::numeric_limits<double>::quiet_NaN();
        double          heading = std::numeric_limits<double>::quiet_NaN();
        double          velocity = std::numeric_limits<double>::quiet_NaN();
        double          turnRate = std::numeric_limits<double>::quiet_NaN();
        uint8_t         navigationalStatus = 0;
        uint8_t         vesselType = 0;
        // The dimensions are zero until a report with the valid-dimensions flag sets all four
        // together.
        uint16_t        dimensionBow = 0;
        uint16_t        dimensionStern = 0;
        uint8_t         dimensionPort = 0;
        uint8_t         dimensionStarboard = 0;
        QString         callsign;
        QString         name;
        // Age of the report in seconds as received; it does not grow here, AISVehicle::tslc() adds
        // the time passed.
        uint16_t        tslc = 0;
        // The raw flag bits; they tell an unreported zero or empty text from a reported one.
        uint16_t        flags = 0;
    };

    // A vessel made this way has MMSI 0, and update then accepts only reports with MMSI 0.
    explicit AISVehicle(QObject* parent = nullptr);
    AISVehicle(const VehicleInfo& vehicleInfo, QObject* parent);

    Q_PROPERTY(uint           mmsi               READ mmsi               CONSTANT)
    Q_PROPERTY(QGeoCoordinate location           READ location           NOTIFY locationChanged)
    Q_PROPERTY(double         cog                READ cog                NOTIFY cogChanged)
    Q_PROPERTY(double         heading            READ heading            NOTIFY headingChanged)
    Q_PROPERTY(double         velocity           READ velocity           NOTIFY velocityChanged)
    Q_PROPERTY(double         turnRate           READ turnRate           NOTIFY turnRateChanged)
    Q_PROPERTY(int            navigationalStatus READ navigationalStatus NOTIFY navigationalStatusChanged)
    Q_PROPERTY(int            vesselType         READ vesselType         NOTIFY vesselTypeChanged)
    Q_PROPERTY(int            dimensionBow       READ dimensionBow       NOTIFY dimensionsChanged)
    Q_PROPERTY(int            dimensionStern     READ dimensionStern     NOTIFY dimensionsChanged)
    Q_PROPERTY(int            dimensionPort      READ dimensionPort      NOTIFY dimensionsChanged)
    Q_PROPERTY(int            dimensionStarboard READ dimensionStarboard NOTIFY dimensionsChanged)
    Q_PROPERTY(QString        callsign           READ callsign           NOTIFY callsignChanged)
    Q_PROPERTY(QString        name               READ name               NOTIFY nameChanged)
    Q_PROPERTY(int            tslc               READ tslc               NOTIFY tslcChanged)
    Q_PROPERTY(int            flags              READ flags              NOTIFY flagsChanged)

    uint            mmsi() const { return _info.mmsi; }
    QGeoCoordinate  location() const { return _info.location; }
    double          cog() const { return _info.cog; }
    double          heading() const { return _info.heading; }
    double          velocity() const { return _info.velocity; }
    double          turnRate() const { return _info.turnRate; }
    int             navigationalStatus() const { return _info.navigationalStatus; }
    int             vesselType() const { return _info.vesselType; }
    int             dimensionBow() const { return _info.dimensionBow; }
    int             dimensionStern() const { return _info.dimensionStern; }
    int             dimensionPort() const { return _info.dimensionPort; }
    int             dimensionStarboard() const { return _info.dimensionStarboard; }
    QString         callsign() const { return _info.callsign; }
    QString         name() const { return _info.name; }
    int             flags() const { return _info.flags; }
    /// The receiver's age of the report plus the whole seconds since it was applied.
    int             tslc() const;
    // Whole seconds since the last applied report, without the receiver's own age; before the
    // first update, since construction.
    int             lastUpdated() const;
    // The reference shows later updates too: copy it to keep one report.
    const VehicleInfo& info() const { return _info; }

    void update(const VehicleInfo& vehicleInfo);

signals:
    void locationChanged();
    void cogChanged();
    void headingChanged();
    void velocityChanged();
    void turnRateChanged();
    void navigationalStatusChanged();
    void vesselTypeChanged();
    void dimensionsChanged();
    void callsignChanged();
    void nameChanged();
    // Also emitted every second by _tslcTimer, since the age grows without a report.
    void tslcChanged();
    void flagsChanged();

private:
    void _startClocks();

    VehicleInfo _info;
    qint64      _lastUpdateMs = 0;      // TrafficClock time of the last applied report
    QTimer      _tslcTimer;
};

Q_DECLARE_METATYPE(AISVehicle::VehicleInfo)
