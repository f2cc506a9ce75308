#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "MAVLinkLib.h"

class FakeVehicle;

// The extended-parameter side of a FakeVehicle: components (cameras, modems) holding
// named 128-byte values that answer PARAM_EXT_REQUEST_LIST and PARAM_EXT_REQUEST_READ
// with PARAM_EXT_VALUE and PARAM_EXT_SET with PARAM_EXT_ACK. Per name the answer to a
// write can be ACCEPTED, FAILED, VALUE_UNSUPPORTED, IN_PROGRESS or nothing at all, or
// IN_PROGRESS followed later by ACCEPTED, as a component that takes its time.
class FakeParameterExtServer : public QObject
{
    Q_OBJECT

public:
    enum WriteAnswer { Accept, Fail, Unsupported, InProgress, Silent, InProgressThenAccept };

    struct Value {
        uint8_t     type;
        QByteArray  bytes;      // 128 bytes
    };
    struct ReceivedSet {
        int         targetComponent;
        QString     name;
        uint8_t     type;
        QByteArray  bytes;
    };

    explicit FakeParameterExtServer(FakeVehicle* vehicle, QObject* parent = nullptr);

    void setValue(int componentId, const QString& name, uint8_t type, const QByteArray& bytes);
    Value value(int componentId, const QString& name) const { return _components.value(componentId).value(name); }
    void setWriteAnswer(const QString& name, WriteAnswer answer) { _answers[name] = answer; }
    void setSilentReads(bool silent) { _silentReads = silent; }
    // How long after its IN_PROGRESS an InProgressThenAccept write is accepted.
    void setResultDelay(int msecs) { _resultDelayMsecs = msecs; }

    const QList<ReceivedSet>& receivedSets() const { return _sets; }
    int setCount(const QString& name) const;
    // The texts written to a text (custom) parameter, in order: each value up to its
    // first NUL.
    QStringList textsWritten(const QString& name) const;
    int readCount(const QString& name) const { return _reads.value(name); }
    int listCount() const { return _lists; }

    static QByteArray pad(const QByteArray& bytes);

private:
    void _sendValue(int componentId, const QString& name);
    void _sendAck(int componentId, const QString& name, uint8_t type, const QByteArray& bytes, uint8_t result);

    FakeVehicle*                            _vehicle;
    QMap<int, QMap<QString, Value>>         _components;
    QMap<QString, WriteAnswer>              _answers;
    bool                                    _silentReads = false;
    int                                     _resultDelayMsecs = 1000;
    QList<ReceivedSet>                      _sets;
    QMap<QString, int>                      _reads;
    int                                     _lists = 0;
};
