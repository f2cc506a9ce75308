/*
 * Turns status texts and vehicle events into list entries, speech and pop-ups. handleTextMessage
 * gathers chunks per sending component, and however a text ends, it leaves through
 * _chunkedStatusTextCompleted. From there it is handled at once, or queued until the events
 * metadata arrives or releaseWaitingTexts stops the wait. _handleChunkedStatusText filters and
 * speaks it; _appendAndShowMessage, where event messages join the path, updates the list, the
 * unread count and the worst type. Chunk deadlines are measured on _clock, while pre-arm repeats
 * are measured by time of day.
 */
#include "VehicleMessageHandler.h"

#include "ModeChangeNotice.h"
#include "RegistryUiAdapter.h"
#include "Vehicle.h"
#include "VehicleHost.h"

#include <iterator>
#include <limits>

ORV_LOGGING_CATEGORY(VehicleMessageHandlerLog, "VehicleMessageHandlerLog")

namespace {
constexpr int kChunkTimeoutMsecs = 1000;
constexpr int kStatusTextLength = 50;           // MAVLINK_MSG_STATUSTEXT_FIELD_TEXT_LEN
constexpr qint64 kPrearmRepeatMsecs = 9999;
}

// The time is that of construction, so a text that waited for the events metadata carries the time
// it was released, not the time it was received.
VehicleMessage::VehicleMessage(int severity, const QString& text, QObject* parent)
    : QObject(parent)
    , _type(typeForSeverity(severity))
    , _text(text)
    , _time(QDateTime::currentDateTime())
{
}

// Lower numbers are more severe: 0 to 3 give an error, 4 and 5 a warning. Everything else,
// including numbers outside the MAVLink range, is normal.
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
    // Deadlines are readings of this clock, so it has to run before the first chunk arrives.
    _clock.start();
}

VehicleMessageHandler::~VehicleMessageHandler()
{
    _messages.clearAndDeleteContents();
}

void VehicleMessageHandler::handleTextMessage(const mavlink_message_t& message)
{
    mavlink_statustext_t statusText;
    mavlink_msg_statustext_decode(&message, &statusText);

    // A text that fills all 50 bytes has no terminating zero, so the length search must stop at
    // the field's end.
    const QByteArray raw(statusText.text, static_cast<int>(qstrnlen(statusText.text, kStatusTextLength)));
    const QString text = QString::fromUtf8(raw);
    // Open texts are keyed by component id alone: each component has at most one in progress,
    // while chunks from different components may interleave.
    const uint8_t compId = message.compid;
    const uint8_t seq = statusText.chunk_seq;

    // The component's open text ends unfinished when it starts another: one of a new id,
    // or of the same id whose chunk_seq is not past the latest one (chunk_seq only counts
    // up within a text, so after 255 it can only begin a new one).
    auto pending = _chunkedStatusTextInfoMap.find(compId);
    if (pending != _chunkedStatusTextInfoMap.end()
        && (pending->chunkId != statusText.id || (statusText.id != 0 && seq <= pending->lastSeq))) {
        // The empty chunk becomes \" ... \" on completion, which shows the reader that the text
        // was cut off.
        pending->chunks.append(QString());
        _chunkedStatusTextCompleted(compId);
        // Completion removed the entry, so the old iterator is dead; the new lookup makes the
        // current chunk start a fresh text below.
        pending = _chunkedStatusTextInfoMap.find(compId);
    }

    // Id 0 marks a text sent whole. In a chunked text, a chunk that leaves room in the field is
    // the final one.
    bool last = statusText.id == 0 || raw.length() < kStatusTextLength;
    if (statusText.id != 0 && pending != _chunkedStatusTextInfoMap.end()) {
        // Lost chunks are filled with empty ones so that the gap shows in its place. If chunk 3
        // follows chunk 0, the count is 1, two empty chunks are added, and the new one lands at
        // index 3.
        while (pending->chunks.count() < seq) {
            pending->chunks.append(QString());
        }
        pending->chunks.append(text);
        pending->lastSeq = seq;
        pending->deadlineMsecs = _clock.elapsed() + kChunkTimeoutMsecs;
        last = last || pending->chunks.count() >= kMaxChunks;
    } else {
        _startChunkedText(compId, statusText.id, statusText.severity, seq, text);
    }
    // No chunk can follow the one numbered 255.
    last = last || seq == kMaxChunks - 1;

    if (last) {
        _chunkedStatusTextCompleted(compId);
    }
    // Done after each message, since the earliest deadline may have moved or its text may be
    // complete.
    _armChunkedStatusTextTimer();
}

