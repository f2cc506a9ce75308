/*
 * Checks the CRC, angle, comparison and clock functions of Orv against results worked out
 * independently. The CRC is compared with a slow bitwise version, small angles with known values,
 * and large ones by their direction on the circle. A test with a _data twin runs once for each row
 * the twin adds, and the others carry their own inputs. The tests share no members, so only the
 * timer that timeBase starts outlives a test.
 */
#include "Orv.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr double kPi = 3.141592653589793;

// Bit-by-bit CRC of the same polynomial, no inversion: the reference for the tables.
uint32_t referenceCrc(const std::vector<unsigned char>& bytes, uint32_t crc)
{
    for (unsigned char b : bytes) {
        crc ^= b;
        // Bits leave at the low end, so the polynomial is applied after a right shift. Byte 0x80
        // with crc 0 shifts seven times down to 1, and the eighth step gives 0xEDB88320.
        for (int bit = 0; bit < 8; bit++) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
    }
    return crc;
}

// Distance between two angles on the circle.
double angularDistance(double a, double b)
{
    // The remainder lies in [-pi, pi], so angles on either side of the seam count as close: 3.1
    // and -3.1 differ by 6.2, which leaves about -0.083 and a distance of 0.083.
    return std::abs(std::remainder(a - b, 2 * kPi));
}

} // namespace

class OrvTest : public QObject
{
    Q_OBJECT

private slots:
    void crc32Check();
    void crc32ZeroLength();
    void crc32MatchesReference_data();
    void crc32MatchesReference();
    void crc32InPieces();
    void limitAngleDInRange_data();
    void limitAngleDInRange();
    void limitAngleLargeMagnitude_data();
    void limitAngleLargeMagnitude();
    void limitAngleNaN();
    void limitAngleFBounds();
    void fuzzyCompare_data();
    void fuzzyCompare();
    void timeBase();
};

void OrvTest::crc32Check()
{
    // The widespread CRC-32, which inverts at the start and the end, gives 0xCBF43926 for these
    // digits. An inversion slipped into Orv::crc32 would therefore fail here.
    const QByteArray digits("123456789");
    QCOMPARE(Orv::crc32(reinterpret_cast<const unsigned char*>(digits.constData()), 9, 0), 0x2DFD2D88u);
}

void OrvTest::crc32ZeroLength()
{
    // With no bytes to read, the start value must come back untouched, whether it is zero or not.
    const unsigned char byte = 0x55;
    QCOMPARE(Orv::crc32(&byte, 0, 0u), 0u);
    QCOMPARE(Orv::crc32(&byte, 0, 0xDEADBEEFu), 0xDEADBEEFu);
}

void OrvTest::crc32MatchesReference_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<uint>("start");
    QTest::addColumn<int>("offset");

    // Lengths around the eight-byte steps, unaligned starts and non-zero start values.
    for (int length : {1, 7, 8, 9, 15, 16, 17, 63, 64, 1000, 4099}) {
        // The u suffix matters: Qt Test checks a cell's type against its column, and "start" is
        // declared as uint.
        QTest::addRow("len %d", length) << length << 0u << 0;
        QTest::addRow("len %d start ffffffff offset 3", length) << length << 0xFFFFFFFFu << 3;
        QTest::addRow("len %d start 12345678 offset 5", length) << length << 0x12345678u << 5;
    }
}

void OrvTest::crc32MatchesReference()
{
    QFETCH(int, length);
    QFETCH(uint, start);
    QFETCH(int, offset);

    // Seeding from the row's own values gives the same bytes on each run, so a failing row can be
    // repeated.
    QRandomGenerator generator(uint(length) * 7919u + start);
    std::vector<unsigned char> storage(size_t(length + offset));
    for (auto& b : storage) {
        b = static_cast<unsigned char>(generator.bounded(256));
    }
    // The tested range ends exactly where the storage ends, with the offset bytes in front of it.
    // The copy gives the reference the same bytes without that lead.
    const std::vector<unsigned char> bytes(storage.begin() + offset, storage.end());

    QCOMPARE(Orv::crc32(storage.data() + offset, unsigned(length), start), referenceCrc(bytes, start));
}

