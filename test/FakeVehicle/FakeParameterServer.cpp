/*
 * Plays the parameter side of a vehicle with several components, holding each parameter as four
 * raw bytes in a list; the position in that list is its protocol index. List requests fill a queue
 * that a timer drains through _pump, while reads and writes are answered directly from their
 * handlers. Streamed values and reads draw on a shared answer budget; once it is used up, reads
 * are held and the stream pauses until releaseAnswers. Hash replies and write confirmations bypass
 * that budget. Counters go up before an answer is decided, so an unanswered request can still be
 * counted.
 */
#include "FakeParameterServer.h"

#include <cstring>
#include <utility>

#include "FakeVehicle.h"

namespace {
// Reflected CRC-32 (0xEDB88320) without inversion, continuing from crc.
uint32_t crc32(const uint8_t* data, int length, uint32_t crc)
{
    // Each byte enters at the low end and is shifted out bit by bit. From crc 0 the single byte
    // 0x01 gives 0x77073096. The result can be passed back in as crc to continue over further
    // data, as hash() does.
    for (int i = 0; i < length; i++) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : (crc >> 1);
        }
    }
    return crc;
}

int typeSize(MAV_PARAM_TYPE type)
{
    switch (type) {
    case MAV_PARAM_TYPE_UINT8: case MAV_PARAM_TYPE_INT8: return 1;
    case MAV_PARAM_TYPE_UINT16: case MAV_PARAM_TYPE_INT16: return 2;
    default: return 4;
    }
}
} // namespace

