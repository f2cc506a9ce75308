/*
 * Runs a simulated receiver as two child processes and reads back what it was sent. start() brings
 * up the pseudo terminals first, because the script is given one end of them as its port. The
 * script's log holds one JSON object per line; commands() parses the whole file at each call, so
 * its result grows while the receiver runs, and tmode3() filters that result. The terminals' links
 * and the log lie in a temporary folder owned by the object, and the destructor stops both
 * processes before that folder goes.
 */
#pragma once

// A u-blox base receiver on a pty pair: socat links two pseudo terminals, the
// fake receiver script (fake_ublox_base.py) runs on one end, the station opens
// the other.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>

#ifndef SKYLOOM_FAKE_UBLOX_SCRIPT
#error "SKYLOOM_FAKE_UBLOX_SCRIPT names the fake receiver script"
#endif

class FakeUbloxBase
{
public:
    struct Command {
        int msgClass;
        int msgId;
        QByteArray payload;
    };

    // False without socat or python3, or when the pair does not come up.
    bool start(const QStringList& options = {})
    {
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (socat.isEmpty() || python.isEmpty()) {
            return false;
        }
        // Raw mode without echo passes binary bytes through unchanged and does not send them back
        // to their writer.
        _pair.start(socat, { QStringLiteral("pty,raw,echo=0,link=") + receiverEnd(),
                             QStringLiteral("pty,raw,echo=0,link=") + stationEnd() });
        QElapsedTimer timer;
        timer.start();
        // socat makes the links only once it is running, so they are polled every 20 ms for up to
        // 5 seconds.
        while (!(QFile::exists(receiverEnd()) && QFile::exists(stationEnd())) && timer.elapsed() < 5000) {
            QThread::msleep(20);
        }
        if (!QFile::exists(stationEnd())) {
            return false;
        }
        // The script's output shows among the test's own, and no unread pipe can fill up and block
        // it.
        _receiver.setProcessChannelMode(QProcess::ForwardedChannels);
        _receiver.start(python, QStringList{ QStringLiteral(SKYLOOM_FAKE_UBLOX_SCRIPT), receiverEnd(), logPath() } + options);
        // True means that python has started, not that the script has opened its port or logged
        // anything; a test has to wait for the commands it expects.
        return _receiver.waitForStarted(5000);
    }

    ~FakeUbloxBase()
    {
        // The receiver goes first, then the terminals it runs on. Waiting after the kill keeps a
        // process from outliving the object.
        for (QProcess* process : { &_receiver, &_pair }) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(3000);
            }
        }
    }

    QString stationEnd() const { return _dir.filePath(QStringLiteral("station")); }
    QString receiverEnd() const { return _dir.filePath(QStringLiteral("receiver")); }
    QString logPath() const { return _dir.filePath(QStringLiteral("commands.log")); }

    // The commands the receiver was sent, in order.
    QList<Command> commands() const
    {
        QList<Command> result;
        QFile log(logPath());
        // No log yet means no commands yet, not an error.
        if (!log.open(QIODevice::ReadOnly)) {
            return result;
        }
        for (const QByteArray& line : log.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            // The empty piece after the last newline and a line still being written do not parse
            // and are skipped; the latter is found whole by a later call.
            if (!o.isEmpty()) {
                result.append({ o.value("class").toInt(), o.value("id").toInt(),
                                QByteArray::fromHex(o.value("payload").toString().toLatin1()) });
            }
        }
        return result;
    }

    // The base-mode commands (CFG-TMODE3) the receiver was sent.
    QList<QByteArray> tmode3() const
    {
        QList<QByteArray> result;
        for (const Command& c : commands()) {
            if (c.msgClass == 0x06 && c.msgId == 0x71) {
                result.append(c.payload);
            }
        }
        return result;
    }

private:
    // Declared first and so destroyed last, after the processes that use its files.
    QTemporaryDir _dir;
    QProcess _pair;
    QProcess _receiver;
};
