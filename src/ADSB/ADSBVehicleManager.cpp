/*
 * Keeps the list of aircraft currently heard, fed by an optional TCP link and by direct calls to
 * adsbVehicleUpdate(). A map finds an aircraft by address, _byAge orders the addresses from
 * longest ago to most recently heard, and _feed carries the aircraft to the list model. Map and
 * age list must hold the same addresses, so additions and removals change both together. A timer
 * removes expired aircraft, and a full list gives up its oldest entry for a new one.
 */
#include "ADSBVehicleManager.h"

#include "ADSBTCPLink.h"
#include "ADSBVehicleManagerSettings.h"
#include "OrvApplication.h"
#include "OrvLoggingCategory.h"
#include "QmlObjectListModel.h"
#include "SettingsManager.h"

ADSBVehicleManager::ADSBVehicleManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
    , _adsbVehicles(new QmlObjectListModel(this))
    , _feed(_adsbVehicles)
{
}

ADSBVehicle* ADSBVehicleManager::vehicle(uint32_t icaoAddress) const
{
    // Looks up without inserting; an unknown address gives null. The aircraft can be removed later
    // by expiry or a full list, so the pointer should not be kept.
    const auto it = _adsbVehicleMap.constFind(icaoAddress);
    return it == _adsbVehicleMap.constEnd() ? nullptr : it->vehicle;
}

ADSBVehicleManager::~ADSBVehicleManager()
{
    // The reader thread ends before the list it feeds.
    delete _tcpLink;
    _tcpLink = nullptr;
}

void ADSBVehicleManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);

    // Started before the settings are checked: aircraft reported by direct calls must expire even
    // when no server is used.
    connect(&_adsbVehicleCleanupTimer, &QTimer::timeout, this, &ADSBVehicleManager::_cleanupStaleVehicles, Qt::UniqueConnection);
    _adsbVehicleCleanupTimer.setSingleShot(false);
    _adsbVehicleCleanupTimer.start(1000);

    SettingsManager* settingsManager = toolbox ? toolbox->settingsManager() : nullptr;
    ADSBVehicleManagerSettings* settings = settingsManager ? settingsManager->adsbVehicleManagerSettings() : nullptr;
    if (!settings || !settings->adsbServerConnectEnabled()->rawValue().toBool()) {
        return;
    }
    connectToServer(settings->adsbServerHostAddress()->rawValue().toString(),
                    settings->adsbServerPort()->rawValue().toInt());
}

void ADSBVehicleManager::connectToServer(const QString& hostAddress, int port)
{
    // The first link stays: a second call is ignored, even with another address or port.
    if (_tcpLink) {
        return;
    }
    _tcpLink = new ADSBTCPLink(hostAddress, port, this);
    // The signals are emitted on the reader thread; queued delivery runs the slots on the
    // manager's thread, where the list is changed.
    connect(_tcpLink, &ADSBTCPLink::adsbVehicleUpdates, this, &ADSBVehicleManager::_tcpUpdates, Qt::QueuedConnection);
    connect(_tcpLink, &ADSBTCPLink::error, this, &ADSBVehicleManager::_tcpError, Qt::QueuedConnection);
}

void ADSBVehicleManager::_tcpUpdates(const QVector<ADSBVehicle::VehicleInfo_t>& vehicleInfos)
{
    for (const ADSBVehicle::VehicleInfo_t& vehicleInfo : vehicleInfos) {
        adsbVehicleUpdate(vehicleInfo);
    }
    // Released only after the whole batch is applied, so a slow pass here holds back the next
    // batch instead of letting batches queue up.
    if (_tcpLink) {
        _tcpLink->batchTaken();
    }
}

void ADSBVehicleManager::_remove(QHash<uint32_t, Entry>::iterator it)
{
    // The vehicle pointer is copied and the age entry erased first, because erasing the map entry
    // makes the iterator invalid.
    ADSBVehicle* adsbVehicle = it->vehicle;
    _byAge.erase(it->age);
    _adsbVehicleMap.erase(it);
    // Deleted once the map's list has let go of it.
    _feed.remove(adsbVehicle);
}

void ADSBVehicleManager::_cleanupStaleVehicles()
{
    // The aircraft heard longest ago come first: the walk ends at the first one heard
    // within the last two minutes.
    while (!_byAge.empty()) {
        // Relies on adsbVehicleUpdate() moving an aircraft to the back at each report. Every pass
        // removes the front entry or ends the loop.
        auto it = _adsbVehicleMap.find(_byAge.front());
        if (it == _adsbVehicleMap.end() || !it->vehicle->expired()) {
            break;
        }
        qCDebug(ADSBVehicleManagerLog) << "Expired" << QString::number(it.key(), 16);
        _remove(it);
    }

    // Closes an episode once there is room again, so a full list is logged at its first and last
    // moment rather than for every displaced aircraft.
    if (_droppedEpisode > 0 && _adsbVehicleMap.count() < kMaxAircraft) {
        qCWarning(ADSBVehicleManagerLog) << "ADSB traffic list no longer full;" << _droppedEpisode
                                         << "aircraft made way for newer ones while it was";
        _droppedEpisode = 0;
    }
}

void ADSBVehicleManager::adsbVehicleUpdate(const ADSBVehicle::VehicleInfo_t vehicleInfo)
{
    auto known = _adsbVehicleMap.find(vehicleInfo.icaoAddress);
    if (known != _adsbVehicleMap.end()) {
        known->vehicle->update(vehicleInfo);
        // splice moves the list node without copying it, so the iterator stored in the map stays
        // valid.
        _byAge.splice(_byAge.end(), _byAge, known->age);
        return;
    }
    // A new aircraft enters only with a position; a callsign or heading alone updates known ones.
    if (!(vehicleInfo.availability & ADSBVehicle::LocationAvailable)) {
        return;
    }
    if (_adsbVehicleMap.count() >= kMaxAircraft) {
        if (_droppedEpisode == 0) {
            qCWarning(ADSBVehicleManagerLog) << "ADSB traffic list full at" << kMaxAircraft
                                             << "aircraft: the aircraft heard longest ago make way for new ones";
        }
        _droppedEpisode++;
        _droppedTotal++;
        // Makes room before the insertion, so the count never passes kMaxAircraft.
        _remove(_adsbVehicleMap.find(_byAge.front()));
    }
    auto* adsbVehicle = new ADSBVehicle(vehicleInfo, this);
    _byAge.push_back(vehicleInfo.icaoAddress);
    // Stores the place just added at the back, so that later moves and removals need no search
    // through the age list.
    _adsbVehicleMap.insert(vehicleInfo.icaoAddress, Entry{ adsbVehicle, std::prev(_byAge.end()) });
    _feed.add(adsbVehicle);
}

void ADSBVehicleManager::_tcpError(const QString errorMsg)
{
    const QString message = tr("ADSB Server Error: %1").arg(errorMsg);
    emit serverError(message);
    // Without an application object the signal above is still emitted; only the message is left
    // out.
    if (_app) {
        _app->showAppMessage(message, QString());
    }
}
