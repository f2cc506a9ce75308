#pragma once

#include <QAbstractListModel>
#include <QGeoCoordinate>
#include <QGeoPath>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVector>

class SliceClock;
class QmlObjectListModel;

// The mission's legs (the flight-path segments of the plan's controller) as the map draws
// them: joined into runs, each leg that starts where the one before it ended continuing
// that run, so that a plan of thousands of waypoints is a few lines on the map instead of
// a line a leg. A run breaks where a leg starts elsewhere (out of a pattern, which draws
// its own passes, at its exit) and at a leg without both ends (to or from a pattern not
// yet laid out), and where the legs the plan highlights (those a region of interest being
// edited governs) begin or end: a run is highlighted whole or not at all.
//
// The map gets each run in pieces of at most kPiecePoints points, a row of this model a
// piece; the pieces of a run follow on, each beginning at the point where the one before
// it ends, so that together they draw the run. A moved waypoint changes only the pieces
// it is in, and only those are drawn again.
//
// The runs follow the segment list and every segment's ends, after the turn of the event
// loop that changed them. A list of up to about a thousand segments is joined within that
// turn (within setSegments for the list it is given); a longer one is joined over several
// turns while the map keeps the lines it has, and then handed to the map a bounded number
// of points a turn. A change while it is joined starts the join again.
class MissionLegPaths : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel* segments READ segments WRITE setSegments NOTIFY segmentsChanged)

public:
    enum Roles {
        PathRole = Qt::UserRole + 1,   // the piece, a QGeoPath
        RunRole,                       // the run it is part of, counted from 0
        SpecialRole,                   // the run's legs are highlighted
    };

    explicit MissionLegPaths(QObject* parent = nullptr);
    ~MissionLegPaths() override;

    QmlObjectListModel* segments() const { return _segments; }
    void setSegments(QmlObjectListModel* segments);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Leg {
        QGeoCoordinate from;
        QGeoCoordinate to;
        bool special = false;
    };
    // The runs the legs make, in their order.
    static QVector<QGeoPath> joinLegs(const QVector<Leg>& legs);

    static constexpr int kPiecePoints = 1000;   // points of a piece at the most

signals:
    void segmentsChanged();
    // The pieces were brought to the legs as they are, and some changed (once for each
    // change of the plan, after the last piece reached the map).
    void pathsChanged();

private:
    struct Piece {
        QGeoPath path;
        int run = 0;
        bool special = false;

        bool operator==(const Piece& other) const { return run == other.run && special == other.special && path == other.path; }
    };
    // Lays the legs, one after the other, into runs cut in pieces.
    struct Cutter {
        explicit Cutter(int piecePoints = kPiecePoints) : piecePoints(piecePoints) { }
        void add(const QGeoCoordinate& from, const QGeoCoordinate& to, bool special = false);
        void endRun();

        int piecePoints;
        QVector<Piece> pieces;
        QList<QGeoCoordinate> piece;   // the piece being laid, of the run being laid
        bool special = false;          // the run being laid is highlighted
        int runs = 0;                  // runs ended so far
    };
    // A segment whose ends are followed, with the connections that follow them. A
    // connection no longer valid tells of a segment gone (another may since have its
    // address).
    struct Watch {
        QObject* segment = nullptr;
        QMetaObject::Connection coordinate1;
        QMetaObject::Connection coordinate2;
        QMetaObject::Connection special;
        quint64 build = 0;   // the last build that found it in the list
    };
    enum class Phase { Idle, Walk, Apply, Sweep, Fold };

    void _schedule();
    void _startBuild();
    void _step();
    bool _walk(const SliceClock& clock);
    bool _apply(const SliceClock& clock);
    bool _sweep(const SliceClock& clock);
    void _fold();
    bool _followed(QObject* segment);

    static constexpr int kSliceSegments = 1000;   // segments joined in a turn at the least
    static constexpr int kSliceMsecs = 10;        // and then until this much of the turn is used
    static constexpr int kApplyPoints = 8000;     // points handed to the map in a turn at the most

    QPointer<QmlObjectListModel> _segments;
    QList<QMetaObject::Connection> _modelConnections;

    // The segments followed, in the order of their addresses, and those this build began
    // to follow (joined into the first at the end of a build, or when another begins).
    QVector<Watch> _watched;
    QVector<Watch> _fresh;
    int _sweepRead = 0;    // the sweep of _watched: entries looked at, and those kept
    int _sweepKept = 0;

    quint64 _build = 0;    // builds so far
    bool _stale = false;   // the lines wait to be built anew
    bool _changed = false; // this build has changed a piece on the map
    Phase _phase = Phase::Idle;
    int _next = 0;         // the next segment to join, or piece to hand to the map
    Cutter _cutter;
    QVector<Piece> _shown; // the pieces the map has (the model's rows)
    QTimer _timer;
};
