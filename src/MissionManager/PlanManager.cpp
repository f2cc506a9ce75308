/*
 * Runs the MAVLink mission protocol for one plan type of one vehicle: download, upload and
 * clear-all, one transaction at a time. A step sends its message and starts the single timer for
 * the reply it expects; a matching reply leads to the next step, a timeout sends the step again or
 * fails the transaction. The lists of indices still to read or write decide what is asked for next
 * and when a transfer is complete. Transactions end in _finishTransaction, which settles who owns
 * the items and then emits the result; a download cut by the vehicle's removal is the exception
 * and ends in vehicleRemoved.
 */
#include "PlanManager.h"

#include <QtMath>
#include <cmath>

#include "FirmwarePlugin.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "MissionCommandTree.h"
#include "MissionItem.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(PlanManagerLog, "PlanManagerLog")

double PlanManager::_ackTimeoutScale = 1.0;

// The vehicle is also the QObject parent, so the manager is destroyed with it. A null vehicle is
// accepted here: there is then no protocol and no message connection, loadFromVehicle returns at
// once and writeMissionItems refuses its items.
PlanManager::PlanManager(Vehicle* vehicle, MAV_MISSION_TYPE planType)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _mavlinkProtocol(vehicle ? vehicle->mavlinkProtocol() : nullptr)
    , _planType(planType)
    , _ackTimer(new QTimer(this))
{
    // One shot for each wait: the step that is sent again starts the timer anew through
    // _startAckTimeout.
    _ackTimer->setSingleShot(true);
    // A coarse timer may fire up to 5% early: the vehicle gets the whole time it is owed.
    _ackTimer->setTimerType(Qt::PreciseTimer);
    connect(_ackTimer, &QTimer::timeout, this, &PlanManager::_ackTimeout);
    if (_vehicle) {
        connect(_vehicle, &Vehicle::mavlinkMessageReceived, this, &PlanManager::_mavlinkMessageReceived);
        // Queued: the change is made while a message is taken in, before the link sends
        // to the new sender.
        connect(_vehicle, &Vehicle::autopilotSenderChanged, this,
                [this](LinkInterface* link, quint64, quint64 current) { _vehicleSenderChanged(link, current); }, Qt::QueuedConnection);
    }
    // Identities seen in the first moments only set the baseline.
    QTimer::singleShot(2000, this, [this]() { _opaqueIdArmed = true; });
}

PlanManager::~PlanManager()
{
    // Items are QObject children of this manager (or were handed on with it).
}

// The wait for each kind of reply, multiplied by the scale and cut to whole milliseconds. The
// lower limit of 1 matters for small scales: 750 ms at a scale of 0.001 is 0.75, which the cast
// turns into 0, and a timer of 0 would fire on the next turn of the event loop.
int PlanManager::ackTimeoutMsecs(AckType_t ack)
{
    int msecs = 0;
    switch (ack) {
    case AckNone:       msecs = 0; break;
    case AckCount:      msecs = 6000; break;
    case AckItem:       msecs = 750; break;
    case AckRequest:    msecs = 6000; break;
    case AckClearAll:   msecs = 1500; break;
    }
    return qMax(1, static_cast<int>(msecs * _ackTimeoutScale));
}

// The scale is static and so applies to the managers of all vehicles and plan types. Zero, a
// negative value or NaN restores 1.0. A wait already running keeps its interval; the new scale
// counts from the next _startAckTimeout.
void PlanManager::setAckTimeoutScale(double scale)
{
    _ackTimeoutScale = scale > 0 ? scale : 1.0;
}

QString PlanManager::_planTypeString() const
{
    switch (_planType) {
    case MAV_MISSION_TYPE_MISSION:  return QStringLiteral("T:Mission");
    case MAV_MISSION_TYPE_FENCE:    return QStringLiteral("T:GeoFence");
    case MAV_MISSION_TYPE_RALLY:    return QStringLiteral("T:Rally");
    default:
        qCWarning(PlanManagerLog) << "Unknown plan type" << _planType;
        return QStringLiteral("T:Unknown");
    }
}

// The 0 for a missing link does not reach a message: the callers test _transactionLink before they
// pack one.
uint8_t PlanManager::_channel() const
{
    return _transactionLink ? _transactionLink->mavlinkChannel() : 0;
}

// Decides whether the planned home, item 0 of a mission, is part of the vehicle's list. When this
// is false the upload leaves that item out and lowers sequence numbers and jump targets by one,
// and the download raises jump targets by one. The two directions must use the same answer.
bool PlanManager::_sendHomePositionToVehicle() const
{
    return _vehicle && _vehicle->firmwarePlugin() && _vehicle->firmwarePlugin()->sendHomePositionToVehicle();
}

// Without a protocol or a link the message is dropped silently. The steps start their reply timer
// all the same, so a transaction without a link runs out of retries instead of waiting for ever.
void PlanManager::_sendMessage(const mavlink_message_t& message)
{
    if (_mavlinkProtocol && _transactionLink) {
        _mavlinkProtocol->sendMessageOnLink(_transactionLink.data(), message);
    }
}

// ---- timer and reply matching ----

void PlanManager::_startAckTimeout(AckType_t ack)
{
    // There is one timer and one expected reply: starting a wait replaces the one before it, so
    // two steps can't be awaited side by side.
    _ackTimer->setInterval(ackTimeoutMsecs(ack));
    _expectedAck = ack;
    _ackTimer->start();
}

// A match uses up the expectation and stops the timer, so a second copy of the same reply finds
// AckNone and is turned away. After true the caller must either start a new wait or finish the
// transaction, otherwise nothing would end it any more. After false the running wait is left as it
// was.
bool PlanManager::_checkForExpectedAck(AckType_t receivedAck)
{
    if (receivedAck == _expectedAck) {
        _expectedAck = AckNone;
        _ackTimer->stop();
        return true;
    }
    if (_expectedAck != AckNone) {
        qCDebug(PlanManagerLog) << QStringLiteral("Out of sequence ack %1 expected:received %2:%3")
                                   .arg(_planTypeString(), _ackTypeToString(_expectedAck), _ackTypeToString(receivedAck));
    }
    return false;
}

QString PlanManager::_ackTypeToString(AckType_t ack) const
{
    switch (ack) {
    case AckNone:       return QStringLiteral("No Ack");
    case AckCount:      return QStringLiteral("MISSION_COUNT");
    case AckItem:       return QStringLiteral("MISSION_ITEM");
    case AckRequest:    return QStringLiteral("MISSION_REQUEST");
    case AckClearAll:   return QStringLiteral("MISSION_CLEAR_ALL");
    }
    qCWarning(PlanManagerLog) << QStringLiteral("Fell off end of switch statement %1").arg(static_cast<int>(ack));
    return QStringLiteral("Orv Internal Error");
}

