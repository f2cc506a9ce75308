// The marker menu's edit buffer, and marker file export and import.

#include "ArMarkerController.h"

#include "Utility/FileUtils.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

namespace {

QString tooManyMarkersMessage()
{
    return ArMarkerController::tr("The selected file holds more than %1 markers, the most one import takes.")
        .arg(ArMarkerModel::maxImportMarkers);
}

} // namespace

void ArMarkerController::_popup(const QString& message)
{
    // The text is notified with the flag: a second message while the first is shown
    // is taken up by the view when the flag changes again.
    _popupMessage = message;
    setShowPopup(true);
}

void ArMarkerController::resetBuffer()
{
    QMutexLocker lock(&_markerLock);
    // Deletions made in the buffer and not saved are given up with it: saved later,
    // they would remove markers the operator kept.
    _pendingRemovals.clear();
    if (!_model->equalsBuffer(*_buffer)) {
        _buffer->deepCopy(*_model);
    }
}

void ArMarkerController::bufferRemoveSelected()
{
    const QList<QString> selected = _buffer->getSelected();
    _pendingRemovals.append(selected);
    _buffer->removeByUid(selected);
}

void ArMarkerController::saveChanges()
{
    QMutexLocker lock(&_markerLock);
    if (_model->equalsBuffer(*_buffer) && _pendingRemovals.isEmpty()) {
        return;
    }
    _model->removeByUid(_pendingRemovals);
    _pendingRemovals.clear();
    _model->updateFromBuffer(*_buffer);
}

void ArMarkerController::exportMarkers(QUrl filePath)
{
    QMutexLocker lock(&_markerLock);
    if (filePath.isEmpty()) {
        qCWarning(ArMarkerControllerLog) << "exportMarkers" << "empty file path";
        _popup(tr("Supplied file path is empty"));
        return;
    }
    if (_model->rowCount() == 0) {
        qCWarning(ArMarkerControllerLog) << "exportMarkers" << "marker count is zero";
        _popup(tr("No markers are available to export from the current session"));
        return;
    }
    const QString content = _model->getCsvFileContent();
    _file.setFileName(FileUtils::toLocalFile(filePath));
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) {
        qCWarning(ArMarkerControllerLog) << "exportMarkers" << "failed to export markers to" << _file.fileName()
                                         << "error:" << _file.errorString();
        _popup(tr("Failed to export file"));
        return;
    }
    const QByteArray bytes = content.toUtf8();
    const bool written = _file.write(bytes) == bytes.size() && _file.flush();
    _file.close();
    if (!written || _file.error() != QFileDevice::NoError) {
        // A full disk or a lost medium: the file holds only part of the markers.
        qCWarning(ArMarkerControllerLog) << "exportMarkers" << "failed to export markers to" << _file.fileName()
                                         << "error:" << _file.errorString();
        if (QFileInfo(_file.fileName()).isFile()) {
            // A part of the list would read back as the whole of it.
            QFile::remove(_file.fileName());
        }
        _popup(tr("Failed to export file"));
    }
}

void ArMarkerController::importMarkers(QUrl filePath)
{
    QMutexLocker lock(&_markerLock);
    _rejectedLines.clear();
    _resumeLine = 0;
    if (filePath.isEmpty()) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "empty import name";
        _popup(tr("Failed to import file"));
        return;
    }
    if (!filePath.fileName().contains(QLatin1String(".csv"))) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "import name does not contain valid filetype " << filePath;
        _popup(tr("Failed to import file, only csv files are supported"));
        return;
    }
    _file.setFileName(FileUtils::toLocalFile(filePath));
    if (!_file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "failed to import markers from " << _file.fileName();
        _popup(tr("Failed to import file"));
        return;
    }
    // Far more than the largest file of markers the import takes, which is refused unread.
    constexpr qint64 maxImportBytes = 64 * 1024 * 1024;
    if (_file.size() > maxImportBytes) {
        _file.close();
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "file too large to import" << _file.fileName();
        _popup(tooManyMarkersMessage());
        return;
    }
    QByteArray bytes = _file.readAll();
    _file.close();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    _importContent = QString::fromUtf8(bytes);
    _parseContent(_importContent, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
}

void ArMarkerController::ioConflictResponse(OrvaneQmlGlobal::IoConflictAction action, bool applyToAll)
{
    QMutexLocker lock(&_markerLock);
    _showIoConflict = false;
    emit showIoConflictChanged();
    _parseContent(_importContent, _resumeLine, action, applyToAll);
}

void ArMarkerController::_parseContent(const QString& content, int line, OrvaneQmlGlobal::IoConflictAction action,
                                       bool applyToAll)
{
    const MarkerImportStatus status = _model->parseCsvContent(content, line, action, applyToAll);
    _rejectedLines.unite(status.invalidMarkers);
    _resumeLine = status.row;
    const QString rejected = QStringList(_rejectedLines.values()).join(QLatin1Char(','));
    switch (status.status) {
    case MarkerImportStatus::Success:
        break;
    case MarkerImportStatus::EmptyContent:
    case MarkerImportStatus::NoMarkerLines:
        _popup(tr("The selected file is either empty or does not contain the minimum data required to import. "
                  "Please check the file and try again."));
        break;
    case MarkerImportStatus::UidConflict:
        _conflictMessage = tr("The following marker duplicates a unique id of an existing marker: %1").arg(status.conflictName);
        _showIoConflict = true;
        emit showIoConflictChanged();
        emit conflictMessageChanged();
        break;
    case MarkerImportStatus::TooManyMarkers:
        _popup(tooManyMarkersMessage());
        break;
    case MarkerImportStatus::InvalidMarkers:
        _popup(tr("The selected file contained markers with incomplete data. The following markers have not been "
                  "imported:\n[%1]").arg(rejected));
        break;
    default:
        qCWarning(ArMarkerControllerLog) << "_parseContent" << "unknown import status error " << status.status;
        break;
    }
}
