#include "VehicleMessageHandler.h"

#include "ModeChangeNotice.h"
#include "RegistryUiAdapter.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(VehicleMessageHandlerLog, "VehicleMessageHandlerLog")

namespace {
constexpr int kChunkTimeoutMsecs = 1000;
constexpr int kStatusTextLength = 50;           // MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN
constexpr qint64 kPrearmRepeatMsecs = 9999;
}

VehicleMessage::VehicleMessage(int severity, const QString& text, QObject* parent)
    : QObject(parent)
    , _type(typeForSeverity(severity))
    , _text(text)
    , _time(QDateTime::currentDateTime())
{
}

VehicleMessage::MessageType VehicleMessage::typeForSeverity(int severity)
{
    if (severity >= MAV_SEVERITY_EMERGENCY && severity <= MAV_SEVERITY_ERROR) {
        return MessageError;
    }
    if (severity == MAV_SEVERITY_WARNING || severity == MAV_SEVERITY_NOTICE) {
        return MessageWarning;
    }
    return MessageNormal;
}

VehicleMessageHandler::VehicleMessageHandler(Vehicle* vehicle)
    : QObject(vehicle)
    , _vehicle(vehicle)
    , _messages(this)
{
    _chunkedStatusTextTimer.setSingleShot(true);
    _chunkedStatusTextTimer.setInterval(kChunkTimeoutMsecs);
    connect(&_chunkedStatusTextTimer, &QTimer::timeout, this, &VehicleMessageHandler::_chunkedStatusTextTimeout);
    connect(vehicle, &Vehicle::receivedEventsMetaDataChanged, this, &VehicleMessageHandler::_dequeueChunkedStatusText);
}

VehicleMessageHandler::~VehicleMessageHandler()
{
    _messages.clearAndDeleteContents();
}

void VehicleMessageHandler::handleTextMessage(const mavlink_message_t& message)
{
    mavlink_statustext_t statusText;
    mavlink_msg_statustext_decode(&message, &statusText);

    const QByteArray raw(statusText.text, static_cast<int>(qstrnlen(statusText.text, kStatusTextLength)));
    const QString text = QString::fromUtf8(raw);
    const uint8_t compId = message.compid;

    auto pending = _chunkedStatusTextInfoMap.find(compId);
    if (pending != _chunkedStatusTextInfoMap.end() && pending->chunkId != statusText.id) {
        // The component started another text: the last one will not be finished.
        pending->chunks.append(QString());
        _chunkedStatusTextCompleted(compId);
        pending = _chunkedStatusTextInfoMap.end();
    }

    if (statusText.id != 0) {
        if (pending != _chunkedStatusTextInfoMap.end()) {
            while (pending->chunks.count() < statusText.chunk_seq) {
                pending->chunks.append(QString());
            }
            pending->chunks.append(text);
        } else {
            _chunkedStatusTextInfoMap.insert(compId, { statusText.id, statusText.severity, { text } });
        }
        _chunkedStatusTextTimer.start();
    } else {
        _chunkedStatusTextInfoMap.insert(compId, { 0, statusText.severity, { text } });
    }

    if (statusText.id == 0 || raw.length() < kStatusTextLength) {
        _chunkedStatusTextTimer.stop();
        _chunkedStatusTextCompleted(compId);
    }
}

void VehicleMessageHandler::_chunkedStatusTextTimeout()
{
    const QList<uint8_t> components = _chunkedStatusTextInfoMap.keys();
    for (uint8_t compId : components) {
        _chunkedStatusTextInfoMap[compId].chunks.append(QString());
        _chunkedStatusTextCompleted(compId);
    }
}

void VehicleMessageHandler::_chunkedStatusTextCompleted(uint8_t compId)
{
    const ChunkedStatusTextInfo_t info = _chunkedStatusTextInfoMap.take(compId);
    QString text;
    for (const QString& chunk : info.chunks) {
        //: Indicates missing chunk from chunked STATUS_TEXT
        text += chunk.isEmpty() ? tr(" ... ") : chunk;
    }

    const bool px4 = _vehicle->px4Firmware();
    if (px4 && text.endsWith(QLatin1Char('\t'))) {
        return;
    }
    emit _vehicle->textMessageReceived(_vehicle->id(), compId, info.severity, text);
    if (px4 && text.startsWith(QStringLiteral("[cal] "))) {
        return;
    }

    if (_vehicle->receivedEventsMetaData() || !_waitForEventsMetadata) {
        _handleChunkedStatusText(text, compId, info.severity);
    } else {
        // Kept until the events metadata tells which texts duplicate events; a vehicle
        // that never delivers it has them released when its connect sequence ends.
        if (_waitingTexts.count() >= kMaxWaitingTexts) {
            _waitingTexts.removeFirst();
        }
        _waitingTexts.append({ text, compId, info.severity });
    }
}

void VehicleMessageHandler::_dequeueChunkedStatusText()
{
    while (!_waitingTexts.isEmpty()) {
        ChunkedStatus waiting = _waitingTexts.takeFirst();
        _handleChunkedStatusText(waiting.text, waiting.compId, waiting.severity);
    }
}

void VehicleMessageHandler::releaseWaitingTexts()
{
    if (_vehicle->receivedEventsMetaData()) {
        return;
    }
    _waitForEventsMetadata = false;
    _dequeueChunkedStatusText();
}

