#pragma once

#include <QtCore/QLoggingCategory>
#include <QtCore/QVector>

#include "VehicleApp.h"

Q_DECLARE_LOGGING_CATEGORY(QuillonCameraManagementLog)

namespace vehicle_apps {

// Client of the camera-management app on the vehicle: the mission capture
// options the payload offers, the one chosen for missions (the survey order),
// and writing a new choice. Nothing is kept: every reply is handed on.
class QuillonCameraManagementApp : public VehicleApp
{
    Q_OBJECT

public:
    struct Option {
        QString value;
        QString label;
    };

    struct SurveyOrder {
        QString value;
        QString label;
        QString source;
        bool rebootRequired = false;
        bool valid = false;
    };

    QuillonCameraManagementApp(const Manifest& manifest, const VehicleAppSettings& settings);

    void refresh();
    void setSurveyOrder(const QString& value);

    static constexpr int kReadTimeoutMs = 3000;

signals:
    void optionsReceived(QVector<vehicle_apps::QuillonCameraManagementApp::Option> options);
    void surveyOrderReceived(vehicle_apps::QuillonCameraManagementApp::SurveyOrder current);
    void requestFailed(QString message);

private:
    void _requestOptions();
    void _requestSurveyOrder();
    void _parseOptions(const QByteArray& body);
    void _parseSurveyOrder(const QByteArray& body);
};

} // namespace vehicle_apps

Q_DECLARE_METATYPE(vehicle_apps::QuillonCameraManagementApp::Option)
Q_DECLARE_METATYPE(vehicle_apps::QuillonCameraManagementApp::SurveyOrder)
