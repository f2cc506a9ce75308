#pragma once

#include <QColor>
#include <QGeoCoordinate>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "AirspaceManager.h"
#include "GeoJsonDisplayGrid.h"
#include "GeoJsonGeometry.h"

class GeoJsonDisplay;

// Reference of a zone's altitude limit: above the ground or above mean sea level.
enum class AltitudeFrame { AGL = 0, MSL = 1 };

// Display texts of the restriction levels; a level outside the table has none.
const QMap<AirspaceManager::RestrictionLevel, QString>& restrictionLevelToText();
QString restrictionLevelText(AirspaceManager::RestrictionLevel level);

// One zone the vehicle is in (or will be in).
struct BreachInfo {
    QString                             id;
    QString                             name;
    AirspaceManager::RestrictionLevel   restrictionLevel = AirspaceManager::LEVEL_UNKNOWN;

    bool operator==(const BreachInfo& other) const
    {
        return id == other.id && name == other.name && restrictionLevel == other.restrictionLevel;
    }
};

inline uint qHash(const BreachInfo& info, uint seed = 0)
{
    return qHash(info.id, seed) ^ qHash(info.name, seed) ^ qHash(static_cast<int>(info.restrictionLevel), seed);
}

// The zone fields a property dialect fills, with the helpers it reads JSON with.
class GenericParser : public GeoJsonParsable
{
public:
    ~GenericParser() override = default;
    bool parse(const QJsonObject& feature) override = 0;

    std::optional<QString> getStringVal(const QJsonObject& object, const QString& key) const;
    std::optional<QString> getStringVal(const QJsonObject& object, const QStringList& keys) const;
    float getAltitudeInMeters(const QJsonObject& object, const QString& valueKey, const QString& unitKey,
                              float defaultValue) const;
    AltitudeFrame getAltitudeFrame(const QJsonObject& object, const QString& key);

    QString         id;
    QString         name;
    QString         typeCode = QStringLiteral("Unknown");
    QString         details = QStringLiteral("No reason for limitation given");
    QString         authority;
    float           lowerAltitude = 0.0f;
    float           upperAltitude = std::numeric_limits<float>::max();
    AltitudeFrame   lowerAltitudeFrame = AltitudeFrame::AGL;
    AltitudeFrame   upperAltitudeFrame = AltitudeFrame::AGL;
    QJsonObject     geometryObject;
    QString         fillColor = QStringLiteral("#BF0442");
    QString         borderColor = QStringLiteral("#BF0442");
    float           fillOpacity = 0.3f;
    AirspaceManager::RestrictionLevel restrictionLevel = AirspaceManager::LEVEL_UNKNOWN;

protected:
    // Sets field from the text member when it is a non-empty string.
    void readText(const QJsonObject& object, const QStringList& keys, QString& field) const;
};

// One zone of a restriction-zone file.
class GeoJsonFeature : public GeoJsonParsable
{
public:
    GeoJsonFeature() = default;
    ~GeoJsonFeature() override;
    GeoJsonFeature(const GeoJsonFeature&) = delete;
    GeoJsonFeature& operator=(const GeoJsonFeature&) = delete;

    bool parse(const QJsonObject& feature) override;

    const GeoJsonGeometry* getGeometry() const { return _geometry.get(); }
    const QString& getId() const { return _id; }
    const QString& getName() const { return _name; }
    AirspaceManager::RestrictionLevel getRestrictionLevel() const { return _restrictionLevel; }
    QList<GeoJsonDisplay*>& getDisplayObjects() { return _displayObjects; }

    float lowerAltitude() const { return _lowerAltitude; }
    float upperAltitude() const { return _upperAltitude; }
    AltitudeFrame lowerAltitudeFrame() const { return _lowerAltitudeFrame; }
    AltitudeFrame upperAltitudeFrame() const { return _upperAltitudeFrame; }
    const QString& typeCode() const { return _typeCode; }
    const QString& details() const { return _details; }
    const QString& authority() const { return _authority; }
    // Why the last parse refused the zone, for the operator; empty when it was read.
    const QString& failure() const { return _failure; }

    // Whether the vehicle at position with the two altitudes (metres above ground and
    // above mean sea level) is inside the zone: inside its shape and between its lower
    // and upper limit, each compared with the altitude of the limit's own frame. An
    // altitude that is not known (NaN) does not take the vehicle out of the zone, nor
    // does a height below the ground take it out of a zone that starts at the ground.
    bool contains(const QGeoCoordinate& position, double altitudeAboveGround, double altitudeAmsl) const;

    void createDisplayObjects();

private:
    QString         _id;
    QString         _name;
    QString         _typeCode;
    AltitudeFrame   _lowerAltitudeFrame = AltitudeFrame::AGL;
    float           _lowerAltitude = 0.0f;
    AltitudeFrame   _upperAltitudeFrame = AltitudeFrame::AGL;
    float           _upperAltitude = 0.0f;
    std::unique_ptr<GeoJsonGeometry> _geometry;
    QString         _fillColor = QStringLiteral("#BF0442");
    QString         _borderColor = QStringLiteral("#BF0442");
    float           _fillOpacity = 0.3f;
    QList<GeoJsonDisplay*> _displayObjects;     // not owned: the zone document disposes of them
    AirspaceManager::RestrictionLevel _restrictionLevel = AirspaceManager::LEVEL_UNKNOWN;
    QString         _details;
    QString         _authority;
    QString         _failure;
};

// The zones of one file.
class GeoJsonFeatureCollection : public GeoJsonParsable
{
public:
    GeoJsonFeatureCollection() = default;
    ~GeoJsonFeatureCollection() override = default;

    bool parse(const QJsonObject& collection) override;

    const std::vector<std::unique_ptr<GeoJsonFeature>>& getFeatures() const { return _features; }
    const QStringList& getFailedImports() const { return _failedImports; }
    // Why the first zone that was not imported was refused; empty when all were read.
    const QString& firstFailure() const { return _firstFailure; }
    int count() const { return static_cast<int>(_features.size()); }
    void clear();
    void swap(GeoJsonFeatureCollection& other);

    QSet<BreachInfo> checkForBreaches(const QGeoCoordinate& position, double altitudeAboveGround,
                                      double altitudeAmsl) const;

private:
    // A grid over the zones' boxes: a position is tested against the zones whose box
    // meets its cell (and those the grid cannot hold, across the date line).
    void _buildIndex();

    std::vector<std::unique_ptr<GeoJsonFeature>> _features;
    QStringList _failedImports;
    QString _firstFailure;
    GeoJsonDisplayGrid _index;          // over the boxes of _features, in their order
};
