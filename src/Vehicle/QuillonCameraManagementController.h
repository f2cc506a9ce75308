#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <memory>

#include "QuillonCameraManagementApp.h"

Q_DECLARE_LOGGING_CATEGORY(QuillonCameraManagementControllerLog)

class Vehicle;

/// The mission capture camera of the vehicle's camera-management app: the options the
/// payload offers, the saved choice (which takes effect at the vehicle's next reboot),
/// loading and error state. One per vehicle, for the camera settings popup.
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
    QuillonCameraManagementController(Vehicle* vehicle, QObject* parent = nullptr);

    bool        available() const       { return !_app.expired(); }
    QStringList optionLabels() const    { return _optionLabels; }
    QStringList optionValues() const    { return _optionValues; }
    int         currentIndex() const    { return _currentIndex; }
    QString     currentLabel() const    { return _currentLabel; }
    QString     source() const          { return _surveyOrder.source; }
    bool        rebootRequired() const  { return _surveyOrder.rebootRequired; }
    bool        loading() const         { return _loading; }
    QString     errorString() const     { return _errorString; }

    /// How long a refresh or save may wait for its answers before the controller gives
    /// up on them (an app that could not send a request reports nothing).
    static constexpr int kAnswerTimeoutMsecs = 15000;
    static void setAnswerTimeoutForTesting(int msecs);

signals:
    void availableChanged();
    void optionsChanged();
    void currentChanged();
    void loadingChanged();
    void errorChanged();

private slots:
    void _acquireApp();

public:
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void save(QString value);

private:
    using App = vehicle_apps::QuillonCameraManagementApp;

    void _onOptionsReceived(const QVector<App::Option>& options);
    void _onSurveyOrderReceived(const App::SurveyOrder& order);
    void _onRequestFailed(const QString& text);
    void _updateLoading();
    void _recompute();
    void _clearError();
    void _answersOverdue();

    Vehicle*                _vehicle;
    std::weak_ptr<App>      _app;
    QVector<App::Option>    _options;
    App::SurveyOrder        _surveyOrder;
    QStringList             _optionLabels;
    QStringList             _optionValues;
    int                     _currentIndex = -1;
    QString                 _currentLabel;
    bool                    _optionsPending = false;
    bool                    _surveyOrderPending = false;
    bool                    _loading = false;
    QString                 _errorString;
    QTimer                  _answerTimer;
};
