/*
 * Puts a vehicle's events in order, renders them as text and collects the health and arming state
 * from them. ReceiveProtocol tracks 16-bit sequence numbers, buffers events behind a gap, asks for
 * the missing ones and delivers the rest once those arrive or are given up. Parser holds the
 * tables read from JSON metadata and makes a ParsedEvent of a raw event, which unpacks the
 * arguments and fills them into the message texts. HealthAndArmingChecks gathers the events
 * between an arming summary and a health summary into one report. The owner supplies the callbacks
 * and the timer, and calls timerEvent when it fires.
 */
#include "EventsLibrary.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include <nlohmann/json.hpp>

namespace events {

// ---------------------------------------------------------------------------
// Receive protocol

ReceiveProtocol::ReceiveProtocol(const Callbacks& callbacks, uint8_t ownSystemId, uint8_t ownComponentId,
                                 uint8_t systemId, uint8_t componentId)
    : _callbacks(callbacks)
    , _ownSystemId(ownSystemId)
    , _ownComponentId(ownComponentId)
    , _systemId(systemId)
    , _componentId(componentId)
{
}

void ReceiveProtocol::processMessage(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_EVENT: {
        mavlink_event_t event;
        mavlink_msg_event_decode(&message, &event);
        if (event.destination_component != MAV_COMP_ID_ALL && event.destination_component != _ownComponentId) {
            return;
        }
        _handleEvent(event);
        break;
    }
    case MAVLINK_MSG_ID_CURRENT_EVENT_SEQUENCE: {
        mavlink_current_event_sequence_t current;
        mavlink_msg_current_event_sequence_decode(&message, &current);
        _handleCurrentSequence(current.sequence, current.flags);
        break;
    }
    case MAVLINK_MSG_ID_RESPONSE_EVENT_ERROR: {
        mavlink_response_event_error_t error;
        mavlink_msg_response_event_error_decode(&message, &error);
        // Only an answer to our own open request counts; one meant for another station, or one
        // that comes after the request was closed, must not move the position.
        if (error.target_system != _ownSystemId || error.target_component != _ownComponentId || !_requestActive) {
            return;
        }
        // The vehicle no longer has the events asked for: skip to its oldest one.
        const uint16_t lastLost = static_cast<uint16_t>(error.sequence_oldest_available - 1);
        // The casts keep the arithmetic modulo 65536. With 100 as the latest number handed on and
        // 111 as the oldest available, lastLost is 110 and 10 events are lost.
        const int lost = static_cast<uint16_t>(lastLost - _latestSequence);
        if (_newer(error.sequence_oldest_available, static_cast<uint16_t>(_latestSequence + 1))) {
            _latestSequence = lastLost;
            if (_callbacks.error) {
                _callbacks.error(lost);
            }
        }
        // The timer may still run out after this; timerEvent returns at once while no request is
        // active.
        _requestActive = false;
        _deliverBuffered();
        break;
    }
    default:
        break;
    }
}

// Delivers the event if it is the next in order, drops it if it is older, and otherwise buffers it
// and asks for what lies before it. With 10 as the latest and 13 arriving, 13 is kept and 11 to 12
// are requested.
void ReceiveProtocol::_handleEvent(const mavlink_event_t& event)
{
    // The first event sets the starting point: one with sequence 500 makes 499 the latest, so it
    // is the next expected and is delivered at once. For sequence 0 the latest wraps to 65535.
    if (!_hasSequence) {
        _hasSequence = true;
        _latestSequence = static_cast<uint16_t>(event.sequence - 1);
    }
    const uint16_t expected = static_cast<uint16_t>(_latestSequence + 1);
    if (event.sequence == expected) {
        _latestSequence = event.sequence;
        _callbacks.handleEvent(event);
        _deliverBuffered();
        return;
    }
    if (!_newer(event.sequence, expected)) {
        return;     // a copy of one already handed on
    }
    // A gap: keep this one and ask for the missing ones.
    if (static_cast<int>(_buffered.size()) >= kMaxBufferedEvents) {
        // The buffer is full, so the first gap is given up. That delivers at least the first
        // buffered event and makes room, so handling this event again cannot repeat without end.
        _giveUpMissing();
        _handleEvent(event);
        return;
    }
    _buffered[event.sequence] = event;
    const uint16_t lastMissing = static_cast<uint16_t>(_buffered.begin()->first - 1);
    // While a request is open, a new one goes out only if the gap now ends later than that request
    // covers.
    if (!_requestActive || _newer(lastMissing, _requestUpTo)) {
        _requestUpTo = lastMissing;
        _retries = 0;
        _requestActive = true;
        _request();
    }
}

