/*
 * Turns a JSON object into a vehicle's identity record and back, and compares two records. The
 * constructor and toJson share the key constants below, so a new field has to be added to both of
 * them and to operator==, which isValid also rests on. The metatype registers itself through a
 * static object, during static initialization.
 */
#include "VehicleInfo.h"

#include <QtCore/QVariant>

namespace {
const QString kFcid = QStringLiteral("fcid");
const QString kUuid = QStringLiteral("uuid");
const QString kDevice = QStringLiteral("device");
const QString kRelease = QStringLiteral("release");
const QString kTarvexonOs = QStringLiteral("tarvexon_os");
const QString kTarget = QStringLiteral("target");
const QString kUniqueId = QStringLiteral("uniqueId");
const QString kSupportUrl = QStringLiteral("support_url");

struct RegisterVehicleInfo {
    RegisterVehicleInfo() { qRegisterMetaType<VehicleInfo>("VehicleInfo"); }
} registerVehicleInfo;
} // namespace

// uniqueId goes through QVariant, which takes a JSON number as well as the decimal text toJson
// writes; text that is no number gives 0.
VehicleInfo::VehicleInfo(const QJsonObject& json)
    : fcid(json.value(kFcid).toString())
    , uuid(json.value(kUuid).toString())
    , device(json.value(kDevice).toString())
    , release(json.value(kRelease).toString())
    , tarvexonOs(json.value(kTarvexonOs).toString())
    , target(json.value(kTarget).toString())
    , uniqueId(json.value(kUniqueId).toVariant().toULongLong())
    , supportUrl(json.value(kSupportUrl).toString())
{
}

bool VehicleInfo::operator==(const VehicleInfo& other) const
{
    // QString compares a null text equal to an empty one.
    return fcid == other.fcid && uuid == other.uuid && device == other.device && release == other.release
           && tarvexonOs == other.tarvexonOs && target == other.target && uniqueId == other.uniqueId
           && supportUrl == other.supportUrl;
}

QString VehicleInfo::releaseVersion() const
{
    // "a:b:7" gives "7"; a release that ends in a colon gives an empty text.
    const int colon = release.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? release : release.mid(colon + 1);
}

QJsonObject VehicleInfo::toJson() const
{
    return QJsonObject{
        { kFcid, fcid },
        { kUuid, uuid },
        { kDevice, device },
        { kRelease, release },
        { kTarvexonOs, tarvexonOs },
        { kTarget, target },
        { kUniqueId, QString::number(uniqueId) },
        { kSupportUrl, supportUrl.toString() },
    };
}
