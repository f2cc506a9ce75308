/*
 * Builds firmware files byte by byte and runs the peers a firmware upgrade talks to, so tests need
 * neither a board nor an outside network. Image bytes pass from patternImage() through
 * px4Document() or ihxRecord() to writeFile(), and the code under test loads the result.
 * FakeBootloader must be started before its port path is used; it reports back through a log and a
 * flash dump on disk, read afresh on every call. PortBench and TestFirmwareHost install themselves
 * in program-wide hooks when constructed and clear them when destroyed, so only one of each can be
 * in effect at a time.
 */
#pragma once

// Pieces the firmware tests share: firmware files made on the spot, the fake bootloader
// (a Python program on one end of a socat pty pair), a loopback HTTP server standing in for
// the build servers, and page items that take the controller's log and progress.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QQuickItem>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <zlib.h>

#include "../comm/links/PtyPair.h"
#include "FirmwareUpgradeHost.h"
#include "PX4FirmwareUpgradeThread.h"

namespace firmwaretest {

// Yields a bare zlib stream. qCompress() would put a four-byte length in front of it, which a
// plain zlib reader does not expect.
inline QByteArray zlibCompress(const QByteArray& data)
{
    uLongf length = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<int>(length), '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.constData()),
             static_cast<uLong>(data.size()));
    // compress() has put the real length into this variable; without the cut, the unused zero
    // bytes would be encoded into the document too.
    out.resize(static_cast<int>(length));
    return out;
}

// Bytes that vary, so a misplaced chunk shows.
inline QByteArray patternImage(int size, int seed = 7)
{
    QByteArray image(size, '\0');
    // Unsigned arithmetic wraps by definition, so a seed gives the same bytes on every platform.
    // The multiplier is odd, so different seeds start from different states.
    uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        // The low byte of such a generator repeats every 256 steps, which would hide a chunk
        // displaced by 256 bytes; bits 16 to 23 repeat far later.
        image[i] = static_cast<char>(x >> 16);
    }
    return image;
}

// The defaults describe a document for board 9 with no metadata; a test changes just the field it
// is about.
struct Px4Options {
    int     boardId = 9;
    int     declaredSize = -1;       ///< -1: the real size
    // The text from the image key up to the opening quote of its value, kept adjustable so that a
    // test can drop the blank after the colon.
    QString imageSeparator = QStringLiteral("\"image\": \"");
    QByteArray parameterXml;
    QByteArray airframeXml;
};

// A ".px4" document as the build servers publish it: JSON with the zlib-compressed image.
inline QByteArray px4Document(const QByteArray& image, const Px4Options& options = {})
{
    // Only a negative value means the real size, so 0 can be declared as such. The whole image is
    // packed either way: declaring 500 for 1001 bytes gives a document that contradicts itself.
    const int size = options.declaredSize >= 0 ? options.declaredSize : image.size();
    QByteArray doc = "{\n\"board_id\": " + QByteArray::number(options.boardId) + ",\n\"magic\": \"PX4FWv1\",\n";
    // The size written is that of the unpacked data, not of the base64 text. Each blob ends in a
    // comma, so something must follow it.
    const auto addBlob = [&doc](const char* key, const QByteArray& data) {
        doc += QByteArray("\"") + key + "_size\": " + QByteArray::number(data.size()) + ",\n";
        doc += QByteArray("\"") + key + "\": \"" + zlibCompress(data).toBase64() + "\",\n";
    };
    if (!options.parameterXml.isEmpty()) {
        addBlob("parameter_xml", options.parameterXml);
    }
    if (!options.airframeXml.isEmpty()) {
        addBlob("airframe_xml", options.airframeXml);
    }
    doc += "\"image_size\": " + QByteArray::number(size) + ",\n";
    // The image goes last and without a comma, which closes the JSON properly whichever blobs came
    // before.
    doc += options.imageSeparator.toLatin1() + zlibCompress(image).toBase64() + "\"\n}\n";
    return doc;
}

