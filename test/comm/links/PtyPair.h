/*
 * Runs socat as a child process to give a test two joined terminal devices. Wait for start() to
 * return true before reading paths; the devices last as long as the process, which the destructor
 * ends.
 */
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// Two connected pseudo-terminals made by socat; what one end writes the other reads.
class PtyPair
{
public:
    ~PtyPair() { stop(); }

    bool start()
    {
        _process.setProgram(QStringLiteral("socat"));
        _process.setArguments({QStringLiteral("-d"), QStringLiteral("-d"),
                               QStringLiteral("pty,raw,echo=0"), QStringLiteral("pty,raw,echo=0")});
        _process.setReadChannel(QProcess::StandardError);
        _process.start();
        if (!_process.waitForStarted(3000)) {
            return false;
        }
        QByteArray errors;
        const QRegularExpression ptyLine(QStringLiteral("PTY is (/dev/\\S+)"));
        // The names are printed before data is passed on, so the loop message is awaited too.
        while (paths.count() < 2 || !errors.contains("starting data transfer loop")) {
            if (!_process.waitForReadyRead(3000)) {
                return false;
            }
            errors += _process.readAllStandardError();
            // All output so far is matched again after each read, since a read may end inside a
            // line. Without clearing, the first path would be listed twice.
            paths.clear();
            auto it = ptyLine.globalMatch(QString::fromLocal8Bit(errors));
            while (it.hasNext()) {
                paths << it.next().captured(1);
            }
        }
        return true;
    }

    void stop()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.terminate();
            if (!_process.waitForFinished(2000)) {
                _process.kill();
                _process.waitForFinished(2000);
            }
        }
    }

    QStringList paths;

private:
    QProcess _process;
};
