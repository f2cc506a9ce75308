#pragma once

// The MAVLink events protocol as the station speaks it: sequence tracking of EVENT
// messages with re-requests of the missing ones, a parser of the events metadata JSON
// that autopilots publish through their component information, and the health and
// arming check results assembled from the autopilot's check events.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MAVLinkLib.h"

namespace events {

// MAV_SEVERITY numbers; external level in the low four bits of an event's log levels.
enum class LogLevel : uint8_t {
    Emergency = 0, Alert = 1, Critical = 2, Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7, Protocol = 8, Disabled = 9
};

inline LogLevel externalLogLevel(uint8_t logLevels) { return static_cast<LogLevel>(logLevels & 0x0F); }

using EventType = mavlink_event_t;

// Sequence tracking of one component's events.
class ReceiveProtocol
{
public:
    struct Callbacks {
        std::function<void(int numEventsLost)>                  error;
        std::function<void(const mavlink_request_event_t&)>     sendRequestEvent;
        std::function<void(const mavlink_event_t&)>             handleEvent;
        std::function<void(int timeoutMsecs)>                   updateTimer;   // negative: stop
    };

    static constexpr int kRetryTimeoutMsecs = 100;
    static constexpr int kMaxRetries = 3;
    static constexpr int kMaxBufferedEvents = 64;

    ReceiveProtocol(const Callbacks& callbacks, uint8_t ownSystemId, uint8_t ownComponentId, uint8_t systemId, uint8_t componentId);

    void processMessage(const mavlink_message_t& message);
    void timerEvent();

    int  pendingRequests() const { return _requestActive ? 1 : 0; }

private:
    void _handleEvent(const mavlink_event_t& event);
    void _handleCurrentSequence(uint16_t sequence, uint8_t flags);
    void _request();
    void _deliverBuffered();
    void _giveUpMissing();
    static bool _newer(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0; }

    Callbacks   _callbacks;
    uint8_t     _ownSystemId;
    uint8_t     _ownComponentId;
    uint8_t     _systemId;
    uint8_t     _componentId;
    bool        _hasSequence = false;
    uint16_t    _latestSequence = 0;        // last event handed on
    uint16_t    _requestUpTo = 0;           // last missing sequence asked for
    bool        _requestActive = false;
    int         _retries = 0;
    std::map<uint16_t, mavlink_event_t> _buffered;    // received ahead of a gap
};

namespace parser {

struct Argument {
    std::string name;
    std::string type;       // base type: uint8_t ... int64_t, float
    std::string enumName;   // qualified enum name, empty for plain values
};

struct EnumEntry {
    std::string name;
    std::string description;
};

struct EnumDefinition {
    std::string type;
    bool        bitfield = false;
    std::map<uint64_t, EnumEntry> entries;
};

struct EventDefinition {
    uint32_t                id = 0;
    std::string             eventNamespace;
    std::string             name;
    std::string             group;
    std::string             type;
    std::string             message;
    std::string             description;
    std::vector<Argument>   arguments;
};

// One argument's value as received.
struct ArgumentValue {
    bool        isFloat = false;
    double      floatValue = 0;
    int64_t     intValue = 0;
};

class Parser;

class ParsedEvent
{
public:
    ParsedEvent(const EventType& event, const EventDefinition& definition, const Parser& parser);

    uint32_t            id() const              { return _definition.id; }
    const std::string&  eventNamespace() const  { return _definition.eventNamespace; }
    const std::string&  name() const            { return _definition.name; }
    const std::string&  group() const           { return _definition.group; }
    const std::string&  type() const            { return _definition.type; }
    const EventType&    eventData() const       { return _event; }
    LogLevel            externalLogLevel() const { return events::externalLogLevel(_event.log_levels); }
    int                 numArguments() const    { return static_cast<int>(_values.size()); }
    const Argument&     argument(int index) const { return _definition.arguments.at(index); }
    ArgumentValue       argumentValue(int index) const { return _values.at(index); }
    int64_t             argumentValueInt(int index) const { return _values.at(index).intValue; }
    // The enum of an enum argument, null for plain values.
    const EnumDefinition* argumentEnum(int index) const;
    // Texts with the parser's formatters applied.
    std::string         message() const;
    std::string         description() const;

private:
    std::string _format(const std::string& text) const;
    std::string _formatValue(int index, int decimals, const std::string& unit) const;

