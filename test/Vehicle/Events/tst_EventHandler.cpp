#include "EventHandler.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

// The events metadata comes from the vehicle (component information) and so does every
// event: metadata of the wrong shape and texts with placeholders no event can fill are
// read as far as they make sense, never end the station.
class EventHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void malformedMetadata_data();
    void malformedMetadata();
    void placeholders_data();
    void placeholders();

private:
    // Loads the metadata into a handler of component 1 and hands it one event of the
    // given sub id (component 1's namespace) with a float argument of 0.5 and 7 after
    // it; the messages of the events the handler passed on.
    QStringList _receive(const QByteArray& metadata, uint32_t subId);

    QTemporaryDir _dir;
};

QStringList EventHandlerTest::_receive(const QByteArray& metadata, uint32_t subId)
{
    const QString path = _dir.filePath(QStringLiteral("events.json"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(metadata) != metadata.size()) {
        return { QStringLiteral("cannot write %1").arg(path) };
    }
    file.close();
    QStringList messages;
    EventHandler handler(
        nullptr, QStringLiteral("dev"),
        [&messages](std::unique_ptr<events::parser::ParsedEvent> event) {
            messages << QString::fromStdString(event->message()) + QStringLiteral(" | ")
                            + QString::fromStdString(event->description());
        },
        [](const mavlink_request_event_t&) {}, 255, 190, 1, 1);
    handler.setMetadata(path);
    uint8_t arguments[MAVLINK_MSG_EVENT_FIELD_ARGUMENTS_LEN] = {};
    const float half = 0.5f;
    std::memcpy(arguments, &half, sizeof(half));
    arguments[4] = 7;
    mavlink_message_t message;
    mavlink_msg_event_pack_chan(1, 1, MAVLINK_COMM_0, &message, 0, 0, (1u << 24) | subId, 1000, 0, 6, arguments);
    handler.handleEvents(message);
    return messages;
}

namespace {

// Metadata of component 1 with one "default" group of the given events.
QByteArray withEvents(const QByteArray& events, const QByteArray& extra = QByteArray())
{
    return R"({"version":2,"components":{"1":{"namespace":"px4",)" + extra + R"("event_groups":{"default":{"events":{)"
           + events + "}}}}}}";
}

const QByteArray kLowBattery = R"("5":{"name":"low_battery","message":"Battery {1:.1}","arguments":[{"type":"float","name":"level"}]})";

} // namespace

void EventHandlerTest::malformedMetadata_data()
{
    QTest::addColumn<QByteArray>("metadata");
    QTest::addColumn<QStringList>("messages");
    const QStringList shown = { QStringLiteral("Battery 0.5 | ") };
    QTest::newRow("well formed") << withEvents(kLowBattery) << shown;
    // The members the reader looks at, of another type or in an entry that is no object:
    // that entry is read as if they were absent, the rest as usual.
    QTest::newRow("namespace a number") << withEvents(kLowBattery, R"("namespace":5,)") << shown;
    QTest::newRow("enum a number") << withEvents(kLowBattery, R"("enums":{"state_t":5},)") << shown;
    QTest::newRow("enum type a list") << withEvents(kLowBattery, R"("enums":{"state_t":{"type":[1],"is_bitfield":"yes"}},)") << shown;
    QTest::newRow("enum entry a text") << withEvents(kLowBattery, R"("enums":{"state_t":{"type":"uint8_t","entries":{"1":"one"}}},)") << shown;
    QTest::newRow("event a list beside") << withEvents(kLowBattery + R"(,"6":[1,2])") << shown;
    QTest::newRow("event name a number beside") << withEvents(kLowBattery + R"(,"6":{"name":6,"message":null})") << shown;
    QTest::newRow("argument a text beside") << withEvents(kLowBattery + R"(,"6":{"name":"x","arguments":["float"]})") << shown;
    QTest::newRow("message a number") << withEvents(R"("5":{"name":"low_battery","message":12,"arguments":[{"type":"float"}]})")
                                      << QStringList{ QStringLiteral(" | ") };
    QTest::newRow("not JSON") << QByteArray("{\"components\":") << QStringList();
}

void EventHandlerTest::malformedMetadata()
{
    QFETCH(QByteArray, metadata);
    QFETCH(QStringList, messages);
    QCOMPARE(_receive(metadata, 5), messages);
}

void EventHandlerTest::placeholders_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("value") << QByteArray("{1}") << QStringLiteral("0.50");
    QTest::newRow("decimals and unit") << QByteArray("{1:.3m}") << QStringLiteral("0.500 m");
    QTest::newRow("second argument") << QByteArray("{2}") << QStringLiteral("7");
    // Indices and decimals past what an int holds, or any event carries.
    QTest::newRow("index past the arguments") << QByteArray("a{3}b") << QStringLiteral("ab");
    QTest::newRow("index past an int") << QByteArray("a{18446744073709551616:.1%}b") << QStringLiteral("ab");
    QTest::newRow("index zero") << QByteArray("a{0}b") << QStringLiteral("ab");
    QTest::newRow("decimals past an int") << QByteArray("{1:.99999999999}") << QStringLiteral("0.50000000000000000000");
    QTest::newRow("a billion decimals") << QByteArray("{1:.999999999}") << QStringLiteral("0.50000000000000000000");
    QTest::newRow("twenty decimals") << QByteArray("{1:.20}") << QStringLiteral("0.50000000000000000000");
}

// A message with the text, for an event with a float argument (0.5) and a uint8 (7).
void EventHandlerTest::placeholders()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    const QByteArray metadata = withEvents(R"("5":{"name":"e","message":")" + text
                                           + R"(","arguments":[{"type":"float"},{"type":"uint8_t"}]})");
    QCOMPARE(_receive(metadata, 5), QStringList{ shown + QStringLiteral(" | ") });
}

QTEST_GUILESS_MAIN(EventHandlerTest)
#include "tst_EventHandler.moc"
