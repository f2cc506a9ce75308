/*
 * Presents a whole structure scan to the plan as a single mission item. Its inputs are the
 * settings Facts, the camera calculation and the outlined footprint; what is read back is a second
 * polygon to fly, the layer altitudes, a shot count and a distance. The distance and shot count
 * are stored numbers that their getters return as they stand, so a reader sees the last value
 * written and nothing is recomputed on reading. Entry and exit share one coordinate and one
 * altitude, which lets the neighbouring items join the scan at a single point.
 */
#pragma once

#include <QLoggingCategory>

#include "CameraCalc.h"
#include "ComplexMissionItem.h"
#include "MissionController.h"
#include "OrvMapPolygon.h"
#include "SettingsFact.h"

// This declares a function that the logging calls use, so exactly one source file has to define
// the category or linking fails.
Q_DECLARE_LOGGING_CATEGORY(StructureScanComplexItemLog)

// The structure scan: a vertical structure photographed from all sides. The operator
// outlines its footprint; the item flies a polygon around it at the camera's distance,
// once per layer from the top down or the bottom up, with the camera looking at the
// structure, entered and left at one vertex at a separate entrance altitude.
class StructureScanComplexItem : public ComplexMissionItem
{
    Q_OBJECT
    Q_PROPERTY(CameraCalc*      cameraCalc          READ cameraCalc         CONSTANT)
    Q_PROPERTY(Fact*            entranceAlt         READ entranceAlt        CONSTANT)
    Q_PROPERTY(Fact*            structureHeight     READ structureHeight    CONSTANT)
    Q_PROPERTY(Fact*            scanBottomAlt       READ scanBottomAlt      CONSTANT)
    Q_PROPERTY(Fact*            layers              READ layers             CONSTANT)
    Q_PROPERTY(Fact*            gimbalPitch         READ gimbalPitch        CONSTANT)
    Q_PROPERTY(Fact*            startFromTop        READ startFromTop       CONSTANT)
    Q_PROPERTY(double           bottomFlightAlt     READ bottomFlightAlt    NOTIFY bottomFlightAltChanged)
    Q_PROPERTY(double           topFlightAlt        READ topFlightAlt       NOTIFY topFlightAltChanged)
    Q_PROPERTY(int              cameraShots         READ cameraShots        NOTIFY cameraShotsChanged)
    Q_PROPERTY(double           timeBetweenShots    READ timeBetweenShots   NOTIFY timeBetweenShotsChanged)
    Q_PROPERTY(OrvMapPolygon*   structurePolygon    READ structurePolygon   CONSTANT)
    Q_PROPERTY(OrvMapPolygon*   flightPolygon       READ flightPolygon      CONSTANT)

public:
    // kmlOrShpFile: a KML or SHP file whose first polygon is the outline, or empty.
    StructureScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlOrShpFile,
                             QObject* parent = nullptr);
    ~StructureScanComplexItem() override;

    // The pointer leads into this object, as do those to the two polygons: it is valid only while
    // the item lives, and the caller must not delete it. The property is CONSTANT because the
    // address never changes; QML has to follow changes through the object's own signals.
    CameraCalc*     cameraCalc()        { return &_cameraCalc; }
    // Returning a SettingsFact* as a Fact* inline needs the full SettingsFact type, so its include
    // cannot become a forward declaration. The same holds for the other Fact getters.
    Fact*           entranceAlt()       { return _entranceAltFact; }
    Fact*           structureHeight()   { return _structureHeightFact; }
    Fact*           scanBottomAlt()     { return _scanBottomAltFact; }
    Fact*           layers()            { return _layersFact; }
    Fact*           gimbalPitch()       { return _gimbalPitchFact; }
    Fact*           startFromTop()      { return _startFromTopFact; }
    OrvMapPolygon*  structurePolygon()  { return &_structurePolygon; }
    OrvMapPolygon*  flightPolygon()     { return &_flightPolygon; }

    double  bottomFlightAlt() const;
    double  topFlightAlt() const;
    int     cameraShots() const         { return _cameraShots; }
    // Not const, so a const method of this class cannot call it.
    double  timeBetweenShots();
    // The vertex of the flight polygon where the scan is entered and left.
    int     entryVertex() const         { return _entryVertex; }

    Q_INVOKABLE void rotateEntryPoint();

    // ComplexMissionItem
    QString patternName() const override                { return name; }
    double  minAMSLAltitude() const override;
    double  maxAMSLAltitude() const override;
    // Returns the stored distance, so whatever changes the path has to refresh _scanDistance
    // before this is read.
    double  complexDistance() const override            { return _scanDistance; }
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    double  greatestDistanceTo(const QGeoCoordinate& other) const override;

    // VisualMissionItem
    bool            isSimpleItem() const override               { return false; }
    bool            isStandaloneCoordinate() const override     { return false; }
    bool            specifiesCoordinate() const override        { return true; }
    bool            specifiesAltitudeOnly() const override      { return false; }
    QString         commandDescription() const override         { return tr("Structure Scan"); }
    QString         commandName() const override                { return tr("Structure Scan"); }
    QString         abbreviation() const override               { return QStringLiteral("S"); }
    QGeoCoordinate  coordinate() const override;
    // Delegates to coordinate(), so moving the entry moves the exit with it. This has to agree
    // with exitCoordinateSameAsEntry(), which returns a fixed true.
    QGeoCoordinate  exitCoordinate() const override             { return coordinate(); }
    int             sequenceNumber() const override             { return _sequenceNumber; }
    // NaN stands for no value here and in the two gimbal getters, because 0 would be a real speed
    // or angle. NaN compares unequal even to itself, so test the result with qIsNaN() and not with
    // ==.
    double          specifiedFlightSpeed() override             { return qQNaN(); }
    double          specifiedGimbalYaw() override               { return qQNaN(); }
    double          specifiedGimbalPitch() override             { return qQNaN(); }
    // The status comes by non-const reference, so the item can alter what the caller carries on
    // with. Its type is nested in MissionController, which is why that header is included in full:
    // a nested type cannot be forward declared.
    void            setMissionFlightStatus(MissionController::_MissionFlightStatus_t& missionFlightStatus) override;
    bool            exitCoordinateSameAsEntry() const override  { return true; }
    // Deliberately empty: the position follows from the polygons and the entry vertex, so
    // assigning a coordinate moves nothing and raises no signal.
    void            setCoordinate(const QGeoCoordinate& coordinate) override { Q_UNUSED(coordinate) }
    void            setSequenceNumber(int sequenceNumber) override;
    int             lastSequenceNumber() const override;
    ReadyForSaveState readyForSaveState() const override;
    void            save(QJsonArray& missionItems) override;
    QString         mapVisualQML() const override               { return QStringLiteral("StructureScanMapVisual.qml"); }
    void            appendMissionItems(QList<MissionItem*>& items, QObject* missionItemParent, int groupTag) override;
    void            applyNewAltitude(double newAltitude) override;
    double          additionalTimeDelay() const override        { return 0; }
    double          amslEntryAlt() const override;
    // One altitude serves both ends, so a change to the entry altitude affects the legs before and
    // after the scan alike.
    double          amslExitAlt() const override                { return amslEntryAlt(); }

    // Built at program start, in no fixed order relative to statics in other source files, so do
    // not read it from another static's initialiser.
    static const QString name;
    // These constants are plain character pointers, and == between two of them compares addresses,
    // not text. Wrap them in QLatin1String before comparing or using them as JSON keys, as the
    // survey item does with its own.
    static constexpr const char* jsonComplexItemTypeValue   = "StructureScan";
    static constexpr const char* _settingsGroup             = "StructureScan";
    static constexpr const char* _scanBottomAltName         = "ScanBottomAlt";
    static constexpr const char* _structureHeightName       = "StructureHeight";
    static constexpr const char* _layersName                = "Layers";
    static constexpr const char* _gimbalPitchName           = "GimbalPitch";
    static constexpr const char* _startFromTopName          = "StartFromTop";
    static constexpr const char* _entranceAltName           = "EntranceAltitude";
    static constexpr const char* _jsonCameraCalcKey         = "CameraCalc";
    static constexpr const char* _jsonEntryPointKey         = "EntryLocation";
    static constexpr int         jsonVersion                = 3;