void VehicleMessageHandler::_startChunkedText(uint8_t compId, uint16_t id, uint8_t severity, uint8_t seq, const QString& text)
{
    ChunkedStatusTextInfo_t info;
    info.chunkId = id;
    info.severity = severity;
    info.lastSeq = seq;
    info.chunks.append(text);
    info.deadlineMsecs = _clock.elapsed() + kChunkTimeoutMsecs;
    _chunkedStatusTextInfoMap.insert(compId, info);
}

void VehicleMessageHandler::_armChunkedStatusTextTimer()
{
    if (_chunkedStatusTextInfoMap.isEmpty()) {
        _chunkedStatusTextTimer.stop();
        return;
    }
    qint64 earliest = std::numeric_limits<qint64>::max();
    for (const ChunkedStatusTextInfo_t& info : qAsConst(_chunkedStatusTextInfoMap)) {
        earliest = qMin(earliest, info.deadlineMsecs);
    }
    // A deadline already past gives 0, so the timer fires as soon as the event loop runs; the
    // upper bound also keeps the cast to int in range.
    _chunkedStatusTextTimer.start(static_cast<int>(qBound<qint64>(0, earliest - _clock.elapsed(), kChunkTimeoutMsecs)));
}

// Each open text ends a time-out after its own last chunk, whatever other components
// send meanwhile.
void VehicleMessageHandler::_chunkedStatusTextTimeout()
{
    const qint64 now = _clock.elapsed();
    // The loop walks a copy of the keys because completing a text removes its entry from the map.
    const QList<uint8_t> components = _chunkedStatusTextInfoMap.keys();
    for (uint8_t compId : components) {
        auto pending = _chunkedStatusTextInfoMap.find(compId);
        if (pending != _chunkedStatusTextInfoMap.end() && pending->deadlineMsecs <= now) {
            pending->chunks.append(QString());
            _chunkedStatusTextCompleted(compId);
        }
    }
    _armChunkedStatusTextTimer();
}

void VehicleMessageHandler::_chunkedStatusTextCompleted(uint8_t compId)
{
    // The entry is taken out before any signal is emitted, so a receiver that leads back here
    // finds the map already consistent.
    const ChunkedStatusTextInfo_t info = _chunkedStatusTextInfoMap.take(compId);
    QString text;
    for (const QString& chunk : info.chunks) {
        //: Indicates missing chunk from chunked STATUS_TEXT
        text += chunk.isEmpty() ? tr(" ... ") : chunk;
    }

    const bool px4 = _vehicle->px4Firmware();
    // On PX4 a trailing tab marks a text that is also sent as an event. It is dropped before
    // textMessageReceived, so listeners of that signal do not get it either.
    if (px4 && text.endsWith(QLatin1Char('\t'))) {
        return;
    }
    emit _vehicle->textMessageReceived(_vehicle->id(), compId, info.severity, text);
    // Calibration texts reach the listeners of textMessageReceived but are neither listed nor
    // spoken here.
    if (px4 && text.startsWith(QStringLiteral("[cal] "))) {
        return;
    }

    if (_vehicle->receivedEventsMetaData() || !_waitForEventsMetadata) {
        _handleChunkedStatusText(text, compId, info.severity);
    } else {
        // Kept until the events metadata tells which texts duplicate events; a vehicle
        // that never delivers it has them released when its connect sequence ends.
        if (_waitingTexts.count() >= kMaxWaitingTexts) {
            // When the queue is full the oldest text is given up, so a long wait keeps the latest
            // 100.
            _waitingTexts.removeFirst();
        }
        _waitingTexts.append({ text, compId, info.severity });
    }
}

void VehicleMessageHandler::_dequeueChunkedStatusText()
{
    while (!_waitingTexts.isEmpty()) {
        // Taken out as a local copy, because the handler edits the text it is given.
        ChunkedStatus waiting = _waitingTexts.takeFirst();
        _handleChunkedStatusText(waiting.text, waiting.compId, waiting.severity);
    }
}

void VehicleMessageHandler::releaseWaitingTexts()
{
    if (_vehicle->receivedEventsMetaData()) {
        return;
    }
    // Cleared for good: from now on completed texts skip the queue even though no metadata came.
    _waitForEventsMetadata = false;
    _dequeueChunkedStatusText();
}