// Replaces what the path held before. The folder must exist already, since QFile does not create
// it; a failed open or a short write gives false.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A missing file reads as empty. FakeBootloader::log() relies on this while the script has not yet
// created its log.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One Intel-hex record with its checksum (or a wrong one).
inline QByteArray ihxRecord(int type, int address, const QByteArray& data, bool badChecksum = false)
{
    QByteArray bytes;
    // The count is a single byte, so a record carries at most 255 data bytes.
    bytes.append(static_cast<char>(data.size()));
    bytes.append(static_cast<char>(address >> 8));
    bytes.append(static_cast<char>(address & 0xff));
    bytes.append(static_cast<char>(type));
    bytes.append(data);
    uint8_t sum = 0;
    for (char c : std::as_const(bytes)) {
        sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    }
    // The two's complement makes all bytes of the record add up to 0 modulo 256. An end record
    // holds 00 00 00 01, the sum is 1 and the checksum FF, giving ":00000001FF".
    uint8_t checksum = static_cast<uint8_t>(0x100 - sum);
    if (badChecksum) {
        // XOR with a nonzero constant changes the byte whatever it was, so the checksum is certain
        // to be wrong.
        checksum ^= 0x5a;
    }
    bytes.append(static_cast<char>(checksum));
    return ":" + bytes.toHex().toUpper() + "\n";
}

// The fake bootloader on one end of a pty pair; the program under test opens portPath().
class FakeBootloader
{
public:
    ~FakeBootloader() { stop(); }

