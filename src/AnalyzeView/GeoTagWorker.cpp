/*
 * Runs a geotagging job from start to end on its own thread. run() lists the pictures, reads their
 * times, parses the log into triggers, lets triggerFiltering() pair the two lists, then patches
 * each paired picture in memory and writes it as a copy. A failure ends the job through error(),
 * and copies written before it stay. The lists are filled and used by the running thread without a
 * lock, so nothing else may touch them during a job; the cancel flag is atomic because other
 * threads set it.
 */
#include "GeoTagWorker.h"

#include "ExifParser.h"
#include "OrvLoggingCategory.h"
#include "ULogParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {
QString workerText(const char* text)
{
    return QCoreApplication::translate("GeoTagWorker", text);
}
} // namespace

GeoTagWorker::GeoTagWorker(QObject* parent)
    : QThread(parent)
{
}

GeoTagWorker::~GeoTagWorker()
{
    // The members are destroyed after this body, so the thread must have ended by then; the flag
    // shortens the wait.
    _cancel = true;
    wait();
}

QFileInfoList GeoTagWorker::jpegFiles(const QString& directory)
{
    QDir imageDir(directory);
    // Links and files that cannot be both read and written are left out. triggerFiltering() counts
    // places in this list, so the name order and what is left out decide which trigger a picture
    // gets.
    imageDir.setFilter(QDir::Files | QDir::Readable | QDir::Writable | QDir::NoSymLinks);
    imageDir.setSorting(QDir::Name);
    imageDir.setNameFilters({ QStringLiteral("*.jpg"), QStringLiteral("*.JPG") });
    return imageDir.entryInfoList();
}

bool GeoTagWorker::_stopIfCancelled()
{
    // A cancel is reported through error() like a failure. The caller must return when this gives
    // true.
    if (!_cancel) {
        return false;
    }
    qCDebug(GeotaggingLog) << "Tagging cancelled";
    emit error(workerText("Tagging cancelled"));
    return true;
}

