// The vehicle's senders: which sender on each of its links is the vehicle (the rule is
// AutopilotSenders'), what the operator is told when that changes, where what the
// station addresses to the vehicle goes, and what a stand-in brought that is taken back.

#include "Vehicle.h"

#include "LinkHost.h"
#include "LinkManager.h"
#include "MAVLinkProtocol.h"
#include "VehicleHost.h"

bool Vehicle::repliesFrom(LinkInterface* link, int compId) const
{
    if (!link || !_links.contains(link)) {
        return false;
    }
    const quint64 source = link->receiveSource();
    if (_autopilotSenders.isVehicle(link, source)) {
        return true;
    }
    // Other components of the vehicle may send from ports of their own; a sender of
    // another autopilot's heartbeats is no part of the vehicle.
    return compId != _defaultComponentId && !_autopilotSenders.isOtherSender(link, source);
}

bool Vehicle::awaitsSenderJudgement() const
{
    return _autopilotSenders.awaitsJudgement(linkHost()->commLostTimeout(), _monotonicMsecs());
}

bool Vehicle::heardFrom(LinkInterface* link) const
{
    return link && _autopilotSenders.isVehicle(link, link->receiveSource());
}

bool Vehicle::copyHeard(LinkInterface* link, quint64 source, LinkInterface* firstLink, quint64 firstSource, int compId, uint32_t lag,
                        const mavlink_message_t* frame)
{
    // Copies of the autopilot's frames, on one of the vehicle's links or across two of them,
    // or on a link the vehicle has not joined where one of the two is its own sender known
    // by that link's name (made again from another sender elsewhere): its frame, though
    // another sender got it in first there.
    if (!link || !firstLink || compId != _defaultComponentId) {
        return false;
    }
    if (!_links.contains(firstLink) && !_links.contains(link) && !_isOwnOnUnheardLink(link, source)
        && !_isOwnOnUnheardLink(firstLink, firstSource) && !_autopilotSenders.isOwnFromAnotherLink(link, source)) {
        return false;
    }
    // The vehicle's own frames on a link it has not joined (its heartbeats there all came
    // second, as copies, or all first, before it was joined): that link carries the vehicle,
    // and its sender there is weighed by the copies as any other.
    // On a link refused for another aircraft, only another sender's copies join it. So does
    // a copy of a frame that another sender got in first and one of the vehicle's own brought
    // too before this copy came: the vehicle's frame all the same. So does one of the
    // vehicle's own senders that moved there from another of its links (a path whose output
    // now goes to that link), though each of its frames there comes second.
    // Whether what came first went to the vehicle's handlers at all: it did not on a link the
    // vehicle joins only now, for this copy.
    const bool firstWasHeld = _links.contains(firstLink);
    const int sequence = frame ? frame->seq : -1;
    if (!_links.contains(link)
        && (_autopilotSenders.isOwn(firstLink, firstSource) || _isOwnOnUnheardLink(link, source)
            || _autopilotSenders.isOwnFromAnotherLink(link, source)
            || (_links.contains(firstLink) && _autopilotSenders.ownBrought(sequence)))) {
        if (_copyMayJoin(link, source)) {
            _joinLinkOfOwnSender(link);
        }
    } else if (!_links.contains(firstLink) && (_autopilotSenders.isOwnOnLinkNamed(link, source) || _isOwnOnUnheardLink(firstLink, firstSource))) {
        if (_copyMayJoin(firstLink, firstSource)) {
            _joinLinkOfOwnSender(firstLink);
        }
    }
    // A copy on a link the vehicle has not joined of a frame that a sender not known as the
    // vehicle's got in first on one of its links: whose frame it is shows only when one of the
    // vehicle's own senders brings the same frame next (no frame of the autopilot since).
    // Then it is the vehicle's frame: that link is joined as for a copy of a frame an own
    // sender got in first, and the copy weighed before the own sender's.
    const UnjoinedCopy unjoined = _unjoinedCopy;
    _unjoinedCopy = UnjoinedCopy();
    if (!_links.contains(link) && _links.contains(firstLink) && sequence >= 0 && !_autopilotSenders.isOwn(firstLink, firstSource)) {
        _unjoinedCopy = UnjoinedCopy{ QPointer<LinkInterface>(link), source, firstLink, firstSource, sequence, lag };
    } else if (unjoined.link && _links.contains(link) && _autopilotSenders.isOwn(link, source) && unjoined.firstLink == firstLink
               && unjoined.firstSource == firstSource && unjoined.sequence == sequence && unjoined.lag == lag
               && !_links.contains(unjoined.link) && _copyMayJoin(unjoined.link, unjoined.source)) {
        _joinLinkOfOwnSender(unjoined.link);
        if (_links.contains(unjoined.link)) {
            AutopilotSenders::Changes changes;
            _autopilotSenders.copy(unjoined.link, unjoined.source, firstLink, firstSource, unjoined.lag, _monotonicMsecs(), &changes,
                                   sequence, frame ? bootTimeOf(*frame) : -1);
            _carryOutSenderChanges(changes);
        }
    }
    if (!_links.contains(link) || !_links.contains(firstLink)) {
        // A frame that got in first on a link the vehicle does not hold (refused there for
        // another aircraft's position, or not joined yet) went to none of its handlers: this
        // copy, on one of its links, is the frame as the vehicle hears it, weighed as its
        // sender's. The vehicle's own frame; one from an own sender heard on another of the
        // station's links before (a path whose output now comes here), the same sender; or
        // one of a sender that carries the vehicle's sequence on behind a forwarder there.
        return _links.contains(link);
    }
    // The vehicle's own frame, which a sender not known as the vehicle's got in first: what
    // that one sent went to no handler of the vehicle, this copy does. So does the frame of
    // an own sender heard again that a stand-in sent first (another aircraft's heartbeat may
    // have the same bytes and sequence number): the stand-in is replaced by this copy, and
    // what it brought taken back, so the copy is the vehicle's word.
    const AutopilotSenders::Role firstRole = _autopilotSenders.role(firstLink, firstSource);
    const bool firstTaken = firstRole == AutopilotSenders::Role::Own || firstRole == AutopilotSenders::Role::Path;
    const bool makerAwaited = _autopilotSenders.awaitsMaker();
    AutopilotSenders::Changes changes;
    _autopilotSenders.copy(link, source, firstLink, firstSource, lag, _monotonicMsecs(), &changes, sequence,
                           frame ? bootTimeOf(*frame) : -1);
    _carryOutSenderChanges(changes);
    // Whose the copy is, judged after it: a sender this copy proves the vehicle's own has it
    // taken. So has one of its own senders heard on another of the station's links before
    // (a path whose output now comes here), while the vehicle made again from another sender
    // awaits that one's heartbeat: its frame begins the vehicle's run as it is handed on.
    const bool own = _autopilotSenders.isOwn(link, source) || _autopilotSenders.isOwnOnLinkNamed(link, source)
                     || (makerAwaited && _autopilotSenders.isOwnFromAnotherLink(link, source));
    // From a sender not weighed yet (no heartbeat of its own), what is not believed only
    // from the vehicle (console output, log data, relayed traffic) went to the handlers as
    // it came: its copy is not handed on a second time.
    const bool firstHandled = firstWasHeld && firstRole == AutopilotSenders::Role::Unknown && firstSource != 0 && frame
                              && !_believedOnlyFromVehicle(*frame);
    // The stand-in's frame that another sender got in first is its word as much: the vehicle
    // is heard from it meanwhile, and its copy is what the other's frame was not.
    const bool standIn = !own && _autopilotSenders.role(link, source) == AutopilotSenders::Role::StandIn
                         && firstRole != AutopilotSenders::Role::StandIn;
    const bool takeCopy = (own || standIn) && !firstTaken && !firstHandled;
    if (own && makerAwaited) {
        // Made again from another sender whose heartbeat has not come yet, and its own is
        // heard (in a copy): what its own senders last told before it was removed stands
        // until it tells it again, as when its own frame is taken. The copy began the
        // vehicle's run, so the copy taken is handed on with no maker awaited any more.
        _keepRestoredOwnState(_silenceCheckpoint);
    }
    if (own && !takeCopy) {
        // The links learn the senders as they are now (the copy may have begun the vehicle's
        // run) before what is restored below sends the vehicle anything.
        _pushSenderDestinations();
        // Taken, the copy does this as it is handed on.
        _vehicleSpoke();
    }
    if (own && _links.contains(link)) {
        // The vehicle is heard on this link too, though its frames got in first elsewhere.
        link->startMavlinkMessagesTimer(_id);
    }
    _pushSenderDestinations();
    return takeCopy;
}

