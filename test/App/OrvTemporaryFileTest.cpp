/*
 * Checks how temporary files are named, placed, kept and protected. QtTest calls init() before
 * each test and each data row, so every run gets its own directory through TMPDIR. Naming is
 * tested with fixed digits, while the other tests open real files and match six random digits by
 * pattern.
 */
#include "OrvTemporaryFile.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

class OrvTemporaryFileTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void nameFromTemplate_data();
    void nameFromTemplate();
    void openCreatesFileThatOutlivesObject();
    void reopenDrawsFreshName();
    void ownerOnly();

private:
    std::unique_ptr<QTemporaryDir> _tmp;
};

void OrvTemporaryFileTest::init()
{
    // Static, so it keeps the value from before the first override; later calls would otherwise
    // read the directory set by the previous run.
    static const QByteArray originalTmp = qgetenv("TMPDIR");
    // The old directory goes and TMPDIR is restored before the new one is made, since
    // QTemporaryDir itself resolves its location through TMPDIR.
    _tmp.reset();
    if (originalTmp.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", originalTmp);
    }
    _tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(_tmp->isValid());
    qputenv("TMPDIR", _tmp->path().toLocal8Bit());
}

void OrvTemporaryFileTest::nameFromTemplate_data()
{
    QTest::addColumn<QString>("fileTemplate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("marker in the middle") << "FlightDataXXXXXX.tlog" << "FlightData123456.tlog";
    // Without a marker the digits go at the very end, after the extension.
    QTest::newRow("no marker") << "FlightData.tlog" << "FlightData.tlog123456";
    QTest::newRow("marker twice") << "aXXXXXXbXXXXXX" << "a123456b123456";
    QTest::newRow("lower-case marker is no marker") << "axxxxxx" << "axxxxxx123456";
    // The first six X are replaced and the seventh stays as text.
    QTest::newRow("seven X") << "aXXXXXXX" << "a123456X";
}

void OrvTemporaryFileTest::nameFromTemplate()
{
    QFETCH(QString, fileTemplate);
    QTEST(OrvTemporaryFile::nameFromTemplate(fileTemplate, QStringLiteral("123456")), "expected");
}

void OrvTemporaryFileTest::openCreatesFileThatOutlivesObject()
{
    QString path;
    {
        OrvTemporaryFile file(QStringLiteral("LogXXXXXX.tlog"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        path = file.fileName();
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(_tmp->path()).absoluteFilePath());
        QVERIFY(QRegularExpression(QStringLiteral("^Log[0-9]{6}\\.tlog$")).match(QFileInfo(path).fileName()).hasMatch());
        QCOMPARE(file.write("abc"), qint64(3));
        file.close();
    }
    // The object has been destroyed by now, so finding the content shows that its destructor
    // leaves the file.
    QFile check(path);
    QVERIFY(check.exists());
    QVERIFY(check.open(QIODevice::ReadOnly));
    QCOMPARE(check.readAll(), QByteArray("abc"));
}

void OrvTemporaryFileTest::reopenDrawsFreshName()
{
    OrvTemporaryFile file(QStringLiteral("ReXXXXXX"));
    QSet<QString> names;
    for (int i = 0; i < 5; i++) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        names.insert(file.fileName());
        file.close();
    }
    // A set drops duplicates, so five entries mean no name was repeated.
    QCOMPARE(names.size(), 5);
    for (const QString& name : names) {
        QVERIFY(QRegularExpression(QStringLiteral("/Re[0-9]{6}$")).match(name).hasMatch());
    }
}

void OrvTemporaryFileTest::ownerOnly()
{
    OrvTemporaryFile file(QStringLiteral("PermXXXXXX"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QFileDevice::Permissions perms = QFileInfo(file.fileName()).permissions();
    QVERIFY(perms & QFileDevice::ReadOwner);
    QVERIFY(!(perms & QFileDevice::ReadOther));
    QVERIFY(!(perms & QFileDevice::ReadGroup));
}

QTEST_GUILESS_MAIN(OrvTemporaryFileTest)
#include "OrvTemporaryFileTest.moc"
