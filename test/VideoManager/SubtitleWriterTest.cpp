/*
 * Runs a subtitle writer through short captures in temporary folders, then checks the text it
 * leaves beside the recording. The capture cases share one order: give the writer a vehicle
 * source, start with the recording's name, wait past a second, stop, then read the file. Two of
 * them use a fake vehicle and prepare stored settings before the start, because those select the
 * values shown. The remaining cases need no vehicle: one starts on a path that cannot be opened,
 * the others call the static time and event formatting directly with table rows.
 */
#include <QtTest>

#include "FakeVehicle.h"
#include "SubtitleHeader.h"
#include "SubtitleWriter.h"
#include "VehicleTestSupport.h"

class SubtitleWriterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void headerIsByteExact()
    {
        QTemporaryDir dir;
        // A longer file of the same name from an earlier recording is replaced whole.
        QFile old(dir.filePath("clip.ass"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // More bytes than the header has, so a writer that opened the file without truncating it
        // would leave a tail of x behind and fail the comparison below.
        old.write(QByteArray(5000, 'x'));
        old.close();

        SubtitleWriter writer;
        writer.setVehicleSource([]() { return nullptr; });
        // The recording's name goes in, and the subtitles are expected under the same base name
        // with the suffix .ass.
        writer.startCapturingTelemetry(dir.filePath("clip.ts"));
        // Ticks without a vehicle write nothing.
        QTest::ignoreMessage(QtWarningMsg, "Attempting to capture fact data with no active vehicle!");
        // Long enough for at least one tick. This matters because QtTest fails a case whose
        // announced message never arrives, so the wait also proves that a tick took place.
        QTest::qWait(1300);
        writer.stopCapturingTelemetry();

        QFile file(dir.filePath("clip.ass"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), subtitletest::kHeader);
    }

    // The values named in the value panel's settings, read from a real vehicle: a name
    // the vehicle has no value for is left out of the events, the others stay in order.
    void namesWithoutAValueAreLeftOut()
    {
        VehicleFixture f;
        FakeVehicle fake(3, 1);
        QVERIFY(f.connectVehicle(fake, "subtitles"));
        fake.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(3);
        QVERIFY(vehicle);
        {
            QSettings settings;
            // The unknown name stands between two known ones: were it kept, Heading would not be
            // the second column below.
            settings.setValue("ValuesWidget/large", QStringList({"Vehicle.altitudeAMSL", "Vehicle.noSuchValue"}));
            settings.setValue("ValuesWidget/small", QStringList({"Vehicle.heading"}));
        }
        QTemporaryDir dir;
        SubtitleWriter writer;
        writer.setVehicleSource([vehicle]() { return vehicle; });
        writer.startCapturingTelemetry(dir.filePath("flight.ts"));
        QTest::qWait(1300);
        writer.stopCapturingTelemetry();
        {
            QSettings settings;
            // Removed before the file is checked, since a failing QVERIFY returns at once and
            // would leave the names stored for later cases.
            settings.remove("ValuesWidget");
        }

        QFile file(dir.filePath("flight.ass"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        const QStringList names = lines.filter("{\\an3\\pos(");
        QVERIFY2(names.size() >= 3, qPrintable(lines.join('\n')));
        // Each name is anchored at its bottom right corner by \an3 and ends 10 pixels left of its
        // value's x: 295 for 305, 950 for 960, 1605 for 1615.
        QVERIFY(names[0].endsWith("{\\an3\\pos(295,1075)}Alt (AMSL):"));
        QVERIFY(names[1].endsWith("{\\an3\\pos(950,1075)}Heading:"));
        // With two names left the third column is still written, with nothing after its position
        // tag.
        QVERIFY(names[2].endsWith("{\\an3\\pos(1605,1075)}"));
        const QStringList values = lines.filter("{\\pos(305,1075)}");
        QVERIFY(!values.isEmpty());
        QVERIFY2(values[0].endsWith(" m"), qPrintable(values[0]));
    }

    // Nothing names the subtitles' values: they are those the fly view shows, the
    // operator's Values page when it has a layout, else the fly view's first values.
    void valuesOfTheFlyViewWhenNoneAreNamed_data()
    {
        QTest::addColumn<QStringList>("layout");   // group/fact of the Values page; empty: none stored
        QTest::addColumn<QStringList>("names");
        QTest::newRow("the operator's Values page")
            << QStringList({"Vehicle/Heading", "Vehicle/AltitudeAMSL"}) << QStringList({"Heading:", "Alt (AMSL):"});
        QTest::newRow("nothing stored")
            << QStringList() << QStringList({"Alt (Rel):", "Ground Speed:", "Distance to Home:"});
    }

    void valuesOfTheFlyViewWhenNoneAreNamed()
    {
        QFETCH(QStringList, layout);
        QFETCH(QStringList, names);
        VehicleFixture f;
        FakeVehicle fake(4, 1);
        QVERIFY(f.connectVehicle(fake, "subtitleDefaults"));
        fake.startHeartbeats(100);
        Vehicle* vehicle = f.waitForVehicle(4);
        QVERIFY(vehicle);
        {
            QSettings settings;
            // All three groups are cleared, so that neither named values nor a stored layout can
            // decide the row in which nothing is stored.
            settings.remove("ValuesWidget");
            settings.remove("ValuePageUserSettings2");
            settings.remove("ValuePageDefaultSettings2");
            if (!layout.isEmpty()) {
                settings.beginGroup("ValuePageUserSettings2");
                // The layout is an array of rows that each hold an array of columns, here with a
                // single column. "Vehicle/Heading" at index 0 becomes row 0, column 0 with group
                // "Vehicle" and fact "Heading".
                settings.beginWriteArray("rows");
                for (int row = 0; row < layout.size(); ++row) {
                    settings.setArrayIndex(row);
                    settings.beginWriteArray("columns");
                    settings.setArrayIndex(0);
                    settings.setValue("groupName", layout[row].section('/', 0, 0));
                    settings.setValue("factName", layout[row].section('/', 1));
                    settings.endArray();
                }
                settings.endArray();
                settings.endGroup();
            }
        }
        QTemporaryDir dir;
        SubtitleWriter writer;
        writer.setVehicleSource([vehicle]() { return vehicle; });
        writer.startCapturingTelemetry(dir.filePath("clip.ts"));
        QTest::qWait(1300);
        writer.stopCapturingTelemetry();
        QSettings().remove("ValuePageUserSettings2");

        QFile file(dir.filePath("clip.ass"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        const QStringList nameLines = text.split('\n').filter("{\\an3\\pos(");
        QVERIFY2(nameLines.size() >= 3, qPrintable(text));
        // The names of the first second, column by column.
        QStringList written;
        for (int c = 0; c < 3; ++c) {
            const QString column = nameLines[c].section('}', 1);
            if (!column.isEmpty()) {
                // The separator is a backslash followed by N, the subtitle format's own line
                // break, so splitting the file at real newlines has left it intact.
                written += column.split("\\N");
            }
        }
        for (const QString& name : names) {
            // Only presence is checked: the order of the names and further names beside them are
            // left open.
            QVERIFY2(written.contains(name), qPrintable(written.join('|')));
        }
        const QStringList valueLines = text.split('\n').filter("{\\pos(305,1075)}");
        QVERIFY(!valueLines.isEmpty());
        QVERIFY2(!valueLines[0].endsWith('}'), qPrintable(valueLines[0]));
    }

    void unwritableFileStartsNoCapture()
    {
        SubtitleWriter writer;
        QTest::ignoreMessage(QtWarningMsg, "Unable to write subtitle data to file");
        writer.startCapturingTelemetry("/nonexistent-folder/clip.ts");
    }

    void times_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0:00:00.00";
        QTest::newRow("one second four") << qint64(1004) << "0:00:01.00";
        // Hundredths are cut off, not rounded: 5129 ms gives 5.12, not 5.13.
        QTest::newRow("hundredths") << qint64(5129) << "0:00:05.12";
        QTest::newRow("hours") << qint64(3723456) << "1:02:03.45";
        QTest::newRow("wraps after a day") << qint64(24LL * 3600 * 1000 + 1000) << "0:00:01.00";
    }

    void times()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(SubtitleWriter::formatTime(ms), text);
    }

    void columnsOfNames_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("columns");
        // Columns fill from the left with the count divided by three, rounded up: seven names give
        // 3, 3 and 1, two names give 1, 1 and 0.
        QTest::newRow("seven names") << 7 << QStringList({"n1:\\Nn2:\\Nn3:", "n4:\\Nn5:\\Nn6:", "n7:"});
        QTest::newRow("no names") << 0 << QStringList({"", "", ""});
        QTest::newRow("two names") << 2 << QStringList({"n1:", "n2:", ""});
    }

    void columnsOfNames()
    {
        QFETCH(int, count);
        QFETCH(QStringList, columns);
        QStringList names;
        QStringList values;
        for (int i = 1; i <= count; ++i) {
            names << QString("n%1:").arg(i);
            values << QString("%1.5 m").arg(i);
        }
        const QStringList lines = SubtitleWriter::events(names, values, 1004, "clock").split('\n', Qt::SkipEmptyParts);
        // Three columns of a name line and a value line each, plus the clock line, whatever the
        // count; empty columns are not dropped.
        QCOMPARE(lines.size(), 7);
        const int xs[3] = {305, 960, 1615};
        for (int c = 0; c < 3; ++c) {
            // Name lines sit at even indexes, each followed by its value line. 1004 ms starts the
            // event at 0:00:01.00, and it lasts one second.
            QCOMPARE(lines[2 * c], QString("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\an3\\pos(%1,1075)}%2")
                                       .arg(xs[c] - 10)
                                       .arg(columns[c]));
            QVERIFY(lines[2 * c + 1].startsWith(
                QString("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(%1,1075)}").arg(xs[c])));
        }
        QCOMPARE(lines[6], QString("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,35)}clock"));
        if (count == 7) {
            QVERIFY(lines[1].endsWith("}1.5 m\\N2.5 m\\N3.5 m"));
        }
    }
};

// A core application is enough here: the waits need an event loop but no window system.
QTEST_GUILESS_MAIN(SubtitleWriterTest)
#include "SubtitleWriterTest.moc"