void PlanManager::_ackTimeout()
{
    if (_expectedAck == AckNone) {
        return;
    }

    if (_vehicle && !_vehicle->active()) {
        // A vehicle that is not the active one still finishes its transfers: the
        // retry and failure rules below are the same for every vehicle.
        qCDebug(PlanManagerLog) << _planTypeString() << "acknowledgement timeout on a vehicle that is not the active one";
    }

    switch (_expectedAck) {
    case AckNone:
        break;
    case AckCount:
        _retryOrFail(tr("Mission request list failed, maximum retries exceeded."), "REQUEST_LIST", &PlanManager::_requestList);
        break;
    case AckItem:
        _retryOrFail(tr("Mission read failed, maximum retries exceeded."), "MISSION_REQUEST", &PlanManager::_requestNextMissionItem);
        break;
    // After the count is sent the vehicle asks for the items, and _indicesToWrite tells how far it
    // came. Empty: each item was requested and the final acknowledgement is missing. First index
    // not 0: item 0 was requested and the vehicle then stopped; of three items 1 and 2 are left,
    // and the upload fails without a retry. First index still 0: the count may have been lost and
    // is sent again.
    case AckRequest:
        if (_indicesToWrite.isEmpty()) {
            _sendError(ErrProtocol, tr("Mission write failed, vehicle failed to send final ack."));
            _finishTransaction(false);
        } else if (_indicesToWrite.first() != 0) {
            _expectedAck = AckNone;
            _sendError(ErrProtocol, tr("Vehicle did not request all items from ground station: %1").arg(QStringLiteral("MISSION_REQUEST")));
            _finishTransaction(false);
        } else {
            _retryOrFail(tr("Mission write mission count failed, maximum retries exceeded."), "MISSION_COUNT", &PlanManager::_writeMissionCount);
        }
        break;
    case AckClearAll:
        _retryOrFail(tr("Mission remove all, maximum retries exceeded."), "MISSION_CLEAR_ALL", &PlanManager::_removeAllWorker);
        break;
    }
}

// Sends the step again, or after the last of its seven sends ends the transaction.
void PlanManager::_retryOrFail(const QString& exhaustedText, const char* stepName, void (PlanManager::*step)())
{
    // The counter starts at 0 and is compared before it is raised, so a step goes out once and is
    // then repeated kMaxRetries + 1 times. The error is emitted before the transaction is
    // finished, so its listeners still find the manager busy.
    if (_retryCount > kMaxRetries) {
        _sendError(ErrRetriesExhausted, exhaustedText);
        _finishTransaction(false);
        return;
    }
    _retryCount++;
    qCDebug(PlanManagerLog) << QStringLiteral("Retrying %1 %2 retry Count").arg(_planTypeString(), QLatin1String(stepName)) << _retryCount;
    (this->*step)();
}

// Signals only a real change of type. Starting the same kind of transaction again after a change
// of sender therefore passes unnoticed by listeners of inProgressChanged.
void PlanManager::_setTransactionInProgress(TransactionType_t type)
{
    if (_transactionInProgress != type) {
        qCDebug(PlanManagerLog) << "_setTransactionInProgress" << _planTypeString() << type;
        _transactionInProgress = type;
        emit inProgressChanged(inProgress());
    }
}

// Only reports. The transaction goes on until the caller also calls _finishTransaction.
void PlanManager::_sendError(ErrorCode_t errorCode, const QString& errorMsg)
{
    qCDebug(PlanManagerLog) << QStringLiteral("Sending error - _planTypeString(%1) errorCode(%2) errorMsg(%4)")
                               .arg(_planTypeString()).arg(static_cast<int>(errorCode)).arg(errorMsg);
    emit error(errorCode, errorMsg);
}

// Called by the three opening steps (list request, item count, clear-all), and by their repeats,
// so a retry may move to another link. The messages that follow stay on the link chosen here. The
// sender is noted with it, so that _vehicleSenderChanged can tell whether the other end is still
// the same. Needs a vehicle.
void PlanManager::_takeTransactionLink()
{
    _transactionLink = _vehicle->priorityLink();
    _transactionSource = _transactionLink ? _vehicle->autopilotSource(_transactionLink.data()) : 0;
}

// What went to the sender before is not with the vehicle now: a transfer half made with
// one sender is made again, whole, with the other, never finished across both. The vehicle
// itself is not at fault, whatever the other sender answered or left unanswered.
void PlanManager::_vehicleSenderChanged(LinkInterface* link, quint64 current)
{
    // The signal arrives queued, so the opening step may already have gone out to the new sender
    // by now. Comparing with the sender noted for the transaction keeps such a late signal from
    // starting the transfer over once more.
    if (!inProgress() || !link || link != _transactionLink.data() || current == _transactionSource) {
        return;
    }
    const int vehicleId = _vehicle ? _vehicle->id() : 0;
    // Limits the restarts, so that two senders taking turns can't keep a transfer going without
    // end. The text counts the present change too: after two restarts it speaks of 3 times.
    if (_senderRestarts >= kMaxSenderRestarts) {
        qCWarning(PlanManagerLog) << _planTypeString() << "the vehicle's sender changed again during the transfer; stopped";
        _sendError(ErrSenderChanged, tr("Vehicle %1's messages moved to another sender %2 times during the transfer; it was stopped.")
                                         .arg(vehicleId).arg(_senderRestarts + 1));
        _finishTransaction(false);
        return;
    }
    _senderRestarts++;
    qCInfo(PlanManagerLog) << _planTypeString() << "the vehicle's sender changed during transaction" << _transactionInProgress
                           << "- starting it again with" << AutopilotSenders::senderName(current);
    // The old wait belongs to the former sender and must not expire into the new attempt, which
    // gets a full set of retries. _senderRestarts is kept. A restarted download sets aside the
    // items it already had; a restarted upload can begin again because _writeItems is held until
    // the transaction finishes.
    _ackTimer->stop();
    _expectedAck = AckNone;
    _retryCount = 0;
    switch (_transactionInProgress) {
    case ReadTransaction:
        _requestList();
        break;
    case WriteTransaction:
        _writeMissionItemsWorker();
        break;
    case RemoveAllTransaction:
        _removeAllWorker();
        break;
    case NoTransaction:
        break;
    }
}

