/*
 * Searches for a cellular modem on one vehicle component and changes its settings inside parameter
 * transactions. The constructor registers the parameters, requests their values and starts a
 * timer; that timer and changes of the status value run the same discovery step until a modem
 * shows up or the time budget is spent. Facts stay null until the component's parameters are
 * complete, so the methods that read the status cope with null. The flag for an open transaction
 * changes only on a command result or a cancel, and an accepted commit is followed at once by a
 * request for the next transaction.
 */
#include "LTEControl.h"

#include <QQmlEngine>

#include "Fact.h"
#include "FactMetaData.h"
#include "ParameterExtManager.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(LTEControlLog, "LTEControlLog")

namespace {

// The codes that the logic below branches on. statusText() switches on bare numbers, so a value
// changed here has to be changed there too.
constexpr int kStatusConnected      = 0;
constexpr int kStatusNoModem        = 10;
constexpr int kStatusModemDisabled  = 14;
constexpr int kStatusWrongPin       = 22;
constexpr int kStatusWrongPuk       = 23;
constexpr int kStatusSimBlocked     = 24;
constexpr int kStatusPinRequired    = 25;
constexpr int kStatusModemOff       = 50;

} // namespace

LTEControl::LTEControl(Vehicle* vehicle, int compId, QObject* parent)
    : ParameterExtContainer(parent, vehicle->parameterVehicle(), vehicle->parameterExtManager(), static_cast<uint8_t>(compId))
{
    // The last two arguments are readOnly and writeOnly: PIN and PUK can be set but not read back,
    // while the attempt counters and the status can only be read.
    _addParameter(kLTE_PIN,          FactMetaData::String, QStringLiteral("Pin Number"),       false, true);
    _addParameter(kLTE_APN,          FactMetaData::String, QStringLiteral("APN"),              false, false);
    _addParameter(kLTE_PUK,          FactMetaData::String, QStringLiteral("PUK"),              false, true);
    _addParameter(kLTE_PIN_ENABLED,  FactMetaData::Bool,   QStringLiteral("PIN Enabled"),      false, false);
    _addParameter(kLTE_ROAMING,      FactMetaData::Bool,   QStringLiteral("Roaming"),          false, false);
    _addParameter(kLTE_PIN_ATTEMPTS, FactMetaData::Uint32, QStringLiteral("PIN Attempts"),     true,  false);
    _addParameter(kLTE_PUK_ATTEMPTS, FactMetaData::Uint32, QStringLiteral("PUK Attempts"),     true,  false);
    _addParameter(kLTE_STATUS,       FactMetaData::Uint8,  QStringLiteral("Modem status"),     true,  false);
    _addParameter(kLTE_ENABLED,      FactMetaData::Bool,   QStringLiteral("Cellular enabled"), false, false);

    // Sent after the registrations, so that the parameters exist before the first values can
    // arrive.
    _manager->requestAllParametersExt(_compID);
    // With _paramComplete still false the facts are null, so this run ends in the last branch and
    // leaves the PIN hidden.
    determinePinVisible(false);

    _commitTimer.setSingleShot(true);
    _commitTimer.setInterval(kDefaultCommitTimeoutMsecs);
    connect(&_commitTimer, &QTimer::timeout, this, &LTEControl::_commitTimedOut);

    // Being single-shot, the timer gives further tries only because the handler starts it again.
    _discoveryTimer.setSingleShot(true);
    _discoveryTimer.setInterval(_discoveryIntervalMsecs);
    connect(&_discoveryTimer, &QTimer::timeout, this, &LTEControl::_modemDiscoveryHandler);
    _discoveryTimer.start();
}

LTEControl::~LTEControl() = default;

