/*
 * Connects a camera's laser parameters to the user interface in two layers. Laser takes parameters
 * one at a time through setParam, keeps at most one of each kind, and turns their texts into
 * state, safety, lock and warning values that signal when they change. Its activate and deactivate
 * only write the control parameter; the state itself moves when that parameter reports back.
 * LaserUiAdapter passes those signals on and puts a confirmation dialog between the operator and
 * activate, so a request runs from toggle through confirm to the armed check in Laser.
 */
#include "Laser.h"

#include <QDebug>
#include <QMetaEnum>

#include "ParameterExt.h"

const char* kLaserControlName               = "CAM_LASER";
const char* kLaserSafetyShortDescription    = "Laser Safety";
const char* kLaserLockStateShortDescription = "Laser Lock";
const char* kLaserWarnStateShortDescription = "Laser Warning";
const char* kNotAvailableString             = "N/A";

namespace {

// Turns a parameter's text into an enum value by looking the text up among the enum's own key
// names. The match is exact and case-sensitive: "ON" gives State::ON, while "On" gives nullopt. E
// must be registered with Q_ENUM.
template <typename E>
std::optional<E> enumFromName(const QString& text)
{
    // The flag is needed because keyToValue answers -1 for an unknown key, which alone would be
    // cast to a value outside the enum.
    bool ok = false;
    const int value = QMetaEnum::fromType<E>().keyToValue(text.toLatin1().constData(), &ok);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<E>(value);
}

// The reverse of enumFromName. The key is also the text that activate and deactivate write to the
// camera, so renaming an enumerator changes what is sent.
template <typename E>
const char* enumName(E value)
{
    return QMetaEnum::fromType<E>().valueToKey(static_cast<int>(value));
}

} // namespace

Laser::Laser(QObject* parent)
    : QObject(parent)
{
}

// Makes the same four tests as setParam without binding anything. The two must be kept in step, or
// a parameter could be announced as a laser parameter and then refused.
bool Laser::isLaserParam(IParameterExt* param)
{
    if (!param) {
        qWarning() << "isLaserParam" << "Param is null";
        return false;
    }
    if (param->name() == QLatin1String(kLaserControlName)) {
        return true;
    }
    const QString description = param->shortDescription();
    return description == QLatin1String(kLaserSafetyShortDescription)
        || description == QLatin1String(kLaserLockStateShortDescription)
        || description == QLatin1String(kLaserWarnStateShortDescription);
}

// Routes a parameter to its slot: the control by name, the other three by short description. The
// name is tested first, so a parameter called "CAM_LASER" becomes the control whatever its
// description says. False means the parameter is null or not one of the four, and nothing was
// bound.
bool Laser::setParam(IParameterExt* param)
{
    if (!param) {
        qWarning() << "setParam" << "Param is null";
        return false;
    }
    if (param->name() == QLatin1String(kLaserControlName)) {
        _setControlParam(param);
        return true;
    }
    const QString description = param->shortDescription();
    if (description == QLatin1String(kLaserSafetyShortDescription)) {
        _setSafetyParam(param);
        return true;
    }
    if (description == QLatin1String(kLaserLockStateShortDescription)) {
        _setLockStateParam(param);
        return true;
    }
    if (description == QLatin1String(kLaserWarnStateShortDescription)) {
        _setWarnStateParam(param);
        return true;
    }
    return false;
}

bool Laser::armed() const
{
    // Firing needs a safety that positively reports "Armed"; a camera without a safety
    // parameter, or one whose safety is unknown, counts as not armed.
    return _safetyParam && _safety && *_safety == Safety::Armed;
}

// Asks the camera to fire, provided a control is bound and the safety reports armed. True means
// that the parameter accepted the new text, not that the laser is on.
bool Laser::activate()
{
    if (!_control) {
        qWarning() << "activate" << "Denied: laser control is not set";
        return false;
    }
    if (!armed()) {
        qWarning() << "activate" << "Denied: laser safety is engaged";
        return false;
    }
    // _state is left alone here. It follows when the parameter signals its progress or its new
    // value to _onControlParamChanged.
    const bool ok = _control->setEnumStringValue(QString::fromLatin1(enumName(State::ON)));
    if (ok) {
        qInfo() << "Activating laser";
    } else {
        qWarning() << "Failed to activate laser";
    }
    return ok;
}

