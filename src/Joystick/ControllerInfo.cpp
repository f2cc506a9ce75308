/*
 * Reads the controller's identity from a JSON file in the user's documents folder into three
 * strings and gives them back as JSON. getInfo() fetches the object, insists on all three keys,
 * then passes each value through updateProperty(), and controllerInfoChanged() goes out at most
 * once per call. When the fetch or the key check fails, the strings keep what they held.
 */
#include "ControllerInfo.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QStandardPaths>

#include "Utility/FileUtils.h"

ORV_LOGGING_CATEGORY(ControllerInfoLog, "ControllerInfoLog")

ControllerInfo::ControllerInfo(QObject* parent) : QObject(parent) {}

std::optional<QJsonObject> ControllerInfo::fetchInfoJsonObject()
{
    const QString path = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                             .filePath(QLatin1String(InfoFile::kInfoFileName));
    const QJsonDocument doc = FileUtils::loadJsonDocument(path);
    if (doc.isEmpty()) {
        qCWarning(ControllerInfoLog) << "fetchInfoJsonObject" << "Error json is empty, returning";
        return std::nullopt;
    }
    // A document whose root is an array gives an empty object here, which getInfo() then turns
    // down for its absent keys.
    return doc.object();
}

void ControllerInfo::getInfo()
{
    const std::optional<QJsonObject> object = fetchInfoJsonObject();
    if (!object) {
        qCWarning(ControllerInfoLog) << "getInfo" << "Error fetching json, returning";
        return;
    }

    qCInfo(ControllerInfoLog) << "getInfo" << "Controller Info" << *object;

    // All keys are checked before the first string is stored, so an incomplete file cannot leave a
    // mix of old and new identity.
    if (!object->contains(QLatin1String(InfoFile::kSerialNumberKey)) ||
        !object->contains(QLatin1String(InfoFile::kModelNameKey)) ||
        !object->contains(QLatin1String(InfoFile::kVendorNameKey))) {
        qCWarning(ControllerInfoLog) << "getInfo" << "Error json does not contains all the required keys, returning";
        return;
    }

    // The updates are joined with |= and not ||, so a change in one string does not skip the
    // others.
    bool changed = updateProperty(*object, QLatin1String(InfoFile::kSerialNumberKey), _serialNumber);
    changed |= updateProperty(*object, QLatin1String(InfoFile::kVendorNameKey), _vendorName);
    changed |= updateProperty(*object, QLatin1String(InfoFile::kModelNameKey), _modelName);
    if (changed) {
        emit controllerInfoChanged();
    }
}

bool ControllerInfo::updateProperty(const QJsonObject& object, const QString& key, QString& target)
{
    if (!object.contains(key)) {
        return false;
    }
    // A value that is not a JSON string reads as empty, and isValid() is then false.
    const QString value = object.value(key).toString();
    if (value == target) {
        return false;
    }
    target = value;
    return true;
}

bool ControllerInfo::isValid() const
{
    return !_serialNumber.isEmpty() && !_vendorName.isEmpty() && !_modelName.isEmpty();
}

QJsonObject ControllerInfo::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String(InfoFile::kSerialNumberKey), _serialNumber);
    object.insert(QLatin1String(InfoFile::kVendorNameKey), _vendorName);
    object.insert(QLatin1String(InfoFile::kModelNameKey), _modelName);
    return object;
}

QByteArray ControllerInfo::toByteArray() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Indented);
}
