/*
 * Describes a setup page whose state never varies: it asks for no setup, always reports itself
 * complete and has no summary page.
 */
#pragma once

#include "VehicleComponent.h"

// The radio page of vehicles with a Syslink radio (Crazyflie).
class SyslinkComponent : public VehicleComponent
{
    Q_OBJECT

public:
    SyslinkComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override           { return _name; }
    QString     description() const override;
    QString     iconResource() const override   { return QStringLiteral("/images/wifi.svg"); }
    bool        requiresSetup() const override  { return false; }
    bool        setupComplete() const override  { return true; }
    QUrl        setupSource() const override    { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/SyslinkComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(); }
    // The list can stay empty because setupComplete() is constant, so no parameter change could
    // alter the answer.
    QStringList setupCompleteChangedTriggerList() const override { return {}; }

    QString     prerequisiteSetup() const       { return QString(); }

private:
    const QString _name;
};
