// The events metadata of component information on fuzzed files: loaded by a component's
// event handler as the vehicle does, then events of the ids it describes received and
// formatted, the health and arming checks among them.

#include "FuzzDriver.h"

#include "EventHandler.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>
#include <memory>

namespace {

// Loads each input as events metadata into a new EventHandler, then sends that handler events made
// to fit the same input. describedIds reads the ids straight from the JSON, eventMessage packs
// each into a MAVLink message, and the handler's callback formats and counts what comes out. The
// metadata file's path is reused, so each input that gets past the nesting check overwrites the
// one before. An input counts as accepted once at least one event has reached the callback.
const char kSeed[] = R"({"version":2,"components":{"1":{"namespace":"px4",
"enums":{"health_component_t":{"type":"uint64_t","is_bitfield":true,"entries":{"1":{"name":"none","description":"None"},"2":{"name":"absolute_pressure","description":"Absolute pressure"},"4":{"name":"gps","description":"GPS"}}},
 "navigation_mode_category_t":{"type":"uint8_t","entries":{"0":{"name":"current","description":"Current"},"1":{"name":"vehicle","description":"Vehicle"}}},
 "arming_state_t":{"type":"uint8_t","entries":{"1":{"name":"standby"},"2":{"name":"armed"}}}},
"event_groups":{
 "arming_check":{"events":{
  "11047904":{"name":"arming_check_summary","type":"summary","message":"Arming check summary","arguments":[{"type":"navigation_mode_category_t","name":"chunk_idx"},{"type":"uint32_t","name":"error_groups"},{"type":"uint32_t","name":"warning_groups"},{"type":"uint32_t","name":"can_arm_and_run"},{"type":"uint32_t","name":"can_run"}]},
  "10011251":{"name":"check_estimator_no_global_pos","message":"No valid global position estimate","description":"Check <param>EKF2_GPS_CTRL</param> and <a href=\"https://docs.px4.io\">docs</a> {1:.2m}","arguments":[{"type":"uint32_t","name":"modes"},{"type":"health_component_t","name":"health_component_index"}]}}},
 "health":{"events":{
  "1914663":{"name":"health_summary","type":"summary","message":"Health report summary","arguments":[{"type":"uint8_t","name":"chunk_idx"},{"type":"health_component_t","name":"is_present"},{"type":"health_component_t","name":"error"},{"type":"health_component_t","name":"warning"}]}}},
 "default":{"events":{
  "12216659":{"name":"commander_low_battery","message":"Low battery level {1:.1%}, return advised {2}","description":"<profile name=\"dev\">Developer text</profile><profile name=\"!dev\">Other</profile>","arguments":[{"type":"float","name":"level"},{"type":"arming_state_t","name":"state"}]},
  "10044444":{"name":"param_load_failed","message":"Error loading settings","arguments":[]}}}},
"navigation_mode_groups":{"groups":{"0":[65536,131072],"1":[50593792,67371008]}},
"supported_protocols":["health_and_arming_check"]}}})";

// The event ids an input's metadata describes, with their component.
QList<uint32_t> describedIds(const QByteArray& input)
{
    // At most 64 ids are collected over all components, which limits an input to 128 messages.
    QList<uint32_t> ids;
    // Qt gives an empty object for text that does not parse and for values of another type, so
    // broken metadata simply yields fewer ids or none.
    const QJsonObject components = QJsonDocument::fromJson(input).object().value(QStringLiteral("components")).toObject();
    for (auto component = components.begin(); component != components.end() && ids.size() < 64; ++component) {
        const uint32_t componentId = component.key().toUInt();
        const QJsonObject groups = component.value().toObject().value(QStringLiteral("event_groups")).toObject();
        for (const QJsonValue& group : groups) {
            const QJsonObject events = group.toObject().value(QStringLiteral("events")).toObject();
            for (auto event = events.begin(); event != events.end() && ids.size() < 64; ++event) {
                // The component goes in the top 8 bits and the event's own number in the lower 24:
                // component 1 with event 11047904 gives 16777216 + 11047904 = 27825120. Larger
                // numbers wrap, so event 16777217 becomes 1 and component 257 becomes 1. A key
                // that is not an unsigned number counts as 0.
                ids << ((componentId << 24) | (event.key().toUInt() & 0xFFFFFF));
            }
        }
    }
    return ids;
}

