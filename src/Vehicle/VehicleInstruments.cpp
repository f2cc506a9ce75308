// The vehicle's instruments: flight trail, obstacle display, optical-flow images,
// autotune, generator, set-up commands, link counters, compass adapter, the custom
// checklist and the telemetry CSV log.

#include "Vehicle.h"

#include "AppSettings.h"
#include "GimbalManager.h"
#include "VehicleHardwareConfig.h"
#include "VehicleHost.h"
#include "VehiclePX4FlowImageHandler.h"

#include <QDateTime>
#include <QDir>
#include <QQmlEngine>
#include <QTextStream>

void Vehicle::registerTelemetryQmlTypes()
{
    // Reached through the vehicle's properties only; registered for their enumerations.
    // The program's boot registers them in its own list; this is for views loaded without it.
    const QString refOnly = QStringLiteral("Reference only");
    // QML shows refOnly as the error when a view tries to create one of these types; their
    // enumerations stay usable.
    qmlRegisterUncreatableType<VehicleRadio>("Orvane.Vehicle", 1, 0, "VehicleRadio", refOnly);
    qmlRegisterUncreatableType<VehicleMavlinkMonitor>("Orvane.Vehicle", 1, 0, "VehicleMavlinkMonitor", refOnly);
    qmlRegisterUncreatableType<VehicleObjectAvoidance>("Orvane.Vehicle", 1, 0, "VehicleObjectAvoidance", refOnly);
    qmlRegisterUncreatableType<GeneratorStatus>("Orvane.GeneratorStatus", 1, 0, "GeneratorStatus", refOnly);
    qmlRegisterUncreatableType<TrajectoryPoints>("Orvane.FlightMap", 1, 0, "TrajectoryPoints", refOnly);
}

// Has to run once, before messages are dispatched: _dispatchInstruments uses the flow image
// handler and the obstacle display without a null check. _id and _offlineEditingVehicle must be
// set by then, since they are read here.
void Vehicle::_createInstruments()
{
    _trajectoryPoints = new TrajectoryPoints(this, this);
    _objectAvoidance = new VehicleObjectAvoidance(this, this);
    _px4FlowImageHandler = new VehiclePX4FlowImageHandler(this);
    connect(_px4FlowImageHandler, &VehiclePX4FlowImageHandler::imageReady, this, &Vehicle::_imageReady);
    _autotune = new Autotune(this);
    _gimbalManager = new GimbalManager(this);
    _hardwareConfig = new VehicleHardwareConfig(this);
    _mavlinkMonitor = new VehicleMavlinkMonitor(this, _id);
    _customPreflightCheckList = new CustomPreflightCheckList(this);

    // The trail records while the vehicle is armed with bread crumbs on.
    AppSettings* settings = vehicleHost()->appSettings();
    // The setting is looked up afresh at each arming, so a change made in between counts.
    // Disarming stops the trail but leaves its points in place.
    connect(this, &Vehicle::armedChanged, this, [this](bool armed) {
        AppSettings* appSettings = vehicleHost()->appSettings();
        if (armed && appSettings && appSettings->showBreadCrumbs()->rawValue().toBool()) {
            _trajectoryPoints->start();
        } else if (!armed) {
            _trajectoryPoints->stop();
        }
    });
    if (settings) {
        connect(settings->showBreadCrumbs(), &Fact::rawValueChanged, this, [this](QVariant value) {
            // Switching bread crumbs on in flight starts the trail at once. Switching them off, or
            // on while disarmed, ends in the other branch, which also removes the points recorded
            // so far.
            if (value.toBool() && _armed) {
                _trajectoryPoints->start();
            } else {
                _trajectoryPoints->stop();
                _trajectoryPoints->clear();
            }
        });
    }

    // A vehicle for offline editing gets no compass or winch adapter and no log timer, so code
    // that uses the adapters has to allow for null. For the others a CSV row is tried once a
    // second.
    if (!_offlineEditingVehicle) {
        _compassUiAdapter = new CompassUiAdapter(this);
        _winchStatusUiAdapter = new WinchStatusUiAdapter(this);
        _csvLogTimer.setInterval(1000);
        connect(&_csvLogTimer, &QTimer::timeout, this, &Vehicle::_writeCsvLine);
        _csvLogTimer.start();
    }
}

