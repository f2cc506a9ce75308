/*
 * Feeds a component's event messages through the receive protocol, turns the ordered events into
 * text with the component's metadata, and passes them to the health checks and then to the owner's
 * callback. Messages enter at handleEvents; the protocol calls gotEvent for those it delivers and
 * uses the timer here for its retries. Until definitions arrive, events wait in a queue that
 * setDefinitions replays in order.
 */
#include "EventHandler.h"

#include <QDebug>

ORV_LOGGING_CATEGORY(SystemHealthLog, "SystemHealthLog")

EventHandler::EventHandler(QObject* parent, const QString& profile, handle_event_f handleEventCB,
                           send_request_event_message_f sendRequestCB, uint8_t ourSystemId, uint8_t ourComponentId,
                           uint8_t systemId, uint8_t componentId)
    : QObject(parent)
    , _handleEventCB(std::move(handleEventCB))
    , _sendRequestCB(std::move(sendRequestCB))
    , _compid(componentId)
{
    qRegisterMetaType<QSharedPointer<events::parser::ParsedEvent>>("ParsedEvent");

    // Any name but "normal" selects "dev"; the profile decides which profile passages of a message
    // are shown.
    _parser.setProfile(profile == QLatin1String("normal") ? "normal" : "dev");
    _parser.formatters(
        [](const std::string& content, const std::string& link) {
            // Links only to the station's own parameter pages and to the web.
            const QString target = QString::fromStdString(link);
            const QString text = QString::fromStdString(content).toHtmlEscaped();
            // Any other scheme leaves just the escaped text, so a message with a javascript:
            // address shows its words without a link.
            if (!target.startsWith(QLatin1String("param://")) && !target.startsWith(QLatin1String("https://"))
                && !target.startsWith(QLatin1String("http://"))) {
                return text.toStdString();
            }
            return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), text).toStdString();
        },
        [](const std::string& param) {
            const QString name = QString::fromStdString(param).toHtmlEscaped();
            return QStringLiteral("<a href=\"param://%1\">%1</a>").arg(name).toStdString();
        },
        [](const std::string& text) { return QString::fromStdString(text).toHtmlEscaped().toStdString(); });

    events::ReceiveProtocol::Callbacks callbacks;
    callbacks.error = [this](int numEventsLost) {
        // A lost event may have been part of a health report, so both the finished and the
        // half-built results are dropped.
        _healthAndArmingChecks.reset();
        qCWarning(SystemHealthLog) << "Events got lost:" << numEventsLost << "comp_id:" << _compid;
    };
    callbacks.sendRequestEvent = _sendRequestCB;
    callbacks.handleEvent = [this](const mavlink_event_t& event) { gotEvent(event); };
    callbacks.updateTimer = [this](int timeoutMsecs) {
        // The protocol passes a negative time to stop the timer. Otherwise each start is for one
        // shot, and the protocol asks again for every retry.
        if (timeoutMsecs < 0) {
            _timer.stop();
        } else {
            _timer.setSingleShot(true);
            _timer.start(timeoutMsecs);
        }
    };
    _protocol = std::make_unique<events::ReceiveProtocol>(callbacks, ourSystemId, ourComponentId, systemId, componentId);
    connect(&_timer, &QTimer::timeout, this, [this]() { _protocol->timerEvent(); });
}

EventHandler::~EventHandler() = default;

void EventHandler::handleEvents(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_EVENT:
    case MAVLINK_MSG_ID_CURRENT_EVENT_SEQUENCE:
    case MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR:
        _protocol->processMessage(message);
        break;
    default:
        break;
    }
}

void EventHandler::gotEvent(const mavlink_event_t& event)
{
    // Sequence tracking has already passed this event and will not deliver it again, so it has to
    // be kept here.
    if (!_parser.hasDefinitions()) {
        if (_pendingEvents.count() > kMaxPendingEvents) {
            _pendingEvents.clear();
        }
        qCDebug(SystemHealthLog) << "No metadata, queuing event, ID:" << event.id << "num pending:" << _pendingEvents.count();
        _pendingEvents.append(event);
        return;
    }
    std::unique_ptr<events::parser::ParsedEvent> parsed = _parser.parse(event);
    if (!parsed) {
        qCWarning(SystemHealthLog) << "Got Event w/o known metadata: ID:" << event.id << "comp id:" << _compid;
        return;
    }
    qCDebug(SystemHealthLog) << "Got Event: ID:" << parsed->id() << "namespace:" << parsed->eventNamespace().c_str()
                             << "name:" << parsed->name().c_str() << "msg:" << parsed->message().c_str();
    // True just for the health summary that closes a report, so listeners are told once per report
    // and not for each check.
    if (_healthAndArmingChecks.handleEvent(*parsed)) {
        _healthAndArmingChecksValid = true;
        emit healthAndArmingChecksUpdated();
    }
    if (_handleEventCB) {
        // Ownership moves to the callback, so this comes after the health checks have read the
        // event.
        _handleEventCB(std::move(parsed));
    }
}

void EventHandler::setMetadata(const QString& metadataFileName)
{
    events::parser::Parser definitions;
    // An empty name and a file that fails to load both end as null; the definitions held and the
    // queued events then stay as they are.
    const bool loaded = !metadataFileName.isEmpty() && definitions.loadDefinitionsFile(metadataFileName.toStdString());
    setDefinitions(loaded ? &definitions : nullptr);
}

void EventHandler::setDefinitions(events::parser::Parser* definitions)
{
    if (definitions) {
        _parser.takeDefinitions(*definitions);
        if (_parser.hasDefinitions()) {
            // The replay runs over a copy, so the queue is already empty when the callbacks run.
            const QVector<mavlink_event_t> pending = _pendingEvents;
            _pendingEvents.clear();
            for (const mavlink_event_t& event : pending) {
                gotEvent(event);
            }
        }
    } else {
        qCWarning(SystemHealthLog) << "Failed to load events JSON metadata file";
    }
}

int EventHandler::getModeGroup(int32_t customMode)
{
    const events::parser::Parser::NavigationModeGroups groups = _parser.navigationModeGroups(_compid);
    for (const auto& [group, modes] : groups) {
        if (modes.count(static_cast<uint32_t>(customMode))) {
            return group;
        }
    }
    // HealthAndArmingChecks::Results::checksFor answers -1 with an empty list.
    return -1;
}

bool EventHandler::healthAndArmingChecksSupported() const
{
    return _parser.supportedProtocols(_compid).count("health_and_arming_check") > 0;
}