// Takes the vehicle's report of its current number. This reveals events lost at the end of a
// burst, where no later event would show the gap.
void ReceiveProtocol::_handleCurrentSequence(uint16_t sequence, uint8_t flags)
{
    if (flags & 1) {
        // The vehicle restarted its numbering.
        _hasSequence = true;
        // The reported number counts as already seen, so the next one expected is sequence + 1.
        _latestSequence = sequence;
        _buffered.clear();
        _requestActive = false;
        if (_callbacks.updateTimer) {
            _callbacks.updateTimer(-1);
        }
        return;
    }
    if (!_hasSequence) {
        _hasSequence = true;
        _latestSequence = sequence;
        return;
    }
    // An open request is left to finish first; a later report can start the next one.
    if (_newer(sequence, _latestSequence) && !_requestActive) {
        _requestUpTo = sequence;
        _retries = 0;
        _requestActive = true;
        _request();
    }
}

// Asks for everything from the next expected event up to _requestUpTo and starts the timer. A
// retry starts from the current position, so what arrived meanwhile is not requested twice: after
// a request for 11 to 14 with 11 and 12 received, it asks for 13 to 14.
void ReceiveProtocol::_request()
{
    mavlink_request_event_t request;
    request.target_system = _systemId;
    request.target_component = _componentId;
    request.first_sequence = static_cast<uint16_t>(_latestSequence + 1);
    request.last_sequence = _requestUpTo;
    if (_callbacks.sendRequestEvent) {
        _callbacks.sendRequestEvent(request);
    }
    if (_callbacks.updateTimer) {
        _callbacks.updateTimer(kRetryTimeoutMsecs);
    }
}

void ReceiveProtocol::timerEvent()
{
    if (!_requestActive) {
        return;
    }
    // The count goes up before the test, so a request is sent kMaxRetries times in all, the first
    // one included, and the expiry after the last of them gives up.
    if (++_retries < kMaxRetries) {
        _request();
        return;
    }
    _giveUpMissing();
}

// Moves past a gap that cannot be filled. With 10 as the latest and 14 and 15 buffered, it resumes
// after 13, reports 3 lost and delivers 14 and 15. With an empty buffer it resumes after the last
// number asked for.
void ReceiveProtocol::_giveUpMissing()
{
    const uint16_t resumeAfter = _buffered.empty() ? _requestUpTo : static_cast<uint16_t>(_buffered.begin()->first - 1);
    const int lost = static_cast<uint16_t>(resumeAfter - _latestSequence);
    _latestSequence = resumeAfter;
    _requestActive = false;
    if (_callbacks.updateTimer) {
        _callbacks.updateTimer(-1);
    }
    if (lost > 0 && _callbacks.error) {
        _callbacks.error(lost);
    }
    // Comes after the loss is reported, so an owner that clears its state on a loss does so before
    // newer events fill it again.
    _deliverBuffered();
}

// Hands on buffered events as long as they follow the latest number without a hole. With 12 as the
// latest and 13, 14 and 16 buffered, it delivers 13 and 14 and stops at 16.
void ReceiveProtocol::_deliverBuffered()
{
    while (!_buffered.empty()) {
        auto first = _buffered.begin();
        const uint16_t expected = static_cast<uint16_t>(_latestSequence + 1);
        if (first->first == expected) {
            // Copied and erased before the callback, so the buffer already agrees with
            // _latestSequence when the owner's code runs.
            const mavlink_event_t event = first->second;
            _buffered.erase(first);
            _latestSequence = event.sequence;
            _callbacks.handleEvent(event);
        } else if (!_newer(first->first, expected)) {
            _buffered.erase(first);
        } else {
            break;
        }
    }
    // The open request is met once nothing waits and the latest number has reached its end;
    // without this the timer would ask again.
    if (_buffered.empty() && _requestActive && !_newer(_requestUpTo, _latestSequence)) {
        _requestActive = false;
        if (_callbacks.updateTimer) {
            _callbacks.updateTimer(-1);
        }
    }
}

