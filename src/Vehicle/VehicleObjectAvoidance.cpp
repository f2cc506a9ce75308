/*
 * Tracks the obstacle avoidance state from SYS_STATUS and turns OBSTACLE_DISTANCE messages into
 * ring colors for display. distanceRepresentation rearranges the distances into bearings counted
 * from the nose, in meters; _computeDistanceUi reduces those to sectors by their nearest reading,
 * and _computeColor gives each sector three ring values. The CP_DIST parameter links the two
 * directions: start and stop write it, and the coloring uses it as the near limit.
 */
#include "VehicleObjectAvoidance.h"

#include "Vehicle.h"

#include <QVector>

#include <cmath>
#include <limits>

ORV_LOGGING_CATEGORY(VehicleObjectAvoidanceLog, "VehicleObjectAvoidanceLog")

namespace {
constexpr uint32_t kObstacleAvoidanceBit = 1u << 29;    // MAV_SYS_STATUS_OBSTACLE_AVOIDANCE
// Equals 65535 cm, the largest raw distance, in meters.
constexpr float kNoReadingMeters = 655.35f;
}

VehicleObjectAvoidance::VehicleObjectAvoidance(Vehicle* vehicle, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
{
}

void VehicleObjectAvoidance::updateSysStatus(mavlink_sys_status_t* sysStatus)
{
    const bool present = sysStatus->onboard_control_sensors_present & kObstacleAvoidanceBit;
    const bool enabled = sysStatus->onboard_control_sensors_enabled & kObstacleAvoidanceBit;
    const bool healthy = sysStatus->onboard_control_sensors_health & kObstacleAvoidanceBit;
    // Status messages repeat, so the text, color and signal are renewed only when one of the three
    // bits changes.
    if (present == _present && enabled == _enabled && healthy == _healthy) {
        return;
    }
    _present = present;
    _enabled = enabled;
    _healthy = healthy;

    if (!present) {
        _statusColor = OA_COLOR_RED;
        _statusText = tr("No sensors present");
    } else if (enabled && healthy) {
        _statusColor = OA_COLOR_GREEN;
        _statusText = tr("Sensors healthy");
    } else if (!enabled && healthy) {
        _statusColor = OA_COLOR_GREY;
        _statusText = tr("Disabled");
    } else {
        _statusColor = OA_COLOR_RED;
        _statusText = tr("Sensors unhealthy");
    }
    qCDebug(VehicleObjectAvoidanceLog) << "Status changed:" << _statusText;
    emit statusChanged();
}

// Returns null while the parameters or CP_DIST are missing, so callers have to test the result.
Fact* VehicleObjectAvoidance::_cpDist() const
{
    ParameterManager* parameters = _vehicle->parameterManager();
    const int component = _vehicle->id() & 0xFF;
    static const QString name = QStringLiteral("CP_DIST");
    if (parameters && parameters->parameterExists(component, name)) {
        return parameters->getParameter(component, name);
    }
    return nullptr;
}

void VehicleObjectAvoidance::distanceRepresentation(mavlink_obstacle_distance_t* message)
{
    // The float increment wins when it is finite and positive; otherwise the whole-degree field is
    // used.
    const double increment = (std::isfinite(message->increment_f) && message->increment_f > 0)
                                 ? message->increment_f : message->increment;
    // Rejects a zero increment before it is used as a divisor for the count, and one so fine that
    // the count would pass kMaxBearingCount.
    if (!(increment > 0) || 360.0 / increment >= kMaxBearingCount + 1) {
        qCDebug(VehicleObjectAvoidanceLog) << "Obstacle distances with increment" << increment << "ignored";
        return;
    }
    const int bearingCount = static_cast<int>(360.0 / increment);
    QVector<float> bearings(bearingCount, kNoReadingMeters);

    const double yaw = _vehicle->setpointFactGroup()->getFact(QStringLiteral("yaw"))->rawValue().toDouble();

    for (int i = 0; i < bearingCount; ++i) {
        const float angle = static_cast<float>(i * increment) + message->angle_offset;
        int k = 0;
        bool aligned = false;
        double a = 0;
        if (message->frame == MAV_FRAME_GLOBAL || message->frame == MAV_FRAME_LOCAL_NED) {
            // For north-aligned data the yaw turns a bearing from the nose into one from north.
            // With a yaw of 350 and an increment of 5, bearing 3 gives 365, which wraps to 5 and
            // reads distance 1.
            a = angle + yaw - message->angle_offset;
            aligned = true;
        } else if (message->frame == MAV_FRAME_BODY_FRD) {
            a = static_cast<float>(angle - message->angle_offset);
            aligned = true;
        }
        if (aligned && !std::isfinite(a)) {
            // North-aligned data while the vehicle's yaw is not known yet: no bearing
            // relative to the nose can be told.
            continue;
        }
        if (aligned) {
            a = std::fmod(a, 360.0);
            // fmod keeps the sign of its input, so a negative angle needs a full turn added before
            // it can serve as an index.
            if (a < 0) {
                a += 360.0;
            }
            k = static_cast<int>(std::ceil(a / increment));
            // The message holds 72 distances; a bearing rounded up past the last one
            // (the end of the circle) is the first again, and any other bearing past
            // them has no reading.
            if (k >= kDistanceCount) {
                // With an increment of 5, an angle of 358 rounds up to index 72, which is 360
                // degrees and so index 0. With an increment of 3, index 72 is only 216 degrees,
                // beyond the message's data, and the bearing keeps its no-reading value.
                k = (k * increment >= 360.0) ? 0 : -1;
            }
            if (k >= 0) {
                bearings[i] = message->distances[k] / 100.0f;
            }
        }
        if (k < 0) {
            continue;
        }
        const uint16_t v = message->distances[k];
        // A reading under the sensor's minimum, or the maximum raw value, is pushed far out so
        // that it colors no ring. Zero is kept and counts as touching.
        if (v != 0 && (v < message->min_distance || v == UINT16_MAX)) {
            bearings[i] = UINT16_MAX;
        }
    }

    Fact* cpDist = _cpDist();
    const double minDistance = cpDist ? cpDist->rawValue().toDouble() : 1.0;
    const double maxDistance = message->max_distance / 100.0;

    // An increment above 360 gives no bearings. _computeDistanceUi must not run then: its
    // wrap-around loop would step by 0 and not end.
    if (bearingCount >= 1) {
        _colorDistances = _computeDistanceUi(bearings, increment, maxDistance, minDistance);
        emit objectColorDistancesChanged();
    }
}

// Returns three ring values per sector. At 5 degrees there are 12 sectors of 30 degrees, so 36
// numbers: first the front from -60 to 60, then the rear from 120 to 240, then the two sides. The
// bearings passed in are changed.
QList<int> VehicleObjectAvoidance::_computeDistanceUi(QVector<float>& bearings, double increment, double maxDistance, double minDistance) const
{
    const int n = bearings.count();
    for (double b : { 0.0, 90.0, 180.0, 270.0 }) {
        const int j = static_cast<int>(b / increment);
        if (j < n) {
            // The bearings on both sides of each quadrant line take the nearer value, so an
            // obstacle there shows in both sectors. At 5 degrees, 90 pairs bearings 18 and 17, and
            // 0 pairs 0 with 71.
            const int p = j <= 0 ? n - 1 : j - 1;
            const float smaller = std::min(bearings[j], bearings[p]);
            bearings[j] = smaller;
            bearings[p] = smaller;
        }
    }

    auto groupMin = [&bearings, n](int from, int count) {
        // A group with no bearing in range keeps this maximum and so counts as free.
        float value = std::numeric_limits<float>::max();
        for (int i = from; i < from + count; ++i) {
            if (i >= 0 && i < n) {
                value = std::min(value, bearings[i]);
            }
        }
        return value;
    };

    const int c = static_cast<int>(30.0 / increment);
    QList<float> groups;
    groups << groupMin(0, c) << groupMin(c, c);
    // Walks back from the last bearing and prepends, so the front groups end up ordered from left
    // to right. At 5 degrees it adds 66 to 71, then 60 to 65 before them.
    for (int h = static_cast<int>(360.0 / increment - 1); h > 360.0 / increment - 1 - 2 * c; h -= c) {
        groups.prepend(groupMin(h - c + 1, c));
    }
    const int l = static_cast<int>(120.0 / increment);
    for (int g = 0; g < 4; ++g) {
        groups << groupMin(l + g * c, c);
    }

    QList<int> rings;
    for (float value : qAsConst(groups)) {
        _computeColor(rings, value, maxDistance, minDistance);
    }

    // Splits what the eight 30-degree groups leave over into four parts. At 5 degrees that is (120
    // / 5 + 2) * 0.25 = 6.5, cut to 6 bearings each.
    const int side = static_cast<int>(((static_cast<int>(360 - 8 * c * increment)) / increment + 2) * 0.25);
    const float sides[] = {
        groupMin(2 * c, side), groupMin(2 * c + side, side),
        groupMin(l + 4 * c, side), groupMin(l + 4 * c + side, side),
    };
    for (float value : sides) {
        _computeColor(rings, value, maxDistance, minDistance);
    }
    return rings;
}

// The cases run from far to near and the first match wins. With limits of 2 m and 12 m the steps
// lie at 9.4, 6.9 and 4.7 m, so 5 m gives 2, 1, 0, and 2 m or less gives 1, 1, 1.
void VehicleObjectAvoidance::_computeColor(QList<int>& rings, float value, double maxDistance, double minDistance) const
{
    const double range = maxDistance - minDistance;
    int outer = 1, middle = 1, inner = 1;
    if (value >= maxDistance) {
        outer = middle = inner = 0;
    } else if (value > 0.74 * range + minDistance) {
        outer = 3; middle = 0; inner = 0;
    } else if (value > 0.49 * range + minDistance) {
        outer = 3; middle = 2; inner = 0;
    } else if (value > 0.27 * range + minDistance) {
        outer = 2; middle = 1; inner = 0;
    } else if (value > minDistance) {
        outer = 2; middle = 1; inner = 1;
    }
    rings << outer << middle << inner;
}

void VehicleObjectAvoidance::start(int minDistance)
{
    if (Fact* cpDist = _cpDist()) {
        cpDist->setRawValue(minDistance);
    }
}

// A negative CP_DIST turns PX4's collision prevention off. Like start, it does nothing when the
// vehicle lacks the parameter.
void VehicleObjectAvoidance::stop()
{
    if (Fact* cpDist = _cpDist()) {
        cpDist->setRawValue(-1);
    }
}
