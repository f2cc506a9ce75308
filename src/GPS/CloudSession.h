#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>

#include "VehicleInfo.h"

// What the NTRIP manager needs of the station's sign-in to the cloud: the
// signed-in user's access token (empty while nobody is signed in) and the
// cloud identity of the current vehicle. The station has no sign-in yet, so
// nothing fills this and the cloud correction service asks for a login.
class CloudSession : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QString jwtToken() const = 0;
    virtual VehicleInfo currentVehicle() const = 0;

signals:
    // Each time a token is stored (sign-in, refresh, sign-out), even when it
    // did not change.
    void jwtTokenChanged();
    void currentVehicleChanged(const VehicleInfo& info);
};
