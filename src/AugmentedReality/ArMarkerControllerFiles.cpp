// The marker menu's edit buffer, and marker file export and import.

#include "ArMarkerController.h"

#include "Utility/FileUtils.h"
#include "Utility/OffThreadRead.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QTextStream>

namespace {

// Serves two refusals: a file over the byte limit of _readMarkerFile, and a pass that ended with
// TooManyMarkers.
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

// Makes the buffer a copy of the model again. The deep copy is left out when the two are already
// equal, but the pending removals are dropped in either case.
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

// Takes the selected markers out of the buffer only. The model keeps them until saveChanges works
// through the noted uids, and resetBuffer can still give the deletion up.
void ArMarkerController::bufferRemoveSelected()
{
    const QList<QString> selected = _buffer->getSelected();
    _pendingRemovals.append(selected);
    _buffer->removeByUid(selected);
}

void ArMarkerController::saveChanges()
{
    QMutexLocker lock(&_markerLock);
    // Noted removals count as a change of their own, whatever the comparison of the two lists
    // says.
    if (_model->equalsBuffer(*_buffer) && _pendingRemovals.isEmpty()) {
        return;
    }
    _model->removeByUid(_pendingRemovals);
    // Left in place, these uids would be removed again by the next save, even if markers with the
    // same uids had come into the list since.
    _pendingRemovals.clear();
    _model->updateFromBuffer(*_buffer);
}

// Writes all markers of the model to one CSV file. The checks and the building of the text come
// before the file is opened, because opening truncates it: with nothing to export, an existing
// file keeps its content.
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
    // write() may only fill QFile's buffer, so the flush belongs to the test: a full disk can
    // first show there.
    const bool written = _file.write(bytes) == bytes.size() && _file.flush();
    _file.close();
    // Asked after close(), since closing can fail too. The outcome of the write is held apart in
    // its own variable, so it doesn't depend on what close() does to the error state.
    if (!written || _file.error() != QFileDevice::NoError) {
        // A full disk or a lost medium: the file holds only part of the markers.
        qCWarning(ArMarkerControllerLog) << "exportMarkers" << "failed to export markers to" << _file.fileName()
                                         << "error:" << _file.errorString();
        // Only a regular file is deleted; a path that names something else, such as a device,
        // stays.
        if (QFileInfo(_file.fileName()).isFile()) {
            // A part of the list would read back as the whole of it.
            QFile::remove(_file.fileName());
        }
        _popup(tr("Failed to export file"));
    }
}

// The outcome of one read, as plain values that can be handed from the worker to the controller.
// When opened is false or tooLarge is true, content and records are empty.
struct ArMarkerController::MarkerFileRead {
    QString fileName;
    bool opened = false;
    bool tooLarge = false;
    QString content;
    QList<QStringList> records;     // split: the content's records
};

// Static and without access to members, so that openMarkerFile can run it on a worker while
// importMarkers calls it directly. It tells the operator nothing; _takeMarkerFile turns the
// outcome into messages.
ArMarkerController::MarkerFileRead ArMarkerController::_readMarkerFile(const QString& path, bool split)
{
    MarkerFileRead read;
    QFile file(path);
    read.fileName = file.fileName();
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return read;
    }
    read.opened = true;
    // Far more than the largest file of markers the import takes, which is refused unread.
    constexpr qint64 maxImportBytes = 64 * 1024 * 1024;
    // The limit is 67,108,864 bytes; a file of exactly that size is still read.
    if (file.size() > maxImportBytes) {
        read.tooLarge = true;
        return read;
    }
    QByteArray bytes = file.readAll();
    // The text ends at the first zero byte: "a,b", a zero byte and "c" give "a,b". A file that
    // begins with one has empty content and is later refused as empty.
    const int nul = bytes.indexOf('\0');
    if (nul >= 0) {
        bytes.truncate(nul);
    }
    read.content = QString::fromUtf8(bytes);
    if (split && !read.content.isEmpty()) {
        read.records = ArMarker::splitCsvRecords(read.content);
    }
    return read;
}

// Also starts the bookkeeping of a new import: rejected lines and the resume row of the previous
// one are cleared, even if the name is then refused.
bool ArMarkerController::_importNameAccepted(const QUrl& filePath)
{
    _rejectedLines.clear();
    _resumeLine = 0;
    if (filePath.isEmpty()) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "empty import name";
        _popup(tr("Failed to import file"));
        return false;
    }
    if (!filePath.fileName().contains(QLatin1String(".csv"))) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "import name does not contain valid filetype " << filePath;
        _popup(tr("Failed to import file, only csv files are supported"));
        return false;
    }
    return true;
}

bool ArMarkerController::_takeMarkerFile(const MarkerFileRead& read)
{
    if (!read.opened) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "failed to import markers from " << read.fileName;
        _popup(tr("Failed to import file"));
        return false;
    }
    if (read.tooLarge) {
        qCWarning(ArMarkerControllerLog) << "importMarkers" << "file too large to import" << read.fileName;
        _popup(tooManyMarkersMessage());
        return false;
    }
    // Kept in members because a pass can stop at a duplicate uid; ioConflictResponse later goes on
    // from the same content or records without reading the file again.
    _importContent = read.content;
    _importRecords = read.records;
    return true;
}

bool ArMarkerController::_refusedWhileImporting(const QUrl& filePath)
{
    if (!_importing) {
        return false;
    }
    _popup(tr("A marker file is still being imported: %1 was not imported.").arg(FileUtils::toLocalFile(filePath)));
    return true;
}

