/*
 * Shows and sets the survey order of the payload-manager app and offers the options for it as
 * parallel lists of labels and values. The app is looked up in the vehicle's registry, at
 * construction and whenever new apps appear, and its signals bring the answers. Each request sets
 * pending flags before it is sent; answers, failures and a timeout clear them, and the loading
 * state follows from the flags. Each options or survey order answer also rebuilds the lists and
 * the current choice.
 */
#include "QuillonCameraManagementController.h"

#include "Vehicle.h"
#include "VehicleApps.h"

ORV_LOGGING_CATEGORY(QuillonCameraManagementControllerLog, "QuillonCameraManagementControllerLog")

using vehicle_apps::QuillonCameraManagementApp;

// The delegated constructor runs first and may already acquire the app and call refresh(), so
// nothing on that path may rely on _vehicle. Without a vehicle the registry is null and no app is
// acquired.
QuillonCameraManagementController::QuillonCameraManagementController(Vehicle* vehicle, QObject* parent)
    : QuillonCameraManagementController(vehicle ? vehicle->vehicleApps() : nullptr, parent)
{
    _vehicle = vehicle;
}

QuillonCameraManagementController::QuillonCameraManagementController(std::shared_ptr<vehicle_apps::VehicleApps> registry, QObject* parent)
    : QObject(parent)
    , _registry(registry)
{
    _answerTimer.setSingleShot(true);
    _answerTimer.setInterval(kAnswerTimeoutMsecs);
    connect(&_answerTimer, &QTimer::timeout, this, [this]() {
        if (_loading) {
            qCWarning(QuillonCameraManagementControllerLog) << "no answer from the payload-manager app";
            // The empty text makes _onRequestFailed() show its general message.
            _onRequestFailed(QString());
        }
    });
    if (registry) {
        connect(registry.get(), &vehicle_apps::VehicleApps::newAppsAvailable, this, &QuillonCameraManagementController::_acquireApp);
        // The app may be registered already, in which case no further signal would announce it.
        _acquireApp();
    }
}

vehicle_apps::AppIdentity QuillonCameraManagementController::appIdentity()
{
    return { QStringLiteral("vuz.avivarezevurov"), QStringLiteral("payload-manager-env") };
}

bool QuillonCameraManagementController::available() const
{
    return static_cast<bool>(_liveApp());
}

void QuillonCameraManagementController::_acquireApp()
{
    // newAppsAvailable can come again for other apps; while the present app lives, there is
    // nothing to do.
    if (_liveApp()) {
        return;
    }
    const std::shared_ptr<vehicle_apps::VehicleApps> registry = _registry.lock();
    if (!registry) {
        return;
    }
    const std::shared_ptr<QuillonCameraManagementApp> app = registry->get<QuillonCameraManagementApp>(appIdentity());
    if (!app) {
        return;
    }
    _app = app;
    // The unique connections keep an answer from being handled twice if the registry returns the
    // same app object again.
    connect(app.get(), &QuillonCameraManagementApp::optionsReceived, this, &QuillonCameraManagementController::_onOptionsReceived, Qt::UniqueConnection);
    connect(app.get(), &QuillonCameraManagementApp::surveyOrderReceived, this, &QuillonCameraManagementController::_onSurveyOrderReceived, Qt::UniqueConnection);
    connect(app.get(), &QuillonCameraManagementApp::requestFailed, this, &QuillonCameraManagementController::_onRequestFailed, Qt::UniqueConnection);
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

// Call it after setting the pending flags, because _updateLoading() derives the state from them.
// Starting a running timer restarts it, so a save during a refresh gives both requests the full
// interval.
void QuillonCameraManagementController::_startWaiting()
{
    _updateLoading();
    // Every request answers with a signal, except one the app could not send at all:
    // without this the loading state would never end.
    _answerTimer.start();
}

void QuillonCameraManagementController::refresh()
{
    if (!_liveApp()) {
        return;
    }
    _clearError();
    // Set before the request goes out, so that an answer arriving during the call finds its flag
    // to clear.
    _optionsPending = true;
    _surveyOrderPending = true;
    _startWaiting();
    // The signals emitted above can run code that lets go of the app, so it is looked up again. If
    // it is gone, the timer ends the loading state.
    if (const std::shared_ptr<QuillonCameraManagementApp> app = _liveApp()) {
        app->refresh();
    }
}

void QuillonCameraManagementController::save(QString value)
{
    // Keeps the app alive through the signals emitted before the request is sent.
    const std::shared_ptr<QuillonCameraManagementApp> app = _liveApp();
    if (!app) {
        return;
    }
    _clearError();
    _surveyOrderPending = true;
    _startWaiting();
    app->setSurveyOrder(value);
}

void QuillonCameraManagementController::_onOptionsReceived(const QVector<Option>& options)
{
    _options = options;
    _optionsPending = false;
    _recompute();
    _updateLoading();
}

void QuillonCameraManagementController::_onSurveyOrderReceived(const SurveyOrder& order)
{
    _surveyOrder = order;
    _surveyOrderPending = false;
    _recompute();
    _updateLoading();
}

void QuillonCameraManagementController::_onRequestFailed(const QString& text)
{
    // A failure does not say which request it belongs to, so it ends both waits.
    _optionsPending = false;
    _surveyOrderPending = false;
    _errorString = text.isEmpty() ? tr("Request failed") : text;
    emit errorChanged();
    _updateLoading();
}

void QuillonCameraManagementController::_updateLoading()
{
    const bool loading = _optionsPending || _surveyOrderPending;
    // The timer runs on until both answers are in: after the options alone, a missing survey order
    // still times out.
    if (!loading) {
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
    // One more than the options, for the custom entry that may be added.
    labels.reserve(_options.count() + 1);
    values.reserve(_options.count() + 1);
    for (const Option& option : _options) {
        labels.append(option.label);
        values.append(option.value);
    }
    int index = -1;
    QString label = _surveyOrder.label;
    if (_surveyOrder.valid) {
        // Matched by value, not label; of duplicate values the first wins. An order that is not
        // valid leaves the index at -1.
        index = values.indexOf(_surveyOrder.value);
        if (index >= 0) {
            if (label.isEmpty()) {
                label = labels[index];
            }
        } else {
            // A choice the options do not list: shown as a custom entry of its own.
            label = _surveyOrder.label.isEmpty() ? tr("Custom: %1").arg(_surveyOrder.value) : _surveyOrder.label;
            labels.append(label);
            values.append(_surveyOrder.value);
            // With options A and B and an unlisted order C without a label, the lists grow to
            // three, the label is "Custom: C" and the index is 2. If the order arrives before the
            // options, it is a custom entry until they come and the lists are rebuilt.
            index = labels.count() - 1;
        }
    }
    // All members are stored before the first signal, so a slot never sees new lists with an old
    // index.
    _optionLabels = labels;
    _optionValues = values;
    _currentIndex = index;
    _currentLabel = label;
    _source = _surveyOrder.source;
    _rebootRequired = _surveyOrder.rebootRequired;
    emit optionsChanged();
    emit currentChanged();
}
