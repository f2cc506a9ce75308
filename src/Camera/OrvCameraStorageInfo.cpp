/*
 * Keeps the last storage report of a camera and turns each new one into change signals for just
 * the values that differ.
 */
#include "OrvCameraStorageInfo.h"

#include <QLocale>

#include <cmath>

namespace {

// NaN counts as changed even against NaN, so a capacity reported as NaN is signalled again with
// each ready report.
bool floatChanged(float a, float b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

} // namespace

OrvCameraStorageInfo::OrvCameraStorageInfo(QObject* parent, const mavlink_storage_information_t& info)
    : QObject(parent)
    , _storage(info)
{
}

QString OrvCameraStorageInfo::name() const
{
    // The field need not end in a zero byte when the name fills it, so the length is bounded by
    // its size.
    return QString::fromUtf8(_storage.name, static_cast<int>(qstrnlen(_storage.name, sizeof(_storage.name))));
}

bool OrvCameraStorageInfo::storageInUse() const
{
    const uint8_t usage = _storage.storage_usage;
    return (usage & STORAGE_USAGE_FLAG_SET) && (usage & (STORAGE_USAGE_FLAG_PHOTO | STORAGE_USAGE_FLAG_VIDEO));
}

void OrvCameraStorageInfo::updateStorage(const mavlink_storage_information_t& info)
{
    // Capacities and usage are taken only from a ready medium; otherwise the last values stay and
    // only the status moves on.
    if (info.status == STORAGE_STATUS_READY) {
        if (floatChanged(_storage.total_capacity, info.total_capacity)) {
            _storage.total_capacity = info.total_capacity;
            emit totalCapacityChanged();
        }
        if (floatChanged(_storage.available_capacity, info.available_capacity)) {
            _storage.available_capacity = info.available_capacity;
            emit storageFreeChanged();
        }
        if (floatChanged(_storage.used_capacity, info.used_capacity)) {
            _storage.used_capacity = info.used_capacity;
            emit usedCapacityChanged();
        }
        if (_storage.storage_usage != info.storage_usage) {
            _storage.storage_usage = info.storage_usage;
            emit usageChanged();
        }
    }
    if (_storage.status != info.status) {
        _storage.status = info.status;
        emit statusChanged();
    }
}

QString OrvCameraStorageInfo::_sizeToString(float mib)
{
    // The unit is chosen before rounding: 1536 gives 1.50 GB, but 1023.6 still gives 1024 MB. The
    // decimal sign follows the locale.
    const QLocale locale;
    const double value = static_cast<double>(mib);
    if (value < 1024.0) {
        return locale.toString(value, 'f', 0) + QStringLiteral(" MB");
    }
    if (value < 1048576.0) {
        return locale.toString(value / 1024.0, 'f', 2) + QStringLiteral(" GB");
    }
    return locale.toString(value / 1048576.0, 'f', 2) + QStringLiteral(" TB");
}
