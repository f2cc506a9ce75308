/*
 * Puts a TLS endpoint in front of a plain HTTP port for the life of one object. Starting runs in a
 * fixed order: the certificate is made, the process's default TLS configuration learns to accept
 * it, a free port is picked, and socat is launched on it and polled until it accepts connections.
 * The URLs handed out use that port, so they are of use only after a start that returned an empty
 * string.
 */
#pragma once

// The cloud stand-in over HTTPS, as the station only sends the user's token over an
// encrypted connection: socat terminates TLS on a loopback port with a certificate the
// openssl tool makes for 127.0.0.1, and hands the plain requests on to a loopback HTTP
// server. The certificate joins the process's trusted authorities.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QCoreApplication>

class TlsCloudFront
{
public:
    ~TlsCloudFront() { stop(); }

    // Empty on success, else why it could not start.
    QString start(quint16 plainPort)
    {
        if (QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()
                || QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
            return QStringLiteral("socat or openssl missing");
        }
        if (!_dir.isValid()) {
            return QStringLiteral("no temporary folder");
        }
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", _dir.filePath("key.pem"), "-out",
                        _dir.filePath("cert.pem") });
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
            return QStringLiteral("openssl could not make a certificate");
        }
        QFile certFile(_dir.filePath("cert.pem"));
        if (!certFile.open(QIODevice::ReadOnly)) {
            return QStringLiteral("no certificate");
        }
        const QSslCertificate certificate(&certFile, QSsl::Pem);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QList<QSslCertificate> authorities = config.caCertificates();
        authorities.append(certificate);
        config.setCaCertificates(authorities);
        // Connections that take the default configuration from here on accept the certificate;
        // stop() does not take it out again.
        QSslConfiguration::setDefaultConfiguration(config);

        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            return QStringLiteral("no free port");
        }
        _port = probe.serverPort();
        // Port 0 let the system choose a free port; the probe must let go of it before socat can
        // bind it.
        probe.close();
        _socat.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _socat.start(QStringLiteral("socat"),
                     { QStringLiteral("OPENSSL-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork,verify=0,cert=%2,key=%3")
                           .arg(_port).arg(_dir.filePath("cert.pem"), _dir.filePath("key.pem")),
                       QStringLiteral("TCP:127.0.0.1:%1").arg(plainPort) });
        if (!_socat.waitForStarted(5000)) {
            return QStringLiteral("socat did not start");
        }
        QElapsedTimer waited;
        waited.start();
        // A started process may not be listening yet, hence the retries. The trial connection
        // sends nothing, and with fork a child process takes it while socat goes on listening.
        while (waited.elapsed() < 5000) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, _port);
            if (socket.waitForConnected(200)) {
                return QString();
            }
            QCoreApplication::processEvents();
        }
        return QStringLiteral("socat does not listen");
    }

    void stop()
    {
        // Does nothing if socat never ran or has already ended, so repeated calls are harmless.
        if (_socat.state() != QProcess::NotRunning) {
            _socat.terminate();
            if (!_socat.waitForFinished(3000)) {
                _socat.kill();
                _socat.waitForFinished(3000);
            }
        }
    }

    QString url(const QString& path) const { return QStringLiteral("https://127.0.0.1:%1%2").arg(_port).arg(path); }

private:
    QTemporaryDir _dir;
    QProcess      _socat;
    quint16       _port = 0;
};