// Unlike activate, this has no armed check, so the laser can be switched off whatever the safety
// reports.
void Laser::deactivate()
{
    if (!_control) {
        qWarning() << "Laser fact is not set";
        return;
    }
    if (_control->setEnumStringValue(QString::fromLatin1(enumName(State::OFF)))) {
        qInfo() << "Deactivating laser";
    } else {
        qWarning() << "Failed to deactivate laser";
    }
}

void Laser::_setControlParam(IParameterExt* param)
{
    if (!param) {
        qWarning() << "_setControlParam" << "Laser control is null";
        return;
    }
    qInfo() << "Setting laser control parameter:" << param->name();
    // The old parameter may outlive its binding, so its signals are cut first; otherwise changes
    // to it would still run the slot. The same step is needed in the other three binders.
    if (_control) {
        disconnect(_control, nullptr, this, nullptr);
    }
    _control = param;
    connect(param, &IParameterExt::valueChanged, this, &Laser::_onControlParamChanged);
    // Both signals lead to one slot because the state depends on both: the progress flag decides
    // first, and the value counts once no write is pending.
    connect(param, &IParameterExt::paramSetInProgressChanged, this, &Laser::_onControlParamChanged);
    // The parameter may already hold a value that will raise no signal, so it is read once at
    // binding.
    _onControlParamChanged();
}

void Laser::_setSafetyParam(IParameterExt* param)
{
    if (!param) {
        qWarning() << "_setSafetyParam" << "Laser safety is null";
        return;
    }
    qInfo() << "Setting laser safety parameter:" << param->name();
    if (_safetyParam) {
        disconnect(_safetyParam, nullptr, this, nullptr);
    }
    _safetyParam = param;
    connect(param, &IParameterExt::valueChanged, this, &Laser::_onSafetyParamChanged);
    _onSafetyParamChanged();
    // Binding the safety changes the armed answer even before it has a value.
    emit armedChanged(armed());
}

// Works like _setControlParam, but with the value signal alone, since no pending write is tracked
// for the lock text.
void Laser::_setLockStateParam(IParameterExt* param)
{
    if (!param) {
        qWarning() << "_setLockStateParam" << "Laser control is null";
        return;
    }
    qInfo() << "Setting laser lock state parameter:" << param->name();
    if (_lockStateParam) {
        disconnect(_lockStateParam, nullptr, this, nullptr);
    }
    _lockStateParam = param;
    connect(param, &IParameterExt::valueChanged, this, &Laser::_onLockStateParamChanged);
    _onLockStateParamChanged();
}

// Binds the warning text in the same way as the lock text; the two stay independent, so a camera
// may offer either one alone.
void Laser::_setWarnStateParam(IParameterExt* param)
{
    if (!param) {
        qWarning() << "_setWarnStateParam" << "Laser control is null";
        return;
    }
    qInfo() << "Setting laser warn state parameter:" << param->name();
    if (_warnStateParam) {
        disconnect(_warnStateParam, nullptr, this, nullptr);
    }
    _warnStateParam = param;
    connect(param, &IParameterExt::valueChanged, this, &Laser::_onWarnStateParamChanged);
    _onWarnStateParamChanged();
}

void Laser::_onControlParamChanged()
{
    if (!_control) {
        qWarning() << "_onControlParamChanged" << "Laser fact is not set";
        return;
    }
    // A pending write takes precedence over the value, so the laser shows as IN_PROGRESS until the
    // write has ended, and only then is the text read.
    if (_control->paramSetInProgress()) {
        qInfo() << "Laser control changed: in progress";
        _setState(State::IN_PROGRESS);
        return;
    }
    const std::optional<QString> value = _control->enumStringValue();
    // Without a text there is nothing to convert, and the last known state stays.
    if (!value) {
        qWarning() << "Laser control value is null";
        return;
    }
    const std::optional<State> state = enumFromName<State>(*value);
    if (!state) {
        qWarning() << "Failed to convert string to Laser state:" << *value;
        // A text that matches no key becomes UNKNOWN, for which the adapter's toggle refuses to do
        // anything.
        _setState(State::UNKNOWN);
        return;
    }
    _setState(*state);
}