    // Returns true only once the script has logged READY, so the caller can open the other end at
    // once. Launch and READY have 5 s each; after a failure the destructor clears up whatever was
    // started.
    bool start(const QStringList& arguments, const QString& workDir)
    {
        if (!_pty.start()) {
            return false;
        }
        // The object's address keeps the files of fakes living at the same time in one folder
        // apart.
        _log = QDir(workDir).filePath(QStringLiteral("bootloader-%1.log").arg(reinterpret_cast<quintptr>(this)));
        _dump = QDir(workDir).filePath(QStringLiteral("flash-%1.bin").arg(reinterpret_cast<quintptr>(this)));
        // An address can be used again by a later fake; its old log would already contain READY
        // and end the wait below too early.
        QFile::remove(_log);
        QFile::remove(_dump);
        _process.setProgram(QStringLiteral("python3"));
        _process.setArguments(QStringList { QStringLiteral(SKYLOOM_FAKE_BOOTLOADER), QStringLiteral("--port"), _pty.paths.at(0),
                                            QStringLiteral("--log"), _log, QStringLiteral("--dump"), _dump }
                              + arguments);
        _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process.start();
        if (!_process.waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (!log().contains(QStringLiteral("READY"))) {
            if (timer.elapsed() > 5000) {
                return false;
            }
            // Keeps the event loop running between polls instead of blocking the thread.
            QTest::qWait(20);
        }
        return true;
    }

    // Can be called repeatedly. The process goes before the pty it has open; log and dump stay on
    // disk.
    void stop()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(2000);
        }
        _pty.stop();
    }

    QString portPath() const { return _pty.paths.value(1); }
    QStringList log() const { return QString::fromLatin1(readFile(_log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
    QByteArray flash() const { return readFile(_dump); }

    // The pty as a flashable board of the given class.
    FirmwareUpgradePort port(int boardType = 0, const QString& name = QStringLiteral("PX4 FMU V2")) const
    {
        FirmwareUpgradePort p;
        p.portName = QFileInfo(portPath()).fileName();
        p.systemLocation = portPath();
        p.description = name;
        p.manufacturer = QStringLiteral("Test bench");
        p.boardType = boardType;
        p.boardName = name;
        p.canFlash = true;
        return p;
    }

private:
    PtyPair _pty;
    QProcess _process;
    QString _log;
    QString _dump;
};

// A loopback HTTP/1.0 server with fixed answers per path; everything else is 404.
class HttpServer : public QObject
{
public:
    HttpServer()
    {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting clients, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { _serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort()); }
    // The key is compared with the path exactly as the request line has it, leading slash
    // included. A second call for a path replaces its body.
    void set(const QString& path, const QByteArray& body) { _files[path] = body; }
    // The file and its published SHA-256 beside it.
    void publish(const QString& path, const QByteArray& body)
    {
        set(path, body);
        set(path + QStringLiteral(".sha256"), QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex() + "  firmware\n");
    }
    // Paths in order of arrival, those answered with 404 included.
    QStringList requests;

private:
    void _serve(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so its bytes are gathered per socket until the blank
        // line that ends the header.
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        // "GET /a.px4 HTTP/1.1" gives "/a.px4"; a first line without a second word gives an empty
        // path.
        const QString path = QString::fromLatin1(buffer.left(buffer.indexOf("\r\n")).split(' ').value(1));
        // This ends the life of what the buffer reference points to, so the path has to be taken
        // out before.
        _buffers.remove(socket);
        requests.append(path);
        const bool found = _files.contains(path);
        const QByteArray body = found ? _files.value(path) : QByteArray("not here");
        socket->write(QByteArray("HTTP/1.0 ") + (found ? "200 OK" : "404 Not Found") + "\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the pending bytes are written, and the disconnected signal then
        // deletes the socket.
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    QHash<QString, QByteArray> _files;
    QHash<QTcpSocket*, QByteArray> _buffers;
};

// The page's rich-text status area and its progress bar.
class StatusLogItem : public QQuickItem
{
    Q_OBJECT
public:
    // QML functions appear to C++ with QVariant arguments and result; the same shape here lets a
    // call by name find this item's method.
    Q_INVOKABLE QVariant append(const QVariant& line)
    {
        lines.append(line.toString());
        return QVariant();
    }
    QStringList lines;
};

class ProgressBarItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue)
public:
    double value() const { return values.isEmpty() ? 0.0 : values.last(); }
    // Appends rather than overwrites, so a test can check the whole course of the progress and not
    // just its end.
    void setValue(double v) { values.append(v); }
    QList<double> values;
};

// The ports the scan sees, changed by the test while the scan runs.
class PortBench
{
public:
    PortBench()
    {
        PX4FirmwareUpgradeThreadController::setPortLister([this] {
            // The lister may run on another thread than plug() and unplug(); the list is copied
            // under the lock.
            QMutexLocker lock(&_mutex);
            return _ports;
        });
    }
    // The installed lister captures this object and must not outlive it.
    ~PortBench() { PX4FirmwareUpgradeThreadController::setPortLister({}); }

    void plug(const FirmwareUpgradePort& port)
    {
        QMutexLocker lock(&_mutex);
        _ports = { port };
    }
    void unplug()
    {
        QMutexLocker lock(&_mutex);
        _ports.clear();
    }

private:
    QMutex _mutex;
    QList<FirmwareUpgradePort> _ports;
};

// The firmware page's application, with the build servers on loopback.
class TestFirmwareHost : public FirmwareUpgradeHost
{
public:
    TestFirmwareHost(LinkManager* linkManager, MultiVehicleManager* vehicles)
        : _linkManager(linkManager)
        , _vehicles(vehicles)
        , _network(new QNetworkAccessManager)
    {
        setFirmwareUpgradeHost(this);
    }
    ~TestFirmwareHost() override { setFirmwareUpgradeHost(nullptr); }

    QString singleFirmwareUrl() override { return singleUrl; }
    QString px4BuildServer() override { return server; }
    // The suffix is appended as is, so the server address must not end in a slash.
    QString aerocoreBuildServer() override { return server + QStringLiteral("/aerocore"); }
    QString releaseListServer() override { return server; }
    QString parameterMetaDataCacheFile() override { return QString(); }
    QString airframeMetaDataCacheFile() override { return QString(); }
    LinkManager* linkManager() override { return _linkManager; }
    MultiVehicleManager* vehicleManager() override { return _vehicles; }
    QSharedPointer<QNetworkAccessManager> networkAccessManager() override { return _network; }

    // Read on each call, so a test can point the host to HttpServer::base() after construction.
    QString server = QStringLiteral("http://127.0.0.1:9");
    QString singleUrl;

private:
    // Both pointers are borrowed: the host does not delete them, and they must stay valid while it
    // hands them out.
    LinkManager* _linkManager;
    MultiVehicleManager* _vehicles;
    QSharedPointer<QNetworkAccessManager> _network;
};

} // namespace firmwaretest
