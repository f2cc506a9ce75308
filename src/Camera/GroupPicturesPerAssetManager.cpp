/*
 * Imports named map points from a JSON file and writes the chosen one's name into the current
 * camera's image-group parameter. Control runs down a chain from active vehicle to camera manager
 * to current camera to parameter; a change at one link reconnects or re-evaluates the links below
 * it. The parameter found at the end decides whether the feature is available, and a different
 * parameter switches grouping off. Switching grouping on needs a valid current index first,
 * because the start reads the asset at that index. Switching it off clears the parameter and the
 * selection.
 */
#include "GroupPicturesPerAssetManager.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

#include "Fact.h"
#include "Utility/FileUtils.h"
#include "MultiVehicleManager.h"
#include "OrvCameraControl.h"
#include "OrvCameraManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(GroupPicturesPerAssetLog, "GroupPicturesPerAssetLog")

// ---------------------------------------------------------------------------------------
// GroupPictureAsset

GroupPictureAsset::GroupPictureAsset(const QString& name, const QGeoCoordinate& coordinate, bool selected, QObject* parent)
    : QObject(parent)
    , _name(name)
    , _coordinate(coordinate)
    , _selected(selected)
{
}

void GroupPictureAsset::setselected(bool selected)
{
    if (selected != _selected) {
        _selected = selected;
        emit selectedChanged();
    }
}

// The returned asset has no parent, so the caller owns it. An element that was not a JSON object
// arrives here as an empty object and fails the key check.
GroupPictureAsset* GroupPictureAsset::fromJson(const QJsonObject& object)
{
    const QString kName = QStringLiteral("name");
    const QString kLat = QStringLiteral("lat");
    const QString kLon = QStringLiteral("lon");
    if (!object.contains(kName) || !object.contains(kLat) || !object.contains(kLon)) {
        qCWarning(GroupPicturesPerAssetLog) << "fromJson" << "Missing required keys in json" << object;
        return nullptr;
    }
    // The file comes from outside: the name becomes a camera parameter's value (at most
    // its 128 bytes) and the coordinate a map pin, so both are checked.
    const QJsonValue name = object.value(kName);
    const QJsonValue lat = object.value(kLat);
    const QJsonValue lon = object.value(kLon);
    // The limit counts UTF-8 bytes, not characters: 100 characters of two bytes each make 200 and
    // are refused. Trimming serves only to detect a blank name; the asset keeps its surrounding
    // spaces.
    if (!name.isString() || name.toString().trimmed().isEmpty() || name.toString().toUtf8().size() > kMaxNameBytes) {
        qCWarning(GroupPicturesPerAssetLog) << "fromJson" << "Asset name must be a text of 1 to" << kMaxNameBytes << "bytes" << object;
        return nullptr;
    }
    // A number written as text, such as "47.5", is refused. The finite test is separate because a
    // NaN compares false with both limits and would pass them. The limits themselves are allowed:
    // latitude 90.0 passes, 90.5 does not.
    if (!lat.isDouble() || !lon.isDouble() || !std::isfinite(lat.toDouble()) || !std::isfinite(lon.toDouble())
        || std::fabs(lat.toDouble()) > 90.0 || std::fabs(lon.toDouble()) > 180.0) {
        qCWarning(GroupPicturesPerAssetLog) << "fromJson" << "Asset coordinate out of range" << object;
        return nullptr;
    }
    return new GroupPictureAsset(name.toString(), QGeoCoordinate(lat.toDouble(), lon.toDouble()), false, nullptr);
}

// ---------------------------------------------------------------------------------------
// GroupPicturesPerAssetManager

GroupPicturesPerAssetManager::GroupPicturesPerAssetManager(MultiVehicleManager* vehicles, QObject* parent)
    : QObject(parent)
{
    if (vehicles) {
        connect(vehicles, &MultiVehicleManager::activeVehicleChanged, this, &GroupPicturesPerAssetManager::_onActiveVehicleChanged);
        // The signal reports only later changes, so a vehicle that is already active has to be
        // taken up here.
        _onActiveVehicleChanged(vehicles->activeVehicle());
    }
}

GroupPicturesPerAssetManager::~GroupPicturesPerAssetManager()
{
    // The assets have no QObject parent, so the list is their owner and must delete them.
    qDeleteAll(_assets);
}

// A QList of a derived pointer type does not convert to QList<QObject*>, so the pointers are
// copied one by one. The objects still belong to the manager.
QList<QObject*> GroupPicturesPerAssetManager::assetObjects() const
{
    QList<QObject*> objects;
    objects.reserve(_assets.count());
    for (GroupPictureAsset* asset : _assets) {
        objects.append(asset);
    }
    return objects;
}

void GroupPicturesPerAssetManager::_setAvailable(bool available)
{
    if (available != _available) {
        _available = available;
        emit availableChanged();
    }
}

