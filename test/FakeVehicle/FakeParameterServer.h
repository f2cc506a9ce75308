#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QVariant>

#include "MAVLinkLib.h"

class FakeVehicle;

// The parameter side of a FakeVehicle: components holding parameters that answer
// PARAM_REQUEST_LIST with a stream of PARAM_VALUE, PARAM_REQUEST_READ by index or
// by name, and PARAM_SET with a confirming PARAM_VALUE. A component can leave
// indices out of its stream (answered when read again), never answer some indices,
// stay silent, refuse or alter writes, and answer "_HASH_CHECK" PX4-style with the
// CRC-32 of its parameter set. Components besides the vehicle's own send one
// heartbeat before their first answer. Everything it is asked is recorded.
class FakeParameterServer : public QObject
{
    Q_OBJECT

public:
    struct Parameter {
        QString         name;
        MAV_PARAM_TYPE  type;
        uint8_t         bytes[4];   // the parameter union as on the wire
    };

    struct Component {
        QList<Parameter>    params;             // index order
        QSet<int>           droppedFromStream;  // left out of the list stream only
        QSet<int>           neverAnswered;      // never sent at all
        bool                silent = false;     // answers nothing
        bool                hashOverride = false;
        uint32_t            hashValue = 0;
        bool                confirmWrites = true;
        QSet<QString>       keepValueOnWrite;   // confirm with the old value (refused write)
        // A component other than the vehicle's own makes itself known with a heartbeat
        // before it first answers, as real cameras and gimbals beat all the time.
        bool                announces = true;
        bool                announced = false;
    };

    // One PARAM_SET as the vehicle received it.
    struct ReceivedSet {
        int             targetComponent;
        QString         name;
        uint8_t         type;
        uint8_t         bytes[4];
    };

    explicit FakeParameterServer(FakeVehicle* vehicle, QObject* parent = nullptr);

    Component& component(int componentId) { return _components[componentId]; }
    bool hasComponent(int componentId) const { return _components.contains(componentId); }

    void addParameter(int componentId, const QString& name, MAV_PARAM_TYPE type, const QVariant& value);
    // count parameters "PARAM_%04d" cycling through the 4-byte types.
    void addGeneratedParameters(int componentId, int count);
    QVariant value(int componentId, const QString& name) const;
    int indexOf(int componentId, const QString& name) const;

    // Whether "_HASH_CHECK" is answered (PX4 does, other autopilots do not).
    void setAnswersHashCheck(bool answers) { _answersHashCheck = answers; }

    // The set's CRC-32 as a PX4 vehicle reports it in "_HASH_CHECK".
    uint32_t hash(int componentId) const;

    // The list stream: `perTick` messages every `intervalMsecs`.
    void setStreamPace(int perTick, int intervalMsecs) { _perTick = qMax(1, perTick); _intervalMsecs = qMax(0, intervalMsecs); }
    // Once `values` more parameter values have gone out, of the list stream or as
    // answers to reads, the vehicle pauses: the stream stops and reads wait, until
    // releaseAnswers() sends the waiting answers and lets the stream go on. Writes are
    // still confirmed meanwhile.
    void holdAnswersAfter(int values) { _answerBudget = qMax(0, values); }
    void releaseAnswers();

    // ---- what arrived ----
    int requestListCount(int componentId = -1) const;
    int readByIndexCount(int componentId, int index) const { return _readByIndex.value(qMakePair(componentId, index)); }
    int totalReadByIndexCount() const;
    int readByNameCount(const QString& name) const { return _readByName.value(name); }
    const QList<ReceivedSet>& receivedSets() const { return _sets; }
    int setCount(const QString& name) const;
    int sentValueCount() const { return _sentValues; }
    void clearRecords();

    static QVariant decode(MAV_PARAM_TYPE type, const uint8_t bytes[4]);
    static void encode(MAV_PARAM_TYPE type, const QVariant& value, uint8_t bytes[4]);

signals:
    void listRequested(int targetComponent);
    void parameterSetReceived(const QString& name);

private:
    void _onRequestList(const mavlink_message_t& message);
    void _onRequestRead(const mavlink_message_t& message);
    void _onParamSet(const mavlink_message_t& message);
    void _sendValue(int componentId, int index);
    void _sendHash(int componentId);
    void _announce(int componentId);
    void _pump();
    bool _mayAnswer();

    FakeVehicle*                        _vehicle;
    QMap<int, Component>                _components;
    QList<QPair<int, int>>              _streamQueue;   // (component, index)
    QTimer                              _streamTimer;
    int                                 _perTick = 10;
    int                                 _intervalMsecs = 1;
    int                                 _answerBudget = -1;  // values before a pause; -1: no pause
    QList<QPair<int, int>>              _heldReads;     // (component, index) asked during a pause
    QMap<int, int>                      _requestLists;  // target component -> count
    QMap<QPair<int, int>, int>          _readByIndex;
    QMap<QString, int>                  _readByName;
    QList<ReceivedSet>                  _sets;
    int                                 _sentValues = 0;
    bool                                _answersHashCheck = true;
};