bool Vehicle::_isOwnOnUnheardLink(LinkInterface* link, quint64 source) const
{
    // Made again from another sender: its own senders are known by their link's name
    // until they are heard, on a link the vehicle has not joined yet.
    // The link may be gone by now (a copy's first frame came on it): only one the link
    // manager still holds is named.
    LinkManager* linkManager = vehicleLinkManager();
    return link && linkManager && !_autopilotSenders.knows(link) && linkManager->containsLink(link)
           && _autopilotSenders.isOwnByName(link->getName(), source);
}

void Vehicle::_joinLinkOfOwnSender(LinkInterface* link)
{
    // The link may be gone by now (a copy's first frame came on it): only one the link
    // manager still holds is joined. A link refused for another aircraft heard there is
    // joined all the same: the vehicle's own sender speaks on it, and the other aircraft
    // stays another sender there.
    LinkManager* linkManager = vehicleLinkManager();
    if (_links.contains(link) || !linkManager || !linkManager->containsLink(link)) {
        return;
    }
    _keepApartOn(link, false);
    _addLink(link);
    emit auxiliaryLinkAdded(this, link);
}

bool Vehicle::sendMessageToVehicle(LinkInterface* link, const mavlink_message_t& message)
{
    return _mavlink && link && _mavlink->sendMessageOnLink(link, message, static_cast<uint8_t>(_id));
}

