#pragma once

#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtPositioning/QGeoCoordinate>
#include <QtPositioning/QGeoLocation>

class GeoCoordinateSearch;
class MissionCloudManager;

// One row of the mission list: a plan (or GPX) file of the mission folder with its
// date, whether it belongs to a cloud mission, its planned home position and the
// place name found for it, and whether the popup has it selected.
class CustomMissionFileInfo : public QObject
{
    Q_OBJECT

signals:
    void locationNameChanged();
    void isSelectedChanged();
    void isFromCloudChanged();

private slots:
    void _queryCoordinateReady(QGeoLocation location);

public:
    Q_PROPERTY(QString        filePath     READ filePath     CONSTANT)
    Q_PROPERTY(QString        imagePath    READ imagePath    CONSTANT)
    Q_PROPERTY(QString        name         READ name         CONSTANT)
    Q_PROPERTY(QString        date         READ date         CONSTANT)
    Q_PROPERTY(QString        time         READ time         CONSTANT)
    Q_PROPERTY(bool           isFromCloud  READ isFromCloud  WRITE setIsFromCloud  NOTIFY isFromCloudChanged)
    Q_PROPERTY(QGeoCoordinate coordinate   READ coordinate   CONSTANT)
    Q_PROPERTY(QString        locationName READ locationName WRITE setLocationName NOTIFY locationNameChanged)
    Q_PROPERTY(bool           isSelected   READ isSelected   WRITE setIsSelected   NOTIFY isSelectedChanged)

    // `plan` is the file's root JSON object, empty when the file is not JSON.
    CustomMissionFileInfo(QObject* parent, MissionCloudManager* cloudManager, const QJsonObject& plan, const QFileInfo& fileInfo);

    QString filePath() const { return _filePath; }
    QString imagePath() const { return _imagePath; }
    QString name() const { return _name; }
    QString date() const { return _date; }
    QString time() const { return _time; }
    bool isFromCloud() const { return _isFromCloud; }
    QGeoCoordinate coordinate() const { return _coordinate; }
    QString locationName() const { return _locationName; }
    bool isSelected() const { return _isSelected; }

    void setIsFromCloud(bool isFromCloud);
    void setLocationName(const QString& locationName);
    void setIsSelected(bool isSelected);
    // A new position is looked up unless the place is already named.
    void setCoordinate(const QGeoCoordinate& coordinate);

    // The form of the plan's "createdAt" text.
    static constexpr const char* kCreatedAtFormat = "yyyy-MM-dd'T'hh:mm:ss.zzz'Z'";

private:
    QString _filePath;
    QString _imagePath;
    QString _name;
    QString _date;
    QString _time;
    bool _isFromCloud = false;
    QGeoCoordinate _coordinate;
    QString _locationName;
    bool _isSelected = false;
    GeoCoordinateSearch* _search = nullptr;
};
