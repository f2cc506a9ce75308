/*
 * Declares the interface through which an airspace service hands its advisories to QML. A provider
 * is given a region by setROI and reports through advisoryChanged; its list and overall colour are
 * read from its properties.
 */
#pragma once

#include <QGeoCoordinate>
#include <QObject>

#include "OrvGeoBoundingCube.h"
#include "QmlObjectListModel.h"

// Advisories of an airspace service: areas and facilities near the flight.
class AirspaceAdvisoryProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool                 valid         READ valid         NOTIFY advisoryChanged)
    Q_PROPERTY(AdvisoryColor        airspaceColor READ airspaceColor NOTIFY advisoryChanged)
    Q_PROPERTY(QmlObjectListModel*  advisories    READ advisories    NOTIFY advisoryChanged)

public:
    using QObject::QObject;

    // Registered with Q_ENUM so that QML can read the values; AirspaceAdvisory uses the same
    // colours for a single advisory.
    enum AdvisoryColor {
        Green,
        Yellow,
        Orange,
        Red
    };
    Q_ENUM(AdvisoryColor)

    virtual bool valid() = 0;
    virtual AdvisoryColor airspaceColor() = 0;
    virtual QmlObjectListModel* advisories() = 0;
    virtual void setROI(const OrvGeoBoundingCube& roi, bool reset) = 0;

signals:
    // The one notification for all three properties: an implementation emits it after validity,
    // colour and list agree, since bindings read them again at once.
    void advisoryChanged();
};

// One advisory.
class AirspaceAdvisory : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString        id          READ id          CONSTANT)
    Q_PROPERTY(QString        name        READ name        CONSTANT)
    Q_PROPERTY(AdvisoryType   type        READ type        CONSTANT)
    Q_PROPERTY(QString        typeStr     READ typeStr     CONSTANT)
    Q_PROPERTY(QGeoCoordinate coordinates READ coordinates CONSTANT)
    Q_PROPERTY(double         radius      READ radius      CONSTANT)
    Q_PROPERTY(AirspaceAdvisoryProvider::AdvisoryColor color READ color CONSTANT)

public:
    using QObject::QObject;

    // One bit per type, so values can be combined in a mask; a new type takes the next free bit, 1
    // << 13. The type of a single advisory should be one of these values for typeStr to name it.
    enum AdvisoryType {
        Invalid = 0,
        Airport = 1 << 0,
        Controlled_airspace = 1 << 1,
        Special_use_airspace = 1 << 2,
        Tfr = 1 << 3,
        Wildfire = 1 << 4,
        Park = 1 << 5,
        Power_plant = 1 << 6,
        Heliport = 1 << 7,
        Prison = 1 << 8,
        School = 1 << 9,
        Hospital = 1 << 10,
        Fire = 1 << 11,
        Emergency = 1 << 12,
    };
    Q_ENUM(AdvisoryType)

    virtual QString id() = 0;
    virtual QString name() = 0;
    virtual AdvisoryType type() = 0;
    // The name of the advisory's type; "Unknown" for a combination of types.
    virtual QString typeStr();
    virtual QGeoCoordinate coordinates() = 0;
    virtual double radius() = 0;
    virtual AirspaceAdvisoryProvider::AdvisoryColor color() = 0;
};