mavlink_message_t eventMessage(uint32_t id, uint16_t sequence, uint8_t logLevels, uint64_t pattern)
{
    // Every argument byte is filled from the pattern, lowest byte first, repeating after eight:
    // 0x0102 gives 2, 1, six zeros, then 2, 1 again.
    uint8_t arguments[MAVLINK_MSG_EVENT_FIELD_ARGUMENTS_LEN];
    for (size_t i = 0; i < sizeof(arguments); ++i) {
        arguments[i] = static_cast<uint8_t>(pattern >> (8 * (i % 8)));
    }
    mavlink_message_t message;
    // The sender, system 1 and component 1, is the same pair the handler is constructed with last.
    mavlink_msg_event_pack_chan(1, 1, MAVLINK_COMM_0, &message, 0, 0, id, 1000, sequence, logLevels, arguments);
    return message;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.json"));

    Fuzz::Target target;
    target.name = QStringLiteral("EventsMetadata");
    target.seeds = { QByteArray(kSeed) };
    // "99999999999" does not fit an unsigned int, so as an id key it reads as 0; "16777215" is the
    // largest number 24 bits hold. {9} refers to an argument that no seed event has.
    target.dictionary = {
        "\"components\":", "\"namespace\":", "\"enums\":", "\"type\":", "\"is_bitfield\":", "\"entries\":", "\"name\":",
        "\"description\":", "\"event_groups\":", "\"events\":", "\"message\":", "\"arguments\":", "\"navigation_mode_groups\":",
        "\"groups\":", "\"supported_protocols\":", "\"health_and_arming_check\"", "\"summary\"", "\"arming_check\"",
        "\"health\"", "\"uint8_t\"", "\"int8_t\"", "\"uint16_t\"", "\"int16_t\"", "\"uint32_t\"", "\"int32_t\"",
        "\"uint64_t\"", "\"int64_t\"", "\"float\"", "\"px4::health_component_t\"", "{1}", "{2:.3}", "{1m}", "{9}",
        "<param>", "</param>", "<a href=\"", "</a>", "<a>", "<profile name=\"dev\">", "</profile>", "\\n", "{", "}",
        "[", "]", ",", ":", "null", "true", "\"1\"", "\"-1\"", "\"99999999999\"", "\"16777215\"", "4294967296", "-1",
    };
    target.run = [&path](const QByteArray& input) {
        // The nesting is checked first, so a text deeper than 40 levels is neither written nor
        // parsed; exactly 40 still passes.
        if (Fuzz::jsonNesting(input) > Fuzz::kMaxJsonNesting || !Fuzz::writeFile(path, input)) {
            return false;
        }
        // Declared before the handler because the callback holds a reference to it: the handler is
        // destroyed first.
        int handled = 0;
        auto handler = std::make_unique<EventHandler>(
            nullptr, QStringLiteral("dev"),
            [&handled](std::unique_ptr<events::parser::ParsedEvent> event) {
                // What the vehicle shows of an event.
                event->message();
                event->description();
                for (int i = 0; i < event->numArguments(); ++i) {
                    event->argumentEnum(i);
                }
                ++handled;
            },
            [](const mavlink_request_event_t&) {}, 255, 190, 1, 1);
        // Has to precede the events below, which are decoded by this metadata.
        handler->setMetadata(path);
        handler->healthAndArmingChecksSupported();
        // 65536 is one of the modes the seed lists in group 0.
        handler->getModeGroup(65536);
        // Events of every described id, each with argument bytes of its own (from the
        // input, so that a replayed input gets the same).
        Fuzz::Random random(qHashBits(input.constData(), static_cast<size_t>(input.size())));
        // Numbers run on without a gap across all ids, from 0 to at most 127, so the handler sees
        // no lost events.
        uint16_t sequence = 0;
        for (uint32_t id : describedIds(input)) {
            for (int copy = 0; copy < 2; ++copy) {
                // The first copy has all-zero arguments, which makes chunk_idx 0 in the seed's
                // summary events; the second has random ones. The log levels are random in both.
                handler->handleEvents(eventMessage(id, sequence++, static_cast<uint8_t>(random.below(256)),
                                                   copy == 0 ? 0 : random.next()));
            }
        }
        // Asked for after all events are in, so that the results are read with whatever the
        // summaries and checks left there.
        handler->checkResults().checksFor(0);
        // Metadata that parses but describes no event the handler can deliver is refused, which
        // keeps it out of the pool for later inputs.
        return handled > 0;
    };
    return Fuzz::run(target);
}
