/*
 * Keeps the extended parameters of one vehicle in a map from component id to name to ParameterExt,
 * and routes value and acknowledgement messages to the matching object. Messages enter at
 * _mavlinkMessageReceived, which filters by system id; a value may create a parameter on the fly,
 * while an acknowledgement only reaches one that exists. A component needs an entry in _paramExt,
 * made by addCompID or createParamExt, before its values are taken. Each ParameterExt reports back
 * through paramExtDone, and parametersReady goes out when none of that component is still open.
 */
#include "ParameterExtManager.h"

#include <QQmlEngine>

#include <cstring>

#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "ParameterExt.h"
#include "ParameterVehicle.h"

ORV_LOGGING_CATEGORY(ParameterExtManagerLog, "ParameterExtManagerLog")
ORV_LOGGING_CATEGORY(ParameterExtManagerVerboseLog, "ParameterExtManagerVerboseLog")

namespace {
constexpr int kGcsComponentId = 190;
}

ParameterExtManager::ParameterExtManager(ParameterVehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _mavlink(vehicle->mavlinkProtocol())
{
    // Keeps the QML engine from garbage-collecting the manager if it is handed to QML; its
    // lifetime stays with C++.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
}

QString ParameterExtManager::_getParamName(const char* paramId)
{
    // A name that fills all 16 bytes has no terminator, so strnlen bounds the scan.
    return QString::fromUtf8(paramId, static_cast<int>(strnlen(paramId, 16)));
}

FactMetaData::ValueType_t ParameterExtManager::_getParamType(int type)
{
    switch (type) {
    case MAV_PARAM_EXT_TYPE_UINT8:  return FactMetaData::Uint8;
    case MAV_PARAM_EXT_TYPE_INT8:   return FactMetaData::Int8;
    case MAV_PARAM_EXT_TYPE_UINT16: return FactMetaData::Uint16;
    case MAV_PARAM_EXT_TYPE_INT16:  return FactMetaData::Int16;
    case MAV_PARAM_EXT_TYPE_UINT32: return FactMetaData::Uint32;
    case MAV_PARAM_EXT_TYPE_INT32:  return FactMetaData::Int32;
    case MAV_PARAM_EXT_TYPE_UINT64: return FactMetaData::Uint64;
    case MAV_PARAM_EXT_TYPE_INT64:  return FactMetaData::Int64;
    case MAV_PARAM_EXT_TYPE_REAL32: return FactMetaData::Float;
    case MAV_PARAM_EXT_TYPE_REAL64: return FactMetaData::Double;
    case MAV_PARAM_EXT_TYPE_CUSTOM: return FactMetaData::Custom;
    // An unknown type is treated as custom and not refused, so such a value still gets a parameter
    // object.
    default:
        qCDebug(ParameterExtManagerLog) << "Parameter type not supported:" << type;
        return FactMetaData::Custom;
    }
}

void ParameterExtManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // The handlers below look at the component id alone, so values of other system ids have to be
    // dropped here.
    if (message.sysid != _vehicle->id()) {
        return;
    }
    if (message.msgid == MAVLINK_MSG_ID_PARAM_EXT_VALUE) {
        _handleParamExtValue(message);
    } else if (message.msgid == MAVLINK_MSG_ID_PARAM_EXT_ACK) {
        _handleParamAck(message);
    }
}

void ParameterExtManager::_handleParamExtValue(const mavlink_message_t& message)
{
    mavlink_param_ext_value_t value;
    mavlink_msg_param_ext_value_decode(&message, &value);
    const QString name = _getParamName(value.param_id);
    const uint8_t compID = message.compid;
    // find() and not operator[], which would create the entry and so make any component that sends
    // a value known.
    auto comp = _paramExt.find(compID);
    if (comp == _paramExt.end()) {
        qCDebug(ParameterExtManagerLog) << "Received unknown parameter" << name << "from CompID" << compID;
        return;
    }
    if (!comp->contains(name)) {
        // A peer must not grow the station's memory without bound.
        if (_undeclaredCount.value(compID) >= kMaxUndeclaredPerComponent) {
            qCWarning(ParameterExtManagerLog) << "Ignoring further undeclared parameters from CompID" << compID << name;
            return;
        }
        const FactMetaData::ValueType_t type = _getParamType(value.param_type);
        auto* metaData = new FactMetaData(type, name, this);
        QQmlEngine::setObjectOwnership(metaData, QQmlEngine::CppOwnership);
        metaData->setShortDescription(name);
        metaData->setLongDescription(name);
        metaData->setReadOnly(false);
        metaData->setWriteOnly(false);
        qCDebug(ParameterExtManagerLog) << "Creating parameter" << name;
        if (!createParamExt(this, compID, metaData)) {
            return;
        }
        // Counted only after the creation worked, so a refused name does not use up the limit.
        _undeclaredCount[compID]++;
        // createParamExt may have inserted into the same map, so the iterator is looked up again
        // before it is used.
        comp = _paramExt.find(compID);
    }
    if (ParameterExt* param = comp->value(name, nullptr)) {
        param->handleParamExtValue(value);
    }
}

