#include "GPXImporter.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

bool isPointElement(const QXmlStreamReader& reader)
{
    return reader.name() == QLatin1String("wpt") || reader.name() == QLatin1String("trkpt");
}

} // namespace

bool GPXImporter::loadGpxFromFile(QFile& file, QString& errorString)
{
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        errorString = QStringLiteral("Failed to open GPX file:") + file.fileName();
        return false;
    }

    QXmlStreamReader reader(&file);
    parseGPX(reader, errorString);
    file.close();
    return !reader.hasError();
}

void GPXImporter::parseGPX(QXmlStreamReader& reader, QString& errorString)
{
    _waypoints.clear();

    while (!reader.atEnd() && !reader.hasError()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || !isPointElement(reader)) {
            continue;
        }

        bool latOk = false;
        bool lonOk = false;
        const QXmlStreamAttributes attributes = reader.attributes();
        const double latitude = attributes.value(QLatin1String("lat")).toDouble(&latOk);
        const double longitude = attributes.value(QLatin1String("lon")).toDouble(&lonOk);
        double altitude = 0;

        while (!reader.atEnd() && !reader.hasError()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement && isPointElement(reader)) {
                break;
            }
            if (token == QXmlStreamReader::StartElement && reader.name() == QLatin1String("ele")) {
                // Text that is no number reads as 0; a later "ele" replaces an earlier one.
                altitude = reader.readElementText().toDouble();
            }
        }

        if (latOk && lonOk) {
            _waypoints.append(QGeoCoordinate(latitude, longitude, altitude));
        }
    }

    if (reader.hasError()) {
        errorString = QStringLiteral("Error parsing GPX file:") + reader.errorString();
        _waypoints.clear();
    }
}
