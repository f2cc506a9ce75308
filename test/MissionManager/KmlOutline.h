#pragma once

// The vertices of a KML file's first outer boundary, in file order, without the closing
// copy: the survey outlines the tests and benchmarks are given as files.

#include <QFile>
#include <QGeoCoordinate>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstring>

inline QList<QGeoCoordinate> kmlOutline(const QString& file)
{
    QFile kml(file);
    if (!kml.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(kml.readAll());
    const int outer = text.indexOf(QLatin1String("<outerBoundaryIs>"));
    const int start = text.indexOf(QLatin1String("<coordinates>"), outer) + int(strlen("<coordinates>"));
    const int end = text.indexOf(QLatin1String("</coordinates>"), start);
    QList<QGeoCoordinate> coordinates;
    for (const QString& tuple : text.mid(start, end - start).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        const QStringList parts = tuple.split(QLatin1Char(','));
        coordinates << QGeoCoordinate(parts[1].toDouble(), parts[0].toDouble());
    }
    if (coordinates.count() > 1 && coordinates.first() == coordinates.last()) {
        coordinates.removeLast();
    }
    return coordinates;
}