void LTEControl::_addParameter(const char* name, int type, const QString& description, bool readOnly, bool writeOnly)
{
    auto* metaData = new FactMetaData(static_cast<FactMetaData::ValueType_t>(type), QString::fromLatin1(name), this);
    // QML must not garbage-collect the object: it belongs to this control, which is its parent.
    QQmlEngine::setObjectOwnership(metaData, QQmlEngine::CppOwnership);
    metaData->setShortDescription(description);
    metaData->setLongDescription(description);
    metaData->setReadOnly(readOnly);
    metaData->setWriteOnly(writeOnly);
    // Until the modem reports, a text is empty, a switch off and a number zero.
    switch (type) {
    case FactMetaData::String:  metaData->setRawDefaultValue(QString()); break;
    case FactMetaData::Bool:    metaData->setRawDefaultValue(false); break;
    default:                    metaData->setRawDefaultValue(0); break;
    }
    _metaData.append(metaData);

    ParameterExt* param = _manager->createParamExt(this, _compID, metaData);
    // Only the status drives discovery; a change of the other parameters does not run the handler.
    if (param && qstrcmp(name, kLTE_STATUS) == 0) {
        connect(param, &IParameterExt::valueChanged, this, &LTEControl::_modemDiscoveryHandler);
    }
}

// The one gate for all Fact getters: null until _parametersDone() has run for this component. The
// flag is not cleared afterwards, so a later refresh does not take the facts away again.
Fact* LTEControl::_fact(const char* name) const
{
    if (!_paramComplete) {
        return nullptr;
    }
    return _manager->getFact(_compID, QString::fromLatin1(name));
}

// Works during a search too: a running timer begins a fresh interval, a stopped one stays stopped,
// and the time already used still counts. A limit of 0 or less ends the search at the next run
// that finds no modem.
void LTEControl::setDiscoveryTiming(int intervalMsecs, int limitMsecs)
{
    _discoveryIntervalMsecs = qMax(1, intervalMsecs);
    _discoveryLimitMsecs = qMax(0, limitMsecs);
    _discoveryTimer.setInterval(_discoveryIntervalMsecs);
    if (_discoveryTimer.isActive()) {
        _discoveryTimer.start();
    }
}

// A code outside the list keeps its number in the text: 77 gives "Unknown error with code 77".
// modemStatusText() passes -1 while there is no status fact.
QString LTEControl::statusText(int code)
{
    switch (code) {
    case 0:     return QStringLiteral("Active");
    case 10:    return QStringLiteral("No modem discovered");
    case 14:    return QStringLiteral("Modem disabled");
    case 15:    return QStringLiteral("Modem not configured");
    case 20:    return QStringLiteral("No sim card detected");
    case 21:    return QStringLiteral("SIM card is blocked by the provider");
    case 22:    return QStringLiteral("Wrong pin code. Please try again");
    case 23:    return QStringLiteral("Wrong puk code. Please try again");
    case 24:    return QStringLiteral("SIM card blocked");
    case 25:    return QStringLiteral("PIN code required");
    case 1:
    case 2:
    case 11:
    case 12:
    case 13:
    case 999:   return QStringLiteral("Internal error with code %1").arg(code);
    default:    return QStringLiteral("Unknown error with code %1").arg(code);
    }
}

QString LTEControl::modemStatusText() const
{
    Fact* status = modemStatus();
    return statusText(status ? status->rawValue().toInt() : -1);
}

bool LTEControl::pukCodeRequired() const
{
    Fact* status = modemStatus();
    if (!status) {
        return false;
    }
    const int code = status->rawValue().toInt();
    return code == kStatusWrongPuk || code == kStatusSimBlocked;
}

// The flag is set before the signal because a listener that reads the Fact properties on
// parametersReady would otherwise still get null. The PIN visibility comes last, as it needs the
// facts as well.
void LTEControl::_parametersDone(uint8_t compID)
{
    if (compID != _compID) {
        return;
    }
    qCDebug(LTEControlLog) << "Parameters done";
    _paramComplete = true;
    emit parametersReady();
    determinePinVisible(false);
}