void PlanManager::vehicleRemoved()
{
    // Copied first, because ending the transaction resets the member while the type is still
    // needed for the text and for the choice below.
    const TransactionType_t cut = _transactionInProgress;
    if (cut == NoTransaction) {
        return;
    }
    const int vehicleId = _vehicle ? _vehicle->id() : 0;
    QString text;
    switch (cut) {
    case ReadTransaction:
        text = tr("Vehicle %1 was removed before the download was complete.").arg(vehicleId);
        break;
    case WriteTransaction:
        text = tr("Vehicle %1 was removed before the upload was complete.").arg(vehicleId);
        break;
    case RemoveAllTransaction:
        text = tr("Vehicle %1 was removed before the clearing was complete.").arg(vehicleId);
        break;
    case NoTransaction:
        break;
    }
    qCDebug(PlanManagerLog) << _planTypeString() << "transfer cut by the vehicle's removal" << cut;
    _sendError(ErrVehicleRemoved, text);
    // A caller of an upload or a clear-all still gets its sendComplete or removeAllComplete, with
    // the error flag set. A download is ended by hand instead, since _finishTransaction would
    // empty the list and announce it with newMissionItemsAvailable.
    if (cut != ReadTransaction) {
        _finishTransaction(false);
        return;
    }
    // What came of the download is not the vehicle's plan, and nothing takes its place.
    _ackTimer->stop();
    _expectedAck = AckNone;
    _indicesToRead.clear();
    _deleteStaleItems(_staleItems.count());
    _setTransactionInProgress(NoTransaction);
    _changeReportPending = false;
}

// The one way out for success and failure alike. The wait, the index lists and the leftover items
// of the previous download are cleared before the manager is marked idle, and the completion
// signals come after that, so a listener can start the next transaction from within them.
void PlanManager::_finishTransaction(bool success)
{
    emit progressPct(1);
    _ackTimer->stop();
    _expectedAck = AckNone;

    _indicesToRead.clear();
    _indicesToWrite.clear();
    _deleteStaleItems(_staleItems.count());

    // Kept aside because the next call sets the member to NoTransaction, and the switch below
    // still has to know what ended.
    const TransactionType_t finished = _transactionInProgress;
    _setTransactionInProgress(NoTransaction);
    _changeReportPending = false;

    switch (finished) {
    case ReadTransaction:
        // A failed download leaves an empty list, not the part that arrived. The previous list
        // can't be restored, as _requestList had already given it up. The signal is emitted in
        // both cases, so listeners learn of a failure from error, not from its absence.
        if (!success) {
            _clearAndDeleteVehicleItems();
        }
        if (_planType == MAV_MISSION_TYPE_RALLY) {
            _markVisibleRallyPoints();
        }
        emit newMissionItemsAvailable();
        break;
    case WriteTransaction:
        // On success the items just sent become the record of the vehicle's plan: they move from
        // _writeItems to _vehicleItems, after the old record is deleted. On failure they are
        // deleted and the old record stays as it was.
        if (success) {
            if (_planType == MAV_MISSION_TYPE_MISSION) {
                _currentIndex = -1;
                _lastCurrentIndex = -1;
                emit currentIndexChanged(-1);
                emit lastCurrentIndexChanged(-1);
            }
            _clearAndDeleteVehicleItems();
            for (MissionItem* item : _writeItems) {
                item->setParent(this);
                _vehicleItems.append(item);
            }
            _writeItems.clear();
        } else {
            _clearAndDeleteWriteMissionItems();
        }
        // The argument is an error flag, so a successful upload emits false. removeAllComplete
        // below follows the same convention.
        emit sendComplete(!success);
        break;
    case RemoveAllTransaction:
        // A failed clear-all leaves the local record alone, since the vehicle has not confirmed
        // that its plan is gone.
        if (success) {
            // The vehicle's plan is gone: so is the local record of it.
            _clearAndDeleteVehicleItems();
            if (_planType == MAV_MISSION_TYPE_MISSION) {
                _currentIndex = -1;
                _lastCurrentIndex = -1;
                emit currentIndexChanged(-1);
                emit lastCurrentIndexChanged(-1);
            }
        }
        emit removeAllComplete(!success);
        break;
    case NoTransaction:
        break;
    }

    // Cleared before the signal, so one pending resume is answered once, even if a listener starts
    // another transaction at once.
    if (_resumePending) {
        _resumePending = false;
        if (success) {
            emit resumeMissionReady();
        } else {
            emit resumeMissionUploadFail();
        }
    }
}

// The items themselves are deleted, so pointers taken from the list earlier are dead after this
// call.
void PlanManager::_clearAndDeleteVehicleItems()
{
    qDeleteAll(_vehicleItems);
    _vehicleItems.clear();
}

void PlanManager::_deleteStaleItems(int count)
{
    // The limit lets callers pass more than there is: asked for 5 with 3 left, it frees 3. Passing
    // the list's own count empties it.
    const int n = qMin(count, _staleItems.count());
    for (int i = 0; i < n; i++) {
        delete _staleItems.takeFirst();   // the oldest children first: found at once among the manager's children
    }
}

// After a successful upload this list is already empty, its items having moved to _vehicleItems,
// so the call at the start of the next upload does not delete them.
void PlanManager::_clearAndDeleteWriteMissionItems()
{
    qDeleteAll(_writeItems);
    _writeItems.clear();
}

// ---- message intake ----

void PlanManager::_mavlinkMessageReceived(const mavlink_message_t& message)
{
    // MISSION_CURRENT is looked at even when idle, because it is how a plan changed by someone
    // else is noticed. The other mission messages count only during a transaction, so a late reply
    // to a finished one is dropped here.
    if (message.msgid == MAVLINK_MSG_ID_MISSION_CURRENT) {
        _handleMissionCurrent(message);
    } else if (inProgress()) {
        _handleTransactionInProgressMessage(message);
    }
}