void ParameterExtManager::_handleParamAck(const mavlink_message_t& message)
{
    mavlink_param_ext_ack_t ack;
    mavlink_msg_param_ext_ack_decode(&message, &ack);
    const QString name = _getParamName(ack.param_id);
    const uint8_t compID = message.compid;
    auto comp = _paramExt.constFind(compID);
    if (comp != _paramExt.constEnd() && comp->contains(name)) {
        if (ParameterExt* param = comp->value(name)) {
            param->handleParamAck(ack);
        } else {
            qCDebug(ParameterExtManagerLog) << "_handleParamAck: _paramExt[" << compID << "][" << name << "] is NULL";
        }
        return;
    }
    qCDebug(ParameterExtManagerLog) << "Received PARAM_EXT_ACK for unknown param:" << name;
}

ParameterExt* ParameterExtManager::createParamExt(QObject* parent, uint8_t compID, FactMetaData* metaData)
{
    // The first call for a component also makes it known, even if the name then proves to be a
    // duplicate. The first parameter of a name stays; the second caller gets null.
    QMap<QString, ParameterExt*>& params = _paramExt[compID];
    if (params.contains(metaData->name())) {
        qWarning() << "Duplicate fact name:" << metaData->name();
        return nullptr;
    }
    auto* param = new ParameterExt(parent, metaData, _vehicle, compID);
    // The divisor is handed over at creation, so setting it later does not reach parameters that
    // exist already.
    if (_timeDivisor > 1) {
        param->setTimeScaleForTesting(_timeDivisor);
    }
    QQmlEngine::setObjectOwnership(param, QQmlEngine::CppOwnership);
    params[metaData->name()] = param;
    connect(param, &ParameterExt::paramExtDone, this, &ParameterExtManager::_paramDone);
    return param;
}

void ParameterExtManager::requestAllParametersExt(uint8_t compID)
{
    // Known parameters start their own requests first, then the whole list is asked for, which
    // also brings in undeclared ones. For an unknown component only the list request goes out, and
    // its answers are dropped until the component has been added.
    auto comp = _paramExt.constFind(compID);
    if (comp != _paramExt.constEnd()) {
        for (auto it = comp->constBegin(); it != comp->constEnd(); ++it) {
            if (it.value()) {
                it.value()->startParamRequest();
            } else {
                qCritical() << "requestAllParametersExt: _paramExt[" << compID << "][" << it.key() << "] is NULL";
            }
        }
    }
    LinkInterface* link = _vehicle->priorityLink();
    if (_mavlink && link) {
        mavlink_message_t msg;
        mavlink_msg_param_ext_request_list_pack_chan(static_cast<uint8_t>(_mavlink->getSystemId()), kGcsComponentId, link->mavlinkChannel(), &msg,
                                                     static_cast<uint8_t>(_vehicle->id()), compID);
        _mavlink->sendMessageOnLink(link, msg);
    }
    qCDebug(ParameterExtManagerLog) << "Request all parameters";
}

QStringList ParameterExtManager::getParameterNames(uint8_t compID) const
{
    // value() gives an empty map for an unknown component, so the list is empty and no entry is
    // created.
    return _paramExt.value(compID).keys();
}

ParameterExt* ParameterExtManager::getParamExt(uint8_t compID, const QString& name) const
{
    // Null stands for an unknown component as well as an unknown name; getFact and
    // isParamExtSetInProgress turn it into null and false.
    auto comp = _paramExt.constFind(compID);
    if (comp == _paramExt.constEnd()) {
        return nullptr;
    }
    return comp->value(name, nullptr);
}

Fact* ParameterExtManager::getFact(uint8_t compID, const QString& name) const
{
    ParameterExt* param = getParamExt(compID, name);
    return param ? param->fact() : nullptr;
}

bool ParameterExtManager::isParamExtSetInProgress(uint8_t compID, const QString& name) const
{
    ParameterExt* param = getParamExt(compID, name);
    return param && param->paramSetInProgress();
}

void ParameterExtManager::removeCompID(uint8_t compID)
{
    auto comp = _paramExt.find(compID);
    if (comp == _paramExt.end()) {
        return;
    }
    comp->clear();
    _paramExt.erase(comp);
    // The count goes with the entry, so a component that is added again starts with its full
    // allowance.
    _undeclaredCount.remove(compID);
}

void ParameterExtManager::sendParameterTransaction(int compID, int action, unsigned short transactionId)
{
    if (!_mavlink) {
        return;
    }
    MAVLinkProtocol::CommandPayload payload(_vehicle->id(), compID, _vehicle->priorityLink(), MAV_CMD_PARAM_TRANSACTION);
    payload.param1 = static_cast<float>(action);
    payload.param2 = 1.0f;
    payload.param3 = static_cast<float>(transactionId);
    _mavlink->sendMavCommand(payload);
}

void ParameterExtManager::_paramDone(uint8_t compID)
{
    // Runs each time a parameter finishes. With three open parameters the first two calls return
    // early and the third emits; a later completion with nothing open emits again.
    const QMap<QString, ParameterExt*> params = _paramExt.value(compID);
    for (ParameterExt* param : params) {
        if (param && !param->done()) {
            return;
        }
    }
    qCDebug(ParameterExtManagerLog) << "Parameters done for compID:" << compID;
    emit parametersReady(compID);
}
