/*
 * Keeps one fact in step with one extended parameter of a component over MAVLink. A read sends a
 * request and waits for handleParamExtValue. A write starts when the fact signals
 * _containerRawValueChanged, goes out through _sendParameter and ends in handleParamAck or a
 * timeout. One write is in flight at a time: the in-progress flag must be cleared before the next
 * send, and a value set meanwhile waits in _newerValuePending. _confirmedValue is what the fact
 * falls back to when a write gets no answer. ParameterExtContainer enters its component with the
 * manager and takes it out in prepareDelete.
 */
#include "ParameterExt.h"

#include <QQmlEngine>
#include <QRegularExpression>

#include <cstring>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ParameterExtManager.h"
#include "ParameterVehicle.h"

ORV_LOGGING_CATEGORY(ParameterExtLog, "ParameterExtLog")
ORV_LOGGING_CATEGORY(ParameterExtVerboseLog, "ParameterExtVerboseLog")

namespace {
constexpr int kGcsComponentId = 190;
constexpr int kWriteTimeoutMsecs = 3000;
constexpr int kRequestTimeoutMsecs = 3500;
// How long a write the component reported in progress may stay without its result: as
// long as an unanswered write is tried for.
constexpr int kInProgressTimeoutMsecs = 4 * kWriteTimeoutMsecs;

// Fills the fixed 16-byte id field of a message. Shorter names are padded with zeros; a name of 16
// bytes or more fills the field without a terminator and loses the rest, so the result must not be
// read as a C string.
void paramIdBytes(const QString& name, char out[16])
{
    memset(out, 0, 16);
    const QByteArray utf8 = name.toUtf8();
    memcpy(out, utf8.constData(), static_cast<size_t>(qMin(utf8.size(), 16)));
}
} // namespace

// Signals real changes only, so a repeated in-progress answer from the component does not notify
// listeners again.
void IParameterExt::_setParamSetInProgress(bool inProgress)
{
    if (inProgress == _paramSetInProgress) {
        return;
    }
    qCDebug(ParameterExtLog) << name() << "set in progress:" << inProgress;
    _paramSetInProgress = inProgress;
    emit paramSetInProgressChanged(inProgress);
}

// ---------------------------------------------------------------------------

ParameterExt::ParameterExt(QObject* parent, FactMetaData* metaData, ParameterVehicle* vehicle, uint8_t compID)
    : IParameterExt(parent)
    , _vehicle(vehicle)
    , _compID(compID)
{
    // A PARAM_ACK can travel through a queued connection only once its type is registered; the
    // static makes this run once.
    static const int paramAckType = qRegisterMetaType<PARAM_ACK>("PARAM_ACK");
    Q_UNUSED(paramAckType)
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    _fact = new Fact(compID, metaData->name(), metaData->type(), this);
    QQmlEngine::setObjectOwnership(_fact, QQmlEngine::CppOwnership);
    _fact->setMetaData(metaData, false);
    // The default stands in until the component reports a value. It is set before the signals are
    // connected below, so it cannot start a write.
    _fact->_containerSetRawValue(metaData->rawDefaultValue());
    _confirmedValue = _fact->rawValue();

    _writeTimer.setSingleShot(true);
    _writeTimer.setInterval(kWriteTimeoutMsecs);
    _requestTimer.setSingleShot(true);
    _requestTimer.setInterval(kRequestTimeoutMsecs);
    _resultTimer.setSingleShot(true);
    _resultTimer.setInterval(kInProgressTimeoutMsecs);

    // A write-only parameter cannot be read back, so it counts as done from the start and its
    // request timer stays unconnected.
    if (_fact->writeOnly()) {
        _done = true;
    } else {
        connect(&_requestTimer, &QTimer::timeout, this, &ParameterExt::_paramRequestTimeout);
    }
    connect(&_writeTimer, &QTimer::timeout, this, &ParameterExt::_paramWriteTimeout);
    connect(&_resultTimer, &QTimer::timeout, this, &ParameterExt::_paramResultTimeout);
    connect(_fact, &Fact::rawValueChanged, this, &ParameterExt::_factValueChanged);
    connect(_fact, &Fact::_containerRawValueChanged, this, &ParameterExt::_containerRawValueChanged);

    _mavlink = _vehicle->mavlinkProtocol();

    bool supported = true;
    // An unsupported type only causes a warning. The parameter then goes out as INT32, which
    // matches the four bytes encodeValue writes in that case.
    _extType = extTypeFor(_fact->type(), &supported);
    if (!supported) {
        qWarning() << "Unsupported fact type" << _fact->type() << "for" << _fact->name();
    }
}