void PlanManager::_handleTransactionInProgressMessage(const mavlink_message_t& message)
{
    // The first switch picks the messages that must come from the vehicle's own sender, the second
    // one hands them out. A message type added to one has to be added to the other, or it is
    // dropped.
    switch (message.msgid) {
    case MAVLINK_MSG_ID_MISSION_ITEM:
    case MAVLINK_MSG_ID_MISSION_ITEM_INT:
    case MAVLINK_MSG_ID_MISSION_REQUEST:
    case MAVLINK_MSG_ID_MISSION_REQUEST_INT:
    case MAVLINK_MSG_ID_MISSION_COUNT:
    case MAVLINK_MSG_ID_MISSION_ACK:
        // Only the vehicle answers this station's requests: the same system id from
        // another sender on the link (another port of a UDP link) does not drive them.
        if (_vehicle && !_vehicle->messageFromAutopilotSender()) {
            qCDebug(PlanManagerLog) << _planTypeString() << "ignoring mission message" << message.msgid << "from a sender other than the vehicle's";
            return;
        }
        break;
    default:
        return;
    }

    switch (message.msgid) {
    case MAVLINK_MSG_ID_MISSION_ITEM:
        _handleMissionItem(message, false /* missionItemInt */);
        break;
    case MAVLINK_MSG_ID_MISSION_ITEM_INT:
        _handleMissionItem(message, true /* missionItemInt */);
        break;
    case MAVLINK_MSG_ID_MISSION_REQUEST:
        _handleMissionRequest(message, false /* requestWasInt */);
        break;
    case MAVLINK_MSG_ID_MISSION_REQUEST_INT:
        _handleMissionRequest(message, true /* requestWasInt */);
        break;
    case MAVLINK_MSG_ID_MISSION_COUNT:
        _handleMissionCount(message);
        break;
    case MAVLINK_MSG_ID_MISSION_ACK:
        _handleMissionAck(message);
        break;
    default:
        break;
    }
}

// Mission replies meant for another station (another system id or component on the
// same link) or for another plan type are not ours to act on.
bool PlanManager::_addressedToUs(uint8_t targetSystem, uint8_t targetComponent, uint8_t missionType) const
{
    // A target of 0 is a broadcast and is accepted, for the system as for the component. Without a
    // protocol object the -1 equals no 8-bit system id, so just broadcasts pass. Handlers must ask
    // this before _checkForExpectedAck, which would otherwise let a reply meant for another
    // station end the wait.
    const int ourSystem = _mavlinkProtocol ? _mavlinkProtocol->getSystemId() : -1;
    if (targetSystem != 0 && targetSystem != ourSystem) {
        qCDebug(PlanManagerLog) << _planTypeString() << "ignoring message for system" << targetSystem;
        return false;
    }
    if (targetComponent != 0 && targetComponent != MAVLinkProtocol::kGcsComponentId) {
        qCDebug(PlanManagerLog) << _planTypeString() << "ignoring message for component" << targetComponent;
        return false;
    }
    if (missionType != _planType) {
        qCDebug(PlanManagerLog) << _planTypeString() << "ignoring message of mission type" << missionType;
        return false;
    }
    return true;
}

// Fence and rally points each have their own id in the message. For the mission type nothing is
// done here.
void PlanManager::_handleMissionCurrent(const mavlink_message_t& message)
{
    mavlink_mission_current_t missionCurrent;
    mavlink_msg_mission_current_decode(&message, &missionCurrent);
    if (_planType == MAV_MISSION_TYPE_FENCE) {
        _requestUpdateOnIdChange(missionCurrent.fence_id);
    } else if (_planType == MAV_MISSION_TYPE_RALLY) {
        _requestUpdateOnIdChange(missionCurrent.rally_points_id);
    }
}

// Reports that the plan on the vehicle has changed, once until a transaction has ended. An id that
// arrives while a report is pending is not stored, so it is not lost: with 7 known, 9 is stored
// and reported; 11 is then passed over, and the first message with 11 after the next transaction
// is reported as a new change.
void PlanManager::_requestUpdateOnIdChange(uint32_t id)
{
    if (id == _opaqueId || _changeReportPending) {
        return;
    }
    _opaqueId = id;
    if (!_opaqueIdArmed) {
        return;
    }
    qCDebug(PlanManagerLog) << QStringLiteral("Request mission update type:id %1 %2").arg(_planType).arg(id);
    _changeReportPending = true;
    emit opaqueIdChanged();
}

// ---- download ----

void PlanManager::loadFromVehicle()
{
    // Returns without any signal, as it does below when a transaction is running: a caller that
    // waits for newMissionItemsAvailable gets none from this call.
    if (!_vehicle || _vehicle->isOfflineEditingVehicle()) {
        return;
    }
    qCDebug(PlanManagerLog) << QStringLiteral("loadFromVehicle %1 read sequence").arg(_planTypeString());
    if (inProgress()) {
        qCDebug(PlanManagerLog) << QStringLiteral("loadFromVehicle %1 called while transaction in progress").arg(_planTypeString());
        return;
    }
    // The counters are reset here and not in _requestList, because that step is also what a
    // timeout and a change of sender repeat. Resetting them there would let the repeats go on
    // without end.
    _retryCount = 0;
    _senderRestarts = 0;
    // Must come before the request: replies are dropped while no transaction is in progress.
    _setTransactionInProgress(ReadTransaction);
    _requestList();
}

void PlanManager::_requestList()
{
    // Starts the download from nothing, on the first send and on each repeat. On a plain retry the
    // item lists are already empty; after a change of sender the items received so far are put
    // aside with the older ones.
    _indicesToRead.clear();
    // The previous list is gone from the manager at once; its items are freed while
    // the vehicle answers, not before the first request goes out.
    _staleItems.append(_vehicleItems);
    _vehicleItems.clear();
    _takeTransactionLink();

    if (_mavlinkProtocol && _transactionLink) {
        mavlink_message_t message;
        mavlink_msg_mission_request_list_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                   _channel(), &message, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                                   _planType);
        _sendMessage(message);
    }
    // The wait starts even if nothing could be sent, which lets a missing link end in the usual
    // retries and error.
    _startAckTimeout(AckCount);
}

void PlanManager::_handleMissionCount(const mavlink_message_t& message)
{
    mavlink_mission_count_t missionCount;
    mavlink_msg_mission_count_decode(&message, &missionCount);
    if (!_addressedToUs(missionCount.target_system, missionCount.target_component, missionCount.mission_type)) {
        return;
    }
    if (!_checkForExpectedAck(AckCount)) {
        return;
    }

    // Retries used up on the list request are not charged to the first item.
    _retryCount = 0;
    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionCount %1 count:").arg(_planTypeString()) << missionCount.count;
    // An empty plan is complete at once. It also keeps _readCount from being 0 when the progress
    // is divided by it.
    if (missionCount.count == 0) {
        _readTransactionComplete();
        return;
    }
    _indicesToRead.clear();
    _indicesToRead.reserve(missionCount.count);
    for (int i = 0; i < missionCount.count; i++) {
        _indicesToRead << i;
    }
    // The total is kept apart for the progress, since _indicesToRead shrinks with each item
    // received.
    _readCount = missionCount.count;
    _requestNextMissionItem();
}

