/*
 * Selects which source supplies the ground station's position and passes its updates on as
 * signals. Startup prepares the internal and simulated sources, while the NMEA source comes and
 * goes with the device handed in. Every switch goes through setPositionSource, which detaches the
 * old source before wiring up the new one. Updates then reach _positionUpdated, which filters out
 * missing fixes, and errors reach _error. The status queries read the current source and the
 * recorded kind, which stays set even when no source object exists for it.
 */
#include "OrvPositionManager.h"

#include <QSerialPort>

#include <cmath>

#include "OrvCorePlugin.h"
#include "QNmeaPositionInfoSourceExt.h"
#include "SimulatedPosition.h"

ORV_LOGGING_CATEGORY(PositionManagerLog, "PositionManagerLog")

OrvPositionManager::OrvPositionManager(OrvApplication* app, OrvToolbox* toolbox)
    : OrvTool(app, toolbox)
{
}

OrvPositionManager::~OrvPositionManager()
{
    // The simulated source is created without this object as parent, so it has to be deleted here.
    delete _simulatedSource;
    delete _nmeaSource;
}

void OrvPositionManager::setToolbox(OrvToolbox* toolbox)
{
    OrvTool::setToolbox(toolbox);
    QGeoPositionInfoSource* pluginSource = nullptr;
    if (toolbox && toolbox->corePlugin()) {
        pluginSource = toolbox->corePlugin()->createPositionSource(this);
    }
    startSources(pluginSource, toolbox ? toolbox->multiVehicleManager() : nullptr);
}

void OrvPositionManager::startSources(QGeoPositionInfoSource* pluginSource, MultiVehicleManager* vehicles)
{
    // Sources are created once; a later call returns here and its arguments are ignored.
    if (_started) {
        return;
    }
    _started = true;
    _defaultSource = pluginSource;
    // Recorded before the fallback below, which can also make _defaultSource non-null.
    _usingPluginSource = pluginSource != nullptr;
    if (!_defaultSource) {
        // This can return null when the platform offers no source; setPositionSource then records
        // the kind and starts nothing.
        _defaultSource = QGeoPositionInfoSource::createDefaultSource(this);
    }
    _simulatedSource = new SimulatedPosition(vehicles);
    setPositionSource(InternalSource);
}

void OrvPositionManager::setNmeaSourceDevice(QIODevice* device)
{
    if (_nmeaSource) {
        _nmeaSource->stopUpdates();
        disconnect(_nmeaSource, nullptr, this, nullptr);
        // Cleared before the delete, because setPositionSource below would otherwise call
        // stopUpdates() on a destroyed object.
        if (_currentSource == _nmeaSource) {
            _currentSource = nullptr;
        }
        delete _nmeaSource;
        _nmeaSource = nullptr;
    }
    if (device) {
        _nmeaSource = new QNmeaPositionInfoSourceExt(QNmeaPositionInfoSource::RealTimeMode, this);
        // An error left from the previous device must not count against the new one.
        _nmeaError = QGeoPositionInfoSource::NoError;
        _nmeaSource->setDevice(device);
    } else {
        // Nothing takes over: the last position stays on screen, unchanging.
        qCWarning(PositionManagerLog) << "NMEA position source closed; the station position is no longer updated";
    }
    // With a null device this leaves no current source, so getPositionInfoError() reports
    // UnknownSourceError.
    setPositionSource(NmeaSource);
}

void OrvPositionManager::setPositionSource(OrvPositionSource source)
{
    if (_currentSource) {
        _currentSource->stopUpdates();
        // Also needed when the same source is selected again: without it each update would be
        // delivered twice.
        disconnect(_currentSource, nullptr, this, nullptr);
    }

    _currentSourceKind = source;
    switch (source) {
    case SimulatedSource:
        _currentSource = _simulatedSource;
        break;
    case NmeaSource:
        _currentSource = _nmeaSource;
        break;
    case InternalSource:
    default:
        _currentSource = _defaultSource;
        break;
    }

    qCDebug(PositionManagerLog) << "Available Sources: " << QGeoPositionInfoSource::availableSources();
    if (!_currentSource) {
        return;
    }

    _updateInterval = _currentSource->minimumUpdateInterval();
    _currentSource->setPreferredPositioningMethods(_preferredMethods);
    qCDebug(PositionManagerLog) << "supported positioning methods at start:" << _currentSource->supportedPositioningMethods();
    qCDebug(PositionManagerLog) << "Preferred positioning method: " << _currentSource->preferredPositioningMethods();
    _currentSource->setUpdateInterval(_updateInterval);
    qCDebug(PositionManagerLog) << "Set update interval to:" << _currentSource->updateInterval() << "ms";

    // Signals are connected before startUpdates(), so nothing reported during the start is missed.
    connect(_currentSource, &QGeoPositionInfoSource::positionUpdated, this, &OrvPositionManager::_positionUpdated);
    connect(_currentSource, QOverload<QGeoPositionInfoSource::Error>::of(&QGeoPositionInfoSource::error),
            this, &OrvPositionManager::_error);
    // Passing this as context lets the disconnect above remove the lambda along with the other
    // connections.
    connect(_currentSource, &QGeoPositionInfoSource::supportedPositioningMethodsChanged, this, [this]() {
        if (_currentSource) {
            qCDebug(PositionManagerLog) << "Supported Sources changed: " << _currentSource->supportedPositioningMethods();
        }
    });
    _currentSource->startUpdates();
}

