/*
 * Checks a handful of small helpers one at a time: a progress record, a coordinate wrapper with a
 * dirty flag, version parsing and comparing, date texts, name demangling, a request header and
 * salt bytes. QtTest calls the private slots in the order they are declared; where a slot has a
 * partner ending in _data, that one fills a table first and the slot then runs once per row,
 * fetching its columns by name. Each test builds its own objects, so none depends on what an
 * earlier one left behind. Expected dates and times come from the system locale and clock rather
 * than from fixed texts.
 */
#include <typeinfo>

#include <QtNetwork/QNetworkRequest>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtTest/QtTest>

#include "Utility/DateUtils.h"
#include "Utility/OrvQGeoCoordinate.h"
#include "Utility/ProgressStatusMetadata.h"
#include "Utility/SoftwareInfo.h"
#include "Utility/UtilHelpers.h"

namespace {

// Sits in the unnamed namespace, so its demangled name carries a namespace prefix whose spelling
// is up to the toolchain; demangle() therefore searches for the bare name only.
struct SomeType {
};

} // namespace

class SmallRecordsTest : public QObject
{
    Q_OBJECT

private slots:
    void progressSettersEmitOnChange_data();
    void progressSettersEmitOnChange();
    void progressRemaining();
    void progressEnumsInQml();

    void coordinateObject();

    void parseOemRelease_data();
    void parseOemRelease();
    void checkVersionGreater_data();
    void checkVersionGreater();

    void relativeDate_data();
    void relativeDate();
    void dateTimeShort();

    void demangle();
    void appendJwtToken();
    void generateSalt();
};

void SmallRecordsTest::progressSettersEmitOnChange_data()
{
    // Doubles as the property name read back at the end of the test, so it must match the record's
    // property exactly, capitals included.
    QTest::addColumn<QString>("setter");
    // Holds the text made by SIGNAL(), with the code character that macro puts in front;
    // QSignalSpy's string constructor needs it to find the signal.
    QTest::addColumn<QByteArray>("signal");

    QTest::newRow("status text") << "statusText" << QByteArray(SIGNAL(statusTextChanged()));
    QTest::newRow("progress id") << "progressID" << QByteArray(SIGNAL(progressIDChanged()));
    // This row and the three after it watch one shared signal, so each also shows that its setter
    // emits it once per change, not once per field.
    QTest::newRow("status code") << "status" << QByteArray(SIGNAL(progressStatusChanged()));
    QTest::newRow("total") << "total" << QByteArray(SIGNAL(progressStatusChanged()));
    QTest::newRow("completed") << "completed" << QByteArray(SIGNAL(progressStatusChanged()));
    QTest::newRow("failed") << "failed" << QByteArray(SIGNAL(progressStatusChanged()));
}

void SmallRecordsTest::progressSettersEmitOnChange()
{
    QFETCH(QString, setter);
    QFETCH(QByteArray, signal);

    ProgressStatusMetadata record(QStringLiteral("task"), ProgressStatusMetadata::Loading);
    QSignalSpy spy(&record, signal.constData());
    auto set = [&](int value) {
        if (setter == QLatin1String("statusText")) {
            record.setStatusText(QString::number(value));
        } else if (setter == QLatin1String("progressID")) {
            record.setProgressID(QString::number(value));
        } else if (setter == QLatin1String("status")) {
            record.setProgressStatusCode(value);
        } else if (setter == QLatin1String("total")) {
            record.setTotal(value);
        } else if (setter == QLatin1String("completed")) {
            record.setCompleted(value);
        } else {
            // Any name not matched above lands here, so a new row in the table needs a branch of
            // its own or it would silently exercise setFailed().
            record.setFailed(value);
        }
    };
    set(1);
    set(1);
    // Two calls with 1 give one signal: the first changes the starting value, the second changes
    // nothing. For the status row this relies on Loading not being 1.
    QCOMPARE(spy.count(), 1);
    set(-1);
    QCOMPARE(spy.count(), 2);
    // Compared as text so that the string properties and the integer ones can share one check. It
    // also shows that a negative value is stored as given, not clamped.
    QCOMPARE(record.property(setter.toLatin1()).toString(), QStringLiteral("-1"));
}

void SmallRecordsTest::progressRemaining()
{
    ProgressStatusMetadata record(QStringLiteral("task"), ProgressStatusMetadata::Error);
    QCOMPARE(int(record.status()), -1);
    QSignalSpy flights(&record, &ProgressStatusMetadata::remainingFlightsChanged);
    QSignalSpy pictures(&record, &ProgressStatusMetadata::remainingPicturesChanged);
    // Pictures start at 0, so passing 0 for them is no change and only the flights signal fires.
    // The next call repeats 3 and moves pictures from 0 to 40, which turns it round.
    record.setRemaining(3, 0);
    QCOMPARE(flights.count(), 1);
    QCOMPARE(pictures.count(), 0);
    record.setRemaining(3, 40);
    QCOMPARE(flights.count(), 1);
    QCOMPARE(pictures.count(), 1);
    QCOMPARE(record.remainingPictures(), 40);
}

