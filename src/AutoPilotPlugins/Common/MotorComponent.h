/*
 * Describes a setup page with a constant state: it counts as complete from the start and so cannot
 * hold back the vehicle's overall setup flag.
 */
#pragma once

#include "VehicleComponent.h"

// The motor test page, for vehicles without an actuator configuration page.
class MotorComponent : public VehicleComponent
{
    Q_OBJECT

public:
    MotorComponent(Vehicle* vehicle, AutoPilotPlugin* autopilot, QObject* parent = nullptr);

    QString     name() const override           { return _name; }
    QString     description() const override;
    QString     iconResource() const override   { return QStringLiteral("/images/MotorComponentIcon.svg"); }
    bool        requiresSetup() const override  { return false; }
    bool        setupComplete() const override  { return true; }
    QUrl        setupSource() const override    { return QUrl::fromUserInput(QStringLiteral("qrc:/qml/MotorComponent.qml")); }
    QUrl        summaryQmlSource() const override { return QUrl(); }
    // No parameters are listed, since setupComplete() is constant and no parameter change could
    // alter it.
    QStringList setupCompleteChangedTriggerList() const override { return {}; }

private:
    const QString _name;
};
