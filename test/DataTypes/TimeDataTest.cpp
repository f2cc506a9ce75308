/*
 * Checks a time value held in whole seconds: validity, the text formats, arithmetic, and the
 * estimate of the time a transfer still needs. Most checks are table driven, with a _data slot
 * filling the rows that its partner fetches by column name. The estimate is tested in two stages,
 * first as seconds and then as a phrase for the user, and the last pair of slots runs both stages
 * in one call. An empty optional stands for "no estimate" throughout, which is different from an
 * estimate of zero.
 */
#include "DataTypes/TimeData.h"

#include <QTest>

#include <limits>

// Test tables store their cells as metatypes, so the optional types are declared here before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)

class TimeDataTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void formats_data();
    void formats();
    void formatOutsideEnumeration();
    void arithmetic();
    void totalTimeLeft_data();
    void totalTimeLeft();
    void convertTimeLeft_data();
    void convertTimeLeft();
    void convertTimeLeftOfTransfer_data();
    void convertTimeLeftOfTransfer();
};

void TimeDataTest::defaults()
{
    const TimeData time;
    QCOMPARE(time.getData(), qint64(0));
    QVERIFY(time.isValid());
    // Negative seconds mark an invalid time, while zero, the default, is valid.
    QVERIFY(!TimeData(-101).isValid());
    QVERIFY(TimeData(1).isValid());
    QCOMPARE(QString(TimeData::INVALID_TIME), QStringLiteral("N/A"));

    TimeData assigned;
    assigned = 42;
    QCOMPARE(assigned.getData(), qint64(42));
    assigned.setData(-1);
    QVERIFY(!assigned.isValid());
}

void TimeDataTest::formats_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QStringList>("texts"); // SS, MM, HH, MM_SS, HH_MM_SS

    // 6931 = 1 * 3600 + 55 * 60 + 31. The single-unit formats truncate, so 115.5 minutes is 115m
    // and 1.9 hours is 1h.
    QTest::newRow("6931") << qint64(6931) << QStringList{"6931s", "115m", "1h", "115m 31s", "1h 55m 31s"};
    // The combined formats drop leading units that are zero: below one hour HH_MM_SS reads the
    // same as MM_SS, and below one minute both show seconds alone.
    QTest::newRow("2911") << qint64(2911) << QStringList{"2911s", "48m", "0h", "48m 31s", "48m 31s"};
    QTest::newRow("0") << qint64(0) << QStringList{"0s", "0m", "0h", "0s", "0s"};
    QTest::newRow("59") << qint64(59) << QStringList{"59s", "0m", "0h", "59s", "59s"};
    QTest::newRow("60") << qint64(60) << QStringList{"60s", "1m", "0h", "1m 0s", "1m 0s"};
    QTest::newRow("3599") << qint64(3599) << QStringList{"3599s", "59m", "0h", "59m 59s", "59m 59s"};
    // Only leading zeros are dropped; once hours are shown, zero minutes and seconds stay. MM_SS
    // has no hours to carry into, so its minutes run past 59.
    QTest::newRow("3600") << qint64(3600) << QStringList{"3600s", "60m", "1h", "60m 0s", "1h 0m 0s"};
    QTest::newRow("100 h") << qint64(360000 + 61) << QStringList{"360061s", "6001m", "100h", "6001m 1s", "100h 1m 1s"};
    QTest::newRow("-101") << qint64(-101) << QStringList{"N/A", "N/A", "N/A", "N/A", "N/A"};
    QTest::newRow("-1") << qint64(-1) << QStringList{"N/A", "N/A", "N/A", "N/A", "N/A"};
}

void TimeDataTest::formats()
{
    QFETCH(qint64, seconds);
    QFETCH(QStringList, texts);

    const TimeData time(seconds);
    QCOMPARE(time.getInSeconds(), texts[0]);
    QCOMPARE(time.getInMinutes(), texts[1]);
    QCOMPARE(time.getInHours(), texts[2]);
    QCOMPARE(time.getInMinutesSeconds(), texts[3]);
    QCOMPARE(time.getInHoursMinutesSeconds(), texts[4]);

    // The order must match the columns of texts, because the loop pairs both by index. It checks
    // that timeString picks the same text as the direct getters above.
    const TimeFormat formats[] = {TIME_FORMAT_SS, TIME_FORMAT_MM, TIME_FORMAT_HH, TIME_FORMAT_MM_SS,
                                  TIME_FORMAT_HH_MM_SS};
    for (int i = 0; i < 5; i++) {
        QCOMPARE(time.timeString(formats[i]), texts[i]);
    }
    // The unknown format gives the invalid text even when the time itself is valid.
    QCOMPARE(time.timeString(TIME_FORMAT_UNKNOWN), QStringLiteral("N/A"));
}

void TimeDataTest::formatOutsideEnumeration()
{
    // Pins the last enumerator, so that 6 below is really outside the enumeration. A new format
    // added before it has to move both numbers.
    QCOMPARE(int(TIME_FORMAT_UNKNOWN), 5);
    const TimeData time(6931);
    QCOMPARE(time.timeString(static_cast<TimeFormat>(6)), QStringLiteral("N/A"));
    QCOMPARE(time.timeString(static_cast<TimeFormat>(-1)), QStringLiteral("N/A"));
}