void SmallRecordsTest::progressEnumsInQml()
{
    qmlRegisterUncreatableType<ProgressStatusMetadata>("SkyloomTest", 1, 0, "ProgressStatusMetadata",
                                                       QStringLiteral("Reference only"));
    QQmlEngine engine;
    ProgressStatusMetadata percentage(QStringLiteral("a"), ProgressStatusMetadata::Success, nullptr, true,
                                      ProgressStatusMetadata::Percentage);
    // The enumerator starts with a small letter here, while the QML below asks for CurrentVsTotal;
    // the test holds both spellings to the value 1.
    ProgressStatusMetadata counted(QStringLiteral("b"), ProgressStatusMetadata::Error, nullptr, false,
                                   ProgressStatusMetadata::currentVsTotal);
    QQmlComponent component(&engine);
    // The comparisons use ===, so an enum name QML cannot resolve gives undefined and fails
    // instead of being converted to a number that happens to match.
    component.setData("import QtQml 2.15\nimport SkyloomTest 1.0\nQtObject {\n"
                      "  property var a\n  property var b\n"
                      "  property bool aIsPercentage: a.progressType === ProgressStatusMetadata.Percentage\n"
                      "  property bool bIsCounted: b.progressType === ProgressStatusMetadata.CurrentVsTotal && b.progressType === 1\n"
                      "  property bool bIsError: b.status === ProgressStatusMetadata.Error && b.status === -1\n"
                      "}\n",
                      QUrl());
    // Creation is split in two so that a and b are set before completeCreate(); otherwise the
    // bindings would first run against undefined properties and fail reading progressType.
    QScopedPointer<QObject> object(component.beginCreate(engine.rootContext()));
    QVERIFY2(object, qPrintable(component.errorString()));
    object->setProperty("a", QVariant::fromValue(&percentage));
    object->setProperty("b", QVariant::fromValue(&counted));
    component.completeCreate();
    QVERIFY(object->property("aIsPercentage").toBool());
    QVERIFY(object->property("bIsCounted").toBool());
    QVERIFY(object->property("bIsError").toBool());
}

void SmallRecordsTest::coordinateObject()
{
    OrvQGeoCoordinate vertex(QGeoCoordinate(47, 8));
    QSignalSpy coordinate(&vertex, &OrvQGeoCoordinate::coordinateChanged);
    QSignalSpy dirty(&vertex, &DirtyState::dirtyChanged);
    // Two separate spies cannot tell which signal came first, so both handlers append to one list.
    QStringList order;
    connect(&vertex, &OrvQGeoCoordinate::coordinateChanged, this, [&]() { order << QStringLiteral("coordinate"); });
    connect(&vertex, &DirtyState::dirtyChanged, this, [&]() { order << QStringLiteral("dirty"); });

    // Setting an equal coordinate must neither signal nor mark the object dirty.
    vertex.setCoordinate(QGeoCoordinate(47, 8));
    QCOMPARE(coordinate.count(), 0);
    QVERIFY(!vertex.dirty());

    vertex.setCoordinate(QGeoCoordinate(47.5, 8));
    QCOMPARE(coordinate.count(), 1);
    QCOMPARE(coordinate.first().first().value<QGeoCoordinate>(), QGeoCoordinate(47.5, 8));
    QVERIFY(vertex.dirty());
    // Listeners hear of the new coordinate before the dirty flag's change.
    QCOMPARE(order, (QStringList{"coordinate", "dirty"}));

    vertex.setDirty(false);
    vertex.setDirty(false);
    // One signal came from the move to 47.5 and one from the first setDirty(false); the repeated
    // call adds none.
    QCOMPARE(dirty.count(), 2);
    QCOMPARE(QQmlEngine::objectOwnership(&vertex), QQmlEngine::CppOwnership);
}

void SmallRecordsTest::parseOemRelease_data()
{
    QTest::addColumn<QString>("release");
    // An empty text stands for a result without a value, which the test turns into has_value()
    // being false.
    QTest::addColumn<QString>("version"); // empty: nothing

    // Only the part after the last colon counts, and a leading v is dropped: "stable:v2.3.1"
    // becomes "v2.3.1", then "2.3.1".
    QTest::newRow("channel and v") << "stable:v2.3.1" << "2.3.1";
    QTest::newRow("capital V") << "V1.4" << "1.4";
    QTest::newRow("suffix") << "2.3.1-beta" << "2.3.1";
    QTest::newRow("last section") << "oem:beta:3.0" << "3.0";
    QTest::newRow("nothing after colon") << "stable:" << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("empty") << "" << "";
}

void SmallRecordsTest::parseOemRelease()
{
    QFETCH(QString, release);
    QFETCH(QString, version);
    const auto parsed = Version::SoftwareInfo::parseOemRelease(release);
    QCOMPARE(parsed.has_value(), !version.isEmpty());
    if (parsed) {
        QCOMPARE(parsed->toString(), version);
    }
}

