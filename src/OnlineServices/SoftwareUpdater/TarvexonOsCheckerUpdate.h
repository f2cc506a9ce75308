#pragma once

#include "CheckerUpdate.h"

// The update checker of the vehicle's operating system: the check's query from the
// vehicle's identity, and the installed version from its release name.
class TarvexonOsCheckerUpdate : public CheckerUpdate
{
    Q_OBJECT

public:
    explicit TarvexonOsCheckerUpdate(QObject* parent);

    void setCachedVehicleInfo(const QJsonObject& info) override;
    QUrlQuery queryParams() const override;
    bool parseRequestVersion(const QByteArray& reply) override;
    QString parseVersion(const QString& release) const;

    QString release() const { return _release; }

private:
    QString _release;
};
