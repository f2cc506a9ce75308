#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"

ORV_DECLARE_LOGGING_CATEGORY(VehicleMessageHandlerLog)

class Vehicle;

// One line of the vehicle's message list.
class VehicleMessage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString      message     READ text           CONSTANT)
    Q_PROPERTY(QString      messageTime READ messageTime    CONSTANT)
    Q_PROPERTY(MessageType  type        READ type           CONSTANT)

public:
    enum MessageType { MessageNone = 0, MessageNormal, MessageWarning, MessageError };
    Q_ENUM(MessageType)
    enum MessageCategory { MessageCategoryNone = 0, MessageCategoryGeoJson, MessageCategoryGeoJsonError };
    Q_ENUM(MessageCategory)

    // severity is a MAV_SEVERITY number; text is shown as rich text.
    VehicleMessage(int severity, const QString& text, QObject* parent = nullptr);

    QString     text() const        { return _text; }
    QString     messageTime() const { return _time.toString(QStringLiteral("hh:mm:ss.zzz")); }
    MessageType type() const        { return _type; }
    bool severityIsError() const { return _type == MessageError; }

    static MessageType typeForSeverity(int severity);

private:
    MessageType _type;
    QString     _text;
    QDateTime   _time;
};

// The vehicle's status texts: STATUSTEXT messages (chunked ones reassembled) and the
// vehicle's event messages become a newest-first message list with an unread count and
// the worst message type; important texts are spoken and popped up.
class VehicleMessageHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QmlObjectListModel*  messages            READ messages               CONSTANT)
    Q_PROPERTY(bool                 processingFailed    READ processingFailed       NOTIFY processingFailedChanged)
    Q_PROPERTY(bool                 messageTypeNone     READ messageTypeNone        NOTIFY messageTypeChanged)
    Q_PROPERTY(bool                 messageTypeNormal   READ messageTypeNormal      NOTIFY messageTypeChanged)
    Q_PROPERTY(bool                 messageTypeWarning  READ messageTypeWarning     NOTIFY messageTypeChanged)
    Q_PROPERTY(bool                 messageTypeError    READ messageTypeError       NOTIFY messageTypeChanged)
    Q_PROPERTY(int                  messageCount        READ messageCount           NOTIFY messageCountChanged)
    Q_PROPERTY(int                  unreadMessageCount  READ unreadMessageCount     NOTIFY unreadMessageCountChanged)
    Q_PROPERTY(QString              formatedMessages    READ formatedMessages       NOTIFY formatedMessagesChanged)
    Q_PROPERTY(QString              formatedMessage     READ formatedMessage        NOTIFY formatedMessageChanged)
    Q_PROPERTY(QString              criticalMessage     READ criticalMessage        NOTIFY criticalMessageChanged)

public:
    explicit VehicleMessageHandler(Vehicle* vehicle);
    ~VehicleMessageHandler() override;

    // Completed texts that may wait for the vehicle's events metadata.
    static constexpr int kMaxWaitingTexts = 100;
    // Messages the list keeps; the oldest go first.
    static constexpr int kMaxMessages = 500;
    // A chunked text has at most this many chunks (chunk_seq is 8 bits).
    static constexpr int kMaxChunks = 256;
    // Distinct pre-arm texts whose last time is kept for the repeat check.
    static constexpr int kMaxPrearmTexts = 64;

    QmlObjectListModel* messages()          { return &_messages; }
    bool    processingFailed() const        { return _processingFailed; }
    bool    messageTypeNone() const         { return _messageType == VehicleMessage::MessageNone; }
    bool    messageTypeNormal() const       { return _messageType == VehicleMessage::MessageNormal; }
    bool    messageTypeWarning() const      { return _messageType == VehicleMessage::MessageWarning; }
    bool    messageTypeError() const        { return _messageType == VehicleMessage::MessageError; }
    int     messageCount() const            { return _messages.count(); }
    int     unreadMessageCount() const      { return _unreadCount; }
    QString formatedMessages() const        { return QString(); }
    QString formatedMessage() const         { return _formatedMessage; }
    QString criticalMessage() const         { return _criticalMessage; }

    void    handleTextMessage(const mavlink_message_t& message);
    // A message made from a vehicle event (its text is already rich text).
    void    handleEventMessage(int severity, const QString& prefix, const QString& text, bool say,
                               int alertClass, std::function<bool()> stillValid);
    void    voiceEventMessage(int severity, const QString& text, int alertClass, std::function<bool()> stillValid);
    static QString cleanUpMessageToSay(const QString& text);

    Q_INVOKABLE void clearMessages();
    Q_INVOKABLE void resetMessages();
    Q_INVOKABLE void addNewMessagesAsUnread(bool addNewMessagesAsUnread);

    int     waitingTextCount() const        { return _waitingTexts.count(); }
    int     prearmTextCount() const         { return _prearmTimes.count(); }
    // The vehicle will not bring events metadata (its connect sequence ended without):
    // the waiting texts are shown, and later ones at once.
    void    releaseWaitingTexts();

signals:
    void messageTypeChanged();
    void messageCountChanged();
    void unreadMessageCountChanged();
    void formatedMessagesChanged();
    void formatedMessageChanged();
    void processingFailedChanged(bool failed);
    void criticalMessageChanged();

private slots:
    void _dequeueChunkedStatusText();

private:
    struct ChunkedStatusTextInfo_t {
        uint16_t        chunkId;
        uint8_t         severity;
        uint8_t         lastSeq;        // the chunk_seq of the latest chunk
        QStringList     chunks;
        qint64          deadlineMsecs;  // on _clock: its last chunk's time plus the time-out
    };
    struct ChunkedStatus {
        QString text;
        uint8_t compId;
        uint8_t severity;
    };

    void _chunkedStatusTextTimeout();
    void _startChunkedText(uint8_t compId, uint16_t id, uint8_t severity, uint8_t seq, const QString& text);
    void _armChunkedStatusTextTimer();
    void _notePrearmText(const QString& text, const QTime& now);
    void _chunkedStatusTextCompleted(uint8_t compId);
    void _handleChunkedStatusText(QString& text, uint8_t compId, uint8_t severity);
    void _appendAndShowMessage(VehicleMessage* message);
    static bool _shouldSayMessage(int severity) { return severity <= MAV_SEVERITY_NOTICE; }
    void _setProcessingFailed(bool processingFailed);

    QString                 _formatedMessage;
    int                     _unreadCount = 0;
    bool                    _addNewMessagesAsUnread = true;
    Vehicle*                _vehicle;
    int                     _messageType = VehicleMessage::MessageNone;
    QmlObjectListModel      _messages;
    QMap<QString, QTime>    _prearmTimes;
    bool                    _processingFailed = false;
    QString                 _criticalMessage;
    QMap<uint8_t, ChunkedStatusTextInfo_t> _chunkedStatusTextInfoMap;
    QList<ChunkedStatus>    _waitingTexts;
    QTimer                  _chunkedStatusTextTimer;   // fires at the earliest deadline of the pending sets
    QElapsedTimer           _clock;
    bool                    _waitForEventsMetadata = true;
};
