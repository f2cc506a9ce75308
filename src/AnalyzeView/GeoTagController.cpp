/*
 * Links the geotagging page to the worker thread. The setters turn a file URL into a local path,
 * store it in the worker and announce it; startTagging() checks the folders, prepares the output
 * folder and starts the thread. The paths cannot be changed while the worker runs, because its
 * thread reads them without a lock. Progress and errors come back as signals, which Qt queues to
 * this object's thread when the worker's thread emits them.
 */
#include "GeoTagController.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
// Local path of a file dialog's URL; anything that is not a file URL gives an empty path.
QString localPath(const QString& value)
{
    const QUrl url(value);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}
} // namespace

GeoTagController::GeoTagController(QObject* parent)
    : QObject(parent)
{
    connect(&_worker, &GeoTagWorker::progressChanged, this, &GeoTagController::_workerProgressChanged);
    connect(&_worker, &GeoTagWorker::error,           this, &GeoTagController::_workerError);
    // inProgress reads the thread's running state, so the start and the end of a run both have to
    // announce it.
    connect(&_worker, &QThread::started,              this, &GeoTagController::inProgressChanged);
    connect(&_worker, &QThread::finished,             this, &GeoTagController::inProgressChanged);
}

GeoTagController::~GeoTagController()
{
    // The job must not outlive the folders and lists it works on.
    _worker.cancelTagging();
    // The worker looks at the cancel flag between steps, so this can block until the step in hand
    // is done.
    _worker.wait();
}

void GeoTagController::setLogFile(QString filename)
{
    if (_worker.isRunning()) {
        return;
    }
    const QString path = localPath(filename);
    if (!path.isEmpty()) {
        _worker.setLogFile(path);
        emit logFileChanged(path);
    }
}

void GeoTagController::setImageDirectory(QString dir)
{
    if (_worker.isRunning()) {
        return;
    }
    const QString path = localPath(dir);
    if (!path.isEmpty()) {
        _worker.setImageDirectory(path);
        emit imageDirectoryChanged(path);
        // Only a notice: the path is already stored, and startTagging() removes the old pictures.
        // With a save folder set, "TAGGED" plays no part.
        if (_worker.saveDirectory().isEmpty() && QDir(path).exists(QStringLiteral("TAGGED"))) {
            _setErrorMessage(tr("Images have alreay been tagged. Existing images will be removed."));
            return;
        }
    }
    _setErrorMessage(QString());
}

void GeoTagController::setSaveDirectory(QString dir)
{
    if (_worker.isRunning()) {
        return;
    }
    const QString path = localPath(dir);
    if (!path.isEmpty()) {
        _worker.setSaveDirectory(path);
        emit saveDirectoryChanged(path);
        // Also only a notice; startTagging() does not refuse a save folder that holds pictures.
        if (!GeoTagWorker::jpegFiles(path).isEmpty()) {
            _setErrorMessage(tr("The save folder already contains images."));
            return;
        }
    }
    _setErrorMessage(QString());
}

bool GeoTagController::_clearTaggedFolder(const QString& taggedPath)
{
    const QFileInfo tagged(taggedPath);
    // exists() follows links and is false for one whose target is gone. Without the link test such
    // a link would pass for a missing folder instead of being refused below.
    if (!tagged.exists() && !tagged.isSymLink()) {
        return true;
    }
    if (tagged.isSymLink() || !tagged.isDir()) {
        return false;
    }
    // Only the pictures an earlier job wrote go; anything else stays, and so does the folder.
    QDir dir(taggedPath);
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool picture = !entry.isSymLink() && entry.isFile()
                          && (entry.fileName().endsWith(QLatin1String(".jpg")) || entry.fileName().endsWith(QLatin1String(".JPG")));
        if (picture && !dir.remove(entry.fileName())) {
            return false;
        }
    }
    return true;
}

void GeoTagController::startTagging()
{
    _setErrorMessage(QString());

    if (_worker.isRunning()) {
        return;
    }
    const QDir imageDirectory(_worker.imageDirectory());
    if (_worker.imageDirectory().isEmpty() || !imageDirectory.exists()) {
        _setErrorMessage(tr("Cannot find the image directory."));
        return;
    }
    if (_worker.saveDirectory().isEmpty()) {
        const QString tagged = imageDirectory.filePath(QStringLiteral("TAGGED"));
        // Old pictures are cleared first, then a folder that is still there is used again; mkdir()
        // runs only when there is none, as it would fail on an existing one.
        if (!_clearTaggedFolder(tagged) || !(QFileInfo(tagged).isDir() || imageDirectory.mkdir(QStringLiteral("TAGGED")))) {
            _setErrorMessage(tr("Couldn't replace the previously tagged images"));
            return;
        }
    } else if (!QDir(_worker.saveDirectory()).exists()) {
        _setErrorMessage(tr("Cannot find the save directory."));
        // Canonical paths have links and ".." resolved, so two spellings of the same folder
        // compare equal.
        return;
    } else if (QFileInfo(_worker.saveDirectory()).canonicalFilePath() == QFileInfo(_worker.imageDirectory()).canonicalFilePath()) {
        // The tagged copies would replace the pictures they are made from.
        _setErrorMessage(tr("The save directory must not be the image directory."));
        return;
    }

    _worker.clearCancel();
    _worker.start();
}

void GeoTagController::_workerProgressChanged(double progress)
{
    _progress = progress;
    emit progressChanged(progress);
}

void GeoTagController::_workerError(QString errorMsg)
{
    _errorMessage = errorMsg;
    emit errorMessageChanged(errorMsg);
}

void GeoTagController::_setErrorMessage(const QString& error)
{
    _errorMessage = error;
    emit errorMessageChanged(error);
}