// ---------------------------------------------------------------------------
// Parser

namespace parser {

namespace {

// 0 marks a type that is not a basic one. The loader takes such a type as the name of an enum, and
// parse refuses an event with an argument that still has no size.
int typeSize(const std::string& type)
{
    if (type == "uint8_t" || type == "int8_t") return 1;
    if (type == "uint16_t" || type == "int16_t") return 2;
    if (type == "uint32_t" || type == "int32_t" || type == "float") return 4;
    if (type == "uint64_t" || type == "int64_t") return 8;
    return 0;
}

std::string qualify(const std::string& name, const std::string& ns)
{
    return name.find("::") == std::string::npos ? ns + "::" + name : name;
}

// The metadata comes from the vehicle: a member of another type than the format's, or
// an entry that is no object, reads as absent.
std::string textOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return std::string();
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flagOf(const nlohmann::json& object, const char* key)
{
    if (!object.is_object()) {
        return false;
    }
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Decimals a placeholder may ask for: more than a double has digits show nothing more.
constexpr int kMaxDecimals = 20;

// The decimal number of text[begin, end), at most `limit`; -1 when it is more.
int boundedNumber(const std::string& text, size_t begin, size_t end, int limit)
{
    int value = 0;
    for (size_t i = begin; i < end; ++i) {
        value = value * 10 + (text[i] - '0');
        // Tested after each digit, so a long run of digits from the metadata stops before the int
        // can overflow.
        if (value > limit) {
            return -1;
        }
    }
    return value;
}

} // namespace

bool Parser::loadDefinitionsFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    return loadDefinitions(buffer.str());
}

bool Parser::loadDefinitions(const std::string& json)
{
    // With exceptions turned off, bad JSON gives a discarded value instead of a throw.
    const nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("components") || !root["components"].is_object()) {
        return false;
    }
    for (const auto& [componentKey, component] : root["components"].items()) {
        if (!component.is_object()) {
            continue;
        }
        int metadataComponent = 0;
        try {
            // The keys are component numbers as text; one that gives no number is skipped together
            // with its content.
            metadataComponent = std::stoi(componentKey);
        } catch (...) {
            continue;
        }
        const std::string ns = textOf(component, "namespace");
        if (component.contains("enums") && component["enums"].is_object()) {
            for (const auto& [enumName, definition] : component["enums"].items()) {
                EnumDefinition e;
                e.type = textOf(definition, "type");
                e.bitfield = flagOf(definition, "is_bitfield");
                if (definition.contains("entries") && definition["entries"].is_object()) {
                    for (const auto& [value, entry] : definition["entries"].items()) {
                        try {
                            e.entries[std::stoull(value)] = { textOf(entry, "name"), textOf(entry, "description") };
                        } catch (...) {
                        }
                    }
                }
                _enums[ns + "::" + enumName] = std::move(e);
            }
        }
        if (component.contains("event_groups") && component["event_groups"].is_object()) {
            for (const auto& [groupName, group] : component["event_groups"].items()) {
                if (!group.contains("events") || !group["events"].is_object()) {
                    continue;
                }
                for (const auto& [subId, event] : group["events"].items()) {
                    EventDefinition d;
                    try {
                        // The component number fills the top 8 bits and the sub id the lower 24:
                        // component 1 and sub id 5 give 16777221.
                        d.id = (static_cast<uint32_t>(metadataComponent) << 24) | (static_cast<uint32_t>(std::stoul(subId)) & 0xFFFFFF);
                    } catch (...) {
                        continue;
                    }
                    d.eventNamespace = ns;
                    d.group = groupName;
                    d.name = textOf(event, "name");
                    d.type = textOf(event, "type");
                    d.message = textOf(event, "message");
                    d.description = textOf(event, "description");
                    if (event.contains("arguments") && event["arguments"].is_array()) {
                        for (const auto& argument : event["arguments"]) {
                            Argument a;
                            a.name = textOf(argument, "name");
                            a.type = textOf(argument, "type");
                            // Not a basic type, so it names an enum. That enum may belong to a
                            // component read later, so its base type is filled in after the loop.
                            if (typeSize(a.type) == 0) {
                                a.enumName = qualify(a.type, ns);
                            }
                            d.arguments.push_back(std::move(a));
                        }
                    }
                    _events[d.id] = std::move(d);
                }
            }
        }
        if (component.contains("navigation_mode_groups") && component["navigation_mode_groups"].contains("groups")) {
            NavigationModeGroups groups;
            for (const auto& [groupKey, modes] : component["navigation_mode_groups"]["groups"].items()) {
                try {
                    std::set<uint32_t>& set = groups[std::stoi(groupKey)];
                    for (const auto& mode : modes) {
                        set.insert(mode.get<uint32_t>());
                    }
                } catch (...) {
                }
            }
            _modeGroups[metadataComponent] = std::move(groups);
        }
        if (component.contains("supported_protocols") && component["supported_protocols"].is_array()) {
            for (const auto& protocol : component["supported_protocols"]) {
                if (protocol.is_string()) {
                    _protocols[metadataComponent].insert(protocol.get<std::string>());
                }
            }
        }
    }
    _resolveEnumArguments();
    return true;
}

