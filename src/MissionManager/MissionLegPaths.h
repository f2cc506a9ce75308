#pragma once

#include <QGeoCoordinate>
#include <QGeoPath>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QVector>

class QmlObjectListModel;

// The mission's legs (the flight-path segments of the plan's controller) as the map draws
// them: joined into runs, each leg that starts where the one before it ended continuing
// that run, so that a plan of thousands of waypoints is a few lines on the map instead of
// a line a leg. A run breaks where a leg starts elsewhere (out of a pattern, which draws
// its own passes, at its exit) and at a leg without both ends (to or from a pattern not
// yet laid out).
//
// The runs follow the segment list and every segment's ends, after the turn of the event
// loop that changed them.
class MissionLegPaths : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* segments READ segments WRITE setSegments NOTIFY segmentsChanged)
    // A QGeoPath a run.
    Q_PROPERTY(QVariantList paths READ paths NOTIFY pathsChanged)

public:
    explicit MissionLegPaths(QObject* parent = nullptr);

    QmlObjectListModel* segments() const { return _segments; }
    void setSegments(QmlObjectListModel* segments);
    QVariantList paths() const { return _published; }

    struct Leg {
        QGeoCoordinate from;
        QGeoCoordinate to;
    };
    // The runs the legs make, in their order.
    static QVector<QGeoPath> joinLegs(const QVector<Leg>& legs);

signals:
    void segmentsChanged();
    void pathsChanged();

private:
    void _schedule();
    void _rebuild();
    void _watchMore();

    static constexpr int kWatchSliceSegments = 1000;   // segments followed in a turn at the least
    static constexpr int kWatchSliceMsecs = 10;        // and then until this much of the turn is used

    QPointer<QmlObjectListModel> _segments;
    QList<QMetaObject::Connection> _modelConnections;
    // Segments whose ends are followed, with the connections that follow them. A
    // connection no longer valid tells of a segment gone (another may since have its
    // address).
    struct Watch {
        QMetaObject::Connection coordinate1;
        QMetaObject::Connection coordinate2;
        quint64 build = 0;   // the last build that found it in the list
    };
    QHash<QObject*, Watch> _watched;
    QVector<QPair<int, int>> _unwatched;   // segments still to follow: list index, index in _legs
    QVector<Leg> _legs;                    // the legs the runs were last joined from
    quint64 _build = 0;                    // builds of the runs so far
    bool _stale = false;                   // the runs wait to be built anew
    QVector<QGeoPath> _paths;
    QVariantList _published;
    QTimer _timer;
};
