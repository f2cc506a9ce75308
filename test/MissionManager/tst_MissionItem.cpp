// The mission item record: its JSON forms (versions 1 to 3), the plain-text line,
// the derived values and the refusal of values that are not numbers.

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

#include "MissionItem.h"

// Qt Test runs each private slot as a test. Where a slot has a partner ending in _data, the
// partner fills a table first and the slot then runs once per row, reading its columns with
// QFETCH. The column names in the two must therefore match. Every slot builds its own items, so no
// test depends on what another left behind or on their order.
class MissionItemTest : public QObject
{
    Q_OBJECT

private slots:
    void loadJson_data();
    void loadJson();
    void loadJsonCommandAndFrame_data();
    void loadJsonCommandAndFrame();
    void saveWritesNullAndSequence();
    void loadTextLine_data();
    void loadTextLine();
    void derivedValues();
    void copyAndAssign();
    void constructedFacts_data();
    void constructedFacts();
};

// A text that does not parse yields a null document, and its object() is an empty object. A typing
// slip in a literal therefore surfaces as a failed load or a wrong error text in the test, not as
// a parse error here.
static QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

void MissionItemTest::loadJson_data()
{
    QTest::addColumn<QJsonObject>("object");
    QTest::addColumn<QString>("error");          // empty: loads
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("doJumpId");

    // Rows that expect an error pass this empty list. That holds only because loadJson returns
    // before it indexes params; a row that loads needs all seven values.
    const QVariantList none;
    // The oldest form spreads its values over param1 to param4 and a three-element coordinate,
    // which become parameters 1 to 7 in that order. The last column is -1 because the object has
    // no doJumpId key.
    QTest::newRow("v1 with coordinate") << json(R"({"type":"missionItem","param1":1,"param2":2,"param3":3,"param4":4,
        "coordinate":[47.1,8.5,30],"command":16,"frame":3,"autoContinue":true})")
        << QString() << QVariantList{ 1, 2, 3, 4, 47.1, 8.5, 30 } << -1;
    QTest::newRow("v1 null param reads 0") << json(R"({"type":"SimpleItem","param1":1,"param2":null,"param3":3,"param4":4,
        "coordinate":[47.1,8.5,30],"command":16,"frame":3,"autoContinue":true})")
        << QString() << QVariantList{ 1, 0, 3, 4, 47.1, 8.5, 30 } << -1;
    // Here params holds only the first four values and coordinate supplies the other three. The
    // null altitude must come out as NaN in parameter 7, unlike the null param2 of the row above,
    // which reads as 0.
    QTest::newRow("v2") << json(R"({"type":"SimpleItem","params":[1,2,3,4],"coordinate":[1,2,null],
        "command":16,"frame":3,"autoContinue":true,"doJumpId":4})")
        << QString() << QVariantList{ 1, 2, 3, 4, 1, 2, qQNaN() } << 4;
    QTest::newRow("v3 null is NaN") << json(R"({"type":"SimpleItem","params":[null,0,0,0,1,2,3],
        "command":16,"frame":3,"autoContinue":true,"groupTag":7})")
        << QString() << QVariantList{ qQNaN(), 0, 0, 0, 1, 2, 3 } << -1;
    QTest::newRow("seven params and a coordinate") << json(R"({"type":"SimpleItem","params":[0,0,0,0,1,2,3],"coordinate":[1,2,3],
        "command":16,"frame":3,"autoContinue":true})")
        << "params key must contains 7 values" << none << -1;
    // The message counts parameters from one, so index 2 is reported as Param 3. The type is the
    // number of QJsonValue's enumeration: 3 for a string and 1 for a bool, as in the rows below.
    QTest::newRow("string param 3") << json(R"({"type":"SimpleItem","params":[0,0,"x",0,1,2,3],
        "command":16,"frame":3,"autoContinue":true})")
        << "Param 3 incorrect type 3, must be double or null" << none << -1;
    // A position that is not a number is refused rather than read as 0 (a real place).
    QTest::newRow("string latitude") << json(R"({"type":"SimpleItem","params":[0,0,0,0,"47.1",2,3],
        "command":16,"frame":3,"autoContinue":true})")
        << "Param 5 incorrect type 3, must be double or null" << none << -1;
    QTest::newRow("bool longitude") << json(R"({"type":"SimpleItem","params":[0,0,0,0,1,true,3],
        "command":16,"frame":3,"autoContinue":true})")
        << "Param 6 incorrect type 1, must be double or null" << none << -1;
    QTest::newRow("no autoContinue") << json(R"({"type":"SimpleItem","params":[0,0,0,0,1,2,3],"command":16,"frame":3})")
        << "The following required keys are missing: autoContinue" << none << -1;
    QTest::newRow("groupTag a string") << json(R"({"type":"SimpleItem","params":[0,0,0,0,1,2,3],"command":16,"frame":3,
        "autoContinue":true,"groupTag":"a"})")
        << "Incorrect value type - key:type:expected groupTag:String:Double" << none << -1;
    QTest::newRow("complex item") << json(R"({"type":"ComplexItem","params":[0,0,0,0,1,2,3],"command":16,"frame":3,"autoContinue":true})")
        << "Type found: ComplexItem must be: SimpleItem" << none << -1;
}

