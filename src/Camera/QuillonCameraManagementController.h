#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

#include "OrvLoggingCategory.h"
#include "QuillonCameraManagementApp.h"

ORV_DECLARE_LOGGING_CATEGORY(QuillonCameraManagementControllerLog)

class Vehicle;
namespace vehicle_apps { class VehicleApps; }

// The pilot's choice of the mission capture camera (which payloads trigger during a
// survey) through the camera-management app on the vehicle's companion computer: the
// app's options and the saved choice as parallel label and value lists with the current
// index, a new choice sent, and the loading, error and reboot-pending states.
class QuillonCameraManagementController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool         available       READ available      NOTIFY availableChanged)
    Q_PROPERTY(QStringList  optionLabels    READ optionLabels   NOTIFY optionsChanged)
    Q_PROPERTY(QStringList  optionValues    READ optionValues   NOTIFY optionsChanged)
    Q_PROPERTY(int          currentIndex    READ currentIndex   NOTIFY currentChanged)
    Q_PROPERTY(QString      currentLabel    READ currentLabel   NOTIFY currentChanged)
    Q_PROPERTY(QString      source          READ source         NOTIFY currentChanged)
    Q_PROPERTY(bool         rebootRequired  READ rebootRequired NOTIFY currentChanged)
    Q_PROPERTY(bool         loading         READ loading        NOTIFY loadingChanged)
    Q_PROPERTY(QString      errorString     READ errorString    NOTIFY errorChanged)

public:
    using Option = vehicle_apps::QuillonCameraManagementApp::Option;
    using SurveyOrder = vehicle_apps::QuillonCameraManagementApp::SurveyOrder;

    explicit QuillonCameraManagementController(Vehicle* vehicle, QObject* parent = nullptr);
    // The same over an app registry of its own (a vehicle's, or one a test runs).
    QuillonCameraManagementController(std::shared_ptr<vehicle_apps::VehicleApps> registry, QObject* parent = nullptr);

    // The app's identity in the vehicle's registry.
    static vehicle_apps::AppIdentity appIdentity();
    // How long a refresh or a save may wait for its answers before it counts as failed
    // (an app that cannot send a request reports nothing).
    static constexpr int kAnswerTimeoutMsecs = 10000;
    void setAnswerTimeoutMsecs(int msecs) { _answerTimer.setInterval(msecs); }

    bool        available() const;
    QStringList optionLabels() const    { return _optionLabels; }
    QStringList optionValues() const    { return _optionValues; }
    int         currentIndex() const    { return _currentIndex; }
    QString     currentLabel() const    { return _currentLabel; }
    QString     source() const          { return _source; }
    bool        rebootRequired() const  { return _rebootRequired; }
    bool        loading() const         { return _loading; }
    QString     errorString() const     { return _errorString; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void save(QString value);

signals:
    void availableChanged();
    void optionsChanged();
    void currentChanged();
    void loadingChanged();
    void errorChanged();

private slots:
    void _acquireApp();

private:
    std::shared_ptr<vehicle_apps::QuillonCameraManagementApp> _liveApp() const { return _app.lock(); }
    void _onOptionsReceived(const QVector<Option>& options);
    void _onSurveyOrderReceived(const SurveyOrder& order);
    void _onRequestFailed(const QString& text);
    void _updateLoading();
    void _recompute();
    void _clearError();
    void _startWaiting();

    Vehicle*                                                    _vehicle = nullptr;
    std::weak_ptr<vehicle_apps::VehicleApps>                    _registry;
    std::weak_ptr<vehicle_apps::QuillonCameraManagementApp>     _app;
    QVector<Option>     _options;
    SurveyOrder         _surveyOrder;
    QStringList         _optionLabels;
    QStringList         _optionValues;
    int                 _currentIndex = -1;
    QString             _currentLabel;
    QString             _source;
    bool                _rebootRequired = false;
    QString             _errorString;
    bool                _loading = false;
    bool                _optionsPending = false;
    bool                _surveyOrderPending = false;
    QTimer              _answerTimer;
};