void GeoTagWorker::run()
{
    emit progressChanged(1);

    _imageList = jpegFiles(_imageDirectory);
    if (_imageList.isEmpty()) {
        emit error(workerText("The image directory doesn't contain images, make sure your images are of the JPG format"));
        return;
    }
    emit progressChanged(20);

    // The pictures' digitising times; the pairing goes by sequence number.
    ExifParser exif;
    QList<double> imageTimes;
    const int imageCount = _imageList.size();
    for (int i = 0; i < imageCount; i++) {
        QFile file(_imageList.at(i).absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            emit error(workerText("Geotagging failed. Couldn't open an image."));
            return;
        }
        QByteArray imageBuffer = file.readAll();
        file.close();
        imageTimes.append(exif.readTime(imageBuffer));
        // Reading takes the share from 20 to 40: four pictures report 20, 25, 30 and 35.
        emit progressChanged(20.0 + 20.0 * i / imageCount);
        if (_stopIfCancelled()) {
            return;
        }
    }

    QFile logFile(_logFile);
    if (!logFile.open(QIODevice::ReadOnly)) {
        emit error(workerText("Geotagging failed. Couldn't open log file."));
        return;
    }
    QByteArray log = logFile.readAll();
    logFile.close();

    _triggerList.clear();
    bool parsed = false;
    QString parseError;
    // The suffix test is case-sensitive, and any other name goes to PX4LogParser. That one gives
    // no reason for a failure, so the general text is used below.
    if (_logFile.endsWith(QLatin1String(".ulg"))) {
        ULogParser parser;
        parsed = parser.getTagsFromLog(log, _triggerList, parseError);
    } else {
        PX4LogParser parser;
        parsed = parser.getTagsFromLog(log, _triggerList);
    }
    // The whole log was in memory; it is let go before the pictures are loaded again.
    log.clear();
    if (!parsed) {
        // A cancel during parsing is reported as a cancel, not as a damaged log.
        if (_stopIfCancelled()) {
            return;
        }
        qCDebug(GeotaggingLog) << "Log parsing failed";
        emit error(workerText("%1 - tagging cancelled").arg(parseError.isEmpty() ? workerText("Log parsing failed") : parseError));
        return;
    }
    emit progressChanged(60);
    qCDebug(GeotaggingLog) << "Found " << _triggerList.count() << " trigger logs.";
    if (_stopIfCancelled()) {
        return;
    }

    if (!triggerFiltering()) {
        emit error(workerText("Geotagging failed in trigger filtering"));
        return;
    }
    emit progressChanged(80);
    if (_stopIfCancelled()) {
        return;
    }

    const int pairs = qMin(imageCount, _imageIndices.count());
    for (int i = 0; i < pairs; i++) {
        const int imageIndex = _imageIndices[i];
        // A gap in the logged sequence numbers can lead past the last picture, and a number below
        // the first one gives a negative index.
        if (imageIndex < 0 || imageIndex >= imageCount) {
            emit error(workerText("Geotagging failed. Requesting image #%1, but only %2 images present.").arg(imageIndex).arg(imageCount));
            return;
        }
        const QFileInfo& image = _imageList.at(imageIndex);
        QFile fileRead(image.absoluteFilePath());
        if (!fileRead.open(QIODevice::ReadOnly)) {
            emit error(workerText("Geotagging failed. Couldn't open an image."));
            return;
        }
        QByteArray imageBuffer = fileRead.readAll();
        fileRead.close();

        // This changes the buffer only; the original was opened for reading and is closed by now.
        if (!exif.write(imageBuffer, _triggerList[_triggerIndices[i]])) {
            emit error(workerText("Geotagging failed. Couldn't write to image."));
            return;
        }

        // The folder must exist, since opening a file creates none;
        // GeoTagController::startTagging() makes "TAGGED" when no save folder is set.
        const QString target = _saveDirectory.isEmpty()
            ? _imageDirectory + QStringLiteral("/TAGGED/") + image.fileName()
            : _saveDirectory + QStringLiteral("/") + image.fileName();
        // A copy is never written through a link, nor over the picture it is made from.
        const QFileInfo targetInfo(target);
        if (targetInfo.isSymLink() || (targetInfo.exists() && targetInfo.canonicalFilePath() == image.canonicalFilePath())) {
            qCDebug(GeotaggingLog) << "Refusing to write over" << target;
            emit error(workerText("Geotagging failed. Couldn't write to an image."));
            return;
        }
        QFile fileWrite(target);
        // A short write, as on a full disk, counts as a failure too.
        if (!fileWrite.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || fileWrite.write(imageBuffer) != imageBuffer.size()) {
            emit error(workerText("Geotagging failed. Couldn't write to an image."));
            return;
        }
        fileWrite.close();

        emit progressChanged(80.0 + 20.0 * i / pairs);
        if (_stopIfCancelled()) {
            return;
        }
    }

    // Catches a cancel when there were no pairs and the loop's own check never ran.
    if (_stopIfCancelled()) {
        return;
    }
    emit progressChanged(100);
}

bool GeoTagWorker::triggerFiltering()
{
    _imageIndices.clear();
    _triggerIndices.clear();
    const int imageCount = _imageList.count();
    const int triggerCount = _triggerList.count();
    if (triggerCount < imageCount) {
        qCDebug(GeotaggingLog) << "Detected missing feedback packets.";
    }
    if (imageCount < triggerCount) {
        qCDebug(GeotaggingLog) << "Detected missing image frames.";
    }
    // Cameras number their pictures from 0 or from 1 (or go on from an earlier flight):
    // the first trigger of the log stands for the first picture of the folder.
    const qint64 firstSequence = triggerCount > 0 ? _triggerList.first().imageSequence : 0;
    // Sequence numbers 5, 6 and 8 with four pictures give the indices 0, 1 and 3: picture 2 has no
    // trigger and gets no copy. With three pictures, index 3 is out of range and run() stops there
    // with an error.
    for (int i = 0; i < imageCount && i < triggerCount; i++) {
        _imageIndices.append(static_cast<int>(qint64(_triggerList[i].imageSequence) - firstSequence));
        _triggerIndices.append(i);
    }
    return true;
}
