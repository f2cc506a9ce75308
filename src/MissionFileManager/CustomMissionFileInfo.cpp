/*
 * Fills one mission entry from a plan's JSON and its file details, then looks up a place name for
 * the planned home position. The constructor does most of the work, and the name arrives later
 * through _queryCoordinateReady. The setters that have a change signal emit it only when the value
 * really changes.
 */
#include "CustomMissionFileInfo.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtPositioning/QGeoAddress>

#include "Utility/GeoCoordinateSearch.h"
#include "MissionCloudManager.h"

CustomMissionFileInfo::CustomMissionFileInfo(QObject* parent, MissionCloudManager* cloudManager, const QJsonObject& plan,
                                             const QFileInfo& fileInfo)
    : QObject(parent)
    , _search(new GeoCoordinateSearch(this))
{
    // Connected before setCoordinate can start a search, so no answer is missed.
    connect(_search, &GeoCoordinateSearch::queryReady, this, &CustomMissionFileInfo::_queryCoordinateReady);

    if (cloudManager && plan.contains(QStringLiteral("UUID"))) {
        _isFromCloud = cloudManager->isFromCloud(plan.value(QStringLiteral("UUID")).toVariant().toString());
    }

    QDateTime when;
    if (plan.contains(QStringLiteral("createdAt"))) {
        // A createdAt text that does not parse leaves date and time empty; the file's modification
        // time is used only when the key is absent.
        when = QDateTime::fromString(plan.value(QStringLiteral("createdAt")).toString(), QLatin1String(kCreatedAtFormat));
    } else {
        when = fileInfo.lastModified();
    }
    if (when.isValid()) {
        _date = when.date().toString(Qt::TextDate);
        _time = when.time().toString(Qt::TextDate);
    }

    _name = fileInfo.fileName();

    const QJsonArray home = plan.value(QStringLiteral("mission")).toObject().value(QStringLiteral("plannedHomePosition")).toArray();
    // Latitude and longitude are enough, and further values are ignored: [47.4, 8.5, 488] gives
    // 47.4, 8.5. A shorter array leaves the coordinate invalid and starts no search.
    if (home.size() > 1) {
        setCoordinate(QGeoCoordinate(home.at(0).toDouble(), home.at(1).toDouble()));
    }

    if (!_isFromCloud) {
        _imagePath = fileInfo.absolutePath() + QDir::separator() + fileInfo.baseName() + QStringLiteral(".png");
    }
    _filePath = fileInfo.absoluteFilePath();
}

void CustomMissionFileInfo::setIsFromCloud(bool isFromCloud)
{
    if (_isFromCloud != isFromCloud) {
        _isFromCloud = isFromCloud;
        emit isFromCloudChanged();
    }
}

void CustomMissionFileInfo::setLocationName(const QString& locationName)
{
    if (_locationName != locationName) {
        _locationName = locationName;
        emit locationNameChanged();
    }
}

void CustomMissionFileInfo::setIsSelected(bool isSelected)
{
    if (_isSelected != isSelected) {
        _isSelected = isSelected;
        emit isSelectedChanged();
    }
}

void CustomMissionFileInfo::setCoordinate(const QGeoCoordinate& coordinate)
{
    if (_coordinate == coordinate) {
        return;
    }
    _coordinate = coordinate;
    if (_locationName.isEmpty()) {
        _search->reverseGeocode(coordinate);
    }
}

void CustomMissionFileInfo::_queryCoordinateReady(QGeoLocation location)
{
    const QString country = location.address().country();
    const QString city = location.address().city();
    // Both parts are required: "France" and "Paris" give "France-Paris", while a missing city
    // leaves the name as it was.
    if (!country.isEmpty() && !city.isEmpty()) {
        setLocationName(country + QLatin1Char('-') + city);
    }
}
