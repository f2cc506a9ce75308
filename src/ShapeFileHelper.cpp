/*
 * Routes shape files to the KML or the SHP reader according to their extension. Each path first
 * asks _fileIsKML and stops if that reports an error, and only then calls the matching helper.
 * Results come back through output parameters, which are cleared at the start so that nothing from
 * an earlier call remains. Shape detection can be called directly or through readShapeType, which
 * reads off the calling thread and answers with a signal.
 */
#include "ShapeFileHelper.h"

#include "KMLHelper.h"
#include "SHPFileHelper.h"
#include "Utility/OffThreadRead.h"

bool ShapeFileHelper::_fileIsKML(const QString& file, QString& errorString)
{
    // The return value false covers both an SHP file and an unsupported one. Callers tell them
    // apart by errorString, which is why it must be empty from the start.
    errorString.clear();

    // The extension's dot is part of the test: "notakml" is no KML file.
    if (file.endsWith(QStringLiteral(".%1").arg(QLatin1String(kmlFileExtension)))) {
        return true;
    }
    if (file.endsWith(QStringLiteral(".%1").arg(QLatin1String(shpFileExtension)))) {
        return false;
    }
    errorString = tr(_errorPrefix).arg(tr("Unsupported file type. Only .%1 and .%2 are supported.")
                                           .arg(QLatin1String(kmlFileExtension), QLatin1String(shpFileExtension)));
    return false;
}

QStringList ShapeFileHelper::fileDialogKMLFilters() const
{
    return {tr("KML Files (*.%1)").arg(QLatin1String(kmlFileExtension))};
}

QStringList ShapeFileHelper::fileDialogKMLOrSHPFilters() const
{
    return {tr("KML/SHP Files (*.%1 *.%2)").arg(QLatin1String(kmlFileExtension), QLatin1String(shpFileExtension))};
}

QVariantList ShapeFileHelper::determineShapeType(const QString& file) const
{
    QString errorString;
    const ShapeType shapeType = determineShapeType(file, errorString);
    // Packs the type and the error text into one list, in that order, as QML cannot receive a C++
    // reference parameter. readShapeType delivers the same layout.
    return {QVariant::fromValue(shapeType), errorString};
}

void ShapeFileHelper::readShapeType(const QString& file)
{
    // The first function does the reading; it holds its own copy of the path and calls only a
    // static method, so it does not touch this object. The second one emits the result along with
    // the path, which lets a receiver match answers to requests.
    readOffThread(
        this,
        [file]() {
            QString errorString;
            const ShapeType shapeType = determineShapeType(file, errorString);
            return QVariantList{QVariant::fromValue(shapeType), errorString};
        },
        [this, file](const QVariantList& info) { emit shapeTypeRead(file, info); });
}

ShapeFileHelper::ShapeType ShapeFileHelper::determineShapeType(const QString& file, QString& errorString)
{
    errorString.clear();

    const bool fileIsKML = _fileIsKML(file, errorString);
    if (!errorString.isEmpty()) {
        return Error;
    }
    if (fileIsKML) {
        const ShapeInfo info = KMLHelper::shapeInfo(file);
        errorString = info.errorString;
        return info.shapeType;
    }
    return SHPFileHelper::determineShapeType(file, errorString);
}

bool ShapeFileHelper::loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& vertices, QString& errorString,
                                          QString* note)
{
    errorString.clear();
    vertices.clear();
    // The note is optional, and callers that do not want one pass null.
    if (note) {
        note->clear();
    }

    const bool fileIsKML = _fileIsKML(file, errorString);
    // On an unsupported extension the caller gets false, an error text and an empty vertex list.
    if (!errorString.isEmpty()) {
        return false;
    }
    if (fileIsKML) {
        return KMLHelper::loadPolygonFromFile(file, vertices, errorString, note);
    }
    return SHPFileHelper::loadPolygonFromFile(file, vertices, errorString, note);
}

bool ShapeFileHelper::loadPolylineFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString,
                                           QString* note)
{
    errorString.clear();
    coords.clear();
    if (note) {
        note->clear();
    }

    const bool fileIsKML = _fileIsKML(file, errorString);
    if (!errorString.isEmpty()) {
        return false;
    }
    if (fileIsKML) {
        return KMLHelper::loadPolylineFromFile(file, coords, errorString, note);
    }
    // Polylines can be loaded from KML only, so an SHP file passes the extension test and is then
    // refused here with its own message.
    errorString = tr(_errorPrefix).arg(tr("Polyline not support from SHP files."));
    return false;
}