void OrvPositionManager::_positionUpdated(const QGeoPositionInfo& update)
{
    _geoPositionInfo = update;

    // A receiver without a fix reports (0, 0) rather than nothing; any other valid
    // coordinate is a position, also on the equator or the prime meridian.
    QGeoCoordinate position;
    const QGeoCoordinate coordinate = update.coordinate();
    if (update.isValid() && coordinate.isValid() && !(coordinate.latitude() == 0.0 && coordinate.longitude() == 0.0)) {
        position = coordinate;
    }
    // Without a fix, position stays invalid. Losing a fix therefore signals once, and further
    // updates without one compare equal and stay silent.
    if (position != _gcsPosition) {
        _gcsPosition = position;
        emit gcsPositionChanged(_gcsPosition);
    }

    if (_usingPluginSource) {
        const double heading = update.hasAttribute(QGeoPositionInfo::Direction)
                ? update.attribute(QGeoPositionInfo::Direction) : qQNaN();
        // NaN stands for an unknown heading. Going from 90 to 90 is silent, 90 to NaN signals, and
        // NaN to NaN signals on every update.
        if (heading != _gcsHeading || std::isnan(heading) || std::isnan(_gcsHeading)) {
            _gcsHeading = heading;
            emit gcsHeadingChanged(_gcsHeading);
        }
    }

    emit positionInfoUpdated(update);
}

void OrvPositionManager::_error(QGeoPositionInfoSource::Error positioningError)
{
    qWarning() << "OrvPositionManager error" << int(positioningError);
    // Only errors from the NMEA source are kept; the value lasts until setNmeaSourceDevice()
    // installs another device.
    if (sender() && sender() == _nmeaSource) {
        _nmeaError = positioningError;
    }
}

double OrvPositionManager::geoAltitudeWGS84() const
{
    if (_nmeaSource && _gcsPosition.isValid()) {
        // Adds the geoid separation to the altitude above mean sea level: 100 m with a separation
        // of 47 m gives 147 m. A position without altitude yields NaN.
        return _gcsPosition.altitude() + _nmeaSource->geoidSeparation();
    }
    return qQNaN();
}

QGeoPositionInfoSource::Error OrvPositionManager::getPositionInfoError()
{
    qCDebug(PositionManagerLog) << "getPositionInfoError";
    if (!_currentSource) {
        qCDebug(PositionManagerLog) << "_currentSource nullptr";
        return QGeoPositionInfoSource::UnknownSourceError;
    }
    if (_currentSource != _nmeaSource) {
        qCDebug(PositionManagerLog) << "_currentSource is not nmea, with error: " << _currentSource->error();
        return _currentSource->error();
    }
    qCDebug(PositionManagerLog) << "_currentSource is nmea";
    QIODevice* device = _nmeaSource->device();
    if (!device) {
        qWarning() << "NMEA source has no device";
        return QGeoPositionInfoSource::UnknownSourceError;
    }
    // A serial port is judged by its own error state alone: any port error becomes ClosedError,
    // and _nmeaError is not consulted.
    if (auto* port = qobject_cast<QSerialPort*>(device)) {
        const QGeoPositionInfoSource::Error result = port->error() == QSerialPort::NoError
                ? QGeoPositionInfoSource::NoError : QGeoPositionInfoSource::ClosedError;
        qCDebug(PositionManagerLog) << "Device is QSerialPort with error:" << port->error() << "translated to" << result;
        return result;
    }
    // The NMEA source's own error() stays "unknown source" from its construction
    // even while it reads a working device; what counts is an open device and no
    // error reported since.
    const QGeoPositionInfoSource::Error result = device->isOpen() ? _nmeaError : QGeoPositionInfoSource::ClosedError;
    qCDebug(PositionManagerLog) << "other nmea device with error: " << result;
    return result;
}

bool OrvPositionManager::isPositionMethodAvailable() const
{
    if (!_currentSource) {
        return false;
    }
    // Every preferred method must be supported, not just one: if satellite and non-satellite are
    // both preferred, a satellite-only source gives false.
    return (_currentSource->supportedPositioningMethods() & _preferredMethods) == _preferredMethods;
}

bool OrvPositionManager::isSatelliteBasedPositioningSupported()
{
    // Decided by the selected kind, so NMEA without a device gives false through the error query.
    switch (_currentSourceKind) {
    case NmeaSource:
        return getPositionInfoError() == QGeoPositionInfoSource::NoError;
    case InternalSource:
        return isPositionMethodAvailable();
    case SimulatedSource:
    default:
        return true;
    }
}