ParameterExt::~ParameterExt()
{
    _writeTimer.stop();
    _requestTimer.stop();
    _resultTimer.stop();
}

// Shortens all three waits by the same factor: a divisor of 100 gives 30, 35 and 120 ms. Anything
// below 1 counts as 1, which rules out a division by zero.
void ParameterExt::setTimeScaleForTesting(int divisor)
{
    divisor = qMax(1, divisor);
    _writeTimer.setInterval(kWriteTimeoutMsecs / divisor);
    _requestTimer.setInterval(kRequestTimeoutMsecs / divisor);
    _resultTimer.setInterval(kInProgressTimeoutMsecs / divisor);
}

// A match anywhere in the name is enough, in upper or lower case, so PING_RATE is hidden as well
// because it contains PIN.
bool ParameterExt::isSecretName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("PIN|PUK|PASS|PWD|KEY|SECRET|TOKEN"), QRegularExpression::CaseInsensitiveOption);
    return re.match(name).hasMatch();
}

QString ParameterExt::_logValue(const QVariant& value) const
{
    // Secrets (SIM PIN and PUK, passwords, keys) never reach the log.
    if (isSecretName(name())) {
        return QStringLiteral("<hidden>");
    }
    return value.toString();
}

QString ParameterExt::name() const
{
    return _fact ? _fact->name() : QString();
}

QString ParameterExt::shortDescription() const
{
    return _fact ? _fact->shortDescription() : QString();
}

QVariant ParameterExt::value() const
{
    return _fact ? _fact->rawValue() : QVariant();
}

// True means that the value was handed to the fact, not that the component accepted it. The
// component's answer comes later and may put a different value in the fact.
bool ParameterExt::setValue(const QVariant& value)
{
    if (!_fact || _fact->readOnly()) {
        return false;
    }
    _fact->setRawValue(value);
    return true;
}

// A missing fact and an empty enum text both give nullopt, so a caller never receives an empty
// string.
std::optional<QString> ParameterExt::enumStringValue() const
{
    if (!_fact) {
        return std::nullopt;
    }
    const QString text = _fact->enumStringValue();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    return text;
}

bool ParameterExt::setEnumStringValue(const QString& value)
{
    if (!_fact || _fact->readOnly()) {
        return false;
    }
    // Only a text from the fact's own list is passed on; any other leaves the fact as it was.
    if (_fact->enumStrings().contains(value)) {
        _fact->setEnumStringValue(value);
        return true;
    }
    qCWarning(ParameterExtLog) << "Invalid enum value:" << value;
    return false;
}

// Must stay in step with encodeValue, because the type named here tells the component how to read
// the bytes written there. Bool shares UINT8 and String shares CUSTOM, so the fact's type cannot
// be recovered from the wire type.
MAV_PARAM_EXT_TYPE ParameterExt::extTypeFor(FactMetaData::ValueType_t type, bool* supported)
{
    if (supported) {
        *supported = true;
    }
    switch (type) {
    case FactMetaData::Uint8:
    case FactMetaData::Bool:    return MAV_PARAM_EXT_TYPE_UINT8;
    case FactMetaData::Int8:    return MAV_PARAM_EXT_TYPE_INT8;
    case FactMetaData::Uint16:  return MAV_PARAM_EXT_TYPE_UINT16;
    case FactMetaData::Int16:   return MAV_PARAM_EXT_TYPE_INT16;
    case FactMetaData::Uint32:  return MAV_PARAM_EXT_TYPE_UINT32;
    case FactMetaData::Int32:   return MAV_PARAM_EXT_TYPE_INT32;
    case FactMetaData::Uint64:  return MAV_PARAM_EXT_TYPE_UINT64;
    case FactMetaData::Int64:   return MAV_PARAM_EXT_TYPE_INT64;
    case FactMetaData::Float:   return MAV_PARAM_EXT_TYPE_REAL32;
    case FactMetaData::Double:  return MAV_PARAM_EXT_TYPE_REAL64;
    case FactMetaData::String:
    case FactMetaData::Custom:  return MAV_PARAM_EXT_TYPE_CUSTOM;
    default:
        if (supported) {
            *supported = false;
        }
        return MAV_PARAM_EXT_TYPE_INT32;
    }
}

