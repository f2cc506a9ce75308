/*
 * Connects the camera settings popup to the vehicle's payload-manager app. The app is looked up at
 * construction and again whenever new apps appear, and is held only weakly. refresh() and save()
 * mark the answers they expect as pending; the answer handlers clear those marks, and loading is
 * true while one is left. A single timer limits the wait. Options and survey order arrive
 * separately, so either one rebuilds the merged lists and the current selection from the latest
 * copy of both.
 */
#include "QuillonCameraManagementController.h"

#include "OrvLoggingCategory.h"
#include "Vehicle.h"
#include "VehicleApps.h"

ORV_LOGGING_CATEGORY(QuillonCameraManagementControllerLog, "QuillonCameraManagementControllerLog")

namespace {
const vehicle_apps::AppIdentity kAppIdentity{ QStringLiteral("vuz.avivarezevurov"), QStringLiteral("payload-manager-env") };
// Shared by all controllers and read when a timer starts, so a new value does not affect a wait
// already running.
int answerTimeoutMsecs = QuillonCameraManagementController::kAnswerTimeoutMsecs;
} // namespace

void QuillonCameraManagementController::setAnswerTimeoutForTesting(int msecs)
{
    answerTimeoutMsecs = msecs;
}

QuillonCameraManagementController::QuillonCameraManagementController(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
    _answerTimer.setSingleShot(true);
    connect(&_answerTimer, &QTimer::timeout, this, &QuillonCameraManagementController::_answersOverdue);
    if (_vehicle && _vehicle->vehicleApps()) {
        // Connected before the direct attempt below, so the app is found whether it exists already
        // or turns up later. With a null vehicle neither happens and the controller stays
        // unavailable.
        connect(_vehicle->vehicleApps().get(), &vehicle_apps::VehicleApps::newAppsAvailable, this,
                &QuillonCameraManagementController::_acquireApp);
        _acquireApp();
    }
}

void QuillonCameraManagementController::_acquireApp()
{
    // The signal may announce other apps, so an app still alive is kept. Once it has expired, the
    // next signal picks up its successor.
    if (!_app.expired() || !_vehicle || !_vehicle->vehicleApps()) {
        return;
    }
    std::shared_ptr<App> app = _vehicle->vehicleApps()->get<App>(kAppIdentity);
    if (!app) {
        return;
    }
    // Stored as a weak pointer, so the controller never keeps the app alive; users must lock() it
    // for the length of a call.
    _app = app;
    connect(app.get(), &App::optionsReceived, this, &QuillonCameraManagementController::_onOptionsReceived, Qt::UniqueConnection);
    connect(app.get(), &App::surveyOrderReceived, this, &QuillonCameraManagementController::_onSurveyOrderReceived, Qt::UniqueConnection);
    connect(app.get(), &App::requestFailed, this, &QuillonCameraManagementController::_onRequestFailed, Qt::UniqueConnection);
    qCDebug(QuillonCameraManagementControllerLog) << "acquired payload-manager app";
    emit availableChanged();
    refresh();
}

void QuillonCameraManagementController::_clearError()
{
    if (!_errorString.isEmpty()) {
        _errorString.clear();
        emit errorChanged();
    }
}

void QuillonCameraManagementController::refresh()
{
    std::shared_ptr<App> app = _app.lock();
    if (!app) {
        return;
    }
    _clearError();
    // Both marks are set before the app is called: an answer delivered inside app->refresh() would
    // otherwise be overwritten and loading would hang until the timeout.
    _optionsPending = true;
    _surveyOrderPending = true;
    _updateLoading();
    app->refresh();
}

void QuillonCameraManagementController::save(QString value)
{
    std::shared_ptr<App> app = _app.lock();
    if (!app) {
        return;
    }
    _clearError();
    // Only the survey order is awaited here. The shown choice stays as it was until the app
    // answers with an order.
    _surveyOrderPending = true;
    _updateLoading();
    app->setSurveyOrder(value);
}

void QuillonCameraManagementController::_onOptionsReceived(const QVector<App::Option>& options)
{
    _options = options;
    _optionsPending = false;
    _recompute();
    _updateLoading();
}

void QuillonCameraManagementController::_onSurveyOrderReceived(const App::SurveyOrder& order)
{
    _surveyOrder = order;
    _surveyOrderPending = false;
    _recompute();
    _updateLoading();
}

void QuillonCameraManagementController::_onRequestFailed(const QString& text)
{
    // The signal does not tell which request failed, so one failure ends the wait for both.
    // Options and order received earlier stay on display.
    _optionsPending = false;
    _surveyOrderPending = false;
    _errorString = text.isEmpty() ? tr("Request failed") : text;
    emit errorChanged();
    _updateLoading();
}

// An app that could not send its requests never answers: rather than showing "loading"
// for good, the controller gives up on the answers after a while and says so.
void QuillonCameraManagementController::_answersOverdue()
{
    if (!_loading) {
        return;
    }
    qCWarning(QuillonCameraManagementControllerLog) << "no answer from the camera-management app";
    _onRequestFailed(tr("No answer from the vehicle's camera-management app"));
}

void QuillonCameraManagementController::_updateLoading()
{
    const bool loading = _optionsPending || _surveyOrderPending;
    if (loading) {
        // A running timer is not restarted. With the default 15 s, a refresh at 0 s and a save at
        // 10 s share one deadline at 15 s.
        if (!_answerTimer.isActive()) {
            _answerTimer.start(answerTimeoutMsecs);
        }
    } else {
        _answerTimer.stop();
    }
    if (loading != _loading) {
        _loading = loading;
        emit loadingChanged();
    }
}

void QuillonCameraManagementController::_recompute()
{
    QStringList labels;
    QStringList values;
    labels.reserve(_options.size() + 1);
    // One spare place for a choice that the options do not list. Labels and values are parallel:
    // the same index must mean the same option in both.
    values.reserve(_options.size() + 1);
    for (const App::Option& option : qAsConst(_options)) {
        labels << option.label;
        values << option.value;
    }
    int index = -1;
    QString label = _surveyOrder.label;
    if (_surveyOrder.valid) {
        // With duplicate values the first one is selected. The order's own label wins over the
        // option's label, which only fills in for an empty one.
        index = values.indexOf(_surveyOrder.value);
        if (index >= 0) {
            if (label.isEmpty()) {
                label = labels.at(index);
            }
        } else {
            // A choice the options do not list: shown as an entry of its own.
            label = !_surveyOrder.label.isEmpty() ? _surveyOrder.label : tr("Custom: %1").arg(_surveyOrder.value);
            labels << label;
            values << _surveyOrder.value;
            // Example: for option values "a" and "b" and a saved "c" without a label, the third
            // entry "Custom: c" is added and index becomes 2.
            index = labels.size() - 1;
        }
    }
    _optionLabels = labels;
    _optionValues = values;
    _currentIndex = index;
    _currentLabel = label;
    // All four fields are assigned before either signal, so a handler never sees new lists with an
    // old index. An order that is not valid gives index -1.
    emit optionsChanged();
    emit currentChanged();
}
