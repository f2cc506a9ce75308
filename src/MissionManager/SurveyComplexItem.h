#pragma once

#include <QLineF>
#include <QLoggingCategory>
#include <QPolygonF>

#include <algorithm>

#include "SettingsFact.h"
#include "TransectStyleComplexItem.h"

Q_DECLARE_LOGGING_CATEGORY(SurveyComplexItemLog)

// The area survey: a polygon covered by parallel transects at a grid angle, spaced and
// triggered by the camera calculator, optionally flown on alternate lines, again at 90
// degrees, split into convex pieces when concave, and entered at one of four ends.
class SurveyComplexItem : public TransectStyleComplexItem
{
    Q_OBJECT
    Q_PROPERTY(Fact* gridAngle              READ gridAngle              CONSTANT)
    Q_PROPERTY(Fact* flyAlternateTransects  READ flyAlternateTransects  CONSTANT)
    Q_PROPERTY(Fact* splitConcavePolygons   READ splitConcavePolygons   CONSTANT)
    // What the editor warns of after each rebuild: transects kept whole across a concave
    // notch run partly outside the area (metres, in total and the longest stretch); so may
    // the flight from one transect to the next, above all from one convex piece to the
    // next (the whole path's figures count both); an outline that crosses itself gets no
    // transects; a spacing below the minimum gives a single transect through the centre.
    Q_PROPERTY(double transectsOutsideArea  READ transectsOutsideArea   NOTIFY areaChecksChanged)
    Q_PROPERTY(double longestOutsideStretch READ longestOutsideStretch  NOTIFY areaChecksChanged)
    Q_PROPERTY(double pathOutsideArea       READ pathOutsideArea        NOTIFY areaChecksChanged)
    Q_PROPERTY(double longestPathOutside    READ longestPathOutside     NOTIFY areaChecksChanged)
    Q_PROPERTY(bool   areaCrossesItself     READ areaCrossesItself      NOTIFY areaChecksChanged)
    Q_PROPERTY(bool   spacingBelowMinimum   READ spacingBelowMinimum    NOTIFY areaChecksChanged)
    Q_PROPERTY(double minimumGridSpacing    READ minimumSpacing         CONSTANT)

public:
    enum EntryLocation {
        EntryLocationFirst = 0,
        EntryLocationTopLeft = EntryLocationFirst,
        EntryLocationTopRight = 1,
        EntryLocationBottomLeft = 2,
        EntryLocationBottomRight = 3,
        EntryLocationLast = EntryLocationBottomRight,
    };

    // file: a KML or SHP file whose first polygon becomes the area, or empty.
    SurveyComplexItem(PlanMasterController* masterController, bool flyView, const QString& file, QObject* parent = nullptr);
    ~SurveyComplexItem() override;

    Fact* gridAngle()               { return _gridAngleFact; }
    Fact* flyAlternateTransects()   { return _flyAlternateTransectsFact; }
    Fact* splitConcavePolygons()    { return _splitConcavePolygonsFact; }
    int   entryLocation() const     { return _entryPoint; }

    double transectsOutsideArea() const     { return _transectsOutsideArea; }
    double longestOutsideStretch() const    { return _longestOutsideStretch; }
    // The whole flight from the first transect's entry to the last one's exit: the
    // transects and the legs between them, each leg from where one transect leaves the
    // area to where the next enters it (the turnaround extensions lie outside by design
    // and are not counted).
    double pathOutsideArea() const          { return _transectsOutsideArea + _legsOutsideArea; }
    double longestPathOutside() const       { return std::max(_longestOutsideStretch, _longestLegOutside); }
    bool   areaCrossesItself() const        { return _areaCrossesItself; }
    bool   spacingBelowMinimum() const      { return _spacingBelowMinimum; }
    double minimumSpacing() const           { return minimumGridSpacing; }
    // Line spacings below this lay a single transect through the centre, metres.
    static constexpr double minimumGridSpacing = 0.5;

    // Whether an unclosed outline has two edges that cross or touch, or an edge folding
    // back onto the one before it.
    static bool outlineCrossesItself(const QPolygonF& outline);

    Q_INVOKABLE void rotateEntryPoint();

    // TransectStyleComplexItem
    double  timeBetweenShots() override;

