/*
 * Checks a distance value held in meters: its default and assignment, its text in meters and feet,
 * its arithmetic and its comparisons. Qt Test runs each private slot, and a slot with a _data
 * partner runs once per row of the table that the partner builds. The slots share no state, so
 * each one builds its own distances.
 */
#include "DataTypes/DistanceData.h"

#include <QTest>

#include <cmath>
#include <limits>

class DistanceDataTest : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void texts_data();
    void texts();
    void arithmetic();
    void comparison_data();
    void comparison();
    void nanComparesUnequal();
};

void DistanceDataTest::defaults()
{
    const DistanceData distance;
    QCOMPARE(distance.getData(), 0.0);
    QCOMPARE(QString(DistanceData::INVALID_DISTANCE), QStringLiteral("N/A"));
    QCOMPARE(QString(FEET_UNIT_SYMBOL), QStringLiteral("ft"));

    DistanceData assigned;
    assigned = 12.5;
    QCOMPARE(assigned.getData(), 12.5);
    assigned.setData(-3);
    QCOMPARE(assigned.getData(), -3.0);
}

void DistanceDataTest::texts_data()
{
    QTest::addColumn<double>("meters");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("inMeters");
    QTest::addColumn<QString>("inFeet");

    // A foot is 0.3048 m, so 55 / 0.3048 = 180.446, which two decimals show as 180.45ft.
    QTest::newRow("55") << 55.0 << 2 << "55.00m" << "180.45ft";
    QTest::newRow("33.33456789") << 33.33456789 << 2 << "33.33m" << "109.37ft";
    // Feet must come from the unrounded meters: -14.1193 / 0.3048 gives -46.32, while starting
    // from the displayed -14.12 would give -46.33.
    QTest::newRow("-14.1193") << -14.1193 << 2 << "-14.12m" << "-46.32ft";
    QTest::newRow("20") << 20.0 << 2 << "20.00m" << "65.62ft";
    QTest::newRow("no decimals") << 1234567.4 << 0 << "1234567m" << "4050418ft";
    QTest::newRow("one foot") << 0.3048 << 3 << "0.305m" << "1.000ft";
    QTest::newRow("zero") << 0.0 << 1 << "0.0m" << "0.0ft";
}

void DistanceDataTest::texts()
{
    QFETCH(double, meters);
    QFETCH(int, decimals);
    QFETCH(QString, inMeters);
    QFETCH(QString, inFeet);

    const DistanceData distance(meters);
    QCOMPARE(distance.getInMetersString(decimals), inMeters);
    QCOMPARE(distance.getInFeetString(decimals), inFeet);
}

void DistanceDataTest::arithmetic()
{
    const DistanceData a(10.0);
    const DistanceData b(2.5);

    QCOMPARE((a + b).getData(), 12.5);
    QCOMPARE((a - b).getData(), 7.5);
    QCOMPARE((b - a).getData(), -7.5);
    QCOMPARE((a / b).getData(), 4.0);
    QCOMPARE((a / 4.0).getData(), 2.5);
    QCOMPARE((a + 1.5).getData(), 11.5);
    QCOMPARE((1.5 + a).getData(), 11.5);

    DistanceData c(1.0);
    c += a;
    QCOMPARE(c.getData(), 11.0);
    c -= b;
    QCOMPARE(c.getData(), 8.5);

    // QCOMPARE is fuzzy for doubles, so a rounding error in the last bits of 30.48 / 0.3048 does
    // not fail the check.
    QCOMPARE(DistanceData(30.48).toFeet(), 100.0);
}

void DistanceDataTest::comparison_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("greater");

    QTest::newRow("equal") << 5.0 << 5.0 << true << false << false;
    QTest::newRow("less") << 4.999 << 5.0 << false << true << false;
    QTest::newRow("greater") << 5.001 << 5.0 << false << false << true;
    QTest::newRow("negative") << -1.0 << 0.0 << false << true << false;
}

void DistanceDataTest::comparison()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);
    QFETCH(bool, less);
    QFETCH(bool, greater);

    const DistanceData da(a);
    const DistanceData db(b);
    QCOMPARE(da == db, equal);
    QCOMPARE(da != db, !equal);
    QCOMPARE(da < db, less);
    QCOMPARE(da > db, greater);
    // A plain double on the right has to give the same answers as a wrapped one, so each row
    // serves both forms.
    QCOMPARE(da == b, equal);
    QCOMPARE(da != b, !equal);
    QCOMPARE(da < b, less);
    QCOMPARE(da > b, greater);
}

void DistanceDataTest::nanComparesUnequal()
{
    // NaN follows the IEEE rules through the wrapper: only != holds, even against itself. An
    // operator != that did not negate ==, or a < written as "not >=", would break this.
    const DistanceData nan(std::numeric_limits<double>::quiet_NaN());
    QVERIFY(!(nan == nan));
    QVERIFY(nan != nan);
    QVERIFY(nan != 0.0);
    QVERIFY(!(nan < 1.0));
    QVERIFY(!(nan > 1.0));
}

QTEST_GUILESS_MAIN(DistanceDataTest)
#include "DistanceDataTest.moc"