// Writes numbers lowest byte first whatever the host's byte order, and leaves the rest of the
// field zero. Uint16 300 is 0x012C and becomes 2C 01; Int16 -2 is 0xFFFE and becomes FE FF.
QByteArray ParameterExt::encodeValue(FactMetaData::ValueType_t type, const QVariant& rawValue)
{
    QByteArray bytes(128, '\0');
    auto put = [&bytes](quint64 v, int size) {
        for (int i = 0; i < size; i++) {
            bytes[i] = static_cast<char>((v >> (8 * i)) & 0xff);
        }
    };
    switch (type) {
    case FactMetaData::Uint8:
    case FactMetaData::Bool:    put(rawValue.toUInt() & 0xffu, 1); break;
    case FactMetaData::Int8:    put(static_cast<quint32>(rawValue.toInt()) & 0xffu, 1); break;
    case FactMetaData::Uint16:  put(rawValue.toUInt() & 0xffffu, 2); break;
    case FactMetaData::Int16:   put(static_cast<quint32>(rawValue.toInt()) & 0xffffu, 2); break;
    case FactMetaData::Uint32:  put(rawValue.toUInt(), 4); break;
    case FactMetaData::Int32:   put(static_cast<quint32>(rawValue.toInt()), 4); break;
    case FactMetaData::Uint64:  put(rawValue.toULongLong(), 8); break;
    case FactMetaData::Int64:   put(static_cast<quint64>(rawValue.toLongLong()), 8); break;
    case FactMetaData::Float: {
        const float f = rawValue.toFloat();
        quint32 v;
        // Takes over the bit pattern, where a cast would convert the number: 1.0 is 0x3F800000 and
        // goes out as 00 00 80 3F.
        memcpy(&v, &f, 4);
        put(v, 4);
        break;
    }
    case FactMetaData::Double: {
        const double d = rawValue.toDouble();
        quint64 v;
        memcpy(&v, &d, 8);
        put(v, 8);
        break;
    }
    case FactMetaData::String:
    case FactMetaData::Custom: {
        // Text goes out as UTF-8, other variants as their bytes. Anything past 128 bytes is cut
        // off, and a value that fills the field has no terminator.
        const QByteArray data = rawValue.type() == QVariant::String ? rawValue.toString().toUtf8() : rawValue.toByteArray();
        memcpy(bytes.data(), data.constData(), static_cast<size_t>(qMin(128, data.size())));
        break;
    }
    default:
        qCritical() << "Unsupported fact type" << type;
        put(static_cast<quint32>(rawValue.toInt()), 4);
        break;
    }
    return bytes;
}

