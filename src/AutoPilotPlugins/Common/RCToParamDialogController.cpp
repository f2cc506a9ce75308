/*
 * Prepares and sends the mapping of an RC tuning channel to a vehicle parameter. setTuningFact
 * fills the center, min and max facts from the chosen parameter and asks the vehicle for a fresh
 * value; the resulting update marks the dialog ready. sendParamMapRC then checks the texts the
 * user entered, using the metadata shared through `_metaDataMap`, and hands the numbers to the
 * vehicle that was active when the parameter was chosen.
 */
#include "RCToParamDialogController.h"

#include <QCoreApplication>

#include <cmath>

#include "Fact.h"
#include "FactMetaData.h"
#include "MultiVehicleManager.h"
#include "ParameterManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(RCToParamDialogControllerLog, "RCToParamDialogControllerLog")

QMap<QString, FactMetaData*> RCToParamDialogController::_metaDataMap;

RCToParamDialogController::RCToParamDialogController(QObject* parent)
    : QObject(parent)
    , _scaleFact(new Fact(0, QString::fromLatin1(kScaleFactName), FactMetaData::Double, this))
    , _centerFact(new Fact(0, QString::fromLatin1(kCenterFactName), FactMetaData::Double, this))
    , _minFact(new Fact(0, QString::fromLatin1(kMinFactName), FactMetaData::Double, this))
    , _maxFact(new Fact(0, QString::fromLatin1(kMaxFactName), FactMetaData::Double, this))
{
    // Loaded by the first dialog only. The application is the parent, so the metadata outlives the
    // dialog that happened to load it.
    if (_metaDataMap.isEmpty()) {
        // Shared by every dialog for the rest of the process.
        _metaDataMap = FactMetaData::createMapFromJsonFile(QStringLiteral(":/json/RCToParamDialog.FactMetaData.json"),
                                                           QCoreApplication::instance());
    }
    // The metadata is looked up by fact name, so the names in the JSON file must match the
    // constants used above. Scale is the one fact that setTuningFact leaves alone.
    _scaleFact->setMetaData(_metaDataMap.value(_scaleFact->name()), true);
    _centerFact->setMetaData(_metaDataMap.value(_centerFact->name()), false);
    _minFact->setMetaData(_metaDataMap.value(_minFact->name()), false);
    _maxFact->setMetaData(_metaDataMap.value(_maxFact->name()), false);
}

RCToParamDialogController::~RCToParamDialogController() = default;

void RCToParamDialogController::setTuningFact(Fact* fact)
{
    // Otherwise an update of the previous parameter would still mark the dialog ready for the new
    // one.
    if (_tuningFact) {
        disconnect(_tuningFact.data(), &Fact::vehicleUpdated, this, &RCToParamDialogController::_parameterUpdated);
    }
    _tuningFact = fact;
    emit tuningFactChanged(fact);
    // Null only releases the old parameter; the four facts and `_vehicle` keep what they had.
    if (!fact) {
        return;
    }
    _centerFact->setRawValue(fact->rawValue().toDouble());
    _minFact->setRawValue(fact->rawMin().toDouble());
    _maxFact->setRawValue(fact->rawMax().toDouble());
    // Connected before the refresh below is requested, so that its answer cannot be missed.
    connect(fact, &Fact::vehicleUpdated, this, &RCToParamDialogController::_parameterUpdated);

    MultiVehicleManager* manager = vehicleManagerInstance();
    // Taken once here: a later change of the active vehicle does not redirect the mapping.
    _vehicle = manager ? manager->activeVehicle() : nullptr;
    if (_vehicle && _vehicle->parameterManager()) {
        _vehicle->parameterManager()->refreshParameter(-1, fact->name());
    }
}

void RCToParamDialogController::setReady(bool ready)
{
    if (ready != _ready) {
        _ready = ready;
        emit readyChanged(ready);
    }
}

// Emits on each update, even when already ready, unlike setReady.
void RCToParamDialogController::_parameterUpdated()
{
    _ready = true;
    emit readyChanged(true);
}

// Returns an empty string and sets `*value` on success, or a message starting with the label on
// refusal. Callers must look at the returned text before using the value.
QString RCToParamDialogController::_checked(Fact* fact, const QString& label, const QString& text, double* value) const
{
    FactMetaData* metaData = _metaDataMap.value(fact->name());
    QVariant typed;
    QString error;
    // Missing metadata refuses the entry before its text is looked at; `error` is then still empty
    // and the general wording is used.
    if (!metaData || !metaData->convertAndValidateRaw(text.trimmed(), false, typed, error)) {
        return tr("%1: %2").arg(label, error.isEmpty() ? tr("not a number") : error);
    }
    *value = typed.toDouble();
    // Text such as "nan" can convert to a double, and comparisons with NaN are false, so a range
    // check alone would not stop it.
    if (!std::isfinite(*value)) {
        return tr("%1: not a number").arg(label);
    }
    return QString();
}

// Returns an empty string once the mapping has been handed to the vehicle, otherwise the reason
// for refusing it. The numbers sent come from the texts given here; the facts only select the
// metadata for checking them.
QString RCToParamDialogController::sendParamMapRC(const QString& scale, const QString& center, int tuningIndex,
                                                  const QString& min, const QString& max)
{
    if (!_tuningFact) {
        return tr("No parameter to bind.");
    }
    double scaleValue = 0, centerValue = 0, minValue = 0, maxValue = 0;
    // The four checks run before the loop begins, but only the first refusal in this order is
    // returned: with both scale and min wrong, the user reads about scale.
    for (const QString& refusal : { _checked(_scaleFact, tr("Scale"), scale, &scaleValue),
                                    _checked(_centerFact, tr("Center Value"), center, &centerValue),
                                    _checked(_minFact, tr("Min Value"), min, &minValue),
                                    _checked(_maxFact, tr("Max Value"), max, &maxValue) }) {
        if (!refusal.isEmpty()) {
            qCDebug(RCToParamDialogControllerLog) << "Refused:" << refusal;
            return refusal;
        }
    }
    // The index counts from 0 and the message from 1: index 0 is tuning ID 1, index 2 is ID 3, and
    // 3 is refused.
    if (tuningIndex < 0 || tuningIndex > 2) {
        return tr("Tuning ID: choose 1, 2 or 3");
    }
    if (!_vehicle) {
        return tr("The vehicle of this parameter is gone.");
    }
    _vehicle->sendParamMapRC(_tuningFact->name(), scaleValue, centerValue, tuningIndex, minValue, maxValue);
    return QString();
}