// Asks for the lowest index still missing. The index stays in the list until its item arrives, so
// calling this again after a timeout repeats the same request. The form of the request follows the
// vehicle's capability: integer coordinates if it supports them, floats otherwise.
void PlanManager::_requestNextMissionItem()
{
    if (_indicesToRead.isEmpty()) {
        qCWarning(PlanManagerLog) << _planTypeString() << "_requestNextMissionItem called with nothing left to read";
        return;
    }
    const int seq = _indicesToRead.first();
    qCDebug(PlanManagerLog) << QStringLiteral("_requestNextMissionItem %1 sequenceNumber:retry").arg(_planTypeString()) << seq << _retryCount;

    if (_mavlinkProtocol && _transactionLink) {
        mavlink_message_t message;
        if (_vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_INT) {
            mavlink_msg_mission_request_int_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                      _channel(), &message, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                                      static_cast<uint16_t>(seq), _planType);
        } else {
            mavlink_msg_mission_request_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                  _channel(), &message, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                                  static_cast<uint16_t>(seq), _planType);
        }
        _sendMessage(message);
    }
    _startAckTimeout(AckItem);
}

namespace {

// The fields of MISSION_ITEM and MISSION_ITEM_INT, which differ only in how x and y
// are carried (degrees as float, or degrees * 1e7 as integers).
struct ReceivedItem {
    // Here x, y and z of the message are param5, param6 and param7, which for a global position
    // are latitude, longitude and altitude.
    uint8_t targetSystem, targetComponent, missionType, frame, current, autoContinue;
    uint16_t command, seq;
    double param1, param2, param3, param4, param5, param6, param7;
};

// Works for both message structs because their fields share the same names. x and y come in
// separately, already converted by the caller. The values are assigned by position, so their order
// must follow the declaration of ReceivedItem.
template <typename Item>
ReceivedItem receivedItem(const Item& item, double x, double y)
{
    return { item.target_system, item.target_component, item.mission_type, item.frame, item.current, item.autocontinue,
             item.command, item.seq,
             static_cast<double>(item.param1), static_cast<double>(item.param2), static_cast<double>(item.param3),
             static_cast<double>(item.param4), x, y, static_cast<double>(item.z) };
}

ReceivedItem decodeMissionItem(const mavlink_message_t& message, bool missionItemInt)
{
    if (missionItemInt) {
        mavlink_mission_item_int_t item;
        mavlink_msg_mission_item_int_decode(&message, &item);
        // MAV_FRAME_MISSION items carry plain integers in x and y, not scaled positions.
        const double scale = item.frame == MAV_FRAME_MISSION ? 1.0 : 1e-7;
        return receivedItem(item, item.x * scale, item.y * scale);
    }
    mavlink_mission_item_t item;
    mavlink_msg_mission_item_decode(&message, &item);
    return receivedItem(item, static_cast<double>(item.x), static_cast<double>(item.y));
}

} // namespace

void PlanManager::_handleMissionItem(const mavlink_message_t& message, bool missionItemInt)
{
    const ReceivedItem received = decodeMissionItem(message, missionItemInt);

    MAV_FRAME frame = static_cast<MAV_FRAME>(received.frame);
    // The coordinates are plain degrees by now, so the integer variants of the frames are folded
    // into the ordinary ones and the items do not depend on which message carried them.
    if (frame == MAV_FRAME_GLOBAL_INT) {
        frame = MAV_FRAME_GLOBAL;
    } else if (frame == MAV_FRAME_GLOBAL_RELATIVE_ALT_INT) {
        frame = MAV_FRAME_GLOBAL_RELATIVE_ALT;
    }

    if (!_addressedToUs(received.targetSystem, received.targetComponent, received.missionType)) {
        return;
    }

    if (!_checkForExpectedAck(AckItem)) {
        // ArduPilot sends its home position as item 0 of the mission. Taken only
        // while downloading the mission, never in the middle of an upload or a clear.
        if (_vehicle->apmFirmware() && received.seq == 0 && _planType == MAV_MISSION_TYPE_MISSION
                && _transactionInProgress == ReadTransaction) {
            _vehicle->_setHomePosition(QGeoCoordinate(received.param5, received.param6, received.param7));
        } else {
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 dropping spurious item seq:command:current").arg(_planTypeString())
                                    << received.seq << received.command << received.current;
        }
        return;
    }

    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 seq:command:current").arg(_planTypeString())
                            << received.seq << received.command << received.current;

    // Any index still missing is welcome, not just the one asked for: with 4, 5 and 6 left, item 5
    // is taken and 4 is requested again. A second copy of item 3 ends up in this branch. The check
    // above has already stopped the timer, so leaving without a new wait would stall the download.
    if (!_indicesToRead.contains(received.seq)) {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionItem %1 mission item received item index which was not requested, disregrarding:").arg(_planTypeString())
                                << received.seq;
        // The wait for the requested item starts again, without counting a retry.
        _startAckTimeout(AckItem);
        return;
    }
    // Has to happen before the next request, which would otherwise ask for this same item again.
    // Resetting the retry count gives each item its own full set of attempts.
    _indicesToRead.removeOne(received.seq);
    _retryCount = 0;

    // The next request goes out before this item is built: the vehicle answers while
    // the station is still busy with the item, instead of after it.
    const bool last = _indicesToRead.isEmpty();
    if (!last) {
        _requestNextMissionItem();
        // Spreads the freeing of a long previous list over the replies; what is left at the end
        // goes in _finishTransaction.
        _deleteStaleItems(kStaleItemsPerReply);
    }

    auto* item = new MissionItem(received.seq, static_cast<MAV_CMD>(received.command), frame,
                                 received.param1, received.param2, received.param3, received.param4,
                                 received.param5, received.param6, received.param7,
                                 received.autoContinue != 0, received.current != 0, this);
    // The reverse of the shift in writeMissionItems: a jump to 3 in the vehicle's list means item
    // 4 of a plan that has its home at 0.
    if (item->command() == MAV_CMD_DO_JUMP && !_sendHomePositionToVehicle()) {
        // The vehicle's list has no planned home item: the jump target shifts by one.
        item->setParam1(static_cast<int>(item->param1()) + 1);
    }
    _vehicleItems.append(item);

    // Of ten items the last one reports 9/10; the full 1 comes from _finishTransaction.
    emit progressPct(static_cast<double>(received.seq) / static_cast<double>(_readCount));
    // Completion waits until the last item is in the list, since finishing announces the list to
    // its listeners.
    if (last) {
        _readTransactionComplete();
    }
}

// Closes the download, also for a plan of zero items. The acknowledgement to the vehicle is sent
// once and no answer is awaited, so the download counts as successful whether or not it arrives.
void PlanManager::_readTransactionComplete()
{
    qCDebug(PlanManagerLog) << "_readTransactionComplete read sequence complete" << _planTypeString();
    if (_mavlinkProtocol && _transactionLink) {
        mavlink_message_t message;
        mavlink_msg_mission_ack_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                          _channel(), &message, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                          MAV_MISSION_ACCEPTED, _planType, 0);
        _sendMessage(message);
    }
    _finishTransaction(true);
}

