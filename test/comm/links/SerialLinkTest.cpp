/*
 * Drives a SerialLink through connecting, sending, receiving, reconfiguring and failing, and
 * checks the signals it emits. The first end of a pseudo-terminal pair is the link's port, and the
 * test itself plays the vehicle on the second. Each test gets a fresh host and pair from init()
 * and builds its link with makeLink(). Signal spies are set up before the call under test, because
 * many of the signals are emitted before that call returns. The tests that open a working port
 * need socat on the machine.
 */
#include "PtyPair.h"
#include "SerialLink.h"
#include "TestLinkHost.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// The serial link over a pseudo-terminal pair made by socat.
class SerialLinkTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectsAndCarriesBytes();
    void openErrorsAreReported_data();
    void openErrorsAreReported();
    void writeToClosedPortIsReported();
    void updateSettingsReconfiguresOpenPort();
    void portErrors_data();
    void portErrors();

private:
    SerialLink* makeLink(const QString& portName);

    TestLinkHost*                       _host = nullptr;
    QSharedPointer<LinkConfiguration>   _config;
    // Points into the object that _config owns, so it is valid only until _config is reset.
    SerialConfiguration*                _serialConfig = nullptr;
    PtyPair*                            _pty = nullptr;
};

void SerialLinkTest::init()
{
    _host = new TestLinkHost;
    _pty = new PtyPair;
}

void SerialLinkTest::cleanup()
{
    // Runs after the test function has returned, so the link in its scoped pointer is already gone
    // when the pair, the configuration and the host are removed.
    delete _pty;
    _pty = nullptr;
    _config.reset();
    delete _host;
    _host = nullptr;
}

// The caller owns the returned link. The shared pointer takes over the configuration, and the raw
// pointer is kept for the setters that only the serial type has.
SerialLink* SerialLinkTest::makeLink(const QString& portName)
{
    _serialConfig = new SerialConfiguration(QStringLiteral("serial test"));
    _serialConfig->setPortName(portName);
    _config.reset(_serialConfig);
    return new SerialLink(_config);
}

void SerialLinkTest::connectsAndCarriesBytes()
{
    QVERIFY(_pty->start());
    QScopedPointer<SerialLink> link(makeLink(_pty->paths.at(0)));
    QSignalSpy connectedSpy(link.data(), &LinkInterface::connected);
    QSignalSpy updateSpy(link.data(), &LinkInterface::communicationUpdate);
    QSignalSpy bytesSpy(link.data(), &LinkInterface::bytesReceived);
    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);

    QVERIFY(link->_connect());
    QVERIFY(link->isConnected());
    // No event loop has run since _connect(), so both signals must have been emitted inside it.
    QCOMPARE(connectedSpy.count(), 1);
    QCOMPARE(updateSpy.count(), 1);
    QCOMPARE(updateSpy.at(0).at(0).toString(), QStringLiteral("serial test"));
    QCOMPARE(updateSpy.at(0).at(1).toString(), QStringLiteral("Opened port!"));
    // No test baud rate was set, so this is the configuration's default.
    QCOMPARE(link->_port->baudRate(), 57600);

    QSerialPort peer(_pty->paths.at(1));
    QVERIFY(peer.open(QIODevice::ReadWrite));
    // The length is given because the last byte is zero; without it the text would end after two
    // bytes.
    peer.write("\xfe\x09\x00", 3);
    QVERIFY(peer.waitForBytesWritten(1000));
    QTRY_VERIFY(!bytesSpy.isEmpty());
    QByteArray received;
    // A serial port may deliver data in pieces, so the data argument of each signal is joined
    // before comparing.
    for (const QList<QVariant>& args : bytesSpy) {
        received += args.at(1).toByteArray();
    }
    QCOMPARE(received, QByteArray("\xfe\x09\x00", 3));

    link->writeBytesThreadSafe("to vehicle", 10);
    QCOMPARE(sentSpy.count(), 1);
    // The link's port writes from the event loop, so the peer is read without blocking it.
    QByteArray got;
    // The macro evaluates its expression again and again while it runs the event loop, so each try
    // adds what has newly arrived to got.
    QTRY_COMPARE((got += peer.readAll()), QByteArray("to vehicle"));

    link->_disconnect();
    QVERIFY(!link->isConnected());
}

void SerialLinkTest::openErrorsAreReported_data()
{
    QTest::addColumn<QString>("portName");
    QTest::newRow("missing port") << QStringLiteral("/dev/skyloom-no-such-port");
    // A marker, not a path: the temporary folder exists only while the test function runs, so its
    // path is put in there.
    QTest::newRow("not a device") << QStringLiteral("DIRECTORY");
}

