#include "TarvexonOsCheckerUpdate.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

TarvexonOsCheckerUpdate::TarvexonOsCheckerUpdate(QObject* parent) : CheckerUpdate(SoftwareType::Type::TarvexonOs, parent)
{
}

QUrlQuery TarvexonOsCheckerUpdate::queryParams() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("type"), QStringLiteral("firmware"));
    query.addQueryItem(QStringLiteral("device"), device());
    query.addQueryItem(QStringLiteral("uuid"), uuid());
    query.addQueryItem(QStringLiteral("fcid"), fcid());
    query.addQueryItem(QStringLiteral("release"), _release);
    return query;
}

bool TarvexonOsCheckerUpdate::parseRequestVersion(const QByteArray& reply)
{
    const QJsonDocument document = QJsonDocument::fromJson(reply);
    if (document.isNull()) {
        qCWarning(CheckerUpdaterLog) << "parseRequestVersion" << "Error json received is empty, returning";
        return false;
    }
    const QJsonObject object = document.object();
    for (const char* key : { "release", "hash", "fcid", "uuid", "device" }) {
        if (!object.contains(QLatin1String(key))) {
            qCWarning(CheckerUpdaterLog) << "parseRequestVersion" << "Missing" << key << "returning";
            return false;
        }
    }
    _release = object.value(QLatin1String("release")).toString();
    setCurrentVersion(parseVersion(_release));
    setHash(object.value(QLatin1String("hash")).toString());
    setFcid(object.value(QLatin1String("fcid")).toString());
    setUuid(object.value(QLatin1String("uuid")).toString());
    setDevice(object.value(QLatin1String("device")).toString());
    return true;
}

QString TarvexonOsCheckerUpdate::parseVersion(const QString& release) const
{
    qCDebug(CheckerUpdaterLog) << "parseVersion" << "Parsing release name" << release;
    return release.split(QLatin1Char(':'), Qt::KeepEmptyParts).last();
}

void TarvexonOsCheckerUpdate::setCachedVehicleInfo(const QJsonObject& info)
{
    for (const char* key : { "release", "uuid", "fcid", "device" }) {
        if (!info.contains(QLatin1String(key))) {
            qCWarning(CheckerUpdaterLog) << "setCachedVehicleInfo"
                                         << "Not found the required information, cached vehicle info not valid, returning";
            return;
        }
    }
    _release = info.value(QLatin1String("release")).toString();
    setCurrentVersion(parseVersion(_release));
    setFcid(info.value(QLatin1String("fcid")).toString());
    setUuid(info.value(QLatin1String("uuid")).toString());
    setDevice(info.value(QLatin1String("device")).toString());
}