// ---- acknowledgements ----

void PlanManager::_handleMissionAck(const mavlink_message_t& message)
{
    mavlink_mission_ack_t missionAck;
    mavlink_msg_mission_ack_decode(&message, &missionAck);
    if (!_addressedToUs(missionAck.target_system, missionAck.target_component, missionAck.mission_type)) {
        return;
    }

    // Left before the expectation is touched, so the current wait keeps running and the transfer
    // goes on or times out by itself.
    const auto result = static_cast<MAV_MISSION_RESULT>(missionAck.type);
    if (_vehicle->apmFirmware() && result == MAV_MISSION_INVALID_SEQUENCE) {
        qCDebug(PlanManagerLog) << "_handleMissionAck ArduPilot sending possibly bogus MAV_MISSION_INVALID_SEQUENCE" << _planTypeString();
        return;
    }

    if (_expectedAck == AckRequest && result == MAV_MISSION_ACCEPTED && !_indicesToWrite.isEmpty()) {
        // "Accepted" before the vehicle has asked for every item breaks the protocol: it
        // is neither the end of the upload nor a refusal. The wait for the next request
        // goes on; a vehicle that really stopped asking ends the upload on the timeout.
        qCWarning(PlanManagerLog) << _planTypeString() << "MISSION_ACK accepted with" << _indicesToWrite.count()
                                  << "items not yet requested: ignored, still waiting for the vehicle's requests";
        return;
    }

    // An acknowledgement does not say which step it answers, so it is taken as the reply to
    // whatever is awaited. Comparing the expectation with itself matches by design and ends the
    // wait; the copy is needed because the call resets the member.
    const AckType_t savedExpectedAck = _expectedAck;
    _checkForExpectedAck(_expectedAck);

    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 type:").arg(_planTypeString()) << missionAck.type;

    switch (savedExpectedAck) {
    case AckNone:
        // Not waiting for anything: a stray acknowledgement.
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck %1 with no ack expected").arg(_planTypeString());
        break;
    case AckCount:
    case AckItem:
        // Any acknowledgement ends a download before it is complete.
        _sendError(ErrVehicleRejected, tr("Vehicle ended the download before all items were read: %1").arg(_missionResultToString(result)));
        _finishTransaction(false);
        break;
    case AckRequest:
        // On acceptance the id the vehicle gives the new plan is stored. A later MISSION_CURRENT
        // with that id then matches, and this station's own upload is not reported as a change.
        if (result == MAV_MISSION_ACCEPTED) {
            // Items not yet requested were dealt with above.
            _opaqueId = missionAck.opaque_id;
            qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionAck write sequence complete %1 id %2").arg(_planTypeString()).arg(_opaqueId);
            _finishTransaction(true);
        } else {
            _sendError(ErrVehicleRejected, _missionResultToString(result));
            _finishTransaction(false);
        }
        break;
    case AckClearAll:
        if (result == MAV_MISSION_ACCEPTED) {
            _finishTransaction(true);
        } else {
            _sendError(ErrVehicleRejected, tr("Vehicle remove all failed. Error: %1").arg(_missionResultToString(result)));
            _finishTransaction(false);
        }
        break;
    }
}

QString PlanManager::_missionResultToString(MAV_MISSION_RESULT result) const
{
    QString text;
    switch (result) {
    case MAV_MISSION_ACCEPTED:          text = tr("Mission accepted."); break;
    case MAV_MISSION_ERROR:             text = tr("Unspecified error."); break;
    case MAV_MISSION_UNSUPPORTED_FRAME: text = tr("Coordinate frame is not supported."); break;
    case MAV_MISSION_UNSUPPORTED:       text = tr("Command is not supported."); break;
    case MAV_MISSION_NO_SPACE:          text = tr("Mission item exceeds storage space."); break;
    case MAV_MISSION_INVALID:           text = tr("One of the parameters has an invalid value."); break;
    case MAV_MISSION_INVALID_PARAM1:
    case MAV_MISSION_INVALID_PARAM2:
    case MAV_MISSION_INVALID_PARAM3:
    case MAV_MISSION_INVALID_PARAM4:
    case MAV_MISSION_INVALID_PARAM5_X:
    case MAV_MISSION_INVALID_PARAM6_Y:
    case MAV_MISSION_INVALID_PARAM7:
        // The results for the seven parameters are consecutive, starting at 6 for the first: 6 - 5
        // names param 1, and 12 - 5 names param 7.
        text = tr("Param %1 invalid value.").arg(static_cast<int>(result) - 5);
        break;
    case MAV_MISSION_INVALID_SEQUENCE:  text = tr("Received mission item out of sequence."); break;
    case MAV_MISSION_DENIED:            text = tr("Not accepting any mission commands."); break;
    default:
        qCWarning(PlanManagerLog) << QStringLiteral("Fell off end of switch statement %1 %2").arg(_planTypeString()).arg(static_cast<int>(result));
        text = tr("Unknown error: %1.").arg(static_cast<int>(result));
        break;
    }

    // Adds which item the vehicle had last asked for, the likeliest subject of a refusal.
    const QString lastRequest = _lastMissionReqestString(result);
    if (!lastRequest.isEmpty()) {
        text += QStringLiteral(" ") + lastRequest;
    }
    return text;
}

QString PlanManager::_lastMissionReqestString(MAV_MISSION_RESULT result) const
{
    // The index is -1 until the vehicle requests an item. It can outlive its upload, but
    // _writeItems is emptied when an upload ends, so errors of a later download or clear-all get
    // no item text from here.
    if (_lastRequestedIndex < 0 || _lastRequestedIndex >= _writeItems.count()) {
        return QString();
    }
    const MissionItem* item = _writeItems[_lastRequestedIndex];
    // The number is the position in the list as sent. If the planned home was left out, item 4 of
    // the plan appears as #3.
    const QString prefix = tr("Item #%1 Command: %2").arg(_lastRequestedIndex).arg(MissionCommandTree::commandFriendlyName(item->command()));

    QString postfix;
    // For a parameter result the offending value is quoted, for a frame result the frame number;
    // other results name just the item.
    switch (result) {
    case MAV_MISSION_UNSUPPORTED_FRAME:
        postfix = tr("Frame: %1").arg(static_cast<int>(item->frame()));
        break;
    case MAV_MISSION_INVALID_PARAM1: postfix = tr("Value: %1").arg(item->param1()); break;
    case MAV_MISSION_INVALID_PARAM2: postfix = tr("Value: %1").arg(item->param2()); break;
    case MAV_MISSION_INVALID_PARAM3: postfix = tr("Value: %1").arg(item->param3()); break;
    case MAV_MISSION_INVALID_PARAM4: postfix = tr("Value: %1").arg(item->param4()); break;
    case MAV_MISSION_INVALID_PARAM5_X: postfix = tr("Value: %1").arg(item->param5()); break;
    case MAV_MISSION_INVALID_PARAM6_Y: postfix = tr("Value: %1").arg(item->param6()); break;
    case MAV_MISSION_INVALID_PARAM7: postfix = tr("Value: %1").arg(item->param7()); break;
    default:
        break;
    }
    return postfix.isEmpty() ? prefix : prefix + QStringLiteral(" ") + postfix;
}

