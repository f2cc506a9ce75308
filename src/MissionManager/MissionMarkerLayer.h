#pragma once

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QTimer>
#include <QTransform>
#include <QVector>

class MissionController;
class MissionMapItemsModel;
class QmlObjectListModel;

// The mission items' markers and the legs' direction arrows of the plan's map, every one
// of them, drawn in one picture: a plan of tens of thousands of items has a marker for
// each, where it lies, without an item of the scene for each (which would cost the GUI
// thread tens of milliseconds a thousand to make, and megabytes).
//
// It lies over the map it is given (a Map of QtLocation), the size of it. The markers are
// those of the plan's simple items that have a place, but not the items the map's own
// visuals show (the rows of `visuals`): those draw themselves, draggable and with their
// own shapes. A marker is the badge of the item's number (its short name for an item the
// plan does not number), with the command's short name beside it, as the visuals draw
// them; where the markers crowd each other, those whose badge would lie over another's
// number are drawn as a small disc, so that every item still shows where it is and the
// numbers shown can be read. The arrows are those of the legs in `arrows`, each halfway
// along its leg, pointing the way it is flown.
//
// Where the map shows a point is asked of the map itself (four points a picture): the
// ground plane goes to the screen by one projective transform whatever the map's zoom,
// bearing and tilt. The items' places are read again after a change of the plan's list or
// of an item's place (the mission controller tells both), those of a long plan a share of
// a turn at a time (the picture shows what was read before until all is read), and the
// picture is drawn again before the next frame after those and after every move of the map.
//
// A press on a marker (unless clicks pass through) takes the click: `clicked` says whose
// it was. A press elsewhere goes on to what lies under the layer.
class MissionMarkerLayer : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem* map READ map WRITE setMap NOTIFY mapChanged)
    Q_PROPERTY(QmlObjectListModel* items READ items WRITE setItems NOTIFY itemsChanged)
    Q_PROPERTY(MissionMapItemsModel* visuals READ visuals WRITE setVisuals NOTIFY visualsChanged)
    Q_PROPERTY(QmlObjectListModel* arrows READ arrows WRITE setArrows NOTIFY arrowsChanged)
    Q_PROPERTY(MissionController* missionController READ missionController WRITE setMissionController NOTIFY missionControllerChanged)
    Q_PROPERTY(bool clickThrough READ clickThrough WRITE setClickThrough NOTIFY clickThroughChanged)
    // What the last picture drew.
    Q_PROPERTY(int markerCount READ markerCount NOTIFY drawn)
    Q_PROPERTY(int arrowCount READ arrowCount NOTIFY drawn)

public:
    // The share of a turn the reading of the places takes at most, once it has read
    // kWalkStep items.
    static constexpr int kWalkMsecs = 8;
    static constexpr int kWalkStep = 512;
    // The badge of the visuals' markers, and the disc of a crowded one (pixels).
    static constexpr int kBadgeHeight = 22;
    static constexpr int kDiscSize = 10;
    static constexpr int kArrowSize = 16;
    // The arrows are drawn turned to the nearest of this many directions.
    static constexpr int kArrowTurns = 72;

    explicit MissionMarkerLayer(QQuickItem* parent = nullptr);
    ~MissionMarkerLayer() override;

    QQuickItem* map() const { return _map; }
    void setMap(QQuickItem* map);
    QmlObjectListModel* items() const { return _items; }
    void setItems(QmlObjectListModel* items);
    MissionMapItemsModel* visuals() const { return _visuals; }
    void setVisuals(MissionMapItemsModel* visuals);
    QmlObjectListModel* arrows() const { return _arrows; }
    void setArrows(QmlObjectListModel* arrows);
    MissionController* missionController() const { return _controller; }
    void setMissionController(MissionController* controller);
    bool clickThrough() const { return _clickThrough; }
    void setClickThrough(bool clickThrough);
    int markerCount() const { return _drawnMarkers.count(); }
    int arrowCount() const { return _drawnArrows.count(); }

    // The markers of the last picture, in the order drawn: each a map of "sequenceNumber",
    // "number" (the number in its badge, -1 for a short name), "x" and "y" (its centre, in
    // the layer's pixels) and "numbered" (drawn as its badge, not as a disc).
    Q_INVOKABLE QVariantList drawnMarkers() const;
    // The arrows of the last picture: "x", "y" (the arrow's centre) and "angle" (degrees
    // clockwise from the screen's up, as drawn).
    Q_INVOKABLE QVariantList drawnArrows() const;

