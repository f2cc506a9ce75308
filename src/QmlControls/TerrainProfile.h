#pragma once

#include "OrvLoggingCategory.h"

#include <QPoint>
#include <QPointer>
#include <QQuickItem>
#include <QSGGeometry>
#include <QTimer>
#include <QVector2D>
#include <QVector>

#include <functional>

ORV_DECLARE_LOGGING_CATEGORY(TerrainProfileLog)

class FlightPathSegment;
class MissionController;
class QMatrix4x4;
class QSGFlatColorMaterial;
class QSGGeometryNode;
class QSGTransformNode;

// The vertical profile of the planned mission: distance from the mission start across,
// altitude up. The terrain under each flight-path segment is a filled green area, the
// flight path above it orange, red on legs that meet the terrain, and grey along the
// bottom where no terrain has been sampled. The chart can be zoomed and panned, and a
// probe gives the terrain and flight altitude and the distance at a point.
//
// The geometry is worked out on the GUI thread while the item is polished; the scene
// graph's synchronisation only copies it into the nodes.
class TerrainProfile : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(MissionController* missionController READ missionController WRITE setMissionController NOTIFY missionControllerChanged)
    Q_PROPERTY(double pixelsPerMeter READ pixelsPerMeter WRITE setPixelsPerMeter NOTIFY pixelsPerMeterChanged)
    Q_PROPERTY(double rangeMin READ rangeMin NOTIFY rangeMinChanged)
    Q_PROPERTY(double rangeMax READ rangeMax NOTIFY rangeMaxChanged)
    Q_PROPERTY(Reference reference READ reference WRITE setReference NOTIFY referenceChanged)
    Q_PROPERTY(QPoint pointerPos READ pointerPos WRITE setPointerPos NOTIFY pointerPosChanged)
    Q_PROPERTY(double pointerPosTerrainAlt READ pointerPosTerrainAlt NOTIFY pointerPosTerrainAltChanged)
    Q_PROPERTY(double pointerPosUavAlt READ pointerPosUavAlt NOTIFY pointerPosUavAltChanged)
    Q_PROPERTY(double pointerPosDistance READ pointerPosDistance NOTIFY pointerPosDistanceChanged)
    Q_PROPERTY(QVector2D pan READ pan NOTIFY panChanged)
    Q_PROPERTY(QVector2D zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(double missionDistance READ getMissionDistance NOTIFY missionDistanceChanged)
    Q_PROPERTY(bool terrainUnavailable READ terrainUnavailable NOTIFY terrainUnavailableChanged)

public:
    enum Reference {
        NONE = 0,
        MSL = 1,
        AGL = 2,
        HGT = 3,
    };
    Q_ENUM(Reference)

    explicit TerrainProfile(QQuickItem* parent = nullptr);
    ~TerrainProfile() override;

    MissionController* missionController() const { return _missionController; }
    void setMissionController(MissionController* missionController);
    double pixelsPerMeter() const { return _pixelsPerMeter; }
    void setPixelsPerMeter(double pixelsPerMeter);
    double rangeMin() const { return _rangeMin; }
    double rangeMax() const { return _rangeMax; }
    Reference reference() const { return _reference; }
    void setReference(Reference reference);
    QPoint pointerPos() const { return _pointerPos; }
    void setPointerPos(const QPoint& pointerPos);
    double pointerPosTerrainAlt() const { return _pointerPosTerrainAlt; }
    double pointerPosUavAlt() const { return _pointerPosUavAlt; }
    double pointerPosDistance() const { return _pointerPosDistance; }
    QVector2D pan() const { return _pan; }
    QVector2D zoom() const { return _zoom; }
    // The controller's mission distance; 1 without a controller or for a mission of no length.
    double getMissionDistance() const;
    // A leg of the mission is drawn without terrain because the terrain could not be had
    // (the terrain service failed), not because it is still on its way.
    bool terrainUnavailable() const { return _terrainUnavailable; }

    Q_INVOKABLE void addPan(QVector2D delta);
    Q_INVOKABLE void zoomAt(QPoint point, double delta);

    // Keeps the chart's content over the whole item; true when the pan changed.
    bool fitToEdge();

    static constexpr int kUpdateDelayMsecs = 100;
    // The altitude span of the chart for a mission flown level over no known terrain.
    static constexpr double kLevelSpanMeters = 10.0;
    static constexpr float kMinZoom = 1.0f;
    static constexpr float kMaxZoom = 20.0f;

signals:
    void missionControllerChanged();
    void pixelsPerMeterChanged();
    void rangeMinChanged();
    void rangeMaxChanged();
    void referenceChanged();
    void pointerPosChanged();
    void pointerPosTerrainAltChanged();
    void pointerPosUavAltChanged();
    void pointerPosDistanceChanged();
    void panChanged();
    void zoomChanged();
    void missionDistanceChanged();
    void terrainUnavailableChanged();

protected:
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    void updatePolish() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private slots:
    void _setActive(bool isActive);
    void _onUpdateRequested();
    void _onChartChanged();
    void _actualUpdate();

private:
    using Points = QVector<QSGGeometry::Point2D>;

    // Calls the visitor for each flight-path segment of the mission in flight order, with
    // the distance flown before it; stops when the visitor returns false.
    void _walkSegments(const std::function<bool(const FlightPathSegment*, double)>& visit) const;
    void _scheduleRepaint();
    void _buildGeometry();
    void _updateAltitudes();
    void _addTerrainProfileSegment(const FlightPathSegment* segment, double distance, double range, double offset);
    void _addFlightProfileSegment(const FlightPathSegment* segment, double distance, double range, double heightRange,
                                  double offset);
    QMatrix4x4 _getPanZoomTransform() const;
    QMatrix4x4 _getPanZoomTransformInv() const;
    void _setRange(double rangeMin, double rangeMax);
    static void _addLine(Points& points, double x1, double y1, double x2, double y2);
    static void _addTriangle(Points& points, double x1, double y1, double x2, double y2, double x3, double y3);
    static QSGGeometryNode* _createGeometry(QSGNode* parent, unsigned int drawingMode, const QColor& color, float lineWidth);
    static void _copyGeometry(QSGGeometryNode* node, const Points& points);

    bool _active = false;
    bool _terrainUnavailable = false;
    QPointer<MissionController> _missionController;
    QList<QMetaObject::Connection> _controllerConnections;
    double _pixelsPerMeter = 0;
    double _rangeMin = 0;
    double _rangeMax = 0;
    Reference _reference = MSL;
    QPoint _pointerPos;
    double _pointerPosTerrainAlt = -1000;
    double _pointerPosUavAlt = -1000;
    double _pointerPosDistance = 0;
    QVector2D _pan { 0, 0 };
    QVector2D _zoom { 1, 1 };
    QTimer _updateTimer;

    // Built while polishing, read by the scene graph's synchronisation.
    Points _terrainLines;
    Points _terrainFill;
    Points _noTerrainLines;
    Points _flightLines;
    Points _collidingFlightLines;
    // The extra line's ends: nothing sets them, so the line stays empty.
    Points _extraLine;
    double _paintHeight = 0;
    double _paintPixelsPerMeter = 0;

    QSGTransformNode* _transformNode = nullptr;
    QSGGeometryNode* _terrainLinesNode = nullptr;
    QSGGeometryNode* _terrainFillNode = nullptr;
    QSGGeometryNode* _noTerrainLinesNode = nullptr;
    QSGGeometryNode* _flightLinesNode = nullptr;
    QSGGeometryNode* _collidingFlightLinesNode = nullptr;
    QSGGeometryNode* _extraLineNode = nullptr;
};