// True means that the message belongs to the instruments, even if nothing was done with it; false
// means that its id is not handled here.
bool Vehicle::_dispatchInstruments(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_OBSTACLE_DISTANCE:
        // Obstacle distances from any other component are dropped, yet still reported as handled
        // by the return below.
        if (message.compid == MAV_COMP_ID_AUTOPILOT1 || message.compid == MAV_COMP_ID_OBSTACLE_AVOIDANCE) {
            mavlink_obstacle_distance_t obstacleDistance;
            mavlink_msg_obstacle_distance_decode(&message, &obstacleDistance);
            _objectAvoidance->distanceRepresentation(&obstacleDistance);
        }
        return true;
    case MAVLINK_MSG_ID_DATA_TRANSMISSION_HANDSHAKE:
        _px4FlowImageHandler->handleDataTransmissionHandshake(&message);
        return true;
    case MAVLINK_MSG_ID_ENCAPSULATED_DATA:
        _px4FlowImageHandler->handleEncapsulatedData(&message);
        return true;
    case MAVLINK_MSG_ID_WINCH_STATUS:
        _handleWinchStatus(message);
        return true;
    default:
        return false;
    }
}

// The generator object is created by the first generator message, so a vehicle without one keeps a
// null pointer. Its status decides tethered(), and a change also announces the available flight
// modes anew. generatorStatusChanged goes out before the message is handled, so a listener can
// attach to the object in time to see its first values.
void Vehicle::_handleGeneratorStatus(const mavlink_message_t& message)
{
    if (!_generatorStatus) {
        _generatorStatus = new GeneratorStatus(this);
        connect(_generatorStatus, &GeneratorStatus::statusChanged, this, &Vehicle::flightModesAvailableChanged, Qt::UniqueConnection);
        connect(_generatorStatus, &GeneratorStatus::statusChanged, this, [this]() { emit tetheredChanged(tethered()); });
        emit generatorStatusChanged();
    }
    // The handler gets a copy, so nothing it does can alter the caller's message.
    mavlink_message_t copy = message;
    _generatorStatus->handleMessage(copy);
}

void Vehicle::_handleWinchStatus(const mavlink_message_t& message)
{
    // Null on an offline editing vehicle, which _createInstruments gives no winch adapter.
    if (!_winchStatusUiAdapter) {
        return;
    }
    // The decoder fills what a short (truncated) payload leaves out with zeros.
    mavlink_winch_status_t status;
    mavlink_msg_winch_status_decode(&message, &status);
    _winchStatusUiAdapter->handleWinchStatus(status.line_length, status.speed, status.tension, status.voltage,
                                             status.current, static_cast<int>(status.status),
                                             static_cast<int>(status.temperature));
}

// False until a first generator message has created the object, and again whenever the status
// returns to STATUS_NONE.
bool Vehicle::tethered() const
{
    return _generatorStatus && _generatorStatus->status() != GeneratorStatus::Status::STATUS_NONE;
}

void Vehicle::_imageReady()
{
    const QImage image = _px4FlowImageHandler->getImage();
    // The image is published before the index goes up: a view that reloads on
    // flowImageIndexChanged would otherwise fetch the previous picture.
    vehicleHost()->publishFlowImage(image, _id);
    ++_flowImageIndex;
    emit flowImageIndexChanged();
}

// ---- telemetry CSV log ----