signals:
    void mapChanged();
    void itemsChanged();
    void visualsChanged();
    void arrowsChanged();
    void missionControllerChanged();
    void clickThroughChanged();
    // A marker was clicked.
    void clicked(int sequenceNumber);
    // A picture was drawn.
    void drawn();

protected:
    void updatePolish() override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;
    void geometryChanged(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private slots:
    // The picture drawn again before the next frame.
    void _scheduleFrame();

private:
    // An item's marker: its place on the ground (Web Mercator, 0..1 across the world) and
    // what its badge says.
    struct Marker {
        QObject* item = nullptr;
        double mx = 0;
        double my = 0;
        int sequenceNumber = 0;
        int number = -1;        // -1: the short name stands in the badge
        QString name;           // the short name in the badge, or beside it
    };
    struct Arrow {
        double mx = 0, my = 0;      // halfway along the leg
        double fromX = 0, fromY = 0;
        double toX = 0, toY = 0;
    };
    // A marker or an arrow as the last picture drew it.
    struct DrawnMarker {
        int marker = 0;         // in _markers when drawn
        int sequenceNumber = 0;
        int number = -1;
        float x = 0, y = 0;
        float halfWidth = 0;    // of what was drawn
        float halfHeight = 0;
        bool numbered = false;
    };
    struct DrawnArrow {
        float x = 0, y = 0;
        float angle = 0;
    };
    // A picture to lay on the layer's picture, premultiplied.
    struct Sprite {
        QImage image;
        int originX = 0;    // the pixel of the sprite that goes on the point drawn at
        int originY = 0;
    };

    void _scheduleRefresh();
    void _refresh();
    // A reading from the start, whatever was read before.
    void _restartRefresh();
    void _refreshVisualRows();
    // The transform from the ground (Web Mercator relative to the map's centre, in units
    // of kWorldScale) to the layer's pixels, from four points the map projects; false
    // without a map that projects them.
    bool _groundToLayer(QTransform& transform, double& centerX, double& centerY) const;
    void _draw(QImage& picture, double pixelRatio);
    void _makeSprites(double pixelRatio);
    const Sprite& _textSprite(const QString& text, bool outlined);
    const Sprite& _badgeSprite(int width);
    // The marker drawn under a point of the layer, topmost first; -1 for none.
    int _markerAt(const QPointF& point) const;

    QPointer<QQuickItem> _map;
    QPointer<QmlObjectListModel> _items;
    QPointer<MissionMapItemsModel> _visuals;
    QPointer<QmlObjectListModel> _arrows;
    QPointer<MissionController> _controller;
    bool _clickThrough = false;
    QList<QMetaObject::Connection> _mapConnections;
    QList<QMetaObject::Connection> _itemsConnections;
    QList<QMetaObject::Connection> _visualsConnections;
    QList<QMetaObject::Connection> _arrowsConnections;
    QMetaObject::Connection _controllerConnection;

    QVector<Marker> _markers;
    QVector<Arrow> _arrowLegs;
    QSet<QObject*> _visualRows;
    QTimer _refreshTimer;
    // The reading of the places, a share of a turn at a time for a long plan: what it has
    // read so far, and whether a change came meanwhile (it is read again after).
    bool _walking = false;
    bool _walkAgain = false;
    int _walkItem = 0;
    int _walkArrow = 0;
    QVector<Marker> _walkMarkers;
    QVector<Arrow> _walkArrows;

    QVector<DrawnMarker> _drawnMarkers;
    QVector<DrawnArrow> _drawnArrows;
    // Two pictures: one shown while the other is drawn.
    QImage _pictures[2];
    int _shown = 0;
    bool _pictureReady = false;
    bool _hasContent = false;

    double _spritesRatio = 0;
    Sprite _disc;
    QVector<Sprite> _arrowSprites;
    QVector<Sprite> _digits;
    int _digitWidth = 0;
    QHash<int, Sprite> _badges;
    QHash<QString, Sprite> _labels;
    QHash<QString, Sprite> _captions;

    // The sequence number of the marker pressed, until its release; -1 while none is.
    int _pressed = -1;
    QPointF _pressedAt;
    bool _pressMoved = false;
};