void SmallRecordsTest::checkVersionGreater_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("minimum");
    QTest::addColumn<bool>("result");

    // Despite the name, an equal version passes: the check means "at least the minimum".
    QTest::newRow("same") << "2.0.1" << "2.0.1" << true;
    QTest::newRow("older") << "2.0.0" << "2.0.1" << false;
    QTest::newRow("newer minor") << "2.1" << "2.0.5" << true;
    // Segments compare as numbers: 10 is above 9, though as text "2.10.0" sorts before "2.9.0".
    QTest::newRow("numeric, not text order") << "2.10.0" << "2.9.0" << true;
    QTest::newRow("missing segment is older") << "1" << "1.0" << false;
    QTest::newRow("suffix ignored") << "2.3.1-rc" << "2.3.1" << true;
    // Unlike parseOemRelease(), no leading v is dropped here, so "v2.0" yields no segments and
    // ranks below even 0.1.
    QTest::newRow("letter first is empty") << "v2.0" << "0.1" << false;
}

void SmallRecordsTest::checkVersionGreater()
{
    QFETCH(QString, version);
    QFETCH(QString, minimum);
    QFETCH(bool, result);
    QCOMPARE(Version::SoftwareInfo::checkVersionGreater(version, minimum), result);
}

void SmallRecordsTest::relativeDate_data()
{
    QTest::addColumn<QDateTime>("dateTime");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected"); // "%date" for the short date

    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    QTest::newRow("earlier today") << QDateTime(today, QTime(0, 0, 1)) << 7 << "Today";
    // Whole calendar days count, not hours: at 08:00 this time is only about eight hours old and
    // still reads "Yesterday".
    QTest::newRow("yesterday late") << QDateTime(today.addDays(-1), QTime(23, 59)) << 7 << "Yesterday";
    QTest::newRow("three days") << QDateTime(today.addDays(-3), QTime(12, 0)) << 7 << "3 days ago";
    // The limit itself is already outside: with 7, six days is the last age that could be told in
    // days. The next row shows the same edge at 2.
    QTest::newRow("seven days, limit 7") << QDateTime(today.addDays(-7), QTime(12, 0)) << 7 << "%date";
    QTest::newRow("two days, limit 2") << QDateTime(today.addDays(-2), QTime(12, 0)) << 2 << "%date";
}

void SmallRecordsTest::relativeDate()
{
    QFETCH(QDateTime, dateTime);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    const QString text = DateUtils::toRelativeDate(dateTime, limit);
    if (expected == QLatin1String("%date")) {
        QCOMPARE(text, QLocale::system().toString(dateTime.date(), QLocale::ShortFormat));
    } else {
        QCOMPARE(text, expected);
    }
}

void SmallRecordsTest::dateTimeShort()
{
    const QDateTime dateTime(QDate(2024, 3, 9), QTime(14, 5));
    QCOMPARE(DateUtils::toLocaleDateTimeShort(dateTime),
             DateUtils::toLocaleDate(dateTime) + QLatin1Char(' ') + DateUtils::toLocaleTime(dateTime));
    QCOMPARE(DateUtils::toLocaleTime(dateTime), QLocale::system().toString(QTime(14, 5), QLocale::ShortFormat));
}

void SmallRecordsTest::demangle()
{
    const std::string readable = util::demangle(typeid(std::vector<SomeType>).name());
    QVERIFY2(readable.find("std::vector<") == 0, readable.c_str());
    QVERIFY(readable.find("SomeType") != std::string::npos);
    // Text that is no mangled name comes back unchanged rather than empty.
    QCOMPARE(util::demangle("not a mangled name"), std::string("not a mangled name"));
}

void SmallRecordsTest::appendJwtToken()
{
    QNetworkRequest request;
    util::appendJwtToken(request, QString());
    // An empty token must leave the header out altogether, not send it with an empty value.
    QVERIFY(!request.hasRawHeader("Authorization"));
    util::appendJwtToken(request, QStringLiteral("eyJ.token"));
    // The token goes in as it stands, with no scheme word such as "Bearer" before it.
    QCOMPARE(request.rawHeader("Authorization"), QByteArray("eyJ.token"));
}

void SmallRecordsTest::generateSalt()
{
    // Zero and negative lengths both give an empty array.
    QCOMPARE(util::generateSalt(0), QByteArray());
    QCOMPARE(util::generateSalt(-3), QByteArray());
    const QByteArray a = util::generateSalt(16);
    const QByteArray b = util::generateSalt(16);
    QCOMPARE(a.size(), 16);
    // Two equal salts of 16 random bytes would be a chance of 1 in 2^128, so a match means the
    // generator repeats itself.
    QVERIFY(a != b);
    // Bytes cover the whole range, not only printable ones.
    const QByteArray big = util::generateSalt(4096);
    QSet<char> distinct;
    for (char c : big) {
        distinct.insert(c);
    }
    // With 4096 evenly spread bytes each of the 256 values is expected 16 times, so nearly all
    // turn up; printable ASCII alone could give no more than 95.
    QVERIFY(distinct.size() > 200);
}

// Runs on a QCoreApplication without a display, which is enough because the QML used here creates
// a plain QtObject and no visual item.
QTEST_GUILESS_MAIN(SmallRecordsTest)
#include "SmallRecordsTest.moc"
