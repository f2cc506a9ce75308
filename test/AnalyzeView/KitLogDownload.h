#pragma once

// The autopilot kit's flight logs: found in its own file tree, and taken down by the
// station's log download as an operator does it from the Analyze view.

#include "LogDownloadController.h"

#include <QDirIterator>
#include <QFile>
#include <QStringList>
#include <QTest>

inline QStringList filesUnder(const QString& dir, const QString& pattern)
{
    QStringList files;
    QDirIterator it(dir, { pattern }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << it.next();
    }
    files.sort();
    return files;
}

inline QByteArray readWholeFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Lists the vehicle's logs, downloads the one of the given size into folder and gives the
// downloaded file's path; empty, with the reason in why, where that did not happen.
inline QString downloadLogOfSize(MultiVehicleManager* manager, MAVLinkProtocol* protocol, qint64 size,
                                 const QString& folder, int timeoutMs, QString* why)
{
    LogDownloadController logs(manager, protocol);
    logs.refresh();
    if (!QTest::qWaitFor([&]() { return !logs.requestingList() && logs.model()->count() > 0; }, 20000)) {
        *why = QStringLiteral("the autopilot listed no logs");
        return QString();
    }
    OrvLogEntry* entry = nullptr;
    for (int i = 0; i < logs.model()->count(); i++) {
        if (logs.model()->get(i)->size() == uint(size)) {
            entry = logs.model()->get(i);
        }
    }
    if (!entry) {
        *why = QStringLiteral("the autopilot's list has no log of the written one's size");
        return QString();
    }
    entry->setSelected(true);
    logs.download(folder);
    if (!QTest::qWaitFor([&]() { return !logs.downloadingLogs(); }, timeoutMs) || entry->status() != QStringLiteral("Downloaded")) {
        *why = QStringLiteral("the download did not end: ") + entry->status();
        return QString();
    }
    const QStringList downloaded = filesUnder(folder, QStringLiteral("*.ulg"));
    if (downloaded.size() != 1) {
        *why = QStringLiteral("%1 logs in the download folder").arg(downloaded.size());
        return QString();
    }
    return downloaded.first();
}