// ---- upload ----

void PlanManager::writeMissionItems(const QList<MissionItem*>& missionItems)
{
    // Works in two stages: the whole list is checked first, and only then are the items taken
    // over, renumbered and sent. Indices below firstIndex are never touched, in refusals as well
    // as in uploads.
    const bool skipFirstItem = _planType == MAV_MISSION_TYPE_MISSION && !_sendHomePositionToVehicle();
    const int firstIndex = skipFirstItem ? 1 : 0;

    // A refusal for one of these three reasons deletes the items but emits neither error nor
    // sendComplete, unlike the two refusals further down. A running transaction is not disturbed.
    const bool refused = !_vehicle || _vehicle->isOfflineEditingVehicle() || inProgress();
    if (inProgress()) {
        qCDebug(PlanManagerLog) << QStringLiteral("writeMissionItems %1 called while transaction in progress").arg(_planTypeString());
    }
    if (refused) {
        // Callers hand the items over and forget them, whether the upload starts
        // or not: what would have been sent goes here. A planned home item stays
        // with the caller, as it does on an upload.
        for (int i = firstIndex; i < missionItems.count(); i++) {
            delete missionItems[i];
        }
        return;
    }

    // MAVLink counts the items in 16 bits: more would go out as a count that wrapped.
    const int sendCount = missionItems.count() - firstIndex;
    // The planned home does not count if it stays behind: ten items without it make nine. The
    // checked limit is also what the 16-bit cast in _writeMissionCount relies on.
    if (sendCount > MissionItem::maxItemCount) {
        for (int j = firstIndex; j < missionItems.count(); j++) {
            delete missionItems[j];
        }
        qCWarning(PlanManagerLog) << _planTypeString() << "upload refused," << sendCount << "items";
        _sendError(InternalError, tr("%1 items: a vehicle takes at most %2. Nothing was sent to the vehicle.")
                                      .arg(sendCount).arg(MissionItem::maxItemCount));
        emit sendComplete(true /* error */);
        return;
    }

    // A position out of range is never sent: as an integer it would be clamped to some
    // other place, as a float sent as it is. The upload is refused, naming the item.
    for (int i = firstIndex; i < missionItems.count(); i++) {
        // Checked for the whole list before any item is adopted, so one bad position stops the
        // upload before a single message has gone out.
        const QString rangeError = missionItems[i]->positionRangeError();
        if (!rangeError.isEmpty()) {
            for (int j = firstIndex; j < missionItems.count(); j++) {
                delete missionItems[j];
            }
            qCWarning(PlanManagerLog) << _planTypeString() << "upload refused, item" << i << rangeError;
            _sendError(InternalError, tr("Item %1: %2. Nothing was sent to the vehicle.").arg(i).arg(rangeError));
            emit sendComplete(true /* error */);
            return;
        }
    }

    // From here on the manager owns the items: they become its children and are deleted or moved
    // to _vehicleItems when the transaction finishes.
    _clearAndDeleteWriteMissionItems();

    for (int i = firstIndex; i < missionItems.count(); i++) {
        MissionItem* item = missionItems[i];
        item->setParent(this);
        _writeItems.append(item);
        item->setIsCurrentItem(i == firstIndex);
        // Example: a plan with its home at 0 and items 1, 2 and 3, where item 3 jumps to 2, goes
        // out as 0, 1 and 2, and the jump target becomes 1.
        if (skipFirstItem) {
            // The vehicle's list lacks the planned home item.
            item->setSequenceNumber(item->sequenceNumber() - 1);
            if (item->command() == MAV_CMD_DO_JUMP) {
                item->setParam1(static_cast<int>(item->param1()) - 1);
            }
        }
    }
    _writeMissionItemsWorker();
}

// Starts the upload of what is in _writeItems, for a new upload and again after a change of
// sender. The full index list is rebuilt, so nothing the former sender had asked for counts as
// delivered. An empty list is valid: it sends a count of 0 and waits for the final
// acknowledgement.
void PlanManager::_writeMissionItemsWorker()
{
    _lastRequestedIndex = -1;
    emit progressPct(0);
    qCDebug(PlanManagerLog) << QStringLiteral("writeMissionItems %1 count:").arg(_planTypeString()) << _writeItems.count();

    _indicesToWrite.clear();
    _indicesToWrite.reserve(_writeItems.count());
    for (int i = 0; i < _writeItems.count(); i++) {
        _indicesToWrite << i;
    }
    _retryCount = 0;
    // On a restart the transaction is still a WriteTransaction and the number of restarts is kept;
    // clearing it would defeat the limit in _vehicleSenderChanged.
    if (_transactionInProgress != WriteTransaction) {
        _senderRestarts = 0;
    }
    _setTransactionInProgress(WriteTransaction);
    _writeMissionCount();
}

// Separate from _writeMissionItemsWorker because a timeout repeats just this step: the worker
// would set the retry count back to 0 and the retries would never run out. After the count the
// vehicle leads, asking for one item after another.
void PlanManager::_writeMissionCount()
{
    _takeTransactionLink();
    if (_mavlinkProtocol && _transactionLink) {
        mavlink_message_t message;
        mavlink_msg_mission_count_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                            _channel(), &message, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                            static_cast<uint16_t>(_writeItems.count()), _planType, 0);
        _sendMessage(message);
    }
    _startAckTimeout(AckRequest);
}