signals:
    // Carries the new count, while the three signals after it carry nothing and their listeners
    // have to call the getter. A write to _cameraShots without this signal leaves QML bindings
    // showing the old number.
    void cameraShotsChanged(int cameraShots);
    void timeBetweenShotsChanged();
    void bottomFlightAltChanged();
    void topFlightAltChanged();
    void _updateFlightPathSegmentsSignal();

private slots:
    void _onDefaultMissionItemAltitudeChanged() override;
    void _onSegmentTerrainCollisionChanged() override;
    // Taking no parameters lets this slot be connected to signals of differing argument lists,
    // since Qt drops the surplus arguments. The other slots without parameters gain the same.
    void _setDirty();
    void _polygonDirtyChanged(bool dirty);
    void _flightPathChanged();
    void _clearInternal();
    void _updateCoordinateAltitudes();
    void _rebuildFlightPolygon();
    void _recalcCameraShots();
    void _recalcLayerInfo();
    void _updateLastSequenceNumber();
    void _updateGimbalPitch();
    void _signalTopBottomAltChanged();
    void _recalcScanDistance();
    void _updateWizardMode();
    void _updateFlightPathSegmentsDontCallDirectly();
    void _minAMSLAltChanged();
    void _maxAMSLAltChanged();

private:
    void    _setCameraShots(int cameraShots);
    double  _plannedHomeAltitude() const;
    double  _layerSpacing() const;
    // The altitude (relative) of the layer flown i-th.
    double  _layerAltitude(int layer) const;
    double  _perimeter() const;
    // The entry vertex when it names a vertex of the flight polygon, else the first.
    int     _validEntryVertex() const;

    // Holds plain pointers, so destroying the map frees none of the metadata.
    QMap<QString, FactMetaData*> _scanMetaDataMap;
    int             _sequenceNumber = 0;
    OrvMapPolygon   _structurePolygon;
    OrvMapPolygon   _flightPolygon;
    // An index into the flight polygon that can outlive the vertex it named. With four vertices, a
    // stored 3 is used as it is, while a stored 4 makes _validEntryVertex() give 0, although
    // entryVertex() still returns 4. Use the checked form before indexing.
    int             _entryVertex = 0;
    double          _scanDistance = 0;
    int             _cameraShots = 0;
    double          _vehicleSpeed = 0;
    CameraCalc      _cameraCalc;
    // The six Fact pointers are null until assigned, and their getters do not check, so they must
    // be set before anything reads the item. Being raw pointers, they are not freed when the
    // members are destroyed.
    SettingsFact*   _scanBottomAltFact = nullptr;
    SettingsFact*   _structureHeightFact = nullptr;
    SettingsFact*   _layersFact = nullptr;
    SettingsFact*   _gimbalPitchFact = nullptr;
    SettingsFact*   _startFromTopFact = nullptr;
    SettingsFact*   _entranceAltFact = nullptr;
};
