/*
 * Lets the user bind single keys to actions and runs the bound action when a key is pressed or
 * released. A key's code minus kFirstKey is its index in the base class's _buttonActionArray.
 * _assignedKeys keeps the order shown to the user and _keysInUse holds the same codes for quick
 * lookup, so the two have to change together. _loadSettings() rebuilds both and fills the reserved
 * keys that the editing methods check.
 */
#include "KeyboardButtonListControl.h"

#include "JoystickActions.h"
#include "Vehicle.h"

#include "OrvLoggingCategory.h"

ORV_LOGGING_CATEGORY(KeyboardButtonListControlLog, "KeyboardButtonListControlLog")

KeyboardButtonListControl::KeyboardButtonListControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                                                     MultiVehicleManager* multiVehicleManager, QObject* parent)
    : KeyboardControl(type, buttonCount, multiVehicleManager, parent)
{
}

QStringList KeyboardButtonListControl::assignedKeysList() const
{
    QStringList list;
    // Qt's codes for letter keys equal their characters, so 65 becomes "A".
    for (int code : _assignedKeys) {
        list << QString(QChar(code));
    }
    return list;
}

bool KeyboardButtonListControl::keyPressed(Qt::Key key, bool buttonDown)
{
    return keyEvent(key, buttonDown, false);
}

// True does not always mean that an action ran: a held key or a release can be claimed just
// because it belongs to a bound action.
bool KeyboardButtonListControl::keyEvent(Qt::Key key, bool buttonDown, bool autoRepeat)
{
    const int code = int(key);
    if (code < kFirstKey || code > kLastKey) {
        return false;
    }
    qCDebug(KeyboardButtonListControlLog) << keyboardTypeName(_type) << " keypressed" << code << "bd:" << buttonDown;
    const int index = code - kFirstKey;
    AssignedButtonAction* binding = index < _buttonCount ? _buttonActionArray[index] : nullptr;
    if (!binding) {
        qCDebug(KeyboardButtonListControlLog) << keyboardTypeName(_type) << "keyindex" << index << "_buttonActionArray[keyIndex]";
        return false;
    }
    const QString action = binding->action;
    if (!_activeVehicle || action == kNoAction) {
        return false;
    }

    if (autoRepeat) {
        // The key is still held: a repeated press fires again only where that is harmless.
        const AssignableButtonAction* assignable = getAssignableAction(action);
        // An action that needs a hold is excluded even if it may repeat, so its repeats don't
        // reach _executeButtonAction().
        const bool canRepeat = assignable && assignable->canRepeat() && !requiresHold(action);
        if (buttonDown && canRepeat) {
            return _executeButtonAction(action, true);
        }
        return assignable != nullptr || requiresHold(action);
    }

    // An action that ends the flight waits for its hold in the base; letting go first
    // cancels it.
    const bool fired = _executeButtonAction(action, buttonDown);
    if (fired) {
        qCDebug(KeyboardButtonListControlLog) << code << " keyIndex" << index << "sent action" << action;
    }
    if (buttonDown) {
        // Remembered for the release: if the press fired, letting go returns true even when the
        // release itself runs nothing. The mark is then cleared, so it counts for one release.
        binding->firedAction = fired ? action : QString();
        return fired;
    }
    // The release of a key whose press fired an action belongs to that press.
    const bool pressFired = binding->firedAction == action;
    binding->firedAction.clear();
    return fired || pressFired;
}

void KeyboardButtonListControl::flushKeys()
{
    _cancelHold();
}

// Takes the first free letter. With nothing bound yet, successive calls give B, C and E, as A and
// D are reserved. Once the 22 free letters are used up, nothing changes and no signal is sent.
void KeyboardButtonListControl::newKeyboardKey()
{
    for (int code = 'A'; code <= 'Z'; ++code) {
        if (_reservedKeys.contains(code) || _keysInUse.contains(code)) {
            continue;
        }
        _assignedKeys.append(code);
        _keysInUse.insert(code);
        setButtonAction(code - kFirstKey, kNoAction, true);
        emit assignedKeysChanged();
        return;
    }
}

// Both keys are indexes counted from kFirstKey, not key codes. The result is an empty string on
// success or a message for the user, and the checks come before the first change, so a refusal
// leaves the bindings as they were.
QString KeyboardButtonListControl::updateKeyboardKey(int oldKey, int key, const QString& action)
{
    const int newCode = key + kFirstKey;
    const int oldCode = oldKey + kFirstKey;
    // When just the action changes, the key is in use by this very entry, so the check has to be
    // skipped.
    if (oldKey != key) {
        if (_reservedKeys.contains(newCode)) {
            return tr("Cannot assign key: W, A, S, D, and Tab are reserved.");
        }
        if (_keysInUse.contains(newCode)) {
            return tr("Key already in use.");
        }
    }
    const int position = _assignedKeys.indexOf(oldCode);
    if (position < 0) {
        return tr("Cannot update key.");
    }
    qCDebug(KeyboardButtonListControlLog) << " updating" << oldCode << "with" << newCode << action;
    _assignedKeys[position] = newCode;
    // Removing before inserting matters when both codes are equal: the other order would drop the
    // key from the set.
    _keysInUse.remove(oldCode);
    _keysInUse.insert(newCode);
    emit assignedKeysChanged();
    // The old key is cleared first for the same reason: with an unchanged key, clearing last would
    // wipe the new action.
    setButtonAction(oldKey, kNoAction, true);
    setButtonAction(key, action, true);
    qCDebug(KeyboardButtonListControlLog) << " updated index" << position;
    return QString();
}

// The index is a position in _assignedKeys here, unlike in updateKeyboardKey(). Positions out of
// range are ignored.
void KeyboardButtonListControl::removeKeyboardKey(int index)
{
    if (index < 0 || index >= _assignedKeys.count()) {
        return;
    }
    const int code = _assignedKeys.at(index);
    qCDebug(KeyboardButtonListControlLog) << "removing index=" << index << "keyvalue=" << code;
    setButtonAction(code - kFirstKey, kNoAction, true);
    _assignedKeys.removeAt(index);
    _keysInUse.remove(code);
    emit assignedKeysChanged();
}

void KeyboardButtonListControl::_loadSettings()
{
    // Comes first, since the lists below are derived from _buttonActionArray. They come out in key
    // order, whereas newKeyboardKey() appends at the end.
    KeyboardControl::_loadSettings();
    _assignedKeys.clear();
    _keysInUse.clear();
    if (_reservedKeys.isEmpty()) {
        _reservedKeys = { Qt::Key_W, Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_Tab };
    }
    for (int i = 0; i < _buttonCount; ++i) {
        if (_buttonActionArray[i]) {
            _assignedKeys.append(i + kFirstKey);
            _keysInUse.insert(i + kFirstKey);
        }
    }
    emit assignedKeysChanged();
}