namespace {
// A field as RFC 4180 writes it: quoted when it holds a separator, a quote or a line
// break, with its quotes doubled, so a value with a comma keeps its column.
QString csvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
            && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        return text;
    }
    QString quoted = text;
    // Quotes are doubled before the outer pair is added, or that pair would be doubled as well.
    // The text a,"b" becomes "a,""b""".
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Each field brings its own comma, so an empty one still takes up its column: T with the fields x,
// an empty text and y gives T,x,,y. The line end is left to the caller.
QString csvLine(const QString& first, const QStringList& fields)
{
    QString line = csvField(first);
    for (const QString& field : fields) {
        line += QLatin1Char(',');
        line += csvField(field);
    }
    return line;
}
} // namespace

// The order has to match _csvValues exactly: first the vehicle's own facts, then each group's
// facts in the order of factGroupNames. A fact f of group g is headed g.f, which keeps equal fact
// names in different groups apart.
QStringList Vehicle::_csvColumnNames() const
{
    QStringList names = factNames();
    for (const QString& groupName : factGroupNames()) {
        FactGroup* group = const_cast<Vehicle*>(this)->getFactGroup(groupName);
        // _csvValues skips a missing group in the same way; skipping it in one of the two alone
        // would shift the columns after it.
        if (!group) {
            continue;
        }
        for (const QString& factName : group->factNames()) {
            names << QStringLiteral("%1.%2").arg(groupName, factName);
        }
    }
    return names;
}

QStringList Vehicle::_csvValues() const
{
    Vehicle* self = const_cast<Vehicle*>(this);
    QStringList values;
    for (const QString& factName : factNames()) {
        Fact* fact = self->getFact(factName);
        // A missing fact gives an empty field instead of being left out, because its name already
        // has a column in the header.
        values << (fact ? fact->cookedValueString() : QString());
    }
    for (const QString& groupName : factGroupNames()) {
        FactGroup* group = self->getFactGroup(groupName);
        if (!group) {
            continue;
        }
        for (const QString& factName : group->factNames()) {
            Fact* fact = group->getFact(factName);
            values << (fact ? fact->cookedValueString() : QString());
        }
    }
    return values;
}

// Leaves the file closed when there are no settings, when CSV saving is off or when opening fails;
// the caller tells by isOpen(). On success the header is the first thing written, and its
// Timestamp column stands for the time that _writeCsvLine puts in front of the values.
void Vehicle::_initializeCsv()
{
    AppSettings* settings = vehicleHost()->appSettings();
    if (!settings || !settings->saveCsvTelemetry()->rawValue().toBool()) {
        return;
    }
    // The time is written with hyphens because Windows allows no colon in a file name. The vehicle
    // id keeps the logs of vehicles that start in the same second apart.
    const QString fileName = QStringLiteral("%1 vehicle%2.csv")
                                 .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")))
                                 .arg(_id);
    _csvLogFile.setFileName(QDir(settings->telemetrySavePath()).absoluteFilePath(fileName));
    if (!_csvLogFile.open(QIODevice::Append)) {
        qCWarning(VehicleLog) << "unable to open file for csv logging, Stopping csv logging!";
        return;
    }
    const QStringList columns = _csvColumnNames();
    qCDebug(VehicleLog) << "Facts logged to csv:" << columns;
    QTextStream stream(&_csvLogFile);
    stream << csvLine(QStringLiteral("Timestamp"), columns) << "\n";
}

// Called by the one-second timer. The file is opened on the first tick at which the vehicle is
// armed, or on any tick if saving while not armed is set. Once it is open neither condition is
// looked at again, so rows go on after disarming.
void Vehicle::_writeCsvLine()
{
    if (!_csvLogFile.isOpen()) {
        AppSettings* settings = vehicleHost()->appSettings();
        if (_armed || (settings && settings->telemetrySaveNotArmed()->rawValue().toBool())) {
            _initializeCsv();
        }
    }
    // Checked a second time because _initializeCsv may not have been called, or may have left the
    // file closed.
    if (!_csvLogFile.isOpen()) {
        return;
    }
    // The stream is local and flushes into the file object when it goes out of scope, so each row
    // is handed over whole before the next tick.
    QTextStream stream(&_csvLogFile);
    stream << csvLine(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), _csvValues()) << "\n";
}