// The reverse of encodeValue, but led by the type in the message, not by the fact's own. The
// caller must supply 128 readable bytes: CUSTOM copies them all, trailing zeros included.
QVariant ParameterExt::_valueFromMessage(const char* value, uint8_t paramType)
{
    // Read as unsigned, so a byte of 0x80 or more is not sign-extended when it is widened and
    // shifted into place.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(value);
    auto get = [b](int size) {
        quint64 v = 0;
        for (int i = 0; i < size; i++) {
            v |= static_cast<quint64>(b[i]) << (8 * i);
        }
        return v;
    };
    switch (paramType) {
    case MAV_PARAM_EXT_TYPE_UINT8:  return QVariant(int(b[0]));
    // The narrow signed cast brings the sign back: 0xFF reads as -1, not 255.
    case MAV_PARAM_EXT_TYPE_INT8:   return QVariant(int(static_cast<int8_t>(b[0])));
    case MAV_PARAM_EXT_TYPE_UINT16: return QVariant(int(static_cast<uint16_t>(get(2))));
    case MAV_PARAM_EXT_TYPE_INT16:  return QVariant(int(static_cast<int16_t>(get(2))));
    case MAV_PARAM_EXT_TYPE_UINT32: return QVariant(uint(get(4)));
    case MAV_PARAM_EXT_TYPE_INT32:  return QVariant(int(static_cast<int32_t>(get(4))));
    case MAV_PARAM_EXT_TYPE_UINT64: return QVariant(qulonglong(get(8)));
    case MAV_PARAM_EXT_TYPE_INT64:  return QVariant(qlonglong(static_cast<qint64>(get(8))));
    case MAV_PARAM_EXT_TYPE_REAL32: {
        const quint32 v = static_cast<quint32>(get(4));
        float f;
        memcpy(&f, &v, 4);
        return QVariant(f);
    }
    case MAV_PARAM_EXT_TYPE_REAL64: {
        const quint64 v = get(8);
        double d;
        memcpy(&d, &v, 8);
        return QVariant(d);
    }
    case MAV_PARAM_EXT_TYPE_CUSTOM:
        return QVariant(QByteArray(value, 128));
    default:
        qCritical() << "Invalid param_type used for parameter setting:" << paramType;
        return QVariant(0);
    }
}

void ParameterExt::_containerRawValueChanged(QVariant value)
{
    Q_UNUSED(value)
    if (_fact->readOnly()) {
        return;
    }
    qCDebug(ParameterExtLog) << name() << "container raw value changed to" << _logValue(_fact->rawValue());
    if (paramSetInProgress()) {
        // The component has not answered the write before: the newer value goes out as
        // soon as that write ends, so it is neither lost nor undone by the older answer.
        qCDebug(ParameterExtLog) << name() << "newer value waits for the write in progress";
        _newerValuePending = true;
        return;
    }
    // A newly set value gets the full number of tries; only resends of the same write keep
    // counting.
    _writeTries = 0;
    _sendParameter();
}

// True tells the caller that another write is under way and the fact must be left alone, since
// putting the older answer in would overwrite the newer value. The in-progress flag has to be
// clear by now, or _sendParameter returns without sending.
bool ParameterExt::_sendNewerValue()
{
    if (!_newerValuePending) {
        return false;
    }
    _writeTries = 0;
    _sendParameter();
    return true;
}

void ParameterExt::_sendParameter()
{
    if (paramSetInProgress()) {
        qCWarning(ParameterExtLog) << "Param set already in progress:" << name();
        return;
    }
    qCDebug(ParameterExtLog) << "Send parameter:" << name() << _logValue(_fact->rawValue());
    _setParamSetInProgress(true);
    // Every send carries the fact's value as it is now, a newer one set meanwhile too.
    _newerValuePending = false;
    const QByteArray bytes = encodeValue(_fact->type(), _fact->rawValue());
    // The timer and the count start before the link is looked up. Without a link nothing goes out,
    // yet the write still times out, is retried and ends in an error instead of staying in
    // progress for good.
    _writeTimer.start();
    _writeTries++;

    LinkInterface* link = _vehicle->priorityLink();
    if (!_mavlink || !link) {
        return;
    }
    // The value is binary: it goes in through the record, since packing a char field
    // stops at its first zero byte.
    mavlink_param_ext_set_t set;
    memset(&set, 0, sizeof(set));
    set.target_system = static_cast<uint8_t>(_vehicle->id());
    set.target_component = _compID;
    paramIdBytes(name(), set.param_id);
    memcpy(set.param_value, bytes.constData(), sizeof(set.param_value));
    set.param_type = static_cast<uint8_t>(_extType);
    mavlink_message_t msg;
    mavlink_msg_param_ext_set_encode_chan(static_cast<uint8_t>(_mavlink->getSystemId()), kGcsComponentId, link->mavlinkChannel(), &msg, &set);
    _mavlink->sendMessageOnLink(link, msg);
}