// Scaled coordinates are rounded to the nearest unit; truncation toward zero would
// move every point up to a centimetre toward the equator and the prime meridian.
static int32_t scaledCoordinate(double value, bool missionFrame)
{
    const double scaled = missionFrame ? value : value * 1e7;
    // NaN and infinity have no integer value, and converting them would be undefined behaviour;
    // they are sent as 0.
    if (!std::isfinite(scaled)) {
        return 0;
    }
    // The bounds are applied before the cast, because converting a double outside the 32-bit range
    // is undefined as well. A value of -0.00000016 degrees scales to -1.6 and is sent as -2, where
    // truncation would give -1.
    return static_cast<int32_t>(qBound(-2147483648.0, std::round(scaled), 2147483647.0));
}

// Answers one request of the vehicle with one item and waits for the next. The vehicle sets the
// order and may ask for an item twice; the upload is complete when the final acknowledgement
// arrives with no index left in _indicesToWrite.
void PlanManager::_handleMissionRequest(const mavlink_message_t& message, bool requestWasInt)
{
    mavlink_mission_request_t request;
    // MISSION_REQUEST and MISSION_REQUEST_INT carry the same fields in the same places.
    mavlink_msg_mission_request_decode(&message, &request);
    if (!_addressedToUs(request.target_system, request.target_component, request.mission_type)) {
        return;
    }
    if (!_checkForExpectedAck(AckRequest)) {
        return;
    }

    const int count = _writeItems.count();
    const int seq = request.seq;
    qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionRequest %1 sequenceNumber").arg(_planTypeString()) << seq;

    // With three items the valid requests are 0 to 2. A higher one means the vehicle expects
    // another list, so the upload is ended instead of waiting for a better request. The field is
    // unsigned and can't be negative.
    if (seq >= count) {
        _sendError(ErrRequestOutOfRange, tr("Vehicle requested item outside range, count:request %1:%2. Send to Vehicle failed.").arg(count).arg(seq));
        _finishTransaction(false);
        return;
    }

    _lastRequestedIndex = seq;

    // A repeated request usually means the item was lost on the way. It is sent again, and the
    // record of what is still to be requested stays unchanged.
    if (_indicesToWrite.contains(seq)) {
        _indicesToWrite.removeOne(seq);
    } else {
        qCDebug(PlanManagerLog) << QStringLiteral("_handleMissionRequest %1 sequence number requested which has already been sent, sending again:").arg(_planTypeString())
                                << seq;
    }

    const MissionItem* item = _writeItems[seq];
    // A vehicle that can take MISSION_ITEM_INT gets it even when it asked with the
    // plain request: the float form keeps latitude and longitude to about a metre.
    const bool sendInt = (_vehicle->capabilityBits() & MAV_PROTOCOL_CAPABILITY_MISSION_INT) || requestWasInt;
    // The first item sent is the current one, matching the flag set in writeMissionItems.
    const uint8_t current = seq == 0 ? 1 : 0;

    if (_mavlinkProtocol && _transactionLink) {
        mavlink_message_t reply;
        if (sendInt) {
            // In this frame x and y are plain numbers, so they must not be multiplied by 1e7.
            // decodeMissionItem makes the same distinction on the way back.
            const bool missionFrame = item->frame() == MAV_FRAME_MISSION;
            mavlink_msg_mission_item_int_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                   _channel(), &reply, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                                   static_cast<uint16_t>(seq), static_cast<uint8_t>(item->frame()), static_cast<uint16_t>(item->command()),
                                                   current, item->autoContinue() ? 1 : 0,
                                                   static_cast<float>(item->param1()), static_cast<float>(item->param2()),
                                                   static_cast<float>(item->param3()), static_cast<float>(item->param4()),
                                                   scaledCoordinate(item->param5(), missionFrame), scaledCoordinate(item->param6(), missionFrame),
                                                   static_cast<float>(item->param7()), _planType);
        } else {
            mavlink_msg_mission_item_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                               _channel(), &reply, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                               static_cast<uint16_t>(seq), static_cast<uint8_t>(item->frame()), static_cast<uint16_t>(item->command()),
                                               current, item->autoContinue() ? 1 : 0,
                                               static_cast<float>(item->param1()), static_cast<float>(item->param2()),
                                               static_cast<float>(item->param3()), static_cast<float>(item->param4()),
                                               static_cast<float>(item->param5()), static_cast<float>(item->param6()),
                                               static_cast<float>(item->param7()), _planType);
        }
        _sendMessage(reply);
    }
    // After the last item the same wait covers the final acknowledgement: AckRequest with an empty
    // _indicesToWrite is how _handleMissionAck and _ackTimeout recognise that stage.
    _startAckTimeout(AckRequest);
    // Told once the item is on its way, so whatever shows the progress does not hold it up.
    emit progressPct(static_cast<double>(seq) / static_cast<double>(count));
}

// ---- clear-all ----

void PlanManager::removeAll()
{
    // A call during another transaction is dropped without removeAllComplete, so callers that wait
    // for the signal should look at inProgress first.
    if (inProgress()) {
        return;
    }
    qCDebug(PlanManagerLog) << QStringLiteral("removeAll %1").arg(_planTypeString());
    // The local record of the vehicle's plan is emptied when the vehicle confirms.
    _retryCount = 0;
    // Reset here and not in _removeAllWorker, which is repeated on a timeout and on a change of
    // sender.
    _senderRestarts = 0;
    _setTransactionInProgress(RemoveAllTransaction);
    _removeAllWorker();
}

// The single step of a clear-all: it can be sent again as it is, since it depends on nothing but
// the link and the vehicle.
void PlanManager::_removeAllWorker()
{
    emit progressPct(0);
    _takeTransactionLink();
    if (_mavlinkProtocol && _transactionLink) {
        mavlink_message_t message;
        mavlink_msg_mission_clear_all_pack_chan(static_cast<uint8_t>(_mavlinkProtocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                                _channel(), &message, static_cast<uint8_t>(_vehicle->id()), MAV_COMP_ID_AUTOPILOT1,
                                                _planType);
        _sendMessage(message);
    }
    _startAckTimeout(AckClearAll);
}

// ---- rally points ----

void PlanManager::_markVisibleRallyPoints()
{
    // Walks the list from the end, because a loiter item hides the rally point that comes before
    // it. For rally A, loiter, rally B: B gets param1 = 1, the loiter sets hideNext, and A is
    // skipped and keeps the param1 it was received with. Several loiters in a row hide one rally
    // point, not several.
    bool hideNext = false;
    for (int i = _vehicleItems.count() - 1; i >= 0; i--) {
        MissionItem* item = _vehicleItems[i];
        if (item->command() == MAV_CMD_NAV_LOITER_TO_ALT) {
            hideNext = true;
        } else if (item->command() == MAV_CMD_NAV_RALLY_POINT) {
            if (hideNext) {
                hideNext = false;
            } else {
                item->setParam1(1);
            }
        }
    }
}
