#pragma once

#include <QJsonDocument>
#include <QObject>
#include <QString>

class Vehicle;

// The vehicle's actuator configuration, from the actuator metadata the vehicle
// offers (component information).
class Actuators : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool hasUnsetRequiredFunctions READ hasUnsetRequiredFunctions NOTIFY hasUnsetRequiredFunctionsChanged)

public:
    Actuators(QObject* parent, Vehicle* vehicle);

    // Reads the metadata file; the model is built from it by init().
    void load(const QString& jsonFile);
    // Once the parameters are ready: builds the model from the stored metadata.
    void init();
    // Whether the metadata's condition for the actuator page holds.
    Q_INVOKABLE bool showUi() const;
    bool hasUnsetRequiredFunctions() const { return _hasUnsetRequiredFunctions; }

signals:
    void hasUnsetRequiredFunctionsChanged();

private:
    Vehicle*        _vehicle;
    QJsonDocument   _jsonMetadata;
    bool            _hasUnsetRequiredFunctions = false;
};