// Looks up each enum again, also for events resolved before, because a later load or a merge may
// have replaced the enum or brought one that was missing.
void Parser::_resolveEnumArguments()
{
    // Enum arguments take their enum's base type.
    for (auto& [id, definition] : _events) {
        for (Argument& argument : definition.arguments) {
            if (!argument.enumName.empty()) {
                const EnumDefinition* e = findEnum(argument.enumName);
                // An unknown enum leaves the type empty; parse then refuses the event, since the
                // offsets of the arguments after it would be unknown.
                argument.type = e ? e->type : std::string();
            }
        }
    }
}

// The other parser's tables are empty afterwards. Profile and formatters are not touched, so
// definitions can be read into a bare parser first and then taken by the one that renders the
// events.
void Parser::takeDefinitions(Parser& other)
{
    if (_events.empty() && _enums.empty() && _modeGroups.empty() && _protocols.empty()) {
        // The usual case, the first file of a component: the other's tables as they are.
        _events.swap(other._events);
        _enums.swap(other._enums);
        _modeGroups.swap(other._modeGroups);
        _protocols.swap(other._protocols);
        return;
    }
    // As a later load: its entries replace those of the same key, protocols add up.
    for (auto& [id, definition] : other._events) {
        _events[id] = std::move(definition);
    }
    for (auto& [name, definition] : other._enums) {
        _enums[name] = std::move(definition);
    }
    for (auto& [component, groups] : other._modeGroups) {
        _modeGroups[component] = std::move(groups);
    }
    for (auto& [component, protocols] : other._protocols) {
        _protocols[component].insert(protocols.begin(), protocols.end());
    }
    other._events.clear();
    other._enums.clear();
    other._modeGroups.clear();
    other._protocols.clear();
    _resolveEnumArguments();
}

const EnumDefinition* Parser::findEnum(const std::string& qualifiedName) const
{
    const auto it = _enums.find(qualifiedName);
    return it == _enums.end() ? nullptr : &it->second;
}

// Gives null for an unknown id, for an argument whose size is not known, and for arguments that
// together exceed the payload. These tests let the ParsedEvent constructor copy from the payload
// without checking bounds itself.
std::unique_ptr<ParsedEvent> Parser::parse(const EventType& event) const
{
    const auto it = _events.find(event.id);
    if (it == _events.end()) {
        return nullptr;
    }
    int size = 0;
    for (const Argument& argument : it->second.arguments) {
        const int argumentSize = typeSize(argument.type);
        if (argumentSize == 0) {
            return nullptr;
        }
        size += argumentSize;
    }
    if (size > static_cast<int>(sizeof(event.arguments))) {
        return nullptr;
    }
    return std::make_unique<ParsedEvent>(event, it->second, *this);
}

Parser::NavigationModeGroups Parser::navigationModeGroups(int componentId) const
{
    const auto it = _modeGroups.find(componentId);
    if (it != _modeGroups.end()) {
        return it->second;
    }
    // With a single component in the table, its groups serve for any id; with several, an id not
    // listed gets none, as nothing tells which would fit.
    return _modeGroups.size() == 1 ? _modeGroups.begin()->second : NavigationModeGroups();
}