void Vehicle::_pushSenderDestinations()
{
    for (LinkInterface* link : qAsConst(_links)) {
        if (_autopilotSenders.takeDestinationsChanged(link)) {
            const AutopilotSenders::Destinations senders = _autopilotSenders.destinations(link);
            link->setSystemSenders(static_cast<uint8_t>(_id), senders.constData(), senders.size());
        }
    }
}

void Vehicle::_announceOtherSender(LinkInterface* link, quint64 source, const QString& how)
{
    if (!_autopilotSenders.carriesOwn(link)) {
        // Nothing of the vehicle's own comes over this link: the link is named.
        _announceSameIdAircraft(link, how, source);
        return;
    }
    vehicleHost()->showSenderRefusal(
        _id, link->getName(), source,
        tr("Vehicle %1 is heard on link %2 from %3: another aircraft with the same system id sends there from %4, %5. "
           "Nothing that %4 sends is taken as vehicle %1's.")
            .arg(_id)
            .arg(link->getName(), AutopilotSenders::senderName(_autopilotSenders.ownSource(link)), AutopilotSenders::senderName(source), how));
}

void Vehicle::_carryOutSenderChanges(const AutopilotSenders::Changes& changes)
{
    // The links learn the senders as they are now before anything below sends the vehicle
    // something (a parameter read, a held command): a write is queued to the link's thread,
    // and must go where the change says, not where it went before, whenever that thread runs.
    if (!changes.isEmpty()) {
        _pushSenderDestinations();
    }
    for (const AutopilotSenders::Change& change : changes) {
        LinkInterface* link = change.link;
        if (!link || !_links.contains(link)) {
            continue;
        }
        const QString linkName = link->getName();
        const QString sender = AutopilotSenders::senderName(change.source);
        const QString other = AutopilotSenders::senderName(change.other);
        const QString km = QString::number(change.distanceMeters / 1000.0, 'f', 1);
        switch (change.kind) {
        case AutopilotSenders::Change::Followed:
            // What the vehicle's flight holds now; what the stand-in brings may be taken back.
            if (!_silenceCheckpoint.valid) {
                _keepFlightCheckpoint(_silenceCheckpoint);
            }
            _keepFlightCheckpoint(_followCheckpoint);
            qCInfo(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "the autopilot's heartbeats now come from" << sender
                                         << "on link" << linkName << "- the vehicle's own sender"
                                         << AutopilotSenders::senderName(_autopilotSenders.ownSource(link)) << "is quiet";
            // What the vehicle answered from there before now is its answer.
            if (_mavlink) {
                _mavlink->senderJudged(link, change.source, _id, true);
            }
            // A refusal of this sender told before no longer holds as it stood; nor does what
            // was told of the stand-in it replaces, followed no more.
            vehicleHost()->withdrawSenderRefusals(_id, linkName, change.source);
            if (change.otherLink && _links.contains(change.otherLink)) {
                vehicleHost()->withdrawSenderRefusals(_id, change.otherLink->getName(), change.other);
                vehicleHost()->withdrawVehicleMessages(this, change.otherLink->getName(), change.other);
            }
            if (change.toldOtherBefore) {
                vehicleHost()->showSenderRefusal(
                    _id, linkName, change.source,
                    tr("Vehicle %1 is quiet on link %2 at %3: %4, another aircraft with the same system id as told before, "
                       "is taken as vehicle %1 while %3 is quiet (before: %5). It may be another aircraft.")
                        .arg(_id)
                        .arg(linkName, AutopilotSenders::senderName(_autopilotSenders.ownSource(link)), sender, other));
            } else {
                vehicleHost()->showMessage(tr("Vehicle %1 is now heard from %2 on link %3 (before: %4).").arg(_id).arg(sender, linkName, other),
                                           VehicleHost::MessageNormal, VehicleHost::MessageCategoryNone);
            }
            _signalSenderChange(link, change.otherLink == link ? change.other : _autopilotSenders.ownSource(link), change.source);
            if (change.otherLink && change.otherLink != link && _links.contains(change.otherLink)) {
                // The stand-in followed on another link before is followed there no more.
                _signalSenderChange(change.otherLink, change.other, _autopilotSenders.source(change.otherLink));
            }
            break;
        case AutopilotSenders::Change::TakenBack: {
            // link: the stand-in's; the vehicle spoke from source on its own link.
            LinkInterface* ownLink = change.sourceLink && _links.contains(change.sourceLink) ? change.sourceLink : link;
            const QString ownLinkName = ownLink->getName();
            // What is sent from here on (the parameter read, held commands) goes out where the
            // vehicle spoke, unless its own senders still speak on the link it goes out on.
            _preferLinkOwnIsHeardOn(ownLink, _monotonicMsecs());
            qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "the vehicle is heard again from" << sender << "on link"
                                            << ownLinkName << "; the sender followed meanwhile," << other << "on link" << linkName
                                            << ", is another aircraft";
            if (_mavlink) {
                _mavlink->senderJudged(link, change.other, _id, false);
                _mavlink->senderJudged(ownLink, change.source, _id, true);
            }
            // What was said while the stand-in was followed no longer holds.
            vehicleHost()->withdrawSenderRefusals(_id, ownLinkName, change.source);
            vehicleHost()->withdrawSenderRefusals(_id, linkName, change.other);
            vehicleHost()->showSenderRefusal(
                _id, linkName, change.other,
                ownLink == link
                    ? tr("Vehicle %1 is heard again from %2 on link %3. %4, taken as the vehicle while %2 was quiet, is another aircraft "
                         "with the same system id. Nothing that %4 sends is taken as vehicle %1's.")
                          .arg(_id).arg(sender, linkName, other)
                    : tr("Vehicle %1 is heard again from %2 on link %3. %4 on link %5, taken as the vehicle while its own senders were "
                         "quiet, is another aircraft with the same system id. Nothing that %4 sends is taken as vehicle %1's.")
                          .arg(_id).arg(sender, ownLinkName, other, linkName));
            // Nothing the stand-ins of this silence brought is the vehicle's flight.
            _restoreFlightCheckpoint(_silenceCheckpoint);
            _followCheckpoint.valid = false;
            _requestParamsOnceOwnSpeaks();
            // From its own sender (the one that spoke may be one of its paths).
            _signalSenderChange(link, change.other, _autopilotSenders.source(link));
            if (_madeFromAnother) {
                _madeFromAnother = false;
                emit heardAgainAfterMadeFromAnother();
            }
            break;
        }
        case AutopilotSenders::Change::Ended:
            qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "the sender followed," << sender << "on link" << linkName
                                            << ", reports a position" << qRound(change.distanceMeters) << "m from where the vehicle was";
            if (_mavlink) {
                _mavlink->senderJudged(link, change.source, _id, false);
            }
            vehicleHost()->withdrawSenderRefusals(_id, linkName, change.source);
            vehicleHost()->showSenderRefusal(
                _id, linkName, change.source,
                tr("Vehicle %1 on link %2: %3, taken as the vehicle while %4 was quiet, reports a position %5 km from where "
                   "vehicle %1 was: another aircraft with the same system id. Nothing that %3 sends is taken as vehicle %1's.")
                    .arg(_id).arg(linkName, sender, other, km));
            _restoreFlightCheckpoint(_followCheckpoint);
            // What is addressed to the vehicle goes to its own sender again.
            _signalSenderChange(link, change.source, _autopilotSenders.source(link));
            // The vehicle is not heard: communication lost now, not after the silence bound.
            if (_links.contains(link)) {
                link->triggerMavlinkTimeout(_id);
            }
            break;
        case AutopilotSenders::Change::CalledOther:
            qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "sender" << sender << "on link" << linkName
                                            << "brings another aircraft with the vehicle's system id," << qRound(change.distanceMeters) << "m away";
            if (_mavlink) {
                _mavlink->senderJudged(link, change.source, _id, false);
            }
            _announceOtherSender(link, change.source, tr("%1 km away from it").arg(km));
            break;
        case AutopilotSenders::Change::PathJoined:
            // The same frames: another path to the vehicle.
            qCInfo(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "sender" << sender << "on link" << linkName
                                         << "carries the vehicle's frames: another path to it";
            if (_mavlink) {
                _mavlink->senderJudged(link, change.source, _id, true);
            }
            vehicleHost()->withdrawSenderRefusals(_id, linkName, change.source);
            break;
        case AutopilotSenders::Change::Resumed:
            // A relay or radio bridge restarted on a new port: the vehicle's frames come on
            // from there, one sequence with those before.
            qCInfo(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "sender" << sender << "on link" << linkName
                                         << "carries on the vehicle's frames where" << other << "stopped";
            if (_mavlink) {
                _mavlink->senderJudged(link, change.source, _id, true);
            }
            vehicleHost()->withdrawSenderRefusals(_id, linkName, change.source);
            if (!_resumedTold.contains(change.source)) {
                if (_resumedTold.count() >= AutopilotSenders::kMaxOwn) {
                    _resumedTold.remove(0);
                }
                _resumedTold.append(change.source);
                vehicleHost()->showMessage(tr("Vehicle %1 is now heard from %2 on link %3 (before: %4).").arg(_id).arg(sender, linkName, other),
                                           VehicleHost::MessageNormal, VehicleHost::MessageCategoryNone);
            }
            break;
        case AutopilotSenders::Change::PathLeft:
            qCWarning(VehicleLog).noquote() << QStringLiteral("V:%1").arg(_id) << "sender" << sender << "on link" << linkName
                                            << "reports a position" << qRound(change.distanceMeters) << "m from where the vehicle was";
            if (_mavlink) {
                _mavlink->senderJudged(link, change.source, _id, false);
            }
            vehicleHost()->showSenderRefusal(
                _id, linkName, change.source,
                tr("Vehicle %1 on link %2: %3, which sent the vehicle's frames, reports a position %4 km from where vehicle %1 "
                   "was: another aircraft with the same system id. Nothing that %3 sends is taken as vehicle %1's.")
                    .arg(_id).arg(linkName, sender, km));
            break;
        }
    }
}

void Vehicle::_signalSenderChange(LinkInterface* link, quint64 previous, quint64 current)
{
    // Each change on a link goes on from the last told there, also after the vehicle left
    // the link and joined it again. The record of a link that is gone goes with it.
    for (int i = _signalledSenders.count() - 1; i >= 0; i--) {
        if (!_signalledSenders[i].link) {
            _signalledSenders.remove(i);
        }
    }
    int index = -1;
    for (int i = 0; i < _signalledSenders.count(); i++) {
        if (_signalledSenders[i].link == link) {
            index = i;
        }
    }
    if (index >= 0) {
        previous = _signalledSenders[index].source;
    } else {
        if (_signalledSenders.count() >= AutopilotSenders::kMaxOwn) {
            _signalledSenders.remove(0);
        }
        _signalledSenders.append(SignalledSender{ QPointer<LinkInterface>(link), previous });
        index = _signalledSenders.count() - 1;
    }
    if (previous == current) {
        return;
    }
    _signalledSenders[index].source = current;
    emit autopilotSenderChanged(link, previous, current);
}

void Vehicle::_requestParamsOnceOwnSpeaks()
{
    if (_paramsOnRegainPending) {
        _paramsOnRegainPending = false;
        _requestParamsOnCommsRegained();
    }
}

void Vehicle::_vehicleSpoke()
{
    _requestParamsOnceOwnSpeaks();
    // What stand-ins brought while the vehicle was silent is not its flight (a stand-in
    // still followed is told as replaced; one gone quiet or ended is not told again).
    _restoreFlightCheckpoint(_silenceCheckpoint);
    _followCheckpoint.valid = false;
}

void Vehicle::_keepFlightCheckpoint(FlightCheckpoint& checkpoint) const
{
    checkpoint.valid = true;
    checkpoint.coordinate = _coordinate;
    checkpoint.home = _homePosition;
    checkpoint.armed = _armed;
    checkpoint.baseMode = _base_mode;
    checkpoint.customMode = _custom_mode;
}

void Vehicle::_keepRestoredOwnState(FlightCheckpoint& checkpoint) const
{
    _keepFlightCheckpoint(checkpoint);
    if (_restoredOwnState.known) {
        // What its own senders last told before it was removed is what stands.
        checkpoint.coordinate = _restoredOwnState.position;
        checkpoint.home = _restoredOwnState.home;
        checkpoint.armed = _restoredOwnState.armed;
        checkpoint.baseMode = _restoredOwnState.baseMode;
        checkpoint.customMode = _restoredOwnState.customMode;
    }
}

void Vehicle::_restoreFlightCheckpoint(FlightCheckpoint& checkpoint)
{
    if (!checkpoint.valid) {
        return;
    }
    checkpoint.valid = false;
    // What the stand-in brought is shown no more: the vehicle's last own position. Its
    // track and flight distance never took the stand-in's positions, nor did the anchor.
    // The position shown again is no step of the flight: it may be the one before a removal,
    // or a stand-in's followed before this one; the track goes on from its own last point.
    if (checkpoint.coordinate != _coordinate) {
        const bool wasValid = _coordinate.isValid();
        _coordinate = checkpoint.coordinate;
        _coordinateFromOwnSender = false;
        _emitCoordinateChanged();
        if (wasValid != _coordinate.isValid()) {
            emit vehicleCoordinateValidChanged();
        }
    }
    if (checkpoint.home != _homePosition) {
        // The stand-in's home is not the vehicle's: its own (none, for a vehicle made from
        // the stand-in) until it tells it again.
        _homePosition = QGeoCoordinate();
        _setHomePosition(checkpoint.home);
        if (!checkpoint.home.isValid()) {
            _requestHomePositionAgain();
        }
    }
    // The vehicle's state as its own sender last told it, until it tells it again.
    _restoringOwnState = true;
    _updateArmed(checkpoint.armed);
    _restoringOwnState = false;
    if (checkpoint.baseMode != _base_mode || checkpoint.customMode != _custom_mode) {
        const QString previous = flightMode();
        _base_mode = checkpoint.baseMode;
        _custom_mode = checkpoint.customMode;
        if (flightMode() != previous) {
            emit flightModeChanged(flightMode());
        }
    }
}

void Vehicle::_requestHomePositionAgain()
{
    if (!_mavlink || !_priorityLink) {
        return;
    }
    MAVLinkProtocol::CommandPayload request(this, MAV_CMD_REQUEST_MESSAGE);
    request.param1 = static_cast<float>(MAVLINK_MSG_ID_HOME_POSITION);
    sendMavCommand(request);
}

Vehicle::OwnState Vehicle::ownState() const
{
    OwnState state;
    // While a stand-in is followed, the state its own senders last told is the checkpoint's.
    // Made again from another sender that has told nothing since, nor have its own senders:
    // what they last told before the removal still stands.
    FlightCheckpoint told = _silenceCheckpoint;
    if (!told.valid && _restoredOwnState.known && _autopilotSenders.awaitsMaker()) {
        _keepRestoredOwnState(told);
    }
    const bool madeFromStandIn = told.valid;
    state.known = true;
    state.position = _sameIdAircraft.lastPosition();
    state.positionMsecs = _sameIdAircraft.lastPositionMsecs();
    state.silent = _autopilotSenders.vehicleSilent(linkHost()->commLostTimeout(), _monotonicMsecs());
    state.home = madeFromStandIn ? told.home : _homePosition;
    state.armed = madeFromStandIn ? told.armed : _armed;
    state.baseMode = madeFromStandIn ? told.baseMode : _base_mode;
    state.customMode = madeFromStandIn ? told.customMode : _custom_mode;
    return state;
}

void Vehicle::restoreOwnState(const OwnState& state)
{
    _restoredOwnState = state;
    if (state.known && state.position.isValid()) {
        _sameIdAircraft.setLastPosition(state.position, state.positionMsecs);
    }
    // Handed over with its own senders (restoreSenderIdentities, just before): the sender
    // that made it is no longer the only one it may be, and what is meant for the vehicle
    // goes to its own senders from the first thing sent.
    _pushSenderDestinations();
}

void Vehicle::startWithOwnMessage(LinkInterface* link, const mavlink_message_t& message)
{
    if (!link) {
        return;
    }
    if (_links.contains(link) && _autopilotSenders.startWithOwn(link, link->receiveSource(), _monotonicMsecs())
        && _restoredOwnState.known) {
        FlightCheckpoint told;
        _keepFlightCheckpoint(told);
        told.armed = _restoredOwnState.armed;
        told.baseMode = _restoredOwnState.baseMode;
        told.customMode = _restoredOwnState.customMode;
        _restoreFlightCheckpoint(told);
    }
    _pushSenderDestinations();
    _mavlinkMessageReceived(link, message);
}
