/*
 * Stores the state of one task and signals a change only when a value differs from the one held,
 * so repeated reports cause no needless QML updates. Each setter stores before it emits, so a
 * handler already reads the new value.
 */
#include "ProgressStatusMetadata.h"

ProgressStatusMetadata::ProgressStatusMetadata(const QString& progressID, ProgressStatusCode status, QObject* parent,
                                               bool indeterminate, ProgressType progressType,
                                               const QString& statusName, const QString& statusText,
                                               const QString& errorText)
    : QObject(parent)
    , _status(status)
    , _progressID(progressID)
    , _statusName(statusName)
    , _statusText(statusText)
    , _errorText(errorText)
    , _progressType(progressType)
    , _indeterminate(indeterminate)
{
}

void ProgressStatusMetadata::setProgressID(QString progressID)
{
    if (progressID != _progressID) {
        _progressID = std::move(progressID);
        emit progressIDChanged();
    }
}

void ProgressStatusMetadata::setStatusText(const QString& statusText)
{
    if (statusText != _statusText) {
        _statusText = statusText;
        emit statusTextChanged();
    }
}

void ProgressStatusMetadata::setProgressStatusCode(ProgressStatusCode status)
{
    if (status != _status) {
        _status = status;
        emit progressStatusChanged();
    }
}

// Takes the state as a number, such as -1 for Error, and goes through the other overload so that
// its change check applies here too.
void ProgressStatusMetadata::setProgressStatusCode(int status)
{
    setProgressStatusCode(static_cast<ProgressStatusCode>(status));
}

void ProgressStatusMetadata::setTotal(int total)
{
    if (total != _total) {
        _total = total;
        // Shared with the status and the other step counters. Setting total and then completed
        // emits twice, and the first handler still sees the old completed count.
        emit progressStatusChanged();
    }
}

void ProgressStatusMetadata::setCompleted(int completed)
{
    if (completed != _completed) {
        _completed = completed;
        emit progressStatusChanged();
    }
}

void ProgressStatusMetadata::setFailed(int failed)
{
    if (failed != _failed) {
        _failed = failed;
        emit progressStatusChanged();
    }
}

// The counts are compared separately: going from 3 flights and 40 pictures to 3 and 38 emits only
// remainingPicturesChanged.
void ProgressStatusMetadata::setRemaining(int flights, int pictures)
{
    if (flights != _remainingFlights) {
        _remainingFlights = flights;
        emit remainingFlightsChanged();
    }
    if (pictures != _remainingPictures) {
        _remainingPictures = pictures;
        emit remainingPicturesChanged();
    }
}
