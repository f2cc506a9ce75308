/*
 * Counts answers and real listings separately to show when the scanner reuses its last result. A
 * temporary folder takes the place of the device folder that is watched for changes, while the
 * ports listed are those of the machine. Answers come through the event loop, so the tests must
 * wait for them.
 */
#include "SerialPortScanner.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The port listing of the auto-connect pass: made on the scanner's thread and
// answered after the request returned, repeated only when the device folder changed.
class SerialPortScannerTest : public QObject
{
    Q_OBJECT

private slots:
    void listsTheMachinesPortsAfterReturning();
    void requestWhileListingIsAnsweredByIt();
    void unchangedDevicesAnsweredFromLastListing();
    void unwatchableFolderListsEveryTime();

private:
    static QStringList locations(const QList<QSerialPortInfo>& ports)
    {
        QStringList list;
        for (const QSerialPortInfo& port : ports) {
            list << port.systemLocation();
        }
        return list;
    }
    // Asks once and waits for the answer; the ports' locations.
    static QStringList ask(SerialPortScanner& scanner)
    {
        // Tells a timeout apart from an answer with no ports, which would be an empty list.
        QStringList answer{ QStringLiteral("<no answer>") };
        QMetaObject::Connection c = connect(&scanner, &SerialPortScanner::portsScanned,
                                            [&answer](const QList<QSerialPortInfo>& ports) { answer = locations(ports); });
        QSignalSpy spy(&scanner, &SerialPortScanner::portsScanned);
        scanner.requestScan();
        spy.wait(5000);
        // The lambda writes to a local variable, so it must be disconnected before this function
        // returns.
        disconnect(c);
        return answer;
    }
};

void SerialPortScannerTest::listsTheMachinesPortsAfterReturning()
{
    QTemporaryDir devices;
    SerialPortScanner scanner(nullptr, devices.path());
    QStringList answer;
    connect(&scanner, &SerialPortScanner::portsScanned, [&answer](const QList<QSerialPortInfo>& ports) { answer = locations(ports); });
    QSignalSpy spy(&scanner, &SerialPortScanner::portsScanned);
    scanner.requestScan();
    QCOMPARE(spy.count(), 0);
    QVERIFY(scanner.scanning());
    QVERIFY(spy.wait(5000));
    QVERIFY(!scanner.scanning());
    // Holds on a machine without serial ports too, where both lists are empty.
    QCOMPARE(answer, locations(QSerialPortInfo::availablePorts()));
    QCOMPARE(scanner.listings(), 1);
}

void SerialPortScannerTest::requestWhileListingIsAnsweredByIt()
{
    QTemporaryDir devices;
    SerialPortScanner scanner(nullptr, devices.path());
    QSignalSpy spy(&scanner, &SerialPortScanner::portsScanned);
    scanner.requestScan();
    scanner.requestScan();
    scanner.requestScan();
    QVERIFY(spy.wait(5000));
    // Gives a second or third answer time to show up before the count is checked.
    QTest::qWait(100);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(scanner.listings(), 1);
}

void SerialPortScannerTest::unchangedDevicesAnsweredFromLastListing()
{
    QTemporaryDir devices;
    SerialPortScanner scanner(nullptr, devices.path());
    const QStringList first = ask(scanner);
    QCOMPARE(scanner.listings(), 1);
    // Each request is still answered, but the number of listings stays at one.
    QCOMPARE(ask(scanner), first);
    QCOMPARE(ask(scanner), first);
    QCOMPARE(scanner.listings(), 1);

    // A device node comes: the next request lists again.
    QFile node(devices.filePath(QStringLiteral("ttyACM7")));
    QVERIFY(node.open(QIODevice::WriteOnly));
    node.close();
    // The notice of the changed folder arrives through the event loop, so the first requests may
    // still get the old result. The comma expression asks again on each try until a second listing
    // has been made.
    QTRY_VERIFY_WITH_TIMEOUT((ask(scanner), scanner.listings() == 2), 5000);
    // The new node is an ordinary file in the watched folder, not a port of the machine, so the
    // ports are the same as before.
    QCOMPARE(ask(scanner), first);
    QCOMPARE(scanner.listings(), 2);
}

void SerialPortScannerTest::unwatchableFolderListsEveryTime()
{
    // A folder that does not exist cannot be watched, so the scanner can't know that nothing
    // changed and lists for each request.
    SerialPortScanner scanner(nullptr, QStringLiteral("/no/such/device/folder"));
    ask(scanner);
    ask(scanner);
    QCOMPARE(scanner.listings(), 2);
}

QTEST_GUILESS_MAIN(SerialPortScannerTest)
#include "SerialPortScannerTest.moc"
