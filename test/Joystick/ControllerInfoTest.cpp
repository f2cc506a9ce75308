/*
 * Checks how a ControllerInfo takes its three strings from an info.json in the Documents folder,
 * when it signals a change and when it counts as valid. HOME is pointed at a temporary folder
 * before the first test, and the file is removed before each test and data row, so every case
 * starts with no file. A test writes the file, calls getInfo() and then compares the properties
 * and the signal count.
 */
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include "Joystick/ControllerInfo.h"

class ControllerInfoTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void readsOnceAndEmitsOnChange();
    void incompleteOrBrokenFile_data();
    void incompleteOrBrokenFile();
    void validityAndJson();

private:
    void writeInfo(const QByteArray& content);
    QString infoPath() const;

    QTemporaryDir _home;
};

void ControllerInfoTest::initTestCase()
{
    QVERIFY(_home.isValid());
    // Has to come before the first infoPath(), because the Documents folder is looked up from the
    // environment on each call.
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", _home.filePath(QStringLiteral("Documents")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

QString ControllerInfoTest::infoPath() const
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("info.json"));
}

void ControllerInfoTest::init()
{
    QFile::remove(infoPath());
}

void ControllerInfoTest::writeInfo(const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(infoPath()).absolutePath()));
    // Stops before anything is written if the Documents folder resolved outside the temporary
    // home, so a real info.json is never overwritten.
    QVERIFY2(infoPath().startsWith(_home.path()), qPrintable(infoPath()));
    // The file is closed and flushed when this local goes out of scope, so a getInfo() right after
    // the call reads the full content.
    QFile file(infoPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void ControllerInfoTest::readsOnceAndEmitsOnChange()
{
    writeInfo(R"({"serial_number":"SN123","vendor_name":"Acme","model_name":"Pad 7","other":1})");
    ControllerInfo info;
    QSignalSpy changed(&info, &ControllerInfo::controllerInfoChanged);
    info.getInfo();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(info.serialNumber(), QStringLiteral("SN123"));
    QCOMPARE(info.vendorName(), QStringLiteral("Acme"));
    QCOMPARE(info.modelName(), QStringLiteral("Pad 7"));
    QVERIFY(info.isValid());

    // The same content read again changes no property, so the count stays at 1. The first read
    // changed three properties and still gave one signal.
    info.getInfo();
    QCOMPARE(changed.count(), 1);

    writeInfo(R"({"serial_number":"SN124","vendor_name":"Acme","model_name":"Pad 8"})");
    info.getInfo();
    QCOMPARE(changed.count(), 2);
    QCOMPARE(info.modelName(), QStringLiteral("Pad 8"));
}

void ControllerInfoTest::incompleteOrBrokenFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("warning");

    QTest::newRow("vendor missing") << QByteArray(R"({"serial_number":"SN9","model_name":"M"})")
                                    << "Error json does not contains all the required keys, returning";
    QTest::newRow("not json") << QByteArray("{") << "Error json is empty, returning";
    QTest::newRow("no file") << QByteArray() << "Error json is empty, returning";
}

void ControllerInfoTest::incompleteOrBrokenFile()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, warning);

    writeInfo(R"({"serial_number":"SN1","vendor_name":"V","model_name":"M"})");
    ControllerInfo info;
    info.getInfo();
    QVERIFY(info.isValid());

    // The empty content of the "no file" row means the file is deleted, not written empty.
    if (content.isEmpty()) {
        QFile::remove(infoPath());
    } else {
        writeInfo(content);
    }
    QSignalSpy changed(&info, &ControllerInfo::controllerInfoChanged);
    // Must be set before the call that warns. The test also fails if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(warning)));
    info.getInfo();
    QCOMPARE(changed.count(), 0);
    // A rejected file changes nothing, not even the keys it has: "vendor missing" carries SN9, yet
    // SN1 stays.
    QCOMPARE(info.serialNumber(), QStringLiteral("SN1"));
    QCOMPARE(info.vendorName(), QStringLiteral("V"));
}

void ControllerInfoTest::validityAndJson()
{
    ControllerInfo info;
    QVERIFY(!info.isValid());
    const QJsonObject empty = info.toJson();
    QCOMPARE(empty.keys(), (QStringList{"model_name", "serial_number", "vendor_name"}));
    QCOMPARE(empty.value(QStringLiteral("model_name")).toString(), QString());

    // All three keys are present here, but one empty value is enough to make the info invalid.
    writeInfo(R"({"serial_number":"S","vendor_name":"V","model_name":""})");
    info.getInfo();
    QVERIFY(!info.isValid());

    QJsonObject object{{QStringLiteral("k"), QStringLiteral("x")}};
    QString target = QStringLiteral("x");
    // The result tells whether the target was changed: an equal value and a missing key both give
    // false.
    QVERIFY(!info.updateProperty(object, QStringLiteral("k"), target));
    QVERIFY(!info.updateProperty(object, QStringLiteral("absent"), target));
    object.insert(QStringLiteral("k"), QStringLiteral("y"));
    QVERIFY(info.updateProperty(object, QStringLiteral("k"), target));
    QCOMPARE(target, QStringLiteral("y"));

    const QJsonDocument roundTrip = QJsonDocument::fromJson(info.toByteArray());
    QCOMPARE(roundTrip.object(), info.toJson());
}

QTEST_GUILESS_MAIN(ControllerInfoTest)
#include "ControllerInfoTest.moc"
