#pragma once

#include <optional>

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(ControllerInfoLog)

namespace InfoFile {
constexpr const char* kInfoFileName = "info.json";
constexpr const char* kSerialNumberKey = "serial_number";
constexpr const char* kVendorNameKey = "vendor_name";
constexpr const char* kModelNameKey = "model_name";
} // namespace InfoFile

// Identity of the ground controller running the program, read from the
// "info.json" file its system puts into the user's documents folder.
class ControllerInfo : public QObject
{
    Q_OBJECT

public:
    explicit ControllerInfo(QObject* parent = nullptr);

    void getInfo();
    std::optional<QJsonObject> fetchInfoJsonObject();
    bool updateProperty(const QJsonObject& object, const QString& key, QString& target);

    bool isValid() const;
    QJsonObject toJson() const;
    QByteArray toByteArray() const;

    QString serialNumber() const { return _serialNumber; }
    QString vendorName() const { return _vendorName; }
    QString modelName() const { return _modelName; }

signals:
    void controllerInfoChanged();

private:
    QString _serialNumber;
    QString _vendorName;
    QString _modelName;
};