void GroupPicturesPerAssetManager::_onActiveVehicleChanged(Vehicle* vehicle)
{
    // The QPointer is null once the vehicle is destroyed, and its connections went with it.
    // Disconnecting a living one first also avoids a double connection if the same vehicle is
    // announced again.
    if (_vehicle) {
        disconnect(_vehicle, &Vehicle::dynamicCamerasChanged, this, &GroupPicturesPerAssetManager::_onDynamicCamerasChanged);
    }
    _vehicle = vehicle;
    if (!vehicle) {
        if (_cameraManager) {
            disconnect(_cameraManager, nullptr, this, nullptr);
        }
        _cameraManager = nullptr;
        _setAvailable(false);
        return;
    }
    connect(vehicle, &Vehicle::dynamicCamerasChanged, this, &GroupPicturesPerAssetManager::_onDynamicCamerasChanged);
    // _cameraManager still points to the previous vehicle's manager here; the call disconnects
    // that one before it takes the new one.
    _onDynamicCamerasChanged();
}

void GroupPicturesPerAssetManager::_onDynamicCamerasChanged()
{
    if (_cameraManager) {
        disconnect(_cameraManager, &OrvCameraManager::currentCameraChanged, this, &GroupPicturesPerAssetManager::_onCurrentCameraChanged);
        disconnect(_cameraManager, &OrvCameraManager::camerasChanged, this, &GroupPicturesPerAssetManager::_onCurrentCameraChanged);
    }
    _cameraManager = _vehicle ? _vehicle->cameraManager() : nullptr;
    if (!_cameraManager) {
        _setAvailable(false);
        return;
    }
    connect(_cameraManager, &OrvCameraManager::currentCameraChanged, this, &GroupPicturesPerAssetManager::_onCurrentCameraChanged);
    connect(_cameraManager, &OrvCameraManager::camerasChanged, this, &GroupPicturesPerAssetManager::_onCurrentCameraChanged);
    _onCurrentCameraChanged();
}

void GroupPicturesPerAssetManager::_onCurrentCameraChanged()
{
    OrvCameraControl* camera = _cameraManager ? _cameraManager->currentCameraInstance() : nullptr;
    if (!camera) {
        _setAvailable(false);
        setShowGroupPicturePerAssetChanged(false);
        // No camera, no image-group parameter: grouping ends.
        _setImageGroupFact(nullptr);
        return;
    }
    // This slot runs on every change of the camera or the list, so without UniqueConnection the
    // same camera would be connected again each time. Earlier cameras stay connected, which does
    // no harm because the handler looks up the current camera itself.
    connect(camera, &OrvCameraControl::parametersReady, this, &GroupPicturesPerAssetManager::_onCameraParamsReady, Qt::UniqueConnection);
    // The parameters may have been ready before the connection was made, so the check also runs at
    // once.
    _onCameraParamsReady();
}

void GroupPicturesPerAssetManager::_onCameraParamsReady()
{
    if (!_vehicle) {
        qCWarning(GroupPicturesPerAssetLog) << "_onCameraParamsReady" << "Error active vehicle is nullptr, returning";
        _setImageGroupFact(nullptr);
        return;
    }
    if (!_cameraManager) {
        qCWarning(GroupPicturesPerAssetLog) << "_onCameraParamsReady" << "Camera manager is nullptr, returning";
        _setImageGroupFact(nullptr);
        return;
    }
    OrvCameraControl* camera = _cameraManager->currentCameraInstance();
    if (!camera) {
        qCWarning(GroupPicturesPerAssetLog) << "_onCameraParamsReady" << "Current camera instance is nullptr, returning";
        _setImageGroupFact(nullptr);
        return;
    }
    _setImageGroupFact(camera->imageGroupNameFact());
}

void GroupPicturesPerAssetManager::_setImageGroupFact(Fact* fact)
{
    // Availability is updated even if the fact is the same. Grouping, however, goes on undisturbed
    // in that case, so a repeated camerasChanged does not end it.
    _setAvailable(fact != nullptr);
    if (fact != _imageGroupFact.data()) {
        // Another camera (or none): grouping stops, and its reset works on the camera that
        // is current now, so the camera the panel controls holds no group while the panel
        // says grouping is off. The camera before keeps its asset's name.
        _imageGroupFact = fact;
        setEnableGroupPicturesPerAsset(false);
    }
}

// Despite its name this is the property's setter; the signal is showGroupPicturePerAssetChanged.
void GroupPicturesPerAssetManager::setShowGroupPicturePerAssetChanged(bool show)
{
    if (show != _showGroupPicturePerAsset) {
        _showGroupPicturePerAsset = show;
        emit showGroupPicturePerAssetChanged();
    }
}

void GroupPicturesPerAssetManager::setEnableGroupPicturesPerAsset(bool enable)
{
    if (enable == _enableGroupPicturesPerAsset) {
        return;
    }
    // The flag must change before the work starts: a failed _startGrouping calls back with false,
    // and the guard above would swallow that call if the flag were still false.
    _enableGroupPicturesPerAsset = enable;
    emit enableGroupPicturesPerAssetChanged();
    if (enable) {
        _startGrouping();
    } else {
        _resetGrouping();
    }
}