// Ends a write the component turned down. The error is emitted before the fact is put back, so a
// directly connected listener still finds the attempted value in it, or a newer one. The reported
// value is kept as confirmed even when a newer value goes out at once, which gives that next write
// something current to fall back to.
void ParameterExt::_refuse(PARAM_ACK result, const QVariant& reported)
{
    emit paramExtError(_fact, result);
    _confirmedValue = reported;
    if (_sendNewerValue()) {
        return;
    }
    if (reported != _fact->rawValue()) {
        qCDebug(ParameterExtLog) << "Failed to set paramter, restoring fact value" << name();
        _fact->_containerSetRawValue(reported);
    }
}

void ParameterExt::_paramWriteTimeout()
{
    // Cleared first, because _sendParameter does nothing while the flag is set.
    _setParamSetInProgress(false);
    // The count includes the send that just went unanswered: after sends 1, 2 and 3 another
    // follows, after the fourth the write is given up. With 3000 ms for each, that takes 12 s.
    if (_writeTries <= 3) {
        qCDebug(ParameterExtLog) << "Param set retry:" << name() << _writeTries;
        _sendParameter();
        return;
    }
    qCWarning(ParameterExtLog) << "No response for param set:" << name();
    _giveUpWrite();
}

void ParameterExt::_paramResultTimeout()
{
    // The component took the write but never told how it ended: sending it again would
    // start it over, so the write ends here.
    _setParamSetInProgress(false);
    qCWarning(ParameterExtLog) << "No result for param set in progress:" << name();
    _giveUpWrite();
}

void ParameterExt::_giveUpWrite()
{
    // Never confirmed: a failed write, and the fact goes back to what the component last reported.
    emit paramExtError(_fact, PARAM_ACK_FAILED);
    if (_sendNewerValue()) {
        return;
    }
    if (_confirmedValue != _fact->rawValue()) {
        _fact->_containerSetRawValue(_confirmedValue);
    }
}

void ParameterExt::handleParamAck(const mavlink_param_ext_ack_t& ack)
{
    // Any answer ends both waits, whichever was running. A further in-progress answer starts the
    // result timer again below, so each one gives the component another 12 s.
    _writeTimer.stop();
    _resultTimer.stop();
    const QVariant reported = _valueFromMessage(ack.param_value, ack.param_type);
    switch (ack.param_result) {
    case PARAM_ACK_ACCEPTED:
        qCDebug(ParameterExtLog) << "handleParamAck: param accepted:" << name();
        _setParamSetInProgress(false);
        _confirmedValue = reported;
        if (_sendNewerValue()) {
            return;
        }
        // The component's answer decides, not the value sent: if 120 was asked for and 100 comes
        // back as accepted, the fact changes to 100.
        if (reported != _fact->rawValue()) {
            _fact->_containerSetRawValue(reported);
        }
        return;
    case PARAM_ACK_IN_PROGRESS:
        qCDebug(ParameterExtLog) << "handleParamAck: param set in progress:" << name();
        _setParamSetInProgress(true);
        // The component is working on it: the write is not sent again while it waits for
        // the result, and a component that never tells it does not hold the parameter
        // for good.
        _resultTimer.start();
        return;
    case PARAM_ACK_FAILED:
        // A reported failure gets fewer tries than silence: sends 1 and 2 are repeated, a failure
        // of the third is final. Timeouts use the same counter, so two unanswered sends followed
        // by one failure also end the write.
        if (_writeTries <= 2) {
            _setParamSetInProgress(false);
            qCWarning(ParameterExtLog) << "handleParamAck: failed to set param:" << name() << _writeTries;
            _sendParameter();
            return;
        }
        _setParamSetInProgress(false);
        _refuse(static_cast<PARAM_ACK>(ack.param_result), reported);
        return;
    case PARAM_ACK_VALUE_UNSUPPORTED:
        _setParamSetInProgress(false);
        qCWarning(ParameterExtLog) << "handleParamAck: param unsupported:" << name();
        _refuse(PARAM_ACK_VALUE_UNSUPPORTED, reported);
        return;
    // Any other result is passed on as the component gave it, without another try.
    default:
        _setParamSetInProgress(false);
        _refuse(static_cast<PARAM_ACK>(ack.param_result), reported);
        return;
    }
}

