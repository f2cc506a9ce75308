#include "FuzzDriver.h"

#include <QtTest>

// The fuzzer's own promises: a seed gives the same inputs again (a failure is replayed
// from the seed alone), no input grows past its target's bound, and the parts of an
// input come apart as they were joined.
class FuzzDriverTest : public QObject
{
    Q_OBJECT

private slots:
    void sameSeedSameInputs();
    void inputsKeepTheirBound_data();
    void inputsKeepTheirBound();
    void partsRoundTrip_data();
    void partsRoundTrip();
    void jsonNesting_data();
    void jsonNesting();

private:
    static QList<QByteArray> _inputs(quint64 seed, int count, int maxBytes);
};

QList<QByteArray> FuzzDriverTest::_inputs(quint64 seed, int count, int maxBytes)
{
    const QList<QByteArray> pool = { "<kml><Point><coordinates>8,47</coordinates></Point></kml>", QByteArray(300, 'x') };
    const QList<QByteArray> dictionary = { "<Folder>", "</Folder>", QByteArray("\x00\xff", 2) };
    Fuzz::Random random(seed);
    QList<QByteArray> out;
    for (int i = 0; i < count; ++i) {
        out << Fuzz::mutate(pool.at(static_cast<int>(random.below(2))), pool, dictionary, maxBytes, random);
    }
    return out;
}

void FuzzDriverTest::sameSeedSameInputs()
{
    const QList<QByteArray> first = _inputs(42, 2000, 4096);
    QCOMPARE(_inputs(42, 2000, 4096), first);
    const QList<QByteArray> other = _inputs(43, 2000, 4096);
    QVERIFY(other != first);
    // The inputs do differ from each other: the mutations are not a few fixed ones.
    QVERIFY(QSet<QByteArray>(first.begin(), first.end()).size() > 1500);
}

void FuzzDriverTest::inputsKeepTheirBound_data()
{
    QTest::addColumn<int>("maxBytes");
    QTest::newRow("below the seeds' size") << 100;
    QTest::newRow("a little above") << 400;
    QTest::newRow("far above") << 65536;
}

void FuzzDriverTest::inputsKeepTheirBound()
{
    QFETCH(int, maxBytes);
    for (const QByteArray& input : _inputs(7, 5000, maxBytes)) {
        QVERIFY2(input.size() <= maxBytes, qPrintable(QString::number(input.size())));
    }
}

void FuzzDriverTest::partsRoundTrip_data()
{
    QTest::addColumn<QList<QByteArray>>("parts");
    QTest::newRow("three") << QList<QByteArray>{ QByteArray("shp\0bytes", 9), "shx", "GEOGCS[]" };
    QTest::newRow("empty ones") << QList<QByteArray>{ QByteArray(), "shx", QByteArray() };
}

void FuzzDriverTest::partsRoundTrip()
{
    QFETCH(QList<QByteArray>, parts);
    QCOMPARE(Fuzz::splitParts(Fuzz::joinParts(parts), parts.size()), parts);
    // A separator lost to a mutation leaves the missing parts empty.
    QCOMPARE(Fuzz::splitParts(parts.first(), 3).size(), 3);
}

void FuzzDriverTest::jsonNesting_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("depth");
    QTest::newRow("flat") << QByteArray(R"({"a":1})") << 1;
    QTest::newRow("nested") << QByteArray(R"({"a":[{"b":[]}]})") << 4;
    QTest::newRow("brackets in strings") << QByteArray(R"({"a":"[[[{{\"[["})") << 1;
    QTest::newRow("unbalanced") << QByteArray("]]]][[") << 2;
}

void FuzzDriverTest::jsonNesting()
{
    QFETCH(QByteArray, json);
    QFETCH(int, depth);
    QCOMPARE(Fuzz::jsonNesting(json), depth);
}

QTEST_GUILESS_MAIN(FuzzDriverTest)
#include "tst_FuzzDriver.moc"