void Laser::_onSafetyParamChanged()
{
    if (!_safetyParam) {
        qWarning() << "_onSafetyParamChanged" << "Laser safety param is not set";
        return;
    }
    const std::optional<QString> value = _safetyParam->enumStringValue();
    if (!value) {
        qWarning() << "Laser safety value is null";
        return;
    }
    // An unrecognised text becomes Unknown, which armed() treats as not armed. Only the exact text
    // "Armed" arms the laser.
    _setSafety(enumFromName<Safety>(*value).value_or(Safety::Unknown));
}

void Laser::_onLockStateParamChanged()
{
    if (!_lockStateParam) {
        qWarning() << "_onLockStateParamChanged" << "Laser lock state param is not set";
        return;
    }
    // A missing text is stored as "N/A", not as an empty optional. So once a lock parameter is
    // bound, the lock state has a value and showLockState() turns true.
    _setLockState(_lockStateParam->enumStringValue().value_or(QString::fromLatin1(kNotAvailableString)));
}

void Laser::_onWarnStateParamChanged()
{
    if (!_warnStateParam) {
        qWarning() << "_onWarnStateParamChanged" << "Laser warn state param is not set";
        return;
    }
    _setWarnState(_warnStateParam->enumStringValue().value_or(QString::fromLatin1(kNotAvailableString)));
}

// The one place where _state is written. Repeated reports of the same state stop here, so
// stateChanged means a real change.
void Laser::_setState(State state)
{
    if (state == _state) {
        return;
    }
    qInfo() << "Laser state changed:" << enumName(state);
    _state = state;
    emit stateChanged(state);
}

void Laser::_setSafety(std::optional<Safety> safety)
{
    // The optionals are compared, not the armed answer. Going from no value to Unknown therefore
    // emits armedChanged(false) even though armed() was false before.
    if (safety == _safety) {
        return;
    }
    if (safety) {
        qInfo() << "Laser armed state changed:" << enumName(*safety);
    } else {
        qInfo() << "Laser armed state changed: null";
    }
    // The value must be stored before the signal, since armed() computes its answer from _safety.
    _safety = safety;
    emit armedChanged(armed());
}

void Laser::_setLockState(std::optional<QString> text)
{
    if (text == _lockState) {
        return;
    }
    qInfo() << "Laser lock state changed:" << (text ? *text : QStringLiteral("null"));
    // The text was logged above because it is moved from here and must not be read afterwards.
    _lockState = std::move(text);
    emit lockStateChanged();
}

void Laser::_setWarnState(std::optional<QString> text)
{
    if (text == _warnState) {
        return;
    }
    qInfo() << "Laser warn state changed:" << (text ? *text : QStringLiteral("null"));
    _warnState = std::move(text);
    emit warnStateChanged();
}

// ---------------------------------------------------------------------------------------

LaserUiAdapter::LaserUiAdapter(QObject* parent, QSharedPointer<Laser> laser, bool visibleOnlyWhenArmed)
    : QObject(parent)
    , _laser(std::move(laser))
    , _visibleOnlyWhenArmed(visibleOnlyWhenArmed)
{
    // An adapter without a laser stays usable: its getters test _laser and answer false or "N/A",
    // and its actions refuse.
    if (!_laser) {
        qWarning() << "LaserUiAdapter" << "Laser is not set";
        return;
    }
    connect(_laser.data(), &Laser::stateChanged, this, &LaserUiAdapter::_onLaserStateChanged);
    // These are signal-to-signal connections; the adapter keeps no copy of the values, and its
    // getters ask the laser each time.
    connect(_laser.data(), &Laser::armedChanged, this, &LaserUiAdapter::armedChanged);
    connect(_laser.data(), &Laser::lockStateChanged, this, &LaserUiAdapter::lockStateChanged);
    connect(_laser.data(), &Laser::warnStateChanged, this, &LaserUiAdapter::warnStateChanged);
    if (_visibleOnlyWhenArmed) {
        // Visibility follows the safety only in this mode. Otherwise visible() is constantly true
        // and needs no signal.
        connect(_laser.data(), &Laser::armedChanged, this, &LaserUiAdapter::visibleChanged);
    }
}