// Starts reading by calling the timeout handler, which also does the sending. Its first three
// calls each send a request and wait 3500 ms; the fourth gives up, 10.5 s after the start.
void ParameterExt::startParamRequest()
{
    if (_fact->writeOnly()) {
        return;
    }
    _requestTries = 0;
    _paramRequestTimeout();
}

void ParameterExt::_paramRequestTimeout()
{
    _requestTries++;
    if (_requestTries <= 3) {
        qCDebug(ParameterExtLog) << "Param request retry:" << name();
        paramRequest(false);
        _requestTimer.start();
        emit paramSetInProgressChanged(true);
        return;
    }
    qCWarning(ParameterExtLog) << "No response for param request:" << name();
    // A parameter that never answered is reported as done too, so waiting for the component's
    // parameters can come to an end. The check keeps this to one signal until a reset.
    if (!_done) {
        _done = true;
        emit paramExtDone(_compID);
    }
}

// With reset the parameter counts as unread again and its tries start over. This first request is
// not counted, so up to four go out: this one and three from _paramRequestTimeout. That handler
// passes false, which keeps its own count intact.
void ParameterExt::paramRequest(bool reset)
{
    if (_fact->writeOnly()) {
        if (!_done) {
            _done = true;
            emit paramExtDone(_compID);
        }
        return;
    }
    if (reset) {
        _done = false;
        _requestTries = 0;
        _refresh = true;
    }
    qCDebug(ParameterExtLog) << "Request parameter:" << name();
    LinkInterface* link = _vehicle->priorityLink();
    if (_mavlink && link) {
        char id[16];
        paramIdBytes(name(), id);
        mavlink_message_t msg;
        // The index -1 makes the component look the parameter up by its id.
        mavlink_msg_param_ext_request_read_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), kGcsComponentId, link->mavlinkChannel(), &msg,
                                                     static_cast<uint8_t>(_vehicle->id()), _compID, id, -1);
        _mavlink->sendMessageOnLink(link, msg);
    }
    _requestTimer.start();
    emit paramSetInProgressChanged(true);
}

void ParameterExt::handleParamExtValue(const mavlink_param_ext_value_t& value)
{
    _requestTimer.stop();
    emit paramSetInProgressChanged(false);
    const QVariant v = _valueFromMessage(value.param_value, value.param_type);
    _confirmedValue = v;
    _fact->_containerSetRawValue(v);
    // After a reset the fact's signals are sent even if the value came back the same, so its
    // listeners update in any case. The flag is cleared last: while it is set, _factValueChanged
    // does not pass the change on as this object's valueChanged.
    if (_refresh) {
        emit _fact->rawValueChanged(_fact->rawValue());
        emit _fact->valueChanged(_fact->cookedValue());
        _refresh = false;
    }
    if (!_done) {
        _done = true;
        emit paramExtDone(_compID);
    }
    qCDebug(ParameterExtLog) << "received:" << name() << _logValue(_fact->rawValue());
}

void ParameterExt::_factValueChanged(QVariant value)
{
    if (_refresh) {
        return;
    }
    qCDebug(ParameterExtLog) << name() << "fact value changed to" << _logValue(value);
    emit valueChanged(value);
}

// ---------------------------------------------------------------------------

ParameterExtContainer::ParameterExtContainer(QObject* parent, ParameterVehicle* vehicle, ParameterExtManager* manager, uint8_t compID)
    : QObject(parent)
    , _vehicle(vehicle)
    , _mavlink(vehicle->mavlinkProtocol())
    , _manager(manager)
    , _compID(compID)
{
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    connect(_manager, &ParameterExtManager::parametersReady, this, &ParameterExtContainer::_parametersDone);
    // Keeps the component from being entered a second time when the manager already knows it.
    if (!_manager->hasCompID(compID)) {
        _manager->addCompID(compID);
    }
}

void ParameterExtContainer::prepareDelete()
{
    // Disconnected first, so that nothing the manager emits while removing the component calls
    // into this container. The manager must still exist at this point.
    disconnect(_manager, &ParameterExtManager::parametersReady, this, &ParameterExtContainer::_parametersDone);
    _manager->removeCompID(_compID);
}