void SerialLinkTest::openErrorsAreReported()
{
    QFETCH(QString, portName);
    QTemporaryDir dir;
    if (portName == QLatin1String("DIRECTORY")) {
        portName = dir.path();
    }
    QScopedPointer<SerialLink> link(makeLink(portName));
    QSignalSpy updateSpy(link.data(), &LinkInterface::communicationUpdate);
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    QSignalSpy connectedSpy(link.data(), &LinkInterface::connected);

    QElapsedTimer timer;
    timer.start();
    QVERIFY(!link->_connect());
    // The waits add up to 750 ms; the limit of 700 allows for timers that end a little early.
    QVERIFY(timer.elapsed() >= 700);        // three attempts with a 250 ms wait after each
    QVERIFY(!link->isConnected());
    QCOMPARE(connectedSpy.count(), 0);

    // The attempts are not reported one by one; a single update and a single error follow the last
    // of them.
    QCOMPARE(updateSpy.count(), 1);
    const QString update = updateSpy.at(0).at(1).toString();
    QVERIFY2(update.startsWith(QStringLiteral("Error opening port: ")), qPrintable(update));
    // The reason comes from the system and differs between the rows, so it is cut out of the
    // update and then expected at the end of the error text.
    const QString detail = update.mid(QStringLiteral("Error opening port: ").size());
    QVERIFY(!detail.isEmpty());

    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(errorSpy.at(0).at(0).toString(), QStringLiteral("Link Error"));
    QCOMPARE(errorSpy.at(0).at(1).toString(),
             QStringLiteral("Error on link serial test. Error connecting: Could not create port. %1").arg(detail));
}

void SerialLinkTest::writeToClosedPortIsReported()
{
    QVERIFY(_pty->start());
    QScopedPointer<SerialLink> link(makeLink(_pty->paths.at(0)));
    QVERIFY(link->_connect());
    link->_disconnect();

    // Created after the disconnect, so the spies count only what the write causes.
    QSignalSpy errorSpy(link.data(), &LinkInterface::communicationError);
    QSignalSpy sentSpy(link.data(), &LinkInterface::bytesSent);
    QTest::ignoreMessage(QtWarningMsg, "Serial port not writeable");
    link->writeBytesThreadSafe("lost", 4);
    QCOMPARE(sentSpy.count(), 0);
    QCOMPARE(errorSpy.count(), 1);
    QCOMPARE(errorSpy.at(0).at(1).toString(),
             QStringLiteral("Error on link serial test. Could not send data - link serial test is disconnected!"));
}

void SerialLinkTest::updateSettingsReconfiguresOpenPort()
{
    QVERIFY(_pty->start());
    QScopedPointer<SerialLink> link(makeLink(_pty->paths.at(0)));
    QVERIFY(link->_connect());
    _serialConfig->setBaud(115200);
    QCOMPARE(link->_port->baudRate(), 57600);       // not before updateSettings
    // The open port takes the new rate before this call returns, as no events are processed
    // between it and the check.
    _serialConfig->updateSettings();
    QCOMPARE(link->_port->baudRate(), 115200);
    link->_disconnect();
}

void SerialLinkTest::portErrors_data()
{
    // The error travels as a plain int, which needs no meta-type declaration, and is cast back for
    // the call.
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("removals");
    QTest::newRow("resource")   << int(QSerialPort::ResourceError) << 1;
    QTest::newRow("framing")    << int(QSerialPort::FramingError) << 0;
    QTest::newRow("parity")     << int(QSerialPort::ParityError) << 0;
    QTest::newRow("no error")   << int(QSerialPort::NoError) << 0;
}

void SerialLinkTest::portErrors()
{
    QFETCH(int, error);
    QFETCH(int, removals);
    // The port is never opened here; linkError() is called directly, as if the port had reported
    // the error.
    QScopedPointer<SerialLink> link(makeLink(QStringLiteral("/dev/null")));
    QSignalSpy removedSpy(link.data(), &LinkInterface::connectionRemoved);
    // Announced for the resource error alone, because an expected message that does not come fails
    // the test.
    if (removals) {
        QTest::ignoreMessage(QtWarningMsg, "Serial port resource error, removing link");
    }
    link->linkError(static_cast<QSerialPort::SerialPortError>(error));
    QCOMPARE(removedSpy.count(), removals);
    if (removals) {
        // The signal carries the link itself, so a receiver can tell which one to remove.
        QCOMPARE(removedSpy.at(0).at(0).value<LinkInterface*>(), link.data());
    }
}

QTEST_GUILESS_MAIN(SerialLinkTest)
#include "SerialLinkTest.moc"
