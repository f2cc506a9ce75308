#pragma once

#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QVector>

#include "MissionItemPosition.h"
#include "QmlObjectListModel.h"
#include "VisualMissionItem.h"

class FactMetaData;
class FlightPathSegment;
class KMLPlanDomDocument;
class SettingsManager;

// Base of the plan items that expand into several MAVLink items (the mission settings
// item, the scan and landing patterns): the pattern's interface, named presets in the
// settings file, the pattern's flight-path segments with a summary of their terrain
// collisions (reported to the plan's mission controller) and the KML export hook.
class ComplexMissionItem : public VisualMissionItem
{
    Q_OBJECT

public:
    ComplexMissionItem(PlanMasterController* masterController, bool flyView, QObject* parent);
    ~ComplexMissionItem() override;

    Q_PROPERTY(QString      patternName         READ patternName                                CONSTANT)
    Q_PROPERTY(double       complexDistance     READ complexDistance                            NOTIFY complexDistanceChanged)
    Q_PROPERTY(bool         presetsSupported    READ presetsSupported                           CONSTANT)
    Q_PROPERTY(QStringList  presetNames         READ presetNames                                NOTIFY presetNamesChanged)
    Q_PROPERTY(bool         isIncomplete        READ isIncomplete                               NOTIFY isIncompleteChanged)
    Q_PROPERTY(double       minAMSLAltitude     READ minAMSLAltitude                            NOTIFY minAMSLAltitudeChanged)
    Q_PROPERTY(double       maxAMSLAltitude     READ maxAMSLAltitude                            NOTIFY maxAMSLAltitudeChanged)
    Q_PROPERTY(bool         isSingleItem        READ isSingleItem                               CONSTANT)
    Q_PROPERTY(QmlObjectListModel* flightPathSegments READ flightPathSegments                    CONSTANT)
    Q_PROPERTY(bool         terrainCollision    READ terrainCollision                           NOTIFY terrainCollisionChanged)

    static constexpr const char* jsonComplexItemTypeKey = "complexItemType";

    virtual QString patternName() const = 0;
    virtual bool    terrainCollision() const { return _cTerrainCollision; }
    virtual double  minAMSLAltitude() const = 0;
    virtual double  maxAMSLAltitude() const = 0;
    // Flight distance inside the pattern, metres.
    virtual double  complexDistance() const = 0;
    // Loads the pattern from its plan-file object; its first MAVLink item gets sequenceNumber.
    virtual bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) = 0;
    virtual bool    isSingleItem() const { return false; }
    Q_INVOKABLE virtual void loadPreset(const QString& name);
    Q_INVOKABLE virtual void savePreset(const QString& name);
    virtual double  greatestDistanceTo(const QGeoCoordinate& other) const = 0;
    virtual QStringList presetNames();
    // The settings group of the pattern's presets; empty: the pattern has none.
    virtual QString presetsSettingsGroup() { return QString(); }
    virtual bool    ignoreTerrainCollisionResult() const { return false; }
    virtual void    addKMLVisuals(KMLPlanDomDocument& domDocument);
    // Its mission items, in the order appendMissionItems gives them, read without building
    // them where the pattern can (this base builds them and reads them).
    virtual void    appendItemPositions(QVector<MissionItemPosition>& positions) const;

    Q_INVOKABLE void deletePreset(const QString& name);

    bool presetsSupported() { return !presetsSettingsGroup().isEmpty(); }
    bool isIncomplete() const { return _isIncomplete; }
    QmlObjectListModel* flightPathSegments() { return &_flightPathSegments; }

    // VisualMissionItem
    void applyNewAltitudeMode(OrvaneQmlGlobal::AltitudeMode altitudeMode) override { Q_UNUSED(altitudeMode) }

    static constexpr const char* _presetSettingsKey = "_presets";

signals:
    void complexDistanceChanged();
    void greatestDistanceToChanged();
    void presetNamesChanged();
    void isIncompleteChanged();
    void minAMSLAltitudeChanged(double minAMSLAltitude);
    void maxAMSLAltitudeChanged(double maxAMSLAltitude);
    void terrainCollisionChanged(bool terrainCollision);

protected slots:
    virtual void _onSegmentTerrainCollisionChanged();

private slots:
    void _onDefaultMissionItemAltitudeChanged() override {}

protected:
    void        _savePresetJson(const QString& name, const QJsonObject& presetObject);
    QJsonObject _loadPresetJson(const QString& name);
    void        _appendFlightPathSegment(const QGeoCoordinate& coord1, double coord1AMSLAlt, const QGeoCoordinate& coord2,
                                         double coord2AMSLAlt);
    // Lays the flight path out again leg by leg, between begin and end: the segments there
    // are take the new legs in order (one whose ends stay as they were keeps its terrain
    // heights), more are made when the path has more legs and those left over go. The
    // models and the collision summary hear of it once, at the end.
    void        _beginFlightPathLegs();
    void        _addFlightPathLeg(const QGeoCoordinate& coord1, double coord1AMSLAlt, const QGeoCoordinate& coord2,
                                  double coord2AMSLAlt);
    void        _endFlightPathLegs();

    bool                _isIncomplete = true;
    bool                _cTerrainCollision = false;
    QmlObjectListModel  _flightPathSegments;    // of FlightPathSegment, children of the item
    QMap<QString, FactMetaData*> _metaDataMap;
    SettingsManager*    _settingsManager = nullptr;

private:
    QString _presetsGroupPath();
    FlightPathSegment* _newFlightPathSegment(const QGeoCoordinate& coord1, double coord1AMSLAlt, const QGeoCoordinate& coord2,
                                             double coord2AMSLAlt);
    bool    _segmentsIgnoreCollisions() const;

    bool                _layingFlightPath = false;
    int                 _flightPathLegCount = 0;
    QList<QObject*>     _addedFlightPathSegments;

    // The plan's mission controller, cleared once it is going: a pattern deleted with the
    // controller's item list then has no plan left to report to.
    QPointer<MissionController> _collisionController;
};