// The two signals are needed because the text and the PUK flag are derived from the status and QML
// would not read them again on its own.
void LTEControl::requestAllParamsAgain()
{
    qCDebug(LTEControlLog) << "Refresh LTE params";
    _manager->requestAllParametersExt(_compID);
    emit modemStatusTextChanged();
    emit pukCodeRequiredChanged();
}

void LTEControl::_setDiscoveryState(ModemState state)
{
    _modemDiscoveryState = state;
}

// With the default 4000 ms and 60000 ms, the first 15 runs without a modem raise the used time to
// 60000 and go on; the 16th gives up with NoModemFound. That is not final: a later change of the
// status value runs this again and can still report a modem.
void LTEControl::_modemDiscoveryHandler()
{
    Fact* status = modemStatus();
    if (status && status->rawValue().toInt() != kStatusNoModem) {
        const int code = status->rawValue().toInt();
        // Both the switched-off modem and the one the component reports disabled are
        // there but not in use.
        if (code == kStatusModemOff || code == kStatusModemDisabled) {
            _setDiscoveryState(ModemDisabled);
            emit modemStatusTextChanged();
            emit pukCodeRequiredChanged();
        } else {
            _setDiscoveryState(ModemFound);
            requestAllParamsAgain();
        }
        // The value change may get here while the timer is still pending, so it is stopped for a
        // found modem and a disabled one alike.
        _discoveryTimer.stop();
    } else if (_discoveryElapsedMsecs < _discoveryLimitMsecs) {
        _discoveryElapsedMsecs += _discoveryIntervalMsecs;
        requestAllParamsAgain();
        _discoveryTimer.start();
    } else {
        _setDiscoveryState(NoModemFound);
    }
    emit modemDiscoveryStateChanged();
}

// The order of the cases decides: a wrong or missing PIN or a needed PUK forces the field open, a
// connected modem hides it unless the user toggles it, and otherwise the PIN setting is followed.
// With status 0 and the field hidden, a call with true shows it, a second one hides it, and a call
// with false hides it in any case.
void LTEControl::determinePinVisible(bool userChange)
{
    Fact* status = modemStatus();
    const int code = status ? status->rawValue().toInt() : -1;
    if ((status && (code == kStatusWrongPin || code == kStatusPinRequired)) || pukCodeRequired()) {
        _pinVisible = true;
    } else if (status && code == kStatusConnected) {
        _pinVisible = userChange ? !_pinVisible : false;
    } else {
        Fact* enabled = pinEnabled();
        _pinVisible = enabled ? enabled->rawValue().toBool() : false;
    }
    emit pinVisibleChanged();
}

void LTEControl::_setInTransaction(bool inTransaction)
{
    _inTransaction = inTransaction;
    emit inTransactionChanged();
}

// Stopping the timer is tied to clearing the flag, so every way in which a commit ends also ends
// its deadline.
void LTEControl::_setCommittingTransaction(bool committing)
{
    _committingTransaction = committing;
    if (!committing) {
        _commitTimer.stop();
    }
    emit committingTransactionChanged();
}

void LTEControl::_sendTransaction(int action)
{
    _manager->sendParameterTransaction(_compID, action, kTransactionId);
}

// Only sends the request; _inTransaction turns true when transactionCmdResultHandler() gets the
// acceptance.
void LTEControl::startTransaction()
{
    qCDebug(LTEControlLog) << "startTransaction()";
    if (_inTransaction) {
        qCDebug(LTEControlLog) << "Already in transaction";
        return;
    }
    _sendTransaction(PARAM_TRANSACTION_ACTION_START);
}

void LTEControl::commitTransaction()
{
    qCDebug(LTEControlLog) << "commitTransaction()";
    if (!_inTransaction) {
        qCDebug(LTEControlLog) << "Commit while not in transaction";
        return;
    }
    // The flag and the timer are set before sending, so that a result finds the commit already
    // marked as running.
    _setCommittingTransaction(true);
    _commitTimer.start();
    _sendTransaction(PARAM_TRANSACTION_ACTION_COMMIT);
}

