#pragma once

// The large route and marker files the file benchmarks open, written once into a folder of
// the run's.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <functional>

// The file at path, written by write unless it is there already.
inline QString writtenOnce(const QString& path, const std::function<void(QTextStream&)>& write)
{
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Text);
        QTextStream out(&file);
        write(out);
    }
    return path;
}

// A GPX file of n waypoints in folder, every other one with an elevation, as a recorder
// writes them with their times; written once, then reused.
inline QString gpxRouteFile(const QDir& folder, int n)
{
    return writtenOnce(folder.filePath(QStringLiteral("route%1.gpx").arg(n)), [n](QTextStream& out) {
        out << "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        out.setRealNumberNotation(QTextStream::FixedNotation);
        out.setRealNumberPrecision(7);
        for (int i = 0; i < n; ++i) {
            out << "<wpt lat=\"" << 47.3978 + (i % 100) * 0.0004 << "\" lon=\"" << 8.5456 + (i / 100) * 0.0004 << "\">";
            if (i % 2) {
                out << "<ele>" << 500 + i % 7 << "</ele>";
            }
            out << "<time>2026-12-30T10:" << (i / 60) % 60 << ':' << i % 60 << "Z</time></wpt>\n";
        }
        out << "</gpx>\n";
    });
}

// A marker file of n rows in folder, in the form the marker export writes, a third of them of
// unknown affiliation; written once, then reused.
inline QString markerRowsFile(const QDir& folder, int n)
{
    return writtenOnce(folder.filePath(QStringLiteral("markers%1.csv").arg(n)), [n](QTextStream& out) {
        out << "Name,Uid,Description,Class,Lat,Lon,Alt,Category,Selectable,HighAccuracy";
        for (int i = 0; i < n; ++i) {
            out << "\nM" << i << ",u" << i << ",Imported marker," << (i % 3 ? "Friendly" : "Unknown") << ','
                << QString::number(47.0 + (i % 97) * 0.001, 'f', 8) << ',' << QString::number(8.0 + (i / 97) * 0.001, 'f', 8)
                << ",420.00000000,0,1,0";
        }
    });
}
