/*
 * Runs a private nginx for as long as the object lives. start() picks a port, writes a
 * configuration into the temporary folder, launches the process and polls until a connection
 * succeeds. Files placed under root() can then be fetched at url(), which depends on the port
 * start() stored. The destructor stops the process before the folder goes away.
 */
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

// An nginx of its own serving the files of a folder over HTTP on a free loopback
// port: its own configuration, logs, temporary folders and pid file in a temporary
// folder, one process in the foreground, as whoever runs it.
class NginxFileServer
{
public:
    // Searches just these two directories, not PATH; an empty result makes start() return false.
    static QString program() { return QStandardPaths::findExecutable("nginx", { "/usr/sbin", "/usr/local/sbin" }); }

    ~NginxFileServer()
    {
        if (_nginx.state() != QProcess::NotRunning) {
            _nginx.terminate();
            if (!_nginx.waitForFinished(5000)) {
                _nginx.kill();
                _nginx.waitForFinished(3000);
            }
        }
    }

    // The folder whose files are served as "/<name>".
    QString root() const { return _dir.filePath(QStringLiteral("www")); }
    QString url(const QString& name) const { return QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(name); }

    // True once it takes connections.
    bool start()
    {
        if (program().isEmpty() || !_dir.isValid() || !QDir(_dir.path()).mkpath(QStringLiteral("www"))) {
            return false;
        }
        {
            // Listening on port 0 lets the system choose a free port. The block ends before nginx
            // starts, so the probe's socket is closed and nginx can bind that number.
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                return false;
            }
            port = probe.serverPort();
        }
        QFile config(_dir.filePath(QStringLiteral("nginx.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QString d = _dir.path();
        // With no daemon and no master, the process QProcess started is the one that serves, so
        // terminate() reaches it directly.
        config.write(QStringLiteral("daemon off;\n"
                                    "master_process off;\n"
                                    "pid %1/nginx.pid;\n"
                                    "error_log %1/error.log warn;\n"
                                    "events { worker_connections 64; }\n"
                                    "http {\n"
                                    "  access_log off;\n"
                                    "  client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                                    "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi;\n"
                                    "  sendfile on;\n"
                                    "  server { listen 127.0.0.1:%2; root %1/www; }\n"
                                    "}\n")
                         .arg(d)
                         .arg(port)
                         .toUtf8());
        // Closing flushes the text to disk before nginx reads it.
        config.close();
        _nginx.setProcessChannelMode(QProcess::MergedChannels);
        _nginx.start(program(), { "-p", d, "-c", config.fileName(), "-e", _dir.filePath(QStringLiteral("error.log")) });
        if (!_nginx.waitForStarted(5000)) {
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        // A started process may not be listening yet, hence the connection attempts; the loop ends
        // early if nginx exits, for example over a rejected configuration.
        while (timer.elapsed() < 10000 && _nginx.state() == QProcess::Running) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(200)) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }

    quint16 port = 0;

private:
    // Declared before _nginx, so destroyed after it.
    QTemporaryDir _dir;
    QProcess _nginx;
};