    // ComplexMissionItem
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    QString patternName() const override        { return name; }
    QString mapVisualQML() const override       { return QStringLiteral("SurveyMapVisual.qml"); }
    void    savePreset(const QString& name) override;
    void    loadPreset(const QString& name) override;
    QString presetsSettingsGroup() override     { return QLatin1String(settingsGroup); }

    // VisualMissionItem
    bool    specifiesCoordinate() const override    { return true; }
    QString commandDescription() const override     { return tr("Survey"); }
    QString commandName() const override            { return tr("Survey"); }
    QString abbreviation() const override           { return tr("S"); }
    ReadyForSaveState readyForSaveState() const override;
    QString readyForSaveText() const override;
    QString readyForUploadText() const override;
    void    save(QJsonArray& missionItems) override;
    double  additionalTimeDelay() const override;

    // Convex pieces of an unclosed polygon in the local east-north plane (either winding),
    // appended to pieces. Up to exhaustiveReflexLimit reflex vertices the search is
    // exhaustive and gives the fewest pieces; past it each level takes the first split
    // that works, so an edit never holds the interface for long (five reflex vertices
    // already cost the exhaustive search some 50 ms, six over half a second).
    static void decomposeConvex(const QPolygonF& polygon, QList<QPolygonF>& pieces);
    static bool vertexIsReflex(const QPolygonF& polygon, int vertex);
    static bool vertexCanSeeOther(const QPolygonF& polygon, int vertexA, int vertexB);
    static int  reflexVertexCount(const QPolygonF& polygon);
    static constexpr int exhaustiveReflexLimit = 4;

    static const QString name;
    static constexpr const char* settingsGroup              = "Survey";
    static constexpr const char* gridAngleName              = "GridAngle";
    static constexpr const char* flyAlternateTransectsName  = "FlyAlternateTransects";
    static constexpr const char* splitConcavePolygonsName   = "SplitConcavePolygons";
    static constexpr const char* jsonComplexItemTypeValue   = "survey";

    static constexpr const char* _jsonGridAngleKey              = "angle";
    static constexpr const char* _jsonEntryPointKey             = "entryLocation";
    static constexpr const char* _jsonFlyAlternateTransectsKey  = "flyAlternateTransects";
    static constexpr const char* _jsonSplitConcavePolygonsKey   = "splitConcavePolygons";

    // Version 3 keys.
    static constexpr const char* _jsonV3GridObjectKey                   = "grid";
    static constexpr const char* _jsonV3GridAltitudeKey                 = "altitude";
    static constexpr const char* _jsonV3GridAltitudeRelativeKey         = "relativeAltitude";
    static constexpr const char* _jsonV3GridAngleKey                    = "angle";
    static constexpr const char* _jsonV3GridSpacingKey                  = "spacing";
    static constexpr const char* _jsonV3EntryPointKey                   = "entryLocation";
    static constexpr const char* _jsonV3TurnaroundDistKey               = "turnAroundDistance";
    static constexpr const char* _jsonV3CameraTriggerDistanceKey        = "cameraTriggerDistance";
    static constexpr const char* _jsonV3CameraTriggerInTurnaroundKey    = "cameraTriggerInTurnaround";
    static constexpr const char* _jsonV3HoverAndCaptureKey              = "hoverAndCapture";
    static constexpr const char* _jsonV3GroundResolutionKey             = "groundResolution";
    static constexpr const char* _jsonV3FrontalOverlapKey               = "imageFrontalOverlap";
    static constexpr const char* _jsonV3SideOverlapKey                  = "imageSideOverlap";
    static constexpr const char* _jsonV3CameraSensorWidthKey            = "sensorWidth";
    static constexpr const char* _jsonV3CameraSensorHeightKey           = "sensorHeight";
    static constexpr const char* _jsonV3CameraResolutionWidthKey        = "resolutionWidth";
    static constexpr const char* _jsonV3CameraResolutionHeightKey       = "resolutionHeight";
    static constexpr const char* _jsonV3CameraFocalLengthKey            = "focalLength";
    static constexpr const char* _jsonV3CameraMinTriggerIntervalKey     = "minTriggerInterval";
    static constexpr const char* _jsonV3CameraObjectKey                 = "camera";
    static constexpr const char* _jsonV3CameraNameKey                   = "name";
    static constexpr const char* _jsonV3ManualGridKey                   = "manualGrid";
    static constexpr const char* _jsonV3CameraOrientationLandscapeKey   = "orientationLandscape";
    static constexpr const char* _jsonV3FixedValueIsAltitudeKey         = "fixedValueIsAltitude";
    static constexpr const char* _jsonV3Refly90DegreesKey               = "refly90Degrees";

signals:
    void refly90DegreesChanged(bool refly90Degrees);
    void areaChecksChanged();

private slots:
    void _updateWizardMode();
    void _rebuildTransectsPhase1() override;
    void _recalcCameraShots() override;

private:
    // A preset (forPresets) holds the settings only: no area, no transects, no items.
    void _saveWorker(QJsonObject& saveObject, bool forPresets = false);
    bool _loadV3(const QJsonObject& complexObject, int sequenceNumber, QString& errorString);
    bool _loadV4V5(const QJsonObject& complexObject, int sequenceNumber, QString& errorString, int version, bool forPresets);