FakeParameterServer::FakeParameterServer(FakeVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    _streamTimer.setSingleShot(false);
    connect(&_streamTimer, &QTimer::timeout, this, &FakeParameterServer::_pump);
    vehicle->setMessageHandler(MAVLINK_MSG_ID_PARAM_REQUEST_LIST, [this](int, const mavlink_message_t& m) { _onRequestList(m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_PARAM_REQUEST_READ, [this](int, const mavlink_message_t& m) { _onRequestRead(m); });
    vehicle->setMessageHandler(MAVLINK_MSG_ID_PARAM_SET, [this](int, const mavlink_message_t& m) { _onParamSet(m); });
}

void FakeParameterServer::encode(MAV_PARAM_TYPE type, const QVariant& value, uint8_t bytes[4])
{
    memset(bytes, 0, 4);
    uint32_t v = 0;
    switch (type) {
    case MAV_PARAM_TYPE_REAL32: {
        const float f = value.toFloat();
        memcpy(&v, &f, 4);
        break;
    }
    case MAV_PARAM_TYPE_UINT8:  v = static_cast<uint8_t>(value.toUInt()); break;
    // The cast through the unsigned type of the same width stops sign extension: -1 becomes 0xFF,
    // stored as FF 00 00 00, not FF FF FF FF.
    case MAV_PARAM_TYPE_INT8:   v = static_cast<uint8_t>(static_cast<int8_t>(value.toInt())); break;
    case MAV_PARAM_TYPE_UINT16: v = static_cast<uint16_t>(value.toUInt()); break;
    case MAV_PARAM_TYPE_INT16:  v = static_cast<uint16_t>(static_cast<int16_t>(value.toInt())); break;
    case MAV_PARAM_TYPE_UINT32: v = value.toUInt(); break;
    default:                    v = static_cast<uint32_t>(value.toInt()); break;
    }
    // Low byte first whatever the host order, matching decode(). An INT16 of -2 is 0xFFFE and is
    // stored as FE FF 00 00.
    for (int i = 0; i < 4; i++) {
        bytes[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xff);
    }
}

QVariant FakeParameterServer::decode(MAV_PARAM_TYPE type, const uint8_t b[4])
{
    const uint32_t v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    switch (type) {
    case MAV_PARAM_TYPE_UINT8:  return int(b[0]);
    case MAV_PARAM_TYPE_INT8:   return int(static_cast<int8_t>(b[0]));
    case MAV_PARAM_TYPE_UINT16: return int(static_cast<uint16_t>(v));
    case MAV_PARAM_TYPE_INT16:  return int(static_cast<int16_t>(v));
    case MAV_PARAM_TYPE_UINT32: return uint(v);
    case MAV_PARAM_TYPE_REAL32: { float f; memcpy(&f, &v, 4); return f; }
    default:                    return int(static_cast<int32_t>(v));
    }
}

void FakeParameterServer::addParameter(int componentId, const QString& name, MAV_PARAM_TYPE type, const QVariant& value)
{
    Parameter p;
    p.name = name;
    p.type = type;
    encode(type, value, p.bytes);
    _components[componentId].params.append(p);
}

void FakeParameterServer::addGeneratedParameters(int componentId, int count)
{
    static const MAV_PARAM_TYPE types[] = { MAV_PARAM_TYPE_INT32, MAV_PARAM_TYPE_REAL32, MAV_PARAM_TYPE_UINT8, MAV_PARAM_TYPE_INT16, MAV_PARAM_TYPE_UINT32 };
    for (int i = 0; i < count; i++) {
        const MAV_PARAM_TYPE type = types[i % 5];
        // i % 100 fits the 8-bit type too. Parameter 6 is PARAM_0006, REAL32, 1.5; parameter 107
        // is PARAM_0107, UINT8, 7.
        const QVariant value = type == MAV_PARAM_TYPE_REAL32 ? QVariant(float(i) / 4.0f) : QVariant(i % 100);
        addParameter(componentId, QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0')), type, value);
    }
}

int FakeParameterServer::indexOf(int componentId, const QString& name) const
{
    const auto& params = _components.value(componentId).params;
    for (int i = 0; i < params.count(); i++) {
        if (params[i].name == name) {
            return i;
        }
    }
    return -1;
}

QVariant FakeParameterServer::value(int componentId, const QString& name) const
{
    const int i = indexOf(componentId, name);
    if (i < 0) {
        return QVariant();
    }
    const Parameter& p = _components.value(componentId).params.at(i);
    return decode(p.type, p.bytes);
}

uint32_t FakeParameterServer::hash(int componentId) const
{
    const Component c = _components.value(componentId);
    if (c.hashOverride) {
        return c.hashValue;
    }
    // The map orders by name, so the hash does not depend on the order in which differently named
    // parameters were added. A UINT8 named PARAM_0002 contributes ten name bytes and one value
    // byte, without its zero padding.
    QMap<QString, Parameter> sorted;
    for (const Parameter& p : c.params) {
        sorted.insert(p.name, p);
    }
    uint32_t crc = 0;
    for (const Parameter& p : sorted) {
        const QByteArray name = p.name.toLatin1();
        crc = crc32(reinterpret_cast<const uint8_t*>(name.constData()), name.size(), crc);
        crc = crc32(p.bytes, typeSize(p.type), crc);
    }
    return crc;
}

// Requests are counted under the component id they carried, so a broadcast is found under 0, not
// under the components that answered it; -1 adds up everything.
int FakeParameterServer::requestListCount(int componentId) const
{
    if (componentId != -1) {
        return _requestLists.value(componentId);
    }
    int total = 0;
    for (int n : _requestLists) {
        total += n;
    }
    return total;
}

int FakeParameterServer::totalReadByIndexCount() const
{
    int total = 0;
    for (int n : _readByIndex) {
        total += n;
    }
    return total;
}

int FakeParameterServer::setCount(const QString& name) const
{
    int n = 0;
    for (const ReceivedSet& s : _sets) {
        n += s.name == name ? 1 : 0;
    }
    return n;
}

void FakeParameterServer::clearRecords()
{
    _requestLists.clear();
    _readByIndex.clear();
    _readByName.clear();
    _sets.clear();
    _sentValues = 0;
}

void FakeParameterServer::_sendValue(int componentId, int index)
{
    const Component& c = _components[componentId];
    // _pump and _onRequestRead have already spent budget by now, so a value suppressed here still
    // uses up an answer.
    if (index < 0 || index >= c.params.count() || c.silent || c.neverAnswered.contains(index)) {
        return;
    }
    const Parameter& p = c.params.at(index);
    char id[16];
    memset(id, 0, sizeof(id));
    const QByteArray name = p.name.toUtf8();
    memcpy(id, name.constData(), static_cast<size_t>(qMin(16, name.size())));
    float value;
    // The stored bytes travel as the float's bit pattern, without numeric conversion, so an
    // integer parameter keeps its exact bits.
    memcpy(&value, p.bytes, 4);
    mavlink_message_t m;
    mavlink_msg_param_value_pack_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &m,
                                      id, value, p.type, static_cast<uint16_t>(c.params.count()), static_cast<uint16_t>(index));
    _vehicle->finalize(m);
    _vehicle->sendMessage(m);
    _sentValues++;
}

void FakeParameterServer::_sendHash(int componentId)
{
    const Component& c = _components[componentId];
    if (c.silent || !_answersHashCheck) {
        return;
    }
    char id[16];
    memset(id, 0, sizeof(id));
    memcpy(id, "_HASH_CHECK", 11);
    const uint32_t h = hash(componentId);
    float value;
    memcpy(&value, &h, 4);
    mavlink_message_t m;
    // The hash has no place in the parameter list, so it goes out with an index that is no list
    // position; _sentValues does not count it.
    mavlink_msg_param_value_pack_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &m,
                                      id, value, MAV_PARAM_TYPE_UINT32, static_cast<uint16_t>(c.params.count()), 65535);
    _vehicle->finalize(m);
    _vehicle->sendMessage(m);
}

void FakeParameterServer::_announce(int componentId)
{
    Component& c = _components[componentId];
    // One heartbeat per component, sent ahead of its first list or read answer. A silent component
    // returns before announced is set, so it can still announce itself once it is no longer
    // silent.
    if (c.announced || !c.announces || c.silent || componentId == _vehicle->componentId()) {
        return;
    }
    c.announced = true;
    mavlink_message_t m;
    mavlink_msg_heartbeat_pack_chan(static_cast<uint8_t>(_vehicle->systemId()), static_cast<uint8_t>(componentId), MAVLINK_COMM_0, &m,
                                    MAV_TYPE_ONBOARD_CONTROLLER, MAV_AUTOPILOT_INVALID, 0, 0, MAV_STATE_ACTIVE);
    _vehicle->finalize(m);
    _vehicle->sendMessage(m);
}

bool FakeParameterServer::_mayAnswer()
{
    // A negative budget means no limit and 0 means hold. A true result uses up one: a budget of 2
    // allows two answers and then refuses until it is changed.
    if (_answerBudget == 0) {
        return false;
    }
    if (_answerBudget > 0) {
        _answerBudget--;
    }
    return true;
}

void FakeParameterServer::_pump()
{
    // _mayAnswer() comes last since it spends budget; asked earlier it would lose an answer on an
    // empty queue or a full tick. With a budget of 3, 10 per tick and 5 queued, three go out and
    // two stay queued.
    for (int i = 0; i < _perTick && !_streamQueue.isEmpty() && _mayAnswer(); i++) {
        const auto next = _streamQueue.takeFirst();
        _sendValue(next.first, next.second);
    }
    if (_streamQueue.isEmpty() || _answerBudget == 0) {
        _streamTimer.stop();
    }
}

void FakeParameterServer::releaseAnswers()
{
    _answerBudget = -1;
    // The list is emptied before sending, so reads held from here on do not disturb the loop.
    // Entries are indices, not values: a write made meanwhile shows in the late answer.
    const QList<QPair<int, int>> reads = std::exchange(_heldReads, {});
    for (const auto& read : reads) {
        _sendValue(read.first, read.second);
    }
    if (!_streamQueue.isEmpty() && !_streamTimer.isActive()) {
        _streamTimer.start(_intervalMsecs);
    }
}

void FakeParameterServer::_onRequestList(const mavlink_message_t& message)
{
    mavlink_param_request_list_t r;
    mavlink_msg_param_request_list_decode(&message, &r);
    if (r.target_system != _vehicle->systemId()) {
        return;
    }
    _requestLists[r.target_component]++;
    emit listRequested(r.target_component);
    for (auto it = _components.constBegin(); it != _components.constEnd(); ++it) {
        if (r.target_component != 0 && r.target_component != it.key()) {
            continue;
        }
        _announce(it.key());
        for (int i = 0; i < it->params.count(); i++) {
            // A dropped index leaves a gap in the stream but can still be fetched by a read. A
            // repeated list request appends its values behind those still waiting.
            if (!it->droppedFromStream.contains(i)) {
                _streamQueue.append(qMakePair(it.key(), i));
            }
        }
    }
    if (!_streamQueue.isEmpty() && !_streamTimer.isActive()) {
        _streamTimer.start(_intervalMsecs);
    }
}

void FakeParameterServer::_onRequestRead(const mavlink_message_t& message)
{
    mavlink_param_request_read_t r;
    mavlink_msg_param_request_read_decode(&message, &r);
    if (r.target_system != _vehicle->systemId()) {
        return;
    }
    const QString name = QString::fromUtf8(r.param_id, static_cast<int>(strnlen(r.param_id, 16)));
    for (auto it = _components.constBegin(); it != _components.constEnd(); ++it) {
        const int cid = it.key();
        if (r.target_component != 0 && r.target_component != cid) {
            continue;
        }
        _announce(cid);
        // A non-negative index takes precedence over the name. With target component 0 this runs
        // for every component, so one request can be counted, and spend budget, several times.
        if (r.param_index >= 0) {
            _readByIndex[qMakePair(cid, int(r.param_index))]++;
            if (_mayAnswer()) {
                _sendValue(cid, r.param_index);
            } else {
                _heldReads.append(qMakePair(cid, int(r.param_index)));
            }
        } else if (name == QLatin1String("_HASH_CHECK")) {
            _readByName[name]++;
            _sendHash(cid);
        } else {
            _readByName[name]++;
            const int index = indexOf(cid, name);
            if (index >= 0 && _mayAnswer()) {
                _sendValue(cid, index);
            } else if (index >= 0) {
                _heldReads.append(qMakePair(cid, index));
            }
        }
    }
}

void FakeParameterServer::_onParamSet(const mavlink_message_t& message)
{
    mavlink_param_set_t s;
    mavlink_msg_param_set_decode(&message, &s);
    if (s.target_system != _vehicle->systemId()) {
        return;
    }
    ReceivedSet rec;
    rec.targetComponent = s.target_component;
    rec.name = QString::fromUtf8(s.param_id, static_cast<int>(strnlen(s.param_id, 16)));
    rec.type = s.param_type;
    memcpy(rec.bytes, &s.param_value, 4);
    // Recorded before the checks below, so writes to unknown names or silent components are
    // counted as well.
    _sets.append(rec);
    emit parameterSetReceived(rec.name);

    if (rec.name == QLatin1String("_HASH_CHECK") || !_components.contains(s.target_component)) {
        return;
    }
    Component& c = _components[s.target_component];
    const int index = indexOf(s.target_component, rec.name);
    if (index < 0 || !c.confirmWrites || c.silent) {
        return;
    }
    // A kept value makes the confirmation carry the old bytes. Otherwise the new bits are taken
    // under the stored type, and the type in the message is only recorded.
    if (!c.keepValueOnWrite.contains(rec.name)) {
        memcpy(c.params[index].bytes, rec.bytes, 4);
    }
    _sendValue(s.target_component, index);
}