// Does not wait for the answer: both flags are cleared as soon as the command is out, and no new
// transaction is requested here.
void LTEControl::cancelTransaction()
{
    qCDebug(LTEControlLog) << "cancelTransaction()";
    if (!_inTransaction) {
        qCDebug(LTEControlLog) << "Cancel while not in transaction";
        return;
    }
    _sendTransaction(PARAM_TRANSACTION_ACTION_CANCEL);
    _setCommittingTransaction(false);
    _setInTransaction(false);
}

void LTEControl::_commitTimedOut()
{
    if (!_committingTransaction) {
        return;
    }
    // The component never said whether it applied the values: stop showing the commit
    // as running and read back what it holds now.
    qCDebug(LTEControlLog) << "Commit not answered in time";
    _setCommittingTransaction(false);
    requestAllParamsAgain();
}

// After an accepted commit both flags are cleared, the values are read back and startTransaction()
// asks for a new transaction. The acceptance of that start comes back here, sets _inTransaction,
// and the startTransaction() call then returns early, which ends the cycle.
void LTEControl::transactionCmdResultHandler(MAV_RESULT result, bool noResponse, int action)
{
    const bool commit = action == PARAM_TRANSACTION_ACTION_COMMIT;
    if (!noResponse && result == MAV_RESULT_ACCEPTED) {
        qCDebug(LTEControlLog) << "Transaction ACK";
        // The acknowledged action says where the transaction stands: an accepted start
        // opens it, an accepted commit closes it.
        _setInTransaction(!commit);
        _setCommittingTransaction(commit ? false : _committingTransaction);
        requestAllParamsAgain();
        startTransaction();
        determinePinVisible(false);
        return;
    }
    // Without an answer the outcome is unknown, so _inTransaction stays as it is and only a
    // waiting commit is ended.
    if (noResponse) {
        qCDebug(LTEControlLog) << "MAV_CMD_PARAM_TRANSACTION no response from vehicle";
        if (commit && _committingTransaction) {
            _setCommittingTransaction(false);
            requestAllParamsAgain();
        }
        return;
    }
    qCDebug(LTEControlLog) << QStringLiteral("MAV_CMD_PARAM_TRANSACTION error(%1)").arg(static_cast<int>(result));
    // The transaction counts as lost and a new one is requested. If that start fails too,
    // _inTransaction is already false and this branch is not taken again, so no retry loop arises.
    if (result == MAV_RESULT_FAILED && _inTransaction) {
        qCDebug(LTEControlLog) << "MAV_CMD_PARAM_TRANSACTION response = FAILED";
        _setCommittingTransaction(false);
        _setInTransaction(false);
        requestAllParamsAgain();
        startTransaction();
    } else if (result == MAV_RESULT_IN_PROGRESS) {
        // Not a final answer: the flags stay and the commit timer keeps running, so the wait is
        // still limited.
        qCDebug(LTEControlLog) << "MAV_CMD_PARAM_TRANSACTION command is in progress";
    } else if (commit && _committingTransaction) {
        // A refused commit is over as well; the transaction stays open for another try.
        _setCommittingTransaction(false);
        requestAllParamsAgain();
    }
}

// Leaves _inTransaction alone, since cancelTransaction() has already cleared it. The values are
// requested again whatever the answer was.
void LTEControl::transactionCancelHandler(MAV_RESULT result, bool noResponse)
{
    if (!noResponse && result == MAV_RESULT_ACCEPTED) {
        _manager->requestAllParametersExt(_compID);
        _setCommittingTransaction(false);
    } else if (noResponse) {
        qCDebug(LTEControlLog) << "MAV_CMD_PARAM_TRANSACTION no response from vehicle";
    } else {
        qCDebug(LTEControlLog) << QStringLiteral("MAV_CMD_PARAM_TRANSACTION error(%1)").arg(static_cast<int>(result));
    }
    requestAllParamsAgain();
}
