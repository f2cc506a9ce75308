#pragma once

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtPositioning/QGeoCoordinate>

// Front end of geometry import: picks the KML or the shapefile reader by the
// file name's extension, and gives QML the file-dialog filters and the shape
// type of a file.
class ShapeFileHelper : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList fileDialogKMLFilters READ fileDialogKMLFilters CONSTANT)
    Q_PROPERTY(QStringList fileDialogKMLOrSHPFilters READ fileDialogKMLOrSHPFilters CONSTANT)

public:
    enum ShapeType {
        Polygon,
        Polyline,
        Point,
        ShapesCount,
        Error,
        Undefined,
    };
    Q_ENUM(ShapeType)

    struct ShapeInfo {
        ShapeType shapeType = Error;
        QString errorString;
    };

    explicit ShapeFileHelper(QObject* parent = nullptr) : QObject(parent) {}

    QStringList fileDialogKMLFilters() const;
    QStringList fileDialogKMLOrSHPFilters() const;

    // Returns the ShapeType (as the meta enum) and the error text.
    Q_INVOKABLE QVariantList determineShapeType(const QString& file) const;
    // determineShapeType with the file read on a worker thread: shapeTypeRead brings the
    // file and the same two values.
    Q_INVOKABLE void readShapeType(const QString& file);

    static ShapeType determineShapeType(const QString& file, QString& errorString);
    // note, when given, says what of the file was not loaded (the other shapes of a file
    // of several, holes), empty when the file held just the one shape.
    static bool loadPolygonFromFile(const QString& file, QList<QGeoCoordinate>& vertices, QString& errorString,
                                    QString* note = nullptr);
    static bool loadPolylineFromFile(const QString& file, QList<QGeoCoordinate>& coords, QString& errorString,
                                     QString* note = nullptr);

    // The file extensions of the application settings (AppSettings::kmlFileExtension
    // and AppSettings::shpFileExtension).
    static constexpr const char* kmlFileExtension = "kml";
    static constexpr const char* shpFileExtension = "shp";

signals:
    void shapeTypeRead(const QString& file, const QVariantList& info);

private:
    static bool _fileIsKML(const QString& file, QString& errorString);

    static constexpr const char* _errorPrefix = QT_TR_NOOP("Shape file load failed. %1");
};

Q_DECLARE_METATYPE(ShapeFileHelper::ShapeInfo)