std::set<std::string> Parser::supportedProtocols(int componentId) const
{
    const auto it = _protocols.find(componentId);
    if (it != _protocols.end()) {
        return it->second;
    }
    return _protocols.size() == 1 ? _protocols.begin()->second : std::set<std::string>();
}

// ---------------------------------------------------------------------------
// Parsed event

ParsedEvent::ParsedEvent(const EventType& event, const EventDefinition& definition, const Parser& parser)
    : _event(event)
    , _definition(definition)
    , _parser(parser)
{
    // Arguments lie packed in the order of the definition, so each offset is the sum of the sizes
    // before it: a uint8_t, a uint32_t and a float start at 0, 1 and 5.
    int offset = 0;
    for (const Argument& argument : _definition.arguments) {
        ArgumentValue value;
        const uint8_t* data = _event.arguments + offset;
        auto read = [data](auto* out) { std::memcpy(out, data, sizeof(*out)); };
        if (argument.type == "uint8_t")       { uint8_t v;  read(&v); value.intValue = v; }
        else if (argument.type == "int8_t")   { int8_t v;   read(&v); value.intValue = v; }
        else if (argument.type == "uint16_t") { uint16_t v; read(&v); value.intValue = v; }
        else if (argument.type == "int16_t")  { int16_t v;  read(&v); value.intValue = v; }
        else if (argument.type == "uint32_t") { uint32_t v; read(&v); value.intValue = v; }
        else if (argument.type == "int32_t")  { int32_t v;  read(&v); value.intValue = v; }
        else if (argument.type == "uint64_t") { uint64_t v; read(&v); value.intValue = static_cast<int64_t>(v); }
        else if (argument.type == "int64_t")  { int64_t v;  read(&v); value.intValue = v; }
        else if (argument.type == "float")    { float v;    read(&v); value.isFloat = true; value.floatValue = v; }
        offset += typeSize(argument.type);
        _values.push_back(value);
    }
}

const EnumDefinition* ParsedEvent::argumentEnum(int index) const
{
    if (index < 0 || index >= numArguments() || _definition.arguments[index].enumName.empty()) {
        return nullptr;
    }
    return _parser.findEnum(_definition.arguments[index].enumName);
}

std::string ParsedEvent::message() const
{
    return _format(_definition.message);
}

std::string ParsedEvent::description() const
{
    return _format(_definition.description);
}

// Turns one argument into text. An enum gives the description of its entry, a bitfield the
// descriptions of the bits set, and any other value the number with its unit. An index out of
// range gives nothing, so a placeholder for a missing argument vanishes.
std::string ParsedEvent::_formatValue(int index, int decimals, const std::string& unit) const
{
    if (index < 0 || index >= numArguments()) {
        return std::string();
    }
    const ArgumentValue& value = _values[index];
    const Argument& argument = _definition.arguments[index];
    std::ostringstream out;
    if (!argument.enumName.empty()) {
        const EnumDefinition* e = _parser.findEnum(argument.enumName);
        if (e) {
            const uint64_t raw = static_cast<uint64_t>(value.intValue);
            if (e->bitfield) {
                std::string joined;
                for (const auto& [bit, entry] : e->entries) {
                    // All bits of the key must be set, and the zero entry is left out, as it would
                    // match any value. With keys 1, 2 and 4, a raw value of 5 lists the first and
                    // the third.
                    if (bit != 0 && (raw & bit) == bit) {
                        joined += (joined.empty() ? "" : ", ") + entry.description;
                    }
                }
                return joined;
            }
            const auto entry = e->entries.find(raw);
            if (entry != e->entries.end()) {
                return entry->second.description;
            }
        }
        out << value.intValue;
        return out.str();
    }
    if (value.isFloat) {
        if (std::isnan(value.floatValue)) {
            out << "NaN";
        } else {
            out << std::fixed << std::setprecision(decimals >= 0 ? decimals : 2) << value.floatValue;
        }
    } else {
        out << value.intValue;
    }
    std::string shownUnit = unit == "m_v" ? "m" : unit;
    if (!shownUnit.empty()) {
        out << ' ' << shownUnit;
    }
    return out.str();
}

