#include "CustomCameraManager.h"

#include <algorithm>
#include <utility>

#include "AppSettings.h"
#include "CameraProjection.h"
#include "CustomCameraControl.h"
#include "Fact.h"
#include "VehicleHost.h"

CustomCameraManager::CustomCameraManager(Vehicle* vehicle)
    : OrvCameraManager(vehicle)
{
    if (AppSettings* settings = vehicleHost()->appSettings()) {
        connect(settings->showCameraProjection(), &Fact::rawValueChanged, this, &CustomCameraManager::_onShowCameraProjectionChanged);
        _onShowCameraProjectionChanged(settings->showCameraProjection()->rawValue());
    }
}

CustomCameraManager::~CustomCameraManager()
{
    delete _cameraProjection;
    _cameraProjection = nullptr;
    _stableIdxList.clear();
}

void CustomCameraManager::setStableIdxList(const QList<int>& list)
{
    if (list == _stableIdxList) {
        return;
    }
    _stableIdxList = list;
    emit stableIdxListChanged();
}

void CustomCameraManager::_onShowCameraProjectionChanged(QVariant value)
{
    if (!value.canConvert<bool>()) {
        qCCritical(CustomCameraLog) << "Invalid value for showCameraProjection" << value;
        return;
    }
    const bool show = value.toBool();
    if (show == _showCameraProjection) {
        return;
    }
    _showCameraProjection = show;
    qCDebug(CustomCameraLog) << "Camera projection enabled changed:" << show;
    if (show) {
        delete std::exchange(_cameraProjection, new CameraProjection(_vehicle, this));
    } else if (_cameraProjection) {
        CameraProjection* previous = _cameraProjection;
        _cameraProjection = nullptr;
        delete previous;
    }
    emit cameraProjectionChanged();
}

void CustomCameraManager::_sortStableIdxList()
{
    // Recomputed on every change of the camera list and whenever a camera's definition
    // brings its priority or model name: a list kept while only its length stayed the
    // same would describe cameras that are gone or rank a camera by what it had before
    // its definition arrived.
    QList<int> order;
    const int count = _cameras.count();
    order.reserve(count);
    QList<int> priorities;
    QStringList names;
    for (int i = 0; i < count; i++) {
        order.append(i);
        auto* camera = qobject_cast<OrvCameraControl*>(_cameras[i]);
        priorities.append(camera ? camera->priority() : -1);
        names.append(camera ? camera->modelName() : QString());
    }
    // Lower priority number first (compared unsigned: no priority, -1, ranks last), then
    // the model name by code units; cameras equal in both keep their list order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const unsigned pa = static_cast<unsigned>(priorities[a]);
        const unsigned pb = static_cast<unsigned>(priorities[b]);
        if (pa != pb) {
            return pa < pb;
        }
        return names[a] < names[b];
    });
    setStableIdxList(order);
}

void CustomCameraManager::_cameraTimeout()
{
    OrvCameraManager::_cameraTimeout();
    _sortStableIdxList();
}

void CustomCameraManager::_handleCameraInfo(const mavlink_message_t& message)
{
    OrvCameraManager::_handleCameraInfo(message);
    if (OrvCameraControl* camera = _findCamera(message.compid)) {
        connect(camera, &OrvCameraControl::infoChanged, this, &CustomCameraManager::_sortStableIdxList, Qt::UniqueConnection);
    }
    _sortStableIdxList();
}

void CustomCameraManager::_thermalNextPalette()
{
    auto* camera = qobject_cast<CustomCameraControl*>(currentCameraInstance());
    if (!camera) {
        return;
    }
    Fact* palette = camera->irPalette();
    if (!palette) {
        return;
    }
    qCDebug(CameraManagerLog) << "Switch to Next Palette";
    // The count is read before the index: a value outside the list (which the fact
    // then lists as an extra "Unknown" entry) goes to the first value.
    const int count = palette->enumValues().count();
    if (count == 0) {
        return;
    }
    const int index = palette->enumIndex();
    palette->setEnumIndex(index >= 0 && index + 1 < count ? index + 1 : 0);
}

void CustomCameraManager::_nextCameraCustomAction(Camera::CustomCameraAction action)
{
    auto* camera = qobject_cast<CustomCameraControl*>(currentCameraInstance());
    if (!camera) {
        qCDebug(CustomCameraLog) << "CustomCameraControll nullptr, returning";
        return;
    }
    Fact* fact = nullptr;
    switch (action) {
    case Camera::CUSTOM_ACTION_1: fact = camera->camCustomAction1(); break;
    case Camera::CUSTOM_ACTION_2: fact = camera->camCustomAction2(); break;
    case Camera::CUSTOM_ACTION_3: fact = camera->camCustomAction3(); break;
    }
    if (!fact) {
        qCDebug(CustomCameraLog) << "customCameraAction nullptr, returning";
        return;
    }
    // A fact with no listed values has no next value: left as it is (no modulo by zero).
    const int count = fact->enumValues().count();
    if (count == 0) {
        return;
    }
    const int index = fact->enumIndex();
    const int next = index >= 0 && index < count ? (index + 1) % count : 0;
    qCDebug(CustomCameraLog) << "Switch to Next Custom camera action new value" << next;
    fact->setEnumIndex(next);
}