    void _rebuildTransectsPhase1WorkerSinglePolygon(bool refly);
    void _rebuildTransectsPhase1WorkerSplitPolygons(bool refly);
    void _rebuildTransectsPhase1Passes();
    void _rebuildTransectsFromPolygon(bool refly, const QPolygonF& polygon, const QGeoCoordinate& tangentOrigin,
                                      const QPolygonF* lattice = nullptr);
    bool _startWorker(bool refly, QGeoCoordinate& tangentOrigin, QPolygonF& polygonPoints);
    // The laid lines clipped to the polygon; adds what they leave the polygon by to the
    // outside figures.
    // lattice, when given, is the closed polygon whose lines are laid (the whole area for a
    // convex piece of it); a single line of it meeting the polygon is then kept as it is.
    QList<QLineF> _clippedLines(const QPolygonF& closedPolygon, double gridAngle, double gridSpacing,
                                const QPolygonF* lattice = nullptr);
    void _measureLegsOutside();
    void _finishTransects(bool refly, QList<QList<QGeoCoordinate>>& transects);
    void _adjustTransectsToEntryPointLocation(QList<QList<QGeoCoordinate>>& transects);
    void _optimizeTransectsForShortestDistance(const QGeoCoordinate& distanceCoord, QList<QList<QGeoCoordinate>>& transects);

public:
    // The line geometry, open for the tests that compare it with other clippers.
    static QPointF _rotatePoint(const QPointF& point, const QPointF& origin, double angle);
    static double  _clampGridAngle90(double gridAngle);
    static void    _intersectLinesWithPolygon(const QList<QLineF>& lineList, const QPolygonF& polygon, QList<QLineF>& resultLines);
    static void    _adjustLineDirection(const QList<QLineF>& lineList, QList<QLineF>& resultLines);
    static void    _reverseTransectOrder(QList<QList<QGeoCoordinate>>& transects);
    static void    _reverseInternalTransectPoints(QList<QList<QGeoCoordinate>>& transects);
    // The lines laid over a closed polygon before clipping.
    static QList<QLineF> _layLines(const QPolygonF& polygon, double gridAngle, double gridSpacing);

private:
    QMap<QString, FactMetaData*> _surveyMetaDataMap;
    SettingsFact*   _gridAngleFact = nullptr;
    SettingsFact*   _flyAlternateTransectsFact = nullptr;
    SettingsFact*   _splitConcavePolygonsFact = nullptr;
    int             _entryPoint = EntryLocationFirst;
    double          _transectsOutsideArea = 0;
    double          _longestOutsideStretch = 0;
    double          _legsOutsideArea = 0;
    double          _longestLegOutside = 0;
    // For each transect of a split area, the convex piece it was laid in (-1 when the piece
    // is not convex): a leg between two transects of one convex piece runs inside it.
    QVector<int>    _transectPieces;
    bool            _areaCrossesItself = false;
    bool            _spacingBelowMinimum = false;
    // The convex pieces of the last area split, kept while the area stays the same to the
    // bit: edits of the spacing, angle or camera split it the same way again.
    QPolygonF       _splitArea;
    QList<QPolygonF> _splitPieces;
};
