#include "OrvMapPolygon.h"

#include <QJsonArray>

#include "JsonHelper.h"
#include "ShapeFileHelper.h"
#include "Utility/FileUtils.h"
#include "VehicleHost.h"

OrvMapPolygon::OrvMapPolygon(QObject* parent)
    : DirtyState(parent)
{
}

OrvMapPolygon::OrvMapPolygon(const OrvMapPolygon& other, QObject* parent)
    : DirtyState(parent)
{
    *this = other;
}

const OrvMapPolygon& OrvMapPolygon::operator=(const OrvMapPolygon& other)
{
    setPath(other._path);
    return *this;
}

QVariantList OrvMapPolygon::path() const
{
    QVariantList list;
    list.reserve(_path.count());
    for (const QGeoCoordinate& coordinate : _path) {
        list.append(QVariant::fromValue(coordinate));
    }
    return list;
}

void OrvMapPolygon::appendVertex(const QGeoCoordinate& coordinate)
{
    _path.append(coordinate);
    setDirty(true);
    emit countChanged(count());
    emit pathChanged();
}

void OrvMapPolygon::appendVertices(const QList<QGeoCoordinate>& coordinates)
{
    if (coordinates.isEmpty()) {
        return;
    }
    _path.append(coordinates);
    setDirty(true);
    emit countChanged(count());
    emit pathChanged();
}

void OrvMapPolygon::clear()
{
    if (_path.isEmpty()) {
        return;
    }
    _path.clear();
    setDirty(true);
    emit countChanged(0);
    emit pathChanged();
}

void OrvMapPolygon::setPath(const QList<QGeoCoordinate>& path)
{
    const bool countChange = path.count() != _path.count();
    _path = path;
    setDirty(true);
    if (countChange) {
        emit countChanged(count());
    }
    emit pathChanged();
}

bool OrvMapPolygon::loadKMLOrSHPFile(const QString& file)
{
    QString errorString;
    QList<QGeoCoordinate> coordinates;
    if (!ShapeFileHelper::loadPolygonFromFile(file, coordinates, errorString)) {
        vehicleHost()->showAppMessage(errorString);
        return false;
    }
    setPath(coordinates);
    return true;
}

bool OrvMapPolygon::loadKMLOrSHPFileFromUrl(const QUrl& url)
{
    return loadKMLOrSHPFile(FileUtils::toLocalFile(url));
}

void OrvMapPolygon::saveToJson(QJsonObject& json) const
{
    QJsonValue value;
    JsonHelper::saveGeoCoordinateArray(path(), false /* writeAltitude */, value);
    json[QLatin1String(jsonPolygonKey)] = value;
}

bool OrvMapPolygon::loadFromJson(const QJsonObject& json, bool required, QString& errorString)
{
    errorString.clear();
    if (!json.contains(QLatin1String(jsonPolygonKey))) {
        if (required) {
            return JsonHelper::validateRequiredKeys(json, { QLatin1String(jsonPolygonKey) }, errorString);
        }
        clear();
        return true;
    }

    // Read into a temporary first: a bad file leaves the polygon as it was.
    QList<QGeoCoordinate> vertices;
    if (!JsonHelper::loadGeoCoordinateArray(json[QLatin1String(jsonPolygonKey)], false /* altitudeRequired */, vertices, errorString)) {
        return false;
    }
    setPath(vertices);
    setDirty(false);
    return true;
}