Fact* GroupPicturesPerAssetManager::_getFactGroupPicturesPerAsset()
{
    // The image-group parameter of the active vehicle's current camera, taken afresh.
    OrvCameraManager* cameras = _vehicle ? _vehicle->cameraManager() : nullptr;
    OrvCameraControl* camera = cameras ? cameras->currentCameraInstance() : nullptr;
    if (!camera) {
        qCWarning(GroupPicturesPerAssetLog) << "_getFactGroupPicturesPerAsset" << "Trying to get image group fact but camera is nullptr, returning";
        return nullptr;
    }
    return camera->imageGroupNameFact();
}

void GroupPicturesPerAssetManager::_startGrouping()
{
    // Example: with three assets and index -1, the flag goes true and then false again, with a
    // signal each time, and the nested call runs _resetGrouping. Listeners therefore see the
    // switch fall back to off.
    if (_currentIndex < 0 || _currentIndex >= _assets.count()) {
        qCWarning(GroupPicturesPerAssetLog) << "_startGrouping" << "Trying to start grouping but" << _currentIndex
                                            << "Invalid for assets size" << _assets.count() << "returning";
        setEnableGroupPicturesPerAsset(false);
        return;
    }
    Fact* fact = _getFactGroupPicturesPerAsset();
    if (!fact) {
        qCWarning(GroupPicturesPerAssetLog) << "_startGrouping" << "Trying to start grouping but image group fact nullptr, returning";
        setEnableGroupPicturesPerAsset(false);
        return;
    }
    fact->setRawValue(_assets[_currentIndex]->name());
}

void GroupPicturesPerAssetManager::_resetGrouping()
{
    Fact* fact = _getFactGroupPicturesPerAsset();
    if (!fact) {
        qCWarning(GroupPicturesPerAssetLog) << "_resetGrouping" << "Trying to reset grouping but image group fact nullptr, returning";
        return;
    }
    fact->setRawValue(QString());
    // No asset has index -1, so this deselects them all. It is reached only when the parameter was
    // found; otherwise the selection stays.
    setCurrentIndex(-1);
}

// Accepts any number without a range check; _startGrouping tests it before using it on the list.
void GroupPicturesPerAssetManager::setCurrentIndex(int index)
{
    if (index == _currentIndex) {
        return;
    }
    _currentIndex = index;
    emit currentIndexChanged();
    _updateSelected();
}

void GroupPicturesPerAssetManager::_updateSelected()
{
    qCInfo(GroupPicturesPerAssetLog) << "_updateSelected" << "Updating selected item to index" << _currentIndex;
    for (int i = 0; i < _assets.count(); i++) {
        // setselected signals only real changes: moving from index 0 to 2 among four assets emits
        // two signals, not four.
        _assets[i]->setselected(i == _currentIndex);
    }
}

void GroupPicturesPerAssetManager::importAssets(QUrl url)
{
    qCInfo(GroupPicturesPerAssetLog) << "importAssets" << "Importing from Url" << url;
    _updateGroupPicturesFromFile(FileUtils::toLocalFile(url));
}

void GroupPicturesPerAssetManager::_updateGroupPicturesFromFile(const QString& path)
{
    qCInfo(GroupPicturesPerAssetLog) << "_updateGroupPicturesFromFile" << "Importing from file path" << path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(GroupPicturesPerAssetLog) << "_updateGroupPicturesFromFile" << "Error opening file" << path << "Error" << file.errorString();
        return;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // The current assets are replaced only after the file has parsed as an array, so an unreadable
    // or malformed file leaves them as they were.
    if (error.error != QJsonParseError::NoError || document.isEmpty() || !document.isArray()) {
        qCWarning(GroupPicturesPerAssetLog) << "_updateGroupPicturesFromFile" << "Error parsing" << bytes << "Error" << error.errorString();
        return;
    }
    _updateGroupPictures(document.array());
}

void GroupPicturesPerAssetManager::_updateGroupPictures(const QJsonArray& array)
{
    for (GroupPictureAsset* asset : qAsConst(_assets)) {
        // Deletion waits for the event loop, so QML that still shows the old assets does not lose
        // them before assetsChanged is emitted below.
        asset->deleteLater();
    }
    _assets.clear();
    for (const QJsonValue& element : array) {
        GroupPictureAsset* asset = GroupPictureAsset::fromJson(element.toObject());
        // Bad elements are skipped one by one: five elements, one of them without "lat", give four
        // assets. An asset's index can therefore be lower than its position in the file.
        if (asset) {
            _assets.append(asset);
        } else {
            qCWarning(GroupPicturesPerAssetLog) << "_updateGroupPictures" << "Error creating asset for" << element;
        }
    }
    emit assetsChanged();
}
