/*
 * Answers extended-parameter traffic from a table of components, each mapping names to a type and
 * 128 raw bytes. The constructor registers three handlers with the vehicle: list and read requests
 * are counted and then answered through _sendValue, while a write is recorded and then takes the
 * branch configured for its name. Both senders fill the record by hand and pass the packed message
 * through the vehicle's finalize before sending. Delayed acceptances come from a timer, so they
 * need a running event loop.
 */
#include "FakeParameterExtServer.h"

#include <cstring>

#include <QTimer>

#include "FakeVehicle.h"

namespace {
QString nameOf(const char* id)
{
    // An id that fills the 16 characters has no terminating NUL, so the length is capped instead
    // of relying on one.
    return QString::fromUtf8(id, static_cast<int>(strnlen(id, 16)));
}

void idBytes(const QString& name, char out[16])
{
    memset(out, 0, 16);
    const QByteArray utf8 = name.toUtf8();
    memcpy(out, utf8.constData(), static_cast<size_t>(qMin(16, utf8.size())));
}
} // namespace

FakeParameterExtServer::FakeParameterExtServer(FakeVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    vehicle->setMessageHandler(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_LIST, [this](int, const mavlink_message_t& m) {
        mavlink_param_ext_request_list_t r;
        mavlink_msg_param_ext_request_list_decode(&m, &r);
        _lists++;
        if (_silentReads) {
            return;
        }
        const QStringList names = _components.value(r.target_component).keys();
        for (const QString& name : names) {
            _sendValue(r.target_component, name);
        }
    });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_PARAM_EXT_REQUEST_READ, [this](int, const mavlink_message_t& m) {
        mavlink_param_ext_request_read_t r;
        mavlink_msg_param_ext_request_read_decode(&m, &r);
        const QString name = nameOf(r.param_id);
        _reads[name]++;
        if (!_silentReads && _components.value(r.target_component).contains(name)) {
            _sendValue(r.target_component, name);
        }
    });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_PARAM_EXT_SET, [this](int, const mavlink_message_t& m) {
        mavlink_param_ext_set_t s;
        mavlink_msg_param_ext_set_decode(&m, &s);
        ReceivedSet rec { s.target_component, nameOf(s.param_id), s.param_type, QByteArray(s.param_value, 128) };
        _sets.append(rec);
        // Taken before the switch: a refusal acks with the value still held. For a name never set
        // this is type 0 with empty bytes, which _sendAck pads to zeros.
        const Value old = value(rec.targetComponent, rec.name);
        switch (_answers.value(rec.name, Accept)) {
        case Accept:
            // operator[] creates a missing component or name, so an accepted write can add a
            // parameter and raise the count _sendValue reports.
            _components[rec.targetComponent][rec.name] = Value { rec.type, rec.bytes };
            _sendAck(rec.targetComponent, rec.name, rec.type, rec.bytes, PARAM_ACK_ACCEPTED);
            break;
        case Fail:
            _sendAck(rec.targetComponent, rec.name, old.type, old.bytes, PARAM_ACK_FAILED);
            break;
        case Unsupported:
            _sendAck(rec.targetComponent, rec.name, old.type, old.bytes, PARAM_ACK_VALUE_UNSUPPORTED);
            break;
        case InProgress:
            _sendAck(rec.targetComponent, rec.name, rec.type, rec.bytes, PARAM_ACK_IN_PROGRESS);
            break;
        case Silent:
            break;
        case InProgressThenAccept:
            _sendAck(rec.targetComponent, rec.name, rec.type, rec.bytes, PARAM_ACK_IN_PROGRESS);
            // rec is captured by value because the handler has returned when the timer fires.
            // Until then reads still give the old value, and passing this as context cancels the
            // callback if the server is destroyed.
            QTimer::singleShot(_resultDelayMsecs, this, [this, rec]() {
                _components[rec.targetComponent][rec.name] = Value { rec.type, rec.bytes };
                _sendAck(rec.targetComponent, rec.name, rec.type, rec.bytes, PARAM_ACK_ACCEPTED);
            });
            break;
        }
    });
}

QByteArray FakeParameterExtServer::pad(const QByteArray& bytes)
{
    // Gives exactly 128 bytes: 5 bytes gain 123 zeros, 200 are cut to 128 and gain none. left()
    // returns a shorter array whole, so the count appended is never negative.
    QByteArray out = bytes.left(128);
    out.append(QByteArray(128 - out.size(), '\0'));
    return out;
}

void FakeParameterExtServer::setValue(int componentId, const QString& name, uint8_t type, const QByteArray& bytes)
{
    _components[componentId][name] = Value { type, pad(bytes) };
}

QStringList FakeParameterExtServer::textsWritten(const QString& name) const
{
    QStringList texts;
    for (const ReceivedSet& s : _sets) {
        if (s.name == name) {
            // A text that fills all 128 bytes has no NUL; indexOf then gives -1 and the whole
            // value is used.
            const int end = s.bytes.indexOf('\0');
            texts << QString::fromUtf8(end >= 0 ? s.bytes.left(end) : s.bytes);
        }
    }
    return texts;
}

int FakeParameterExtServer::setCount(const QString& name) const
{
    int n = 0;
    for (const ReceivedSet& s : _sets) {
        n += s.name == name ? 1 : 0;
    }
    return n;
}

void FakeParameterExtServer::_sendValue(int componentId, const QString& name)
{
    const Value v = value(componentId, name);
    // Binary values go in through the record: packing a char field stops at a zero byte.
    mavlink_param_ext_value_t r;
    memset(&r, 0, sizeof(r));
    idBytes(name, r.param_id);
    // pad() guarantees the 128 source bytes memcpy reads, even for a name not in the table, whose
    // bytes are empty.
    memcpy(r.param_value, pad(v.bytes).constData(), sizeof(r.param_value));
    r.param_type = v.type;
    r.param_count = static_cast<uint16_t>(_components.value(componentId).count());
    mavlink_message_t m;
    mavlink_msg_param_ext_value_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &m, &r);
    _vehicle->finalize(m);
    _vehicle->sendMessage(m);
}

void FakeParameterExtServer::_sendAck(int componentId, const QString& name, uint8_t type, const QByteArray& bytes, uint8_t result)
{
    mavlink_param_ext_ack_t r;
    memset(&r, 0, sizeof(r));
    idBytes(name, r.param_id);
    memcpy(r.param_value, pad(bytes).constData(), sizeof(r.param_value));
    r.param_type = type;
    r.param_result = result;
    mavlink_message_t m;
    mavlink_msg_param_ext_ack_encode_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &m, &r);
    _vehicle->finalize(m);
    _vehicle->sendMessage(m);
}
