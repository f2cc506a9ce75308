#pragma once

#include "Fact.h"

#include <QGeoCoordinate>
#include <QMap>
#include <QObject>
#include <QPointer>

class FactMetaData;
class MultiVehicleManager;

// The position typed in the edit-position dialog: one fact per field of the four
// notations (geographic, UTM, MGRS, degrees-minutes-seconds), all filled from the
// position, and the conversions of each notation back into it. A conversion that fails
// leaves the position as it was and fills the fields from it again.
class EditPositionDialogController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QGeoCoordinate coordinate READ coordinate WRITE setCoordinate NOTIFY coordinateChanged)
    Q_PROPERTY(Fact* latitude   READ latitude   CONSTANT)
    Q_PROPERTY(Fact* longitude  READ longitude  CONSTANT)
    Q_PROPERTY(Fact* zone       READ zone       CONSTANT)
    Q_PROPERTY(Fact* hemisphere READ hemisphere CONSTANT)
    Q_PROPERTY(Fact* easting    READ easting    CONSTANT)
    Q_PROPERTY(Fact* northing   READ northing   CONSTANT)
    Q_PROPERTY(Fact* mgrs       READ mgrs       CONSTANT)
    Q_PROPERTY(Fact* dmsLat     READ dmsLat     CONSTANT)
    Q_PROPERTY(Fact* dmsLon     READ dmsLon     CONSTANT)

public:
    // The active vehicle is the program's (none without the application).
    EditPositionDialogController();
    // The active vehicle is that manager's.
    explicit EditPositionDialogController(MultiVehicleManager* vehicles);

    QGeoCoordinate coordinate() const { return _coordinate; }
    void setCoordinate(const QGeoCoordinate& coordinate);

    Fact* latitude()    { return &_latitudeFact; }
    Fact* longitude()   { return &_longitudeFact; }
    Fact* zone()        { return &_zoneFact; }
    Fact* hemisphere()  { return &_hemisphereFact; }
    Fact* easting()     { return &_eastingFact; }
    Fact* northing()    { return &_northingFact; }
    Fact* mgrs()        { return &_mgrsFact; }
    Fact* dmsLat()      { return &_dmsLatFact; }
    Fact* dmsLon()      { return &_dmsLonFact; }

    Q_INVOKABLE void initValues();
    // Each sets the position from its fields and announces it, changed or not.
    Q_INVOKABLE void setFromGeo();
    Q_INVOKABLE void setFromUTM();
    Q_INVOKABLE void setFromMGRS();
    Q_INVOKABLE void setFromDms();
    Q_INVOKABLE void setFromVehicle();

    static constexpr const char* _latitudeFactName      = "Latitude";
    static constexpr const char* _longitudeFactName     = "Longitude";
    static constexpr const char* _zoneFactName          = "Zone";
    static constexpr const char* _hemisphereFactName    = "Hemisphere";
    static constexpr const char* _eastingFactName       = "Easting";
    static constexpr const char* _northingFactName      = "Northing";
    static constexpr const char* _mgrsFactName          = "MGRS";
    static constexpr const char* _dmsLatFactName        = "DMSLat";
    static constexpr const char* _dmsLonFactName        = "DMSLon";

signals:
    void coordinateChanged(QGeoCoordinate coordinate);

private:
    void _setupFacts();

    QGeoCoordinate _coordinate;
    QPointer<MultiVehicleManager> _vehicles;

    Fact _latitudeFact;
    Fact _longitudeFact;
    Fact _zoneFact;
    Fact _hemisphereFact;
    Fact _eastingFact;
    Fact _northingFact;
    Fact _mgrsFact;
    Fact _dmsLatFact;
    Fact _dmsLonFact;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