    EventType               _event;
    EventDefinition         _definition;
    std::vector<ArgumentValue> _values;
    const Parser&           _parser;
};

class Parser
{
public:
    using NavigationModeGroups = std::map<int, std::set<uint32_t>>;
    using Formatter = std::function<std::string(const std::string&)>;
    using LinkFormatter = std::function<std::string(const std::string& content, const std::string& link)>;

    void setProfile(const std::string& profile) { _profile = profile; }
    const std::string& profile() const          { return _profile; }
    void formatters(LinkFormatter link, Formatter param, Formatter escape)
    {
        _linkFormatter = std::move(link);
        _paramFormatter = std::move(param);
        _escapeFormatter = std::move(escape);
    }

    bool loadDefinitionsFile(const std::string& path);
    bool loadDefinitions(const std::string& json);
    // Takes the definitions another parser loaded (on a worker thread, say) as if they
    // had been loaded here; @p other is left without them.
    void takeDefinitions(Parser& other);
    bool hasDefinitions() const                 { return !_events.empty(); }
    // The parsed event, or null when the metadata does not describe it.
    std::unique_ptr<ParsedEvent> parse(const EventType& event) const;
    NavigationModeGroups navigationModeGroups(int componentId) const;
    std::set<std::string> supportedProtocols(int componentId) const;

    const EnumDefinition* findEnum(const std::string& qualifiedName) const;
    const LinkFormatter&  linkFormatter() const  { return _linkFormatter; }
    const Formatter&      paramFormatter() const { return _paramFormatter; }
    const Formatter&      escapeFormatter() const { return _escapeFormatter; }

private:
    void _resolveEnumArguments();

    std::string _profile = "dev";
    LinkFormatter _linkFormatter;
    Formatter _paramFormatter;
    Formatter _escapeFormatter;
    std::map<uint32_t, EventDefinition> _events;
    std::map<std::string, EnumDefinition> _enums;          // "namespace::name"
    std::map<int, NavigationModeGroups> _modeGroups;        // by metadata component
    std::map<int, std::set<std::string>> _protocols;
};

} // namespace parser

// The autopilot's health and arming checks from its check events: each report starts
// with an arming-check summary, lists its checks and ends with a health summary.
class HealthAndArmingChecks
{
public:
    struct Check {
        std::string message;
        std::string description;
        uint64_t    affectedModeGroups = 0;
        uint8_t     healthComponentIndex = 0;
        uint8_t     logLevels = 0;
    };
    struct HealthComponent {
        std::string name;
        struct { bool isPresent = false; bool error = false; bool warning = false; } health;
        struct { bool error = false; bool warning = false; } armingCheck;
    };
    struct Results {
        uint64_t canArmModeGroups = 0;
        uint64_t canRunModeGroups = 0;
        std::vector<Check> checks;
        std::map<std::string, HealthComponent> healthComponents;

        bool canArm(int modeGroup) const { return modeGroup >= 0 && modeGroup < 64 && (canArmModeGroups >> modeGroup) & 1u; }
        std::vector<Check> checksFor(int modeGroup) const;
        const std::vector<Check>& allChecks() const { return checks; }
    };

    // True when the event completed a new set of results.
    bool handleEvent(const parser::ParsedEvent& event);
    void reset();
    const Results& results() const { return _results; }

private:
    Results  _results;      // the last complete set
    Results  _receiving;    // the set being received
    bool     _receivingValid = false;
    uint64_t _armingErrorBits = 0;
    uint64_t _armingWarningBits = 0;
};

} // namespace events