void TimeDataTest::arithmetic()
{
    const TimeData a(100);
    const TimeData b(30);
    QCOMPARE((a + b).getData(), qint64(130));
    QCOMPARE((a - b).getData(), qint64(70));
    // A difference may go below zero; it is not clamped.
    QCOMPARE((b - a).getData(), qint64(-70));
    QCOMPARE((a + 5).getData(), qint64(105));

    TimeData c(10);
    c += a;
    QCOMPARE(c.getData(), qint64(110));
    c -= b;
    QCOMPARE(c.getData(), qint64(80));

    // Validity is not carried through: the numbers simply add up.
    QCOMPARE((TimeData(-1) + TimeData(10)).getData(), qint64(9));
    QVERIFY((TimeData(-1) + TimeData(10)).isValid());

    QVERIFY(a == TimeData(100));
    QVERIFY(a != b);
    QVERIFY(a == qint64(100));
    QVERIFY(a != qint64(99));
}

void TimeDataTest::totalTimeLeft_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<std::optional<qint64>>("expected");

    // With nothing done, or no time passed, there is no rate to project from, so the result is
    // empty.
    QTest::newRow("nothing done") << qint64(10) << qint64(0) << qint64(100) << std::optional<qint64>();
    QTest::newRow("no time passed") << qint64(0) << qint64(5) << qint64(100) << std::optional<qint64>();
    // The time left is (total - done) * elapsed / done, here 50 * 10 / 50 = 10.
    QTest::newRow("5 per second") << qint64(10) << qint64(50) << qint64(100) << std::optional<qint64>(10);
    QTest::newRow("finished") << qint64(10) << qint64(100) << qint64(100) << std::optional<qint64>(0);
    // Slower than one unit a second: the time left is still counted.
    QTest::newRow("half a unit per second") << qint64(10) << qint64(5) << qint64(100) << std::optional<qint64>(190);
    QTest::newRow("one unit in an hour") << qint64(3600) << qint64(1) << qint64(3) << std::optional<qint64>(7200);
    // 8 * 3 / 2 = 12, though the rate is only two thirds of a unit per second.
    QTest::newRow("fractional rate truncated") << qint64(3) << qint64(2) << qint64(10) << std::optional<qint64>(12);
    QTest::newRow("large byte counts") << qint64(100) << qint64(4000000000LL) << qint64(40000000000LL)
                                       << std::optional<qint64>(900);
    // The remaining amount times 1000000000 does not fit in 64 bits, so the result has to stop at
    // the largest qint64 instead of wrapping.
    QTest::newRow("huge remaining clamps") << qint64(1000000000LL) << qint64(1)
                                           << std::numeric_limits<qint64>::max()
                                           << std::optional<qint64>(std::numeric_limits<qint64>::max());
}

void TimeDataTest::totalTimeLeft()
{
    QFETCH(qint64, elapsed);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(std::optional<qint64>, expected);

    QCOMPARE(TimeData::totalTimeLeft(elapsed, done, total), expected);
}

void TimeDataTest::convertTimeLeft_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("-1") << qint64(-1) << std::optional<QString>();
    // Zero seconds still gives a text; only a negative time gives none.
    QTest::newRow("0") << qint64(0) << std::optional<QString>("Less than 1 min");
    QTest::newRow("59") << qint64(59) << std::optional<QString>("Less than 1 min");
    QTest::newRow("60") << qint64(60) << std::optional<QString>("1 min left");
    QTest::newRow("119") << qint64(119) << std::optional<QString>("1 min left");
    // 3700 / 60 is 61 after truncation, and minutes are not turned into hours.
    QTest::newRow("3700") << qint64(3700) << std::optional<QString>("61 min left");
}

void TimeDataTest::convertTimeLeft()
{
    QFETCH(qint64, seconds);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(TimeData::convertTimeLeft(seconds), expected);
}

void TimeDataTest::convertTimeLeftOfTransfer_data()
{
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("not started") << qint64(10) << qint64(0) << qint64(100) << std::optional<QString>();
    QTest::newRow("fast") << qint64(10) << qint64(50) << qint64(100) << std::optional<QString>("Less than 1 min");
    // The estimate is 95 * 10 / 5 = 190 seconds, which is 3 whole minutes.
    QTest::newRow("slow") << qint64(10) << qint64(5) << qint64(100) << std::optional<QString>("3 min left");
    // 990 * 60 / 10 = 5940 seconds, exactly 99 minutes.
    QTest::newRow("slow download") << qint64(60) << qint64(10) << qint64(1000)
                                   << std::optional<QString>("99 min left");
}

void TimeDataTest::convertTimeLeftOfTransfer()
{
    QFETCH(qint64, elapsed);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(TimeData::convertTimeLeft(elapsed, done, total), expected);
}

QTEST_GUILESS_MAIN(TimeDataTest)
#include "TimeDataTest.moc"
