#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>

#include "EventsLibrary.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(SystemHealthLog)

// The events protocol of one vehicle component: sequence tracking with re-requests,
// parsing against the component's events metadata, and its health and arming checks.
class EventHandler : public QObject
{
    Q_OBJECT

public:
    using handle_event_f = std::function<void(std::unique_ptr<events::parser::ParsedEvent>)>;
    using send_request_event_message_f = std::function<void(const mavlink_request_event_t&)>;

    // At most this many events wait for the metadata; one more drops them all.
    static constexpr int kMaxPendingEvents = 50;

    EventHandler(QObject* parent, const QString& profile, handle_event_f handleEventCB,
                 send_request_event_message_f sendRequestCB, uint8_t ourSystemId, uint8_t ourComponentId,
                 uint8_t systemId, uint8_t componentId);
    ~EventHandler() override;

    void handleEvents(const mavlink_message_t& message);
    void setMetadata(const QString& metadataFileName);
    // The metadata read ahead into @p definitions, which are taken; null when none could be read.
    void setDefinitions(events::parser::Parser* definitions);
    int  getModeGroup(int32_t customMode);
    bool healthAndArmingChecksSupported() const;
    const events::HealthAndArmingChecks::Results& checkResults() const { return _healthAndArmingChecks.results(); }
    bool checkResultsValid() const  { return _healthAndArmingChecksValid; }
    int  pendingEventCount() const  { return _pendingEvents.count(); }

signals:
    void healthAndArmingChecksUpdated();

private:
    void gotEvent(const mavlink_event_t& event);

    std::unique_ptr<events::ReceiveProtocol>    _protocol;
    QTimer                                      _timer;
    events::parser::Parser                      _parser;
    events::HealthAndArmingChecks               _healthAndArmingChecks;
    QVector<mavlink_event_t>                    _pendingEvents;
    handle_event_f                              _handleEventCB;
    send_request_event_message_f                _sendRequestCB;
    uint8_t                                     _compid;
    bool                                        _healthAndArmingChecksValid = false;
};

Q_DECLARE_METATYPE(QSharedPointer<events::parser::ParsedEvent>)