// Applies the filters in order: pre-arm repeats, speech, event duplicates, critical texts, then
// the list. It may strip a leading '#' from the caller's text.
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
        // A repeat within 9999 ms stays silent but is still listed. Its time is not renewed, so a
        // text sent every 5 s is spoken at 0 s, silent at 5 s and spoken again at 10 s. A negative
        // difference means the clock passed midnight, and the text counts as new.
        if (last != _prearmTimes.constEnd() && last->msecsTo(now) >= 0 && last->msecsTo(now) <= kPrearmRepeatMsecs) {
            sayAllowed = false;
        } else {
            _notePrearmText(text, now);
            _vehicle->setPrearmError(text);
        }
    }

    // Severities 0 to 5 are spoken. A leading '#' asks for speech at any severity and is not part
    // of the shown text.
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

    // Texts that set the critical message are not listed.
    if (text.contains(QStringLiteral("Write speed too slow. Use faster USB mass storage"))) {
        _criticalMessage = tr("Write speed on USB storage is too slow, picture taking has been suspended. To resolve the problem, "
                              "replace the USB drive with a faster one OR try formatting the storage and power-cycle the vehicle "
                              "prior to resuming operations.");
        emit criticalMessageChanged();
        return;
    }
    if (text.startsWith(QStringLiteral("Update Fail:"))) {
        // Skips the 12 characters of the prefix.
        _criticalMessage = text.mid(12);
        emit criticalMessageChanged();
        return;
    }
    // The vehicle's text is plain text; the list shows rich text.
    _appendAndShowMessage(new VehicleMessage(severity, text.toHtmlEscaped(), this));
}

// Only texts heard within the repeat time matter: when the table is full those older go,
// and while it is still full (a burst of distinct texts), the one heard longest ago.
void VehicleMessageHandler::_notePrearmText(const QString& text, const QTime& now)
{
    // Replacing the time of a known text does not grow the table, so room is made only for a new
    // one.
    if (_prearmTimes.count() >= kMaxPrearmTexts && !_prearmTimes.contains(text)) {
        for (auto it = _prearmTimes.begin(); it != _prearmTimes.end();) {
            const int age = it->msecsTo(now);
            // erase returns the next valid iterator; stepping on from an erased one would be
            // undefined. A negative age, left over from before midnight, counts as expired.
            it = age < 0 || age > kPrearmRepeatMsecs ? _prearmTimes.erase(it) : std::next(it);
        }
        while (_prearmTimes.count() >= kMaxPrearmTexts) {
            auto oldest = _prearmTimes.begin();
            for (auto it = _prearmTimes.begin(); it != _prearmTimes.end(); ++it) {
                // The largest age belongs to the text heard longest ago.
                if (it->msecsTo(now) > oldest->msecsTo(now)) {
                    oldest = it;
                }
            }
            _prearmTimes.erase(oldest);
        }
    }
    _prearmTimes[text] = now;
}

// Takes a message parented to this handler and puts it at the front of the list. Warnings and
// errors also count as unread and pop up; normal ones do so only for the one landing text below,
// which pops up without being counted.
void VehicleMessageHandler::_appendAndShowMessage(VehicleMessage* message)
{
    _messages.insert(0, message);
    while (_messages.count() > kMaxMessages) {
        // The oldest message is at the end. Deferred deletion keeps it alive until control returns
        // to the event loop, in case something still refers to it.
        _messages.removeAt(_messages.count() - 1)->deleteLater();
    }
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
    // The type only rises here, relying on the enum running from none to error; clearMessages and
    // resetMessages bring it back down.
    if (_messageType < type) {
        _messageType = type;
        emit messageTypeChanged();
    }
    emit messageCountChanged();
}

// The prefix is listed but not spoken. Speech follows both the say flag and the severity limit,
// while the list entry is made in either case.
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

// Speaks just the first line of rich text: \"Low battery<br/>Land now\" becomes \"Low battery\",
// and text without a break is returned whole.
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

// Marks the messages as seen: the count and worst type start over, but the list keeps its entries,
// unlike clearMessages.
void VehicleMessageHandler::resetMessages()
{
    _unreadCount = 0;
    _messageType = VehicleMessage::MessageNone;
    emit unreadMessageCountChanged();
    emit messageTypeChanged();
}

// Switching in either direction zeroes the count; while off, new warnings and errors are still
// listed and popped up.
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