// Walks the text once, gathering plain characters and argument values in one string and finished
// markup in the result. What only looks like markup, such as an unclosed brace or an unknown tag,
// falls through to the plain text.
std::string ParsedEvent::_format(const std::string& text) const
{
    // Placeholders {N[:.D][unit]} (N counted from 1), <param>, <a [href]>, <profile name>
    // tags, backslash escapes; every other piece of text goes through the escape formatter.
    std::string result;
    std::string plain;
    // Must run before anything is added to the result directly, or the pieces would come out of
    // order.
    auto flushPlain = [&]() {
        result += _parser.escapeFormatter() ? _parser.escapeFormatter()(plain) : plain;
        plain.clear();
    };
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            plain += text[i + 1];
            i += 2;
            continue;
        }
        if (c == '{') {
            const size_t end = text.find('}', i);
            if (end != std::string::npos) {
                // For {1:.1m} this is 1:.1m, which gives index 0, one decimal and the rest, m, as
                // the unit; an argument of 12.34 then reads 12.3 m.
                const std::string placeholder = text.substr(i + 1, end - i - 1);
                size_t pos = 0;
                while (pos < placeholder.size() && std::isdigit(static_cast<unsigned char>(placeholder[pos]))) {
                    pos++;
                }
                if (pos > 0) {
                    // An event has at most 40 bytes of arguments; a larger index names
                    // none and shows nothing.
                    const int number = boundedNumber(placeholder, 0, pos, 1000);
                    // {0} also ends up as -1, for which _formatValue returns an empty text.
                    const int index = number < 0 ? -1 : number - 1;
                    int decimals = -1;
                    if (pos < placeholder.size() && placeholder[pos] == ':') {
                        pos++;
                        if (pos < placeholder.size() && placeholder[pos] == '.') {
                            pos++;
                            size_t start = pos;
                            while (pos < placeholder.size() && std::isdigit(static_cast<unsigned char>(placeholder[pos]))) {
                                pos++;
                            }
                            if (pos > start) {
                                const int wanted = boundedNumber(placeholder, start, pos, 1000);
                                decimals = wanted < 0 || wanted > kMaxDecimals ? kMaxDecimals : wanted;
                            }
                        }
                    }
                    // Added to the plain text, so argument values pass through the escape
                    // formatter too.
                    plain += _formatValue(index, decimals, placeholder.substr(pos));
                    i = end + 1;
                    continue;
                }
            }
        }
        if (c == '<') {
            const size_t close = text.find('>', i);
            if (close != std::string::npos) {
                const std::string tag = text.substr(i + 1, close - i - 1);
                auto tagName = tag.substr(0, tag.find(' '));
                if (tagName == "param" || tagName == "a" || tagName == "profile") {
                    const std::string endTag = "</" + tagName + ">";
                    const size_t endPos = text.find(endTag, close + 1);
                    if (endPos != std::string::npos) {
                        const std::string inner = text.substr(close + 1, endPos - close - 1);
                        flushPlain();
                        if (tagName == "param") {
                            result += _parser.paramFormatter() ? _parser.paramFormatter()(inner) : inner;
                        } else if (tagName == "a") {
                            std::string href = inner;
                            const size_t hrefPos = tag.find("href=\"");
                            if (hrefPos != std::string::npos) {
                                const size_t hrefEnd = tag.find('"', hrefPos + 6);
                                href = tag.substr(hrefPos + 6, hrefEnd - hrefPos - 6);
                            }
                            result += _parser.linkFormatter() ? _parser.linkFormatter()(inner, href) : inner;
                        } else {
                            std::string name;
                            const size_t namePos = tag.find("name=\"");
                            if (namePos != std::string::npos) {
                                name = tag.substr(namePos + 6, tag.find('"', namePos + 6) - namePos - 6);
                            }
                            const bool negate = !name.empty() && name[0] == '!';
                            // A leading ! turns the test round: under profile dev, a passage
                            // marked !dev is left out and one marked !normal is shown.
                            const bool matches = (negate ? name.substr(1) : name) == _parser.profile();
                            if (matches != negate) {
                                // Formatted by a call of its own, as the passage may hold
                                // placeholders and tags. That call already escapes its text, so
                                // the outcome goes straight into the result and is not escaped
                                // twice.
                                result += _format(inner);
                            }
                        }
                        i = endPos + endTag.size();
                        continue;
                    }
                }
            }
        }
        plain += c;
        i++;
    }
    flushPlain();
    return result;
}

} // namespace parser