void VehicleMessageHandler::_handleChunkedStatusText(QString& text, uint8_t compId, uint8_t severity)
{
    const bool prearm = text.startsWith(QStringLiteral("PreArm")) || text.startsWith(QStringLiteral("preflight"), Qt::CaseInsensitive);
    bool sayAllowed = true;
    if (prearm) {
        if (_vehicle->checkHealthAndArmingChecksSupported(compId)) {
            qCDebug(VehicleLog) << "Dropping preflight message (expected as event):" << text;
            return;
        }
        const QTime now = QTime::currentTime();
        const auto last = _prearmTimes.constFind(text);
        if (last != _prearmTimes.constEnd() && last->msecsTo(now) >= 0 && last->msecsTo(now) <= kPrearmRepeatMsecs) {
            sayAllowed = false;
        } else {
            _prearmTimes[text] = now;
            _vehicle->setPrearmError(text);
        }
    }

    bool say = severity <= MAV_SEVERITY_NOTICE;
    if (text.startsWith(QLatin1Char('#'))) {
        text.remove(0, 1);
        say = true;
    }
    if (say && sayAllowed) {
        vehicleHost()->say(text, prearm ? VehicleHost::SpeechCondition : VehicleHost::SpeechChatter, severity, {});
    }
    if (text.endsWith(QLatin1Char('\t'))) {
        qCDebug(VehicleLog) << "Dropping message (expected as event):" << text;
        return;
    }

    // The vehicle's text is plain text; the list shows rich text.
    auto* message = new VehicleMessage(severity, text.toHtmlEscaped(), this);
    if (text.contains(QStringLiteral("Write speed too slow. Use faster USB mass storage"))) {
        _criticalMessage = tr("Write speed on USB storage is too slow, picture taking has been suspended. To resolve the problem, "
                              "replace the USB drive with a faster one OR try formatting the storage and power-cycle the vehicle "
                              "prior to resuming operations.");
        emit criticalMessageChanged();
        return;
    }
    if (text.startsWith(QStringLiteral("Update Fail:"))) {
        _criticalMessage = text.mid(12);
        emit criticalMessageChanged();
        return;
    }
    _appendAndShowMessage(message);
}

void VehicleMessageHandler::_appendAndShowMessage(VehicleMessage* message)
{
    _messages.insert(0, message);
    const int type = message->type();
    if (type == VehicleMessage::MessageNone || type == VehicleMessage::MessageNormal) {
        static const QString targetLanding = QStringLiteral("Fixedwing landing mode in Charge");
        RegistryUiAdapter* registry = _vehicle->registryUiAdapter();
        if (registry && registry->hasTargetLanding() && message->text() == targetLanding) {
            vehicleHost()->showMessage(targetLanding, VehicleMessage::MessageNormal, VehicleMessage::MessageCategoryNone);
        }
    } else {
        if (_addNewMessagesAsUnread) {
            _unreadCount++;
            emit unreadMessageCountChanged();
        }
        vehicleHost()->showMessage(message->text(), type, VehicleMessage::MessageCategoryNone);
        // It may be the vehicle's reason for refusing a mode change just asked for.
        if (ModeChangeNotice* notice = _vehicle->modeChangeNotice()) {
            notice->vehicleTextShown();
        }
    }
    if (_messageType < type) {
        _messageType = type;
        emit messageTypeChanged();
    }
    emit messageCountChanged();
}

void VehicleMessageHandler::handleEventMessage(int severity, const QString& prefix, const QString& text, bool say,
                                               int alertClass, std::function<bool()> stillValid)
{
    auto* message = new VehicleMessage(severity, prefix + text, this);
    if (say) {
        voiceEventMessage(severity, text, alertClass, std::move(stillValid));
    }
    _appendAndShowMessage(message);
}

void VehicleMessageHandler::voiceEventMessage(int severity, const QString& text, int alertClass, std::function<bool()> stillValid)
{
    if (_shouldSayMessage(severity)) {
        vehicleHost()->say(cleanUpMessageToSay(text), alertClass, severity, std::move(stillValid));
    }
}

QString VehicleMessageHandler::cleanUpMessageToSay(const QString& text)
{
    const int index = text.indexOf(QStringLiteral("<br/>"));
    return index < 0 ? text : text.left(index);
}

void VehicleMessageHandler::clearMessages()
{
    _messages.clearAndDeleteContents();
    _unreadCount = 0;
    _messageType = VehicleMessage::MessageNone;
    emit unreadMessageCountChanged();
    emit messageCountChanged();
    emit messageTypeChanged();
}

void VehicleMessageHandler::resetMessages()
{
    _unreadCount = 0;
    _messageType = VehicleMessage::MessageNone;
    emit unreadMessageCountChanged();
    emit messageTypeChanged();
}

void VehicleMessageHandler::addNewMessagesAsUnread(bool addNewMessagesAsUnread)
{
    _addNewMessagesAsUnread = addNewMessagesAsUnread;
    _unreadCount = 0;
    emit unreadMessageCountChanged();
}

void VehicleMessageHandler::_setProcessingFailed(bool processingFailed)
{
    if (processingFailed != _processingFailed) {
        _processingFailed = processingFailed;
        emit processingFailedChanged(processingFailed);
    }
}