void OrvTest::crc32InPieces()
{
    QByteArray data;
    for (int i = 0; i < 1000; i++) {
        data.append(char(i * 31 + 7));
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const uint32_t whole = Orv::crc32(bytes, unsigned(data.size()), 0);

    // The CRC of the first part is the start value for the second. Splits of 1 and 3 leave the
    // rest unaligned, 8 is one whole step, and 999 leaves a single byte.
    for (int split : {1, 3, 8, 500, 999}) {
        const uint32_t first = Orv::crc32(bytes, unsigned(split), 0);
        QCOMPARE(Orv::crc32(bytes + split, unsigned(data.size() - split), first), whole);
    }
}

void OrvTest::limitAngleDInRange_data()
{
    QTest::addColumn<double>("angle");
    QTest::addColumn<double>("expected");

    QTest::newRow("3pi/2") << 3 * kPi / 2 << -kPi / 2;
    QTest::newRow("-3pi/2") << -3 * kPi / 2 << kPi / 2;
    QTest::newRow("-pi stays") << -kPi << -kPi;
    QTest::newRow("pi stays") << kPi << kPi;
    QTest::newRow("zero") << 0.0 << 0.0;
    QTest::newRow("7pi/2 - two turns") << 7 * kPi / 2 << -kPi / 2;
    // Ten turns come off: 62.8 - 62.83185 is about -0.03185.
    QTest::newRow("just below 20pi") << 62.8 << 62.8 - 10 * 2 * kPi;
    QTest::newRow("just above -20pi") << -62.8 << -62.8 + 10 * 2 * kPi;
}

void OrvTest::limitAngleDInRange()
{
    QFETCH(double, angle);
    QFETCH(double, expected);

    const double result = Orv::limitAngleToPMPId(angle);
    // A plain difference, not a distance on the circle, so returning -pi for the "pi stays" row
    // fails.
    QVERIFY2(std::abs(result - expected) < 1e-12, qPrintable(QString::number(result, 'g', 17)));
    QVERIFY(result >= -kPi && result <= kPi);

    // Compared on the circle because the float version may turn -pi into +pi, which is the same
    // direction.
    const float resultF = Orv::limitAngleToPMPIf(angle);
    QVERIFY2(angularDistance(resultF, expected) < 1e-5, qPrintable(QString::number(resultF, 'g', 9)));
}

void OrvTest::limitAngleLargeMagnitude_data()
{
    QTest::addColumn<double>("angle");

    // No expected value is stored. For 73 the nearest whole number of turns is 12, so the result
    // should be near 73 - 75.398 = -2.398.
    QTest::newRow("73") << 73.0;
    QTest::newRow("-73") << -73.0;
    QTest::newRow("exactly 20pi") << 62.83185307179586;
    QTest::newRow("exactly -20pi") << -62.83185307179586;
    QTest::newRow("21pi (a half turn off with a pi remainder)") << 21 * kPi;
    QTest::newRow("100.5") << 100.5;
    QTest::newRow("-1e4") << -1e4;
    QTest::newRow("123456.789") << 123456.789;
    QTest::newRow("-1e6") << -1e6;
}

void OrvTest::limitAngleLargeMagnitude()
{
    // Whatever the magnitude, the result is the same direction inside [-pi, pi].
    QFETCH(double, angle);

    const double result = Orv::limitAngleToPMPId(angle);
    QVERIFY2(result >= -kPi && result <= kPi, qPrintable(QString::number(result, 'g', 17)));
    // Wider than the 1e-12 used for small angles: neighbouring doubles near 1e6 are already about
    // 1.2e-10 apart.
    QVERIFY2(angularDistance(result, angle) < 1e-9, qPrintable(QString::number(result, 'g', 17)));

    const float resultF = Orv::limitAngleToPMPIf(angle);
    // The float nearest to pi is slightly larger than kPi, so the limits here are floats too.
    // Against kPi a correct result at the bound would fail.
    QVERIFY2(resultF >= -3.1415927f && resultF <= 3.1415927f, qPrintable(QString::number(resultF, 'g', 9)));
    QVERIFY2(angularDistance(resultF, angle) < 1e-5, qPrintable(QString::number(resultF, 'g', 9)));
}

void OrvTest::limitAngleNaN()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(std::isnan(Orv::limitAngleToPMPId(nan)));
    QVERIFY(std::isnan(Orv::limitAngleToPMPIf(nan)));
    // An infinite angle has no direction, so NaN is expected rather than some value in range.
    QVERIFY(std::isnan(Orv::limitAngleToPMPId(std::numeric_limits<double>::infinity())));
}

