#pragma once

// Small KML documents and shapefiles (written with shapelib) that the map-shape import
// tests build for themselves.

#include <shapefil.h>

#include <QByteArray>
#include <QFile>
#include <QPointF>
#include <QString>
#include <QTemporaryDir>

#include <vector>

inline QByteArray kmlDocument(const QByteArray& placemarks)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" + placemarks + "</Document></kml>\n";
}

inline QByteArray kmlPolygon(const QByteArray& ring)
{
    return "<Placemark><Polygon><outerBoundaryIs><LinearRing><coordinates>" + ring
           + "</coordinates></LinearRing></outerBoundaryIs></Polygon></Placemark>";
}

inline QByteArray kmlLine(const QByteArray& tuples)
{
    return "<Placemark><LineString><coordinates>" + tuples + "</coordinates></LineString></Placemark>";
}

inline QByteArray kmlPoint(const QByteArray& tuple)
{
    return "<Placemark><Point><coordinates>" + tuple + "</coordinates></Point></Placemark>";
}

using ShapePart = std::vector<QPointF>;     // x longitude, y latitude

// A closed clockwise ring about 1 km across (d degrees each way from the centre).
inline ShapePart squarePart(double lat, double lon, double d = 0.005)
{
    return { { lon - d, lat - d }, { lon - d, lat + d }, { lon + d, lat + d }, { lon + d, lat - d }, { lon - d, lat - d } };
}

inline const QByteArray kWgs84Prj =
    "GEOGCS[\"GCS_WGS_1984\",DATUM[\"D_WGS_1984\",SPHEROID[\"WGS_1984\",6378137.0,298.257223563]],"
    "PRIMEM[\"Greenwich\",0.0],UNIT[\"Degree\",0.0174532925199433]]";

// A shapefile of one entity of the given type made of these parts (none: a file without
// shapes), with its WGS 84 projection file; its path, or empty when it could not be written.
inline QString writeShapefile(const QTemporaryDir& dir, const QString& name, int type, const std::vector<ShapePart>& parts)
{
    const QString path = dir.filePath(name + QStringLiteral(".shp"));
    SHPHandle handle = SHPCreate(path.toUtf8().constData(), type);
    if (!handle) {
        return QString();
    }
    if (!parts.empty()) {
        std::vector<double> x, y;
        std::vector<int> starts;
        for (const ShapePart& part : parts) {
            starts.push_back(int(x.size()));
            for (const QPointF& vertex : part) {
                x.push_back(vertex.x());
                y.push_back(vertex.y());
            }
        }
        SHPObject* object = SHPCreateObject(type, -1, int(parts.size()), starts.data(), nullptr, int(x.size()),
                                            x.data(), y.data(), nullptr, nullptr);
        SHPWriteObject(handle, -1, object);
        SHPDestroyObject(object);
    }
    SHPClose(handle);
    QFile prj(dir.filePath(name + QStringLiteral(".prj")));
    if (!prj.open(QIODevice::WriteOnly)) {
        return QString();
    }
    prj.write(kWgs84Prj);
    return path;
}