void MissionItemTest::loadJson()
{
    QFETCH(QJsonObject, object);
    QFETCH(QString, error);
    QFETCH(QVariantList, params);
    QFETCH(int, doJumpId);

    MissionItem item;
    // A marker that neither a fresh item (0) nor the rows hold. In the "string param 3" row the
    // file's fifth value is 1, so a load that stored values before it had checked them all would
    // leave 1 here instead of 11.
    item.setParam5(11);
    QString errorString;
    // The sequence number comes from the caller, not from the object: the "v2" row has doJumpId 4,
    // yet the item must end up with sequence number 9 and jump id 4.
    const bool ok = item.load(object, 9, errorString);
    if (!error.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(errorString, error);
        QCOMPARE(item.param5(), 11.0);      // unchanged
        return;
    }
    QVERIFY2(ok, qPrintable(errorString));
    QCOMPARE(item.sequenceNumber(), 9);
    QCOMPARE(item.doJumpId(), doJumpId);
    QCOMPARE(item.command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(item.frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
    const double values[7] = { item.param1(), item.param2(), item.param3(), item.param4(), item.param5(), item.param6(), item.param7() };
    for (int i = 0; i < 7; i++) {
        const double expected = params[i].toDouble();
        // NaN is unequal to itself under ==, so an expected NaN is tested by kind. The message
        // adds the parameter's number, counted from one, because the failing line alone would not
        // tell which pass of the loop it was.
        if (qIsNaN(expected)) {
            QVERIFY2(qIsNaN(values[i]), qPrintable(QStringLiteral("param %1").arg(i + 1)));
        } else {
            QCOMPARE(values[i], expected);
        }
    }
}

// The command and the frame are held as MAVLink's enumerations: a file's number that
// neither can hold is refused with the item named, and every number MAVLink can carry
// (a command in 16 bits, each frame it defines) still loads.
void MissionItemTest::loadJsonCommandAndFrame_data()
{
    // Command and frame are text so that they can be pasted into the JSON as written; an int
    // column could not carry 16.5 or 1e300.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("error");          // empty: loads

    QTest::newRow("lowest command and frame") << "0" << "0" << QString();
    QTest::newRow("highest command and frame") << "65535" << "21" << QString();
    // Cut to 16 bits this would be 150351 - 2 * 65536 = 19279, a number that looks like a
    // plausible command. The range has to be checked on the full value, before any narrowing. In
    // the same way 65536 would turn into 0 and -1 into 65535.
    QTest::newRow("command past 16 bits") << "150351" << "3" << "Item 9: command 150351 is not a MAVLink command number";
    QTest::newRow("command 65536") << "65536" << "3" << "Item 9: command 65536 is not a MAVLink command number";
    QTest::newRow("negative command") << "-1" << "3" << "Item 9: command -1 is not a MAVLink command number";
    QTest::newRow("fractional command") << "16.5" << "3" << "Item 9: command 16.5 is not a MAVLink command number";
    // This value fits no integer type, and converting such a double to an integer is undefined in
    // C++, so it must be refused while still a double. The error text shows it in the double's own
    // notation, 1e+300.
    QTest::newRow("huge command") << "1e300" << "3" << "Item 9: command 1e+300 is not a MAVLink command number";
    QTest::newRow("frame past the last") << "16" << "22" << "Item 9: frame 22 is not a MAVLink frame";
    QTest::newRow("frame past 16 bits") << "16" << "150351" << "Item 9: frame 150351 is not a MAVLink frame";
    QTest::newRow("negative frame") << "16" << "-1" << "Item 9: frame -1 is not a MAVLink frame";
}

void MissionItemTest::loadJsonCommandAndFrame()
{
    QFETCH(QString, command);
    QFETCH(QString, frame);
    QFETCH(QString, error);

    // The placeholders stand without quotes, so the JSON reader sees numbers and not strings. The
    // byte array is named because constData() points into it and must stay valid until json() has
    // parsed the text.
    const QByteArray text = QStringLiteral(R"({"type":"SimpleItem","params":[0,0,0,0,1,2,3],"command":%1,"frame":%2,"autoContinue":true})")
                                .arg(command, frame).toUtf8();
    // Command and frame differ from what a default item holds, so a refused load that reset the
    // item would be noticed. The frame rows carry the acceptable command 16: if load stored it
    // before refusing the frame, the command would no longer be MAV_CMD_NAV_LOITER_TIME.
    MissionItem item(1, MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL, 0, 0, 0, 0, 5, 6, 7, true, false);
    QString errorString;
    const bool ok = item.load(json(text.constData()), 9, errorString);
    if (!error.isEmpty()) {
        QVERIFY(!ok);
        QCOMPARE(errorString, error);
        QCOMPARE(item.command(), MAV_CMD_NAV_LOITER_TIME);   // unchanged
        QCOMPARE(item.frame(), MAV_FRAME_GLOBAL);
        return;
    }
    QVERIFY2(ok, qPrintable(errorString));
    QCOMPARE(static_cast<int>(item.command()), command.toInt());
    QCOMPARE(static_cast<int>(item.frame()), frame.toInt());
}

void MissionItemTest::saveWritesNullAndSequence()
{
    MissionItem item(5, MAV_CMD_NAV_LOITER_TIME, MAV_FRAME_GLOBAL, qQNaN(), 2, 3, 4, 47.5, 8.25, 100, false, true);
    item.setGroupTag(3);
    QString error;
    // The file's doJumpId is 12 while the item is loaded with sequence number 2, so the save
    // further down can show which of the two is written.
    QJsonObject loadedFrom = json(R"({"type":"SimpleItem","params":[0,0,0,0,1,2,3],"command":16,"frame":3,"autoContinue":true,"doJumpId":12})");
    MissionItem other;
    QVERIFY(other.load(loadedFrom, 2, error));
    QCOMPARE(other.doJumpId(), 12);

    QJsonObject saved;
    // A key already in the object must survive, since save adds to the caller's object rather than
    // replacing it.
    saved[QStringLiteral("keep")] = 1;
    item.save(saved);
    QCOMPARE(saved[QStringLiteral("keep")].toInt(), 1);
    QCOMPARE(saved[QStringLiteral("type")].toString(), QStringLiteral("SimpleItem"));
    QCOMPARE(saved[QStringLiteral("command")].toInt(), int(MAV_CMD_NAV_LOITER_TIME));
    QCOMPARE(saved[QStringLiteral("frame")].toInt(), int(MAV_FRAME_GLOBAL));
    QCOMPARE(saved[QStringLiteral("autoContinue")].toBool(), false);
    QCOMPARE(saved[QStringLiteral("doJumpId")].toInt(), 5);
    QCOMPARE(saved[QStringLiteral("groupTag")].toInt(), 3);
    const QJsonArray params = saved[QStringLiteral("params")].toArray();
    QCOMPARE(params.count(), 7);
    // JSON has no way to write NaN, so param1 is saved as null; loading the seven-value form turns
    // it into NaN again, which the round trip below relies on.
    QVERIFY(params[0].isNull());
    QCOMPARE(params[4].toDouble(), 47.5);

    // doJumpId written is the current sequence number, not one read earlier.
    QJsonObject resaved;
    other.save(resaved);
    QCOMPARE(resaved[QStringLiteral("doJumpId")].toInt(), 2);

    // And it reads back the same.
    MissionItem back;
    QVERIFY(back.load(saved, 5, error));
    QVERIFY(qIsNaN(back.param1()));
    QCOMPARE(back.param6(), 8.25);
    QCOMPARE(back.autoContinue(), false);
}

void MissionItemTest::loadTextLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("ok");
    // Tab-separated fields in order: sequence number 3, current flag 1, frame 0, command 16, seven
    // parameters from 0.5 to 120, and auto-continue 1. Exactly twelve are accepted; the next two
    // rows miss that by one on either side.
    QTest::newRow("12 fields") << "3\t1\t0\t16\t0.5\t2\t0\t0\t47.25\t8.5\t120\t1" << true;
    QTest::newRow("11 fields") << "3\t1\t0\t16\t0.5\t2\t0\t0\t47.25\t8.5\t120" << false;
    QTest::newRow("13 fields") << "3\t1\t0\t16\t0.5\t2\t0\t0\t47.25\t8.5\t120\t1\t0" << false;
    // A field that is not a number would place the item at 0, 0: refused.
    QTest::newRow("empty param3") << "3\t1\t0\t16\t0.5\t2\t\t0\t47.25\t8.5\t120\t1" << false;
    QTest::newRow("latitude not a number") << "3\t1\t0\t16\t0.5\t2\t0\t0\tnorth\t8.5\t120\t1" << false;
    // A command or frame the item cannot hold as MAVLink's is refused.
    QTest::newRow("command past 16 bits") << "3\t1\t0\t150351\t0.5\t2\t0\t0\t47.25\t8.5\t120\t1" << false;
    QTest::newRow("negative command") << "3\t1\t0\t-16\t0.5\t2\t0\t0\t47.25\t8.5\t120\t1" << false;
    QTest::newRow("frame past the last") << "3\t1\t22\t16\t0.5\t2\t0\t0\t47.25\t8.5\t120\t1" << false;
}

void MissionItemTest::loadTextLine()
{
    QFETCH(QString, line);
    QFETCH(bool, ok);
    QString text = line + QStringLiteral("\n");
    // The stream reads from the string through a pointer, so text has to outlive it.
    QTextStream stream(&text);
    MissionItem item;
    QCOMPARE(item.load(stream), ok);
    if (!ok) {
        // These are a fresh item's values. Most refused rows carry sequence number 3 and latitude
        // 47.25, so fields stored before the whole line was accepted would show up here.
        QCOMPARE(item.param5(), 0.0);
        QCOMPARE(item.sequenceNumber(), 0);
        return;
    }
    QCOMPARE(item.sequenceNumber(), 3);
    QVERIFY(item.isCurrentItem());
    QCOMPARE(item.frame(), MAV_FRAME_GLOBAL);
    QCOMPARE(item.param1(), 0.5);
    QCOMPARE(item.param2(), 2.0);
    QCOMPARE(item.coordinate(), QGeoCoordinate(47.25, 8.5, 120));
    QVERIFY(item.autoContinue());
}

void MissionItemTest::derivedValues()
{
    MissionItem item;
    // A fresh item has 0 in parameters 5 to 7, and latitude 0, longitude 0 is a valid coordinate.
    // Only a NaN latitude or longitude makes it invalid; a NaN altitude leaves a valid position
    // without height.
    QVERIFY(item.coordinate().isValid());
    item.setParam5(qQNaN());
    QVERIFY(!item.coordinate().isValid());
    item.setParam5(1);
    item.setParam7(qQNaN());
    QVERIFY(item.coordinate().isValid());
    QVERIFY(qIsNaN(item.coordinate().altitude()));

    QSignalSpy speed(&item, &MissionItem::specifiedFlightSpeedChanged);
    item.setCommand(MAV_CMD_DO_CHANGE_SPEED);
    QVERIFY(qIsNaN(item.specifiedFlightSpeed()));       // param2 0
    item.setParam2(-1);
    QVERIFY(qIsNaN(item.specifiedFlightSpeed()));
    item.setParam2(12);
    QCOMPARE(item.specifiedFlightSpeed(), 12.0);
    // Of the three changes since the spy was attached, only the last gives a speed: param2 at 0
    // and at -1 both yield NaN and must not be announced.
    QCOMPARE(speed.count(), 1);

    item.setCommand(MAV_CMD_DO_MOUNT_CONTROL);
    item.setParam1(-45);
    item.setParam3(90);
    // Parameter 7 still holds the NaN set above, so it is given a definite mode first. Yaw
    // (param3) and pitch (param1) count only once parameter 7 selects MAVLink targeting, although
    // both were set earlier.
    item.setParam7(0);
    QVERIFY(qIsNaN(item.specifiedGimbalYaw()));
    item.setParam7(MAV_MOUNT_MODE_MAVLINK_TARGETING);
    QCOMPARE(item.specifiedGimbalYaw(), 90.0);
    QCOMPARE(item.specifiedGimbalPitch(), -45.0);
}

void MissionItemTest::copyAndAssign()
{
    // The seven parameters are all different, and the displayed number 9 differs from the sequence
    // number 4, so a copy that mixed up two fields would not pass unnoticed.
    MissionItem item(4, MAV_CMD_NAV_LAND, MAV_FRAME_GLOBAL, 1, 2, 3, 4, 5, 6, 7, false, true);
    item.setGroupTag(8);
    item.setDisplayedSequenceNumber(9);
    MissionItem copy(item, nullptr);
    QCOMPARE(copy.command(), MAV_CMD_NAV_LAND);
    QCOMPARE(copy.frame(), MAV_FRAME_GLOBAL);
    QCOMPARE(copy.sequenceNumber(), 4);
    QCOMPARE(copy.displayedSequenceNumber(), 9);
    QCOMPARE(copy.groupTag(), 8);
    QVERIFY(copy.isCurrentItem());
    QVERIFY(!copy.autoContinue());
    QCOMPARE(copy.param7(), 7.0);
}

// The editor binds to the position facts by name: the default constructor's carry the
// editor's names, the full and copy constructors' the record's own; all start as an
// auto-continuing waypoint in the relative frame whose parameter changes are followed.
void MissionItemTest::constructedFacts_data()
{
    // Selects the case in the switch of constructedFacts: 0 default, 1 full, 2 copy.
    QTest::addColumn<int>("constructor");
    QTest::addColumn<QString>("autoContinueName");
    QTest::addColumn<QStringList>("positionNames");
    const QStringList record = { "Lat/X:", "Lon/Y:", "Alt/Z:" };
    QTest::newRow("default") << 0 << "AutoContinue" << QStringList { "Latitude:", "Longitude:", "Altitude:" };
    QTest::newRow("full") << 1 << "" << record;
    QTest::newRow("copy") << 2 << "" << record;
}

void MissionItemTest::constructedFacts()
{
    QFETCH(int, constructor);
    QFETCH(QString, autoContinueName);
    QFETCH(QStringList, positionNames);

    // The source is default-built, so its position facts are named "Latitude:" and so on, while
    // the copy's must read "Lat/X:". Copying takes over the values but not the fact names.
    MissionItem source;
    std::unique_ptr<MissionItem> item;
    switch (constructor) {
    case 0: item = std::make_unique<MissionItem>(); break;
    case 1: item = std::make_unique<MissionItem>(0, MAV_CMD_NAV_WAYPOINT, MAV_FRAME_GLOBAL_RELATIVE_ALT,
                                                 0, 0, 0, 0, 0, 0, 0, true, false); break;
    default: item = std::make_unique<MissionItem>(source, nullptr); break;
    }

    QCOMPARE(item->autoContinueFact()->name(), autoContinueName);
    QCOMPARE(item->param1Fact()->name(), QStringLiteral("Param1:"));
    QCOMPARE(item->param4Fact()->name(), QStringLiteral("Param4:"));
    QCOMPARE(QStringList({ item->param5Fact()->name(), item->param6Fact()->name(), item->param7Fact()->name() }), positionNames);
    QCOMPARE(item->command(), MAV_CMD_NAV_WAYPOINT);
    QCOMPARE(item->frame(), MAV_FRAME_GLOBAL_RELATIVE_ALT);
    QVERIFY(item->autoContinue());
    QCOMPARE(item->param5(), 0.0);

    // Repeated for each constructor because each must have hooked the parameter changes up itself.
    // The count is compared before at(0) is read: QCOMPARE leaves the function on a mismatch, so
    // the spy is never indexed while empty.
    QSignalSpy speed(item.get(), &MissionItem::specifiedFlightSpeedChanged);
    item->setCommand(MAV_CMD_DO_CHANGE_SPEED);
    item->setParam2(12);
    QCOMPARE(speed.count(), 1);
    QCOMPARE(speed.at(0).at(0).toDouble(), 12.0);
}

// Generates a main() without a GUI application, so the test needs no display. The .moc include
// after it is required because a class with Q_OBJECT is declared in a .cpp file.
QTEST_GUILESS_MAIN(MissionItemTest)
#include "tst_MissionItem.moc"