LaserUiAdapter::~LaserUiAdapter() = default;

bool LaserUiAdapter::visible() const
{
    return _visibleOnlyWhenArmed ? armed() : true;
}

bool LaserUiAdapter::armed() const
{
    return _laser && _laser->armed();
}

bool LaserUiAdapter::inProgress() const
{
    return _laser && _laser->state() == Laser::State::IN_PROGRESS;
}

bool LaserUiAdapter::firing() const
{
    return _laser && _laser->state() == Laser::State::ON;
}

QString LaserUiAdapter::stateText() const
{
    return firing() ? QStringLiteral("FIRING") : QStringLiteral("OFF");
}

bool LaserUiAdapter::showLockState() const
{
    return _laser && _laser->lockState().has_value();
}

QString LaserUiAdapter::lockState() const
{
    // showLockState() has already checked both the laser and the optional, which is what makes the
    // two dereferences valid. A text "Locked" is shown as "LOCKED".
    return showLockState() ? _laser->lockState()->toUpper() : QString::fromLatin1(kNotAvailableString);
}

bool LaserUiAdapter::showWarnState() const
{
    return _laser && _laser->warnState().has_value();
}

QString LaserUiAdapter::warnState() const
{
    return showWarnState() ? _laser->warnState()->toUpper() : QString::fromLatin1(kNotAvailableString);
}

// Consults the optional role check; action only labels the log line. With no check installed the
// answer is true.
bool LaserUiAdapter::_roleAllowed(const char* action) const
{
    if (_roleCheck && !_roleCheck()) {
        qWarning() << action << "Denied: this station does not control the vehicle";
        return false;
    }
    return true;
}

// Acts on the current state: ON switches off at once, OFF merely opens the dialog, and the other
// two states are refused. The role is checked only on the way to firing, not for switching off.
void LaserUiAdapter::toggle()
{
    if (!_laser) {
        qWarning() << "toggle" << "Laser is not set";
        return;
    }
    switch (_laser->state()) {
    case Laser::State::ON:
        _laser->deactivate();
        _setShowDialog(false);
        break;
    case Laser::State::IN_PROGRESS:
        qWarning() << "toggle" << "Denied: Laser set in progress";
        break;
    case Laser::State::OFF:
        if (_roleAllowed("toggle")) {
            _setShowDialog(true);
        }
        break;
    case Laser::State::UNKNOWN:
        qWarning() << "toggle" << "Denied: Unknown laser state";
        break;
    }
}

// Closes an open dialog without touching the laser; with no dialog open it does nothing.
void LaserUiAdapter::cancel()
{
    if (_laser && _showDialog) {
        qInfo() << "cancel" << "Laser activation cancelled";
        _setShowDialog(false);
    }
}

// The second half of activation, valid only while the dialog opened by toggle is showing.
void LaserUiAdapter::confirm()
{
    if (!_laser) {
        qWarning() << "confirm" << "Denied: Laser is not set";
        return;
    }
    if (!_showDialog) {
        qWarning() << "confirm" << "Denied: Dialog is not shown";
        return;
    }
    // The role is asked again because control of the vehicle can change while the dialog is open.
    // The armed check follows inside activate.
    if (_roleAllowed("confirm")) {
        qInfo() << "Laser activation confirmed";
        _laser->activate();
    }
    // The dialog closes whether the activation was sent, denied or failed, so each new attempt
    // starts again from toggle.
    _setShowDialog(false);
}

void LaserUiAdapter::_onLaserStateChanged(Laser::State state)
{
    switch (state) {
    case Laser::State::ON:
        emit firingChanged(true);
        emit inProgressChanged(false);
        break;
    case Laser::State::IN_PROGRESS:
        emit inProgressChanged(true);
        break;
    case Laser::State::OFF:
    // An unknown state is reported as not firing, in line with firing(), which is true for ON
    // alone.
    case Laser::State::UNKNOWN:
        emit firingChanged(false);
        emit inProgressChanged(false);
        break;
    }
}

void LaserUiAdapter::_setShowDialog(bool show)
{
    if (show != _showDialog) {
        _showDialog = show;
        emit showDialogChanged(show);
    }
}
