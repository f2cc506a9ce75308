#pragma once

#include <QGeoCoordinate>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(GroupPicturesPerAssetLog)

class Fact;
class MultiVehicleManager;
class OrvCameraControl;
class OrvCameraManager;
class Vehicle;

// One named asset (a point on the map) that pictures can be grouped under.
class GroupPictureAsset : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString          name        READ name       CONSTANT FINAL)
    Q_PROPERTY(QGeoCoordinate   coordinate  READ coordinate CONSTANT FINAL)
    Q_PROPERTY(bool             selected    READ selected   WRITE setselected NOTIFY selectedChanged FINAL)

public:
    GroupPictureAsset(const QString& name, const QGeoCoordinate& coordinate, bool selected = false, QObject* parent = nullptr);

    // The longest name the camera's image-group parameter holds (a PARAM_EXT value).
    static constexpr int kMaxNameBytes = 128;

    // An asset from one element of an asset file, or none when a key is missing or a
    // value is unusable (a name that is no text, empty or longer than the parameter
    // holds; a coordinate that is no number or off the globe).
    static GroupPictureAsset* fromJson(const QJsonObject& object);

    QString         name() const        { return _name; }
    QGeoCoordinate  coordinate() const  { return _coordinate; }
    bool            selected() const    { return _selected; }
    void            setselected(bool selected);

signals:
    void selectedChanged();

private:
    QString         _name;
    QGeoCoordinate  _coordinate;
    bool            _selected = false;
};

// Pictures grouped per asset: assets imported from a JSON file, one selected, and the
// current camera's image-group parameter set to its name while grouping is on.
class GroupPicturesPerAssetManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool                         available                   READ available                  NOTIFY availableChanged FINAL)
    // For QML a list of objects (a JavaScript array of the assets).
    Q_PROPERTY(QList<QObject*>              assets                      READ assetObjects               NOTIFY assetsChanged FINAL)
    Q_PROPERTY(bool                         showGroupPicturePerAsset    READ showGroupPicturePerAsset   WRITE setShowGroupPicturePerAssetChanged NOTIFY showGroupPicturePerAssetChanged FINAL)
    Q_PROPERTY(bool                         enableGroupPicturesPerAsset READ enableGroupPicturesPerAsset WRITE setEnableGroupPicturesPerAsset NOTIFY enableGroupPicturesPerAssetChanged FINAL)
    Q_PROPERTY(int                          currentIndex                READ currentIndex               WRITE setCurrentIndex NOTIFY currentIndexChanged FINAL)

public:
    explicit GroupPicturesPerAssetManager(MultiVehicleManager* vehicles, QObject* parent = nullptr);
    ~GroupPicturesPerAssetManager() override;

    bool                        available() const                   { return _available; }
    QList<GroupPictureAsset*>   assets() const                      { return _assets; }
    QList<QObject*>             assetObjects() const;
    bool                        showGroupPicturePerAsset() const    { return _showGroupPicturePerAsset; }
    bool                        enableGroupPicturesPerAsset() const { return _enableGroupPicturesPerAsset; }
    int                         currentIndex() const                { return _currentIndex; }

    void setShowGroupPicturePerAssetChanged(bool show);
    void setEnableGroupPicturesPerAsset(bool enable);
    void setCurrentIndex(int index);

    Q_INVOKABLE void importAssets(QUrl url);

signals:
    void availableChanged();
    void assetsChanged();
    void showGroupPicturePerAssetChanged();
    void enableGroupPicturesPerAssetChanged();
    void currentIndexChanged();

private slots:
    void _onActiveVehicleChanged(Vehicle* vehicle);
    void _onDynamicCamerasChanged();
    void _onCurrentCameraChanged();
    void _onCameraParamsReady();

private:
    void    _setAvailable(bool available);
    void    _setImageGroupFact(Fact* fact);
    void    _startGrouping();
    void    _resetGrouping();
    Fact*   _getFactGroupPicturesPerAsset();
    void    _updateSelected();
    void    _updateGroupPicturesFromFile(const QString& path);
    void    _updateGroupPictures(const QJsonArray& array);

    bool                        _available = false;
    QList<GroupPictureAsset*>   _assets;
    bool                        _showGroupPicturePerAsset = false;
    bool                        _enableGroupPicturesPerAsset = false;
    int                         _currentIndex = -1;
    QPointer<Vehicle>           _vehicle;
    QPointer<OrvCameraManager>  _cameraManager;
    QPointer<Fact>              _imageGroupFact;
};