void ArMarkerController::importMarkers(QUrl filePath)
{
    QMutexLocker lock(&_markerLock);
    // The order matters: _importNameAccepted clears the rejected lines and the resume row, which a
    // running import still needs, so it must not be reached while one is running.
    if (_refusedWhileImporting(filePath) || !_importNameAccepted(filePath)) {
        return;
    }
    // Remembered for ioConflictResponse, which continues the import in the way it was begun.
    _slicedImport = false;
    _importRecords.clear();
    if (_takeMarkerFile(_readMarkerFile(FileUtils::toLocalFile(filePath), false))) {
        _parseContent(_importContent, 0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
    }
}

void ArMarkerController::openMarkerFile(QUrl filePath)
{
    QMutexLocker lock(&_markerLock);
    if (_refusedWhileImporting(filePath) || !_importNameAccepted(filePath)) {
        return;
    }
    _slicedImport = true;
    _importRecords.clear();
    // Set before the read starts, so that a second file asked for during the read is already
    // refused.
    _setImporting(true);
    // The worker reads and splits the file into values of its own; the rows go in here.
    const quint64 ticket = ++_importTicket;
    readOffThread(
        this, [path = FileUtils::toLocalFile(filePath)]() { return _readMarkerFile(path, true); },
        [this, ticket](const MarkerFileRead& read) {
            if (ticket != _importTicket) {
                return;
            }
            QMutexLocker lock(&_markerLock);
            if (!_takeMarkerFile(read)) {
                // Without this the refused file would block all later imports.
                _setImporting(false);
                return;
            }
            _startSlicedPass(0, OrvaneQmlGlobal::IO_ACTION_NONE, false);
        });
}

void ArMarkerController::ioConflictResponse(OrvaneQmlGlobal::IoConflictAction action, bool applyToAll)
{
    QMutexLocker lock(&_markerLock);
    // While a pass is running there is no question to answer, and going on would start a second
    // pass over the same records.
    if (_importing) {
        return;
    }
    // Lowered before the pass goes on: _parseContent may meet the next duplicate within this very
    // call and raise the flag again, which lowering it afterwards would undo.
    _showIoConflict = false;
    emit showIoConflictChanged();
    if (_slicedImport) {
        _startSlicedPass(_resumeLine, action, applyToAll);
    } else {
        _parseContent(_importContent, _resumeLine, action, applyToAll);
    }
}

void ArMarkerController::_parseContent(const QString& content, int line, OrvaneQmlGlobal::IoConflictAction action,
                                       bool applyToAll)
{
    _passEnded(_model->parseCsvContent(content, line, action, applyToAll));
}

void ArMarkerController::_setImporting(bool importing)
{
    if (importing != _importing) {
        _importing = importing;
        emit importingChanged();
    }
}

// Starts a pass at the given row, 0 for a new file or the resume row after an answer. Nothing is
// imported here; the first rows go in with the first slice.
void ArMarkerController::_startSlicedPass(int line, OrvaneQmlGlobal::IoConflictAction action, bool applyToAll)
{
    // As parseCsvContent begins a pass.
    MarkerImportStatus refused;
    if (_importContent.isEmpty()) {
        refused.status = MarkerImportStatus::EmptyContent;
    }
    // The emptiness test comes first so that EmptyContent stands as the reason and the records
    // aren't looked at.
    if (_importContent.isEmpty() || ArMarkerModel::csvRecordsRefused(_importRecords, refused)) {
        _setImporting(false);
        _passEnded(refused);
        return;
    }
    // A fresh pass carries no status over from the one before; rejected lines of earlier passes
    // live on in _rejectedLines.
    _importPass = ArMarkerModel::CsvImportPass();
    _importPass.row = line;
    _importPass.action = action;
    _importPass.applyToAll = applyToAll;
    _setImporting(true);
    _scheduleImportSlice();
}

void ArMarkerController::_scheduleImportSlice()
{
    // A timer, not a posted call: a call posted while posted events are delivered can be
    // delivered in the same pass, two slices in one turn.
    QTimer::singleShot(1, Qt::PreciseTimer, this, [this, ticket = ++_importTicket]() {
        // Only the latest scheduled slice runs, so two chains of slices can't advance the same
        // pass.
        if (ticket == _importTicket) {
            _continueSlicedPass();
        }
    });
}

void ArMarkerController::_continueSlicedPass()
{
    QMutexLocker lock(&_markerLock);
    // False means rows are left and _importPass knows where to go on. With 100 rows a slice, 250
    // rows take at least three turns, more if the time limit cuts slices short.
    if (!_model->importCsvRows(_importRecords, _importPass, kImportSliceRows, kImportSliceMsecs)) {
        _scheduleImportSlice();
        return;
    }
    // Cleared before the end is told: ioConflictResponse ignores answers while importing is true,
    // so a view answering straight from the conflict signal would otherwise be ignored.
    _setImporting(false);
    _passEnded(_importPass.status);
}

// The common end of whole and sliced passes. It stores where to resume and turns the status into a
// message or a question; success is silent.
void ArMarkerController::_passEnded(const MarkerImportStatus& status)
{
    // An import interrupted by conflicts has several passes, so the lines are gathered: if one
    // pass rejects 4 and a later one ends with 9 rejected, the message names both, in no fixed
    // order as they come from a set.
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
        // The import now rests, with its content and resume row kept, until ioConflictResponse
        // brings the decision.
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
