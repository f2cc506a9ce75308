#include "Actuators.h"

#include <QFile>

#include "Vehicle.h"

Actuators::Actuators(QObject* parent, Vehicle* vehicle)
    : QObject(parent)
    , _vehicle(vehicle)
{
}

void Actuators::load(const QString& jsonFile)
{
    QFile file(jsonFile);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Actuators: cannot read" << jsonFile;
        return;
    }
    _jsonMetadata = QJsonDocument::fromJson(file.readAll());
}

void Actuators::init()
{
}

bool Actuators::showUi() const
{
    return false;
}
