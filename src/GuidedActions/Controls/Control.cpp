/*
 * Implements setters that report real changes only, and adapters that forward to a shared model.
 * The setters compare, store and then emit, so a listener that reads back inside its handler sees
 * the new value, and repeating a value causes no signal. An adapter reads through to its model and
 * repeats the model's signals, keeping no copy of the state. Built on a null model, it logs once
 * and then answers with neutral defaults such as false or an empty string.
 */
#include "Control.h"

#include "GuidedActions/GuidedActionsLogging.h"

namespace guided_actions {

void Control::setVisible(bool visible)
{
    if (_visible == visible) {
        return;
    }
    _visible = visible;
    emit visibleChanged(visible);
}

// The adapter imposes its starting visibility on the shared control, so creating a second adapter
// for the same control can change what the first one shows.
ControlUiAdapter::ControlUiAdapter(const QSharedPointer<Control>& control, bool visible, QObject* parent)
    : QObject(parent), _control(control)
{
    if (!_control) {
        qCCritical(GuidedActionsLog) << "ControlUiAdapter" << "Control is null";
        return;
    }
    // Connected before setVisible(), so a change made by the next statement already passes through
    // this adapter's own signal.
    connect(_control.data(), &Control::visibleChanged, this, &ControlUiAdapter::visibleChanged);
    _control->setVisible(visible);
}

Control::Id ControlUiAdapter::id() const
{
    // Id::None is also what a Control without an override reports, so None alone does not prove
    // that the pointer is null.
    return _control ? _control->id() : Control::Id::None;
}

bool ControlUiAdapter::visible() const
{
    return _control ? _control->visible() : false;
}

void ControlUiAdapter::setVisible(bool visible)
{
    if (_control) {
        _control->setVisible(visible);
    }
}

// A handler may call this setter again with the same value without causing a loop, because the
// second call stops at the comparison.
void Confirm::setRequiresConfirmation(bool requiresConfirmation)
{
    if (_requiresConfirmation == requiresConfirmation) {
        return;
    }
    _requiresConfirmation = requiresConfirmation;
    emit requiresConfirmationChanged(requiresConfirmation);
}

void Confirm::setExecutable(bool executable)
{
    if (_executable == executable) {
        return;
    }
    _executable = executable;
    emit executableChanged(executable);
}

// Generates the text setters, which differ only in field and signal. Qt treats a null and an empty
// QString as equal, so replacing QString() with an empty literal emits nothing. The signals carry
// no text, so listeners must read the getter.
#define ORV_CONFIRM_TEXT_SETTER(setter, field, signal) \
    void Confirm::setter(const QString& value)         \
    {                                                  \
        if (field == value) {                          \
            return;                                    \
        }                                              \
        field = value;                                 \
        emit signal();                                 \
    }

ORV_CONFIRM_TEXT_SETTER(setTitle, _title, titleChanged)
ORV_CONFIRM_TEXT_SETTER(setHint, _hint, hintChanged)
ORV_CONFIRM_TEXT_SETTER(setInfo, _info, infoChanged)
ORV_CONFIRM_TEXT_SETTER(setWarning, _warning, warningChanged)
ORV_CONFIRM_TEXT_SETTER(setButtonText, _buttonText, buttonTextChanged)

#undef ORV_CONFIRM_TEXT_SETTER

void Confirm::confirm()
{
    // Only announces the answer. Flags, texts and visibility stay as they are, so a listener that
    // wants the panel gone has to reset or hide it.
    emit confirmed();
}

void Confirm::reset()
{
    // Goes through the setters rather than the fields, so listeners hear about each value that
    // really changes; a second reset in a row is silent.
    setRequiresConfirmation(false);
    setExecutable(false);
    setTitle(QString());
    setHint(QString());
    setInfo(QString());
    setWarning(QString());
    setVisible(false);
}

void Confirm::discard()
{
    // Reset comes first, so a directly connected handler of discarded() finds the panel already
    // cleared and hidden, and may fill it again without losing its new texts.
    reset();
    emit discarded();
}

// Passing false to the base hides the model's panel as soon as an adapter is attached. A panel
// that should be seen must therefore be shown after this constructor has run.
ConfirmUiAdapter::ConfirmUiAdapter(const QSharedPointer<Confirm>& confirm, QObject* parent)
    : ControlUiAdapter(confirm, false, parent), _confirm(confirm)
{
    if (!_confirm) {
        qCCritical(GuidedActionsLog) << "ConfirmUiAdapter" << "Confirm is null";
        return;
    }
    Confirm* model = _confirm.data();
    // Of the operator's two answers only discarded() is repeated here. Code that needs confirmed()
    // has to connect to the model itself.
    connect(model, &Confirm::discarded, this, &ConfirmUiAdapter::discarded);
    connect(model, &Confirm::requiresConfirmationChanged, this, &ConfirmUiAdapter::requiresConfirmationChanged);
    connect(model, &Confirm::executableChanged, this, &ConfirmUiAdapter::executableChanged);
    connect(model, &Confirm::titleChanged, this, &ConfirmUiAdapter::titleChanged);
    connect(model, &Confirm::hintChanged, this, &ConfirmUiAdapter::hintChanged);
    connect(model, &Confirm::infoChanged, this, &ConfirmUiAdapter::infoChanged);
    connect(model, &Confirm::warningChanged, this, &ConfirmUiAdapter::warningChanged);
    connect(model, &Confirm::buttonTextChanged, this, &ConfirmUiAdapter::buttonTextChanged);
}

bool ConfirmUiAdapter::requiresConfirmation() const
{
    return _confirm ? _confirm->requiresConfirmation() : false;
}

bool ConfirmUiAdapter::executable() const
{
    return _confirm ? _confirm->executable() : false;
}

QString ConfirmUiAdapter::title() const
{
    return _confirm ? _confirm->title() : QString();
}

QString ConfirmUiAdapter::hint() const
{
    return _confirm ? _confirm->hint() : QString();
}

QString ConfirmUiAdapter::info() const
{
    return _confirm ? _confirm->info() : QString();
}

QString ConfirmUiAdapter::warning() const
{
    return _confirm ? _confirm->warning() : QString();
}

QString ConfirmUiAdapter::buttonText() const
{
    return _confirm ? _confirm->buttonText() : QString();
}

bool ConfirmUiAdapter::confirm()
{
    if (!_confirm) {
        qCCritical(GuidedActionsLog) << "confirm" << "Confirm is null";
        return false;
    }
    _confirm->confirm();
    // True means that a model was there and announced the confirmation, not that any action was
    // started or succeeded.
    return true;
}

void ConfirmUiAdapter::discard()
{
    if (!_confirm) {
        qCCritical(GuidedActionsLog) << "discard" << "Confirm is null";
        return;
    }
    _confirm->discard();
}

} // namespace guided_actions