// ---------------------------------------------------------------------------
// Health and arming checks

std::vector<HealthAndArmingChecks::Check> HealthAndArmingChecks::Results::checksFor(int modeGroup) const
{
    std::vector<Check> list;
    // A group is a bit number in a 64-bit mask, and a shift by a negative count or by 64 and more
    // is undefined. The -1 that means no group ends here as well.
    if (modeGroup < 0 || modeGroup >= 64) {
        return list;
    }
    for (const Check& check : checks) {
        if ((check.affectedModeGroups >> modeGroup) & 1u) {
            list.push_back(check);
        }
    }
    return list;
}

// Drops the report under construction together with the published one. With _receivingValid false,
// the rest of a broken report is ignored until the next arming summary.
void HealthAndArmingChecks::reset()
{
    _results = Results();
    _receiving = Results();
    _receivingValid = false;
    _armingErrorBits = 0;
    _armingWarningBits = 0;
}

// Builds a report in _receiving and moves it to _results when the health summary arrives, so
// readers do not see half a report. It returns true just then. Other events of the two groups,
// between those summaries, are single checks and are added to the list.
bool HealthAndArmingChecks::handleEvent(const parser::ParsedEvent& event)
{
    const std::string& group = event.group();
    if (group != "health" && group != "arming_check") {
        return false;
    }
    if (event.type() == "summary") {
        if (group == "arming_check") {
            // chunk 0 starts a report: error, warning, can_arm, can_run follow.
            if (event.numArguments() < 5) {
                return false;
            }
            if (event.argumentValueInt(0) == 0) {
                _receiving = Results();
            }
            _receivingValid = true;
            // Each chunk carries these masks again and replaces the earlier ones, while the checks
            // gathered so far stay unless the chunk is 0.
            _receiving.canArmModeGroups = static_cast<uint64_t>(event.argumentValueInt(3));
            _receiving.canRunModeGroups = static_cast<uint64_t>(event.argumentValueInt(4));
            // Kept aside until the health summary, whose enum gives the names for these bits.
            _armingErrorBits = static_cast<uint64_t>(event.argumentValueInt(1));
            _armingWarningBits = static_cast<uint64_t>(event.argumentValueInt(2));
            return false;
        }
        // The health summary ends the report: present, error, warning.
        if (!_receivingValid || event.numArguments() < 4) {
            return false;
        }
        const uint64_t present = static_cast<uint64_t>(event.argumentValueInt(1));
        const uint64_t error = static_cast<uint64_t>(event.argumentValueInt(2));
        const uint64_t warning = static_cast<uint64_t>(event.argumentValueInt(3));
        const parser::EnumDefinition* components = event.argumentEnum(1);
        // Without the enum the bits have no names, so the report is published with no components.
        if (components) {
            for (const auto& [bit, entry] : components->entries) {
                HealthComponent component;
                component.name = entry.name;
                component.health.isPresent = present & bit;
                component.health.error = error & bit;
                component.health.warning = warning & bit;
                component.armingCheck.error = _armingErrorBits & bit;
                component.armingCheck.warning = _armingWarningBits & bit;
                _receiving.healthComponents[entry.name] = component;
            }
        }
        _results = _receiving;
        _receiving = Results();
        _receivingValid = false;
        return true;
    }
    // A check outside a report has nowhere to go, and one inside needs its first two arguments,
    // the mode group mask and the component index.
    if (!_receivingValid || event.numArguments() < 2) {
        return false;
    }
    Check check;
    check.message = event.message();
    check.description = event.description();
    check.affectedModeGroups = static_cast<uint64_t>(event.argumentValueInt(0));
    check.healthComponentIndex = static_cast<uint8_t>(event.argumentValueInt(1));
    check.logLevels = event.eventData().log_levels;
    _receiving.checks.push_back(std::move(check));
    return false;
}

} // namespace events
