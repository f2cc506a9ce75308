/*
 * Maps the stream regions to their wire keys and display names, and compares two settings records
 * field by field, which is how KelvraStatus tells whether an answer brought anything new.
 */
#include "KelvraSettings.h"

const QStringList& KelvraSettings::regionKeys()
{
    // The order must follow StreamRegion: USEast is 1 and gives "us-east-1", undefined is 3 and
    // gives the text "null".
    static const QStringList keys{ QStringLiteral("eu-central-1"), QStringLiteral("us-east-1"), QStringLiteral("us-west-2"),
                                   QStringLiteral("null") };
    return keys;
}

const QStringList& KelvraSettings::regionNames()
{
    static const QStringList names{ QStringLiteral("Europe (Frankfurt)"), QStringLiteral("US East (N. Virginia)"),
                                    QStringLiteral("US West (Oregon)") };
    return names;
}

bool KelvraSettings::operator==(const KelvraSettings& other) const
{
    // QVariant's == converts between types; equal records also share the types.
    auto sameVariant = [](const QVariant& a, const QVariant& b) { return a.userType() == b.userType() && a == b; };
    // An id that was never set and an id of 0 count as different, because only the second holds an
    // int.
    return kelvraConnectionEnabled == other.kelvraConnectionEnabled && pictureUpload == other.pictureUpload
        && telemetry == other.telemetry && liveStream == other.liveStream && stream == other.stream
        && sameVariant(vehicleKelvraId, other.vehicleKelvraId) && sameVariant(vehicleKelvraName, other.vehicleKelvraName)
        && streamRegion == other.streamRegion;
}