void OrvTest::limitAngleFBounds()
{
    // The lower bound is inclusive: it moves up by (float) 2 pi; the upper one stays.
    const float fromLower = Orv::limitAngleToPMPIf(-3.1415929794311523);
    // The input is one float step beyond -3.1415927f. Adding 6.2831855 gives about 3.1415925.
    QVERIFY2(std::abs(fromLower - 3.1415925f) < 1e-6f, qPrintable(QString::number(fromLower, 'g', 9)));
    QCOMPARE(Orv::limitAngleToPMPIf(3.1415929794311523), 3.1415929794311523f);
    QCOMPARE(Orv::limitAngleToPMPIf(-1.0), -1.0f);
}

void OrvTest::fuzzyCompare_data()
{
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<bool>("equal");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("nan nan") << nan << nan << true;
    QTest::newRow("nan 1") << nan << 1.0 << false;
    QTest::newRow("1 nan") << 1.0 << nan << false;
    // The tolerance is relative, so nothing but zero equals zero, however small the other value
    // is.
    QTest::newRow("0 1e-300") << 0.0 << 1e-300 << false;
    QTest::newRow("0 0") << 0.0 << 0.0 << true;
    QTest::newRow("0 -0") << 0.0 << -0.0 << true;
    QTest::newRow("1 1+1e-13") << 1.0 << 1.0 + 1e-13 << true;
    QTest::newRow("1 1+1e-11") << 1.0 << 1.0 + 1e-11 << false;
    QTest::newRow("-1e6 -1e6-1e-7") << -1e6 << -1e6 - 1e-7 << true;
    QTest::newRow("opposite signs") << 1.0 << -1.0 << false;
    // Infinity minus infinity is NaN, so a test on the difference alone would miss this case.
    QTest::newRow("inf inf") << inf << inf << true;
    QTest::newRow("inf 1e308") << inf << 1e308 << false;
}

void OrvTest::fuzzyCompare()
{
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(bool, equal);

    QCOMPARE(Orv::fuzzyCompare(a, b), equal);
    // Swapping the arguments must not change the answer, which also covers the tolerance being
    // taken from either one.
    QCOMPARE(Orv::fuzzyCompare(b, a), equal);
}

void OrvTest::timeBase()
{
    const uint64_t before = uint64_t(QDateTime::currentMSecsSinceEpoch());
    const uint64_t ground = Orv::groundTimeMilliseconds();
    const uint64_t after = uint64_t(QDateTime::currentMSecsSinceEpoch());
    QVERIFY(ground >= before && ground <= after);

    const uint64_t usecs = Orv::groundTimeUsecs();
    // The microsecond clock moves in whole milliseconds, so its last three digits are zero.
    QCOMPARE(usecs % 1000, uint64_t(0));
    QVERIFY(usecs / 1000 >= ground);
    QVERIFY(Orv::groundTimeSeconds() >= double(ground) / 1000.0);
    // The wide margin tolerates a slow machine but still catches a result given in milliseconds.
    QVERIFY(Orv::groundTimeSeconds() < double(ground) / 1000.0 + 60.0);

    Orv::initTimer();
    // Boot time counts from initTimer, so that call has to come first. The wait below then sets a
    // lower limit of 20 ms.
    QVERIFY(Orv::bootTimeMilliseconds() < 1000);
    QTest::qWait(20);
    QVERIFY(Orv::bootTimeMilliseconds() >= 20);
}

QTEST_GUILESS_MAIN(OrvTest)
#include "OrvTest.moc"
