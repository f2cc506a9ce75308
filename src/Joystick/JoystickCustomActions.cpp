// The set-up page's table of secondary actions: its rows, the buttons still free for
// new rows, and the row edits, each carried out through the button bindings.

#include "Joystick.h"

#include <QSettings>

#include "JoystickActions.h"
#include "JoystickCustomAction.h"

namespace {

// The same text as a new row's default action. Rows are compared with it as strings, so the two
// must stay identical.
const QString kNone = QStringLiteral("No Action");

// A binding may lack a secondary action in two ways, by an empty text or by the placeholder, and
// both count as none.
bool named(const QString& action) { return !action.isEmpty() && action != kNone; }

// The button number of a selector's text, −1 for the empty text.
int buttonOf(const QString& text)
{
    // The flag is needed because toInt also returns 0 for text that is no number, which would pass
    // the empty entry off as button 0.
    bool ok = false;
    const int button = text.toInt(&ok);
    return ok ? button : -1;
}

} // namespace

// ---------------------------------------------------------------------------
// One row

JoystickCustomAction::JoystickCustomAction(QObject* parent, int buttonCount, const QStringList& options)
    : QObject(parent), _buttonCount(buttonCount), _buttonOptions(options)
{
}

// Takes the button index + 1, with 0 for none. Only the row changes here; the binding itself is
// changed by Joystick::updateCustomActions. The signal goes out even if the number is the same.
void JoystickCustomAction::setButton1(int button)
{
    _button1 = button;
    emit button1Changed();
}

void JoystickCustomAction::setButton2(int button)
{
    _button2 = button;
    emit button2Changed();
}

void JoystickCustomAction::setAction(const QString& action)
{
    _action = action;
    emit actionChanged();
}

void JoystickCustomAction::setSecondaryActionType(int type)
{
    _secondaryActionType = type;
    emit secondaryActionTypeChanged();
}

// Unlike adding or removing a single button, this leaves the selected indexes alone. After a new
// list they may point at other entries until updateCustomActionIndex runs.
void JoystickCustomAction::setButtonOptions(const QStringList& options)
{
    if (options != _buttonOptions) {
        _buttonOptions = options;
    }
    emit buttonOptionsChanged();
}

void JoystickCustomAction::setSelectedButtonIndex1(int index)
{
    _selectedButtonIndex1 = index;
    emit selectedButtonIndex1Changed();
}

void JoystickCustomAction::setSelectedButtonIndex2(int index)
{
    _selectedButtonIndex2 = index;
    emit selectedButtonIndex2Changed();
}

// Returns true only if the list changed; a button already present is refused. For button 2 and the
// entries "", "0", "3", the scan stops to take note at index 2, where 3 is greater, and the result
// is "", "0", "2", "3". Without a greater entry the button goes to the end.
bool JoystickCustomAction::insertButton(QStringList& list, int button, int buttonCount)
{
    if (button < 0 || button >= buttonCount) {
        return false;
    }
    const QString text = QString::number(button);
    int at = list.size();
    for (int i = 1; i < list.size(); ++i) {
        const int present = buttonOf(list[i]);
        if (present == button) {
            return false;
        }
        // Comparing with the list size lets only the first greater entry set the position, as
        // later ones would otherwise move it on.
        if (present > button && at == list.size()) {
            at = i;
        }
    }
    // An empty list first gets its leading empty text. The position was taken as 0 from the old
    // size and has to become 1.
    if (list.isEmpty()) {
        list << QString();
        at = 1;
    }
    list.insert(at, text);
    return true;
}

bool JoystickCustomAction::removeButton(QStringList& list, int button, int buttonCount)
{
    if (button < 0 || button >= buttonCount) {
        return false;
    }
    // Starts at 1 so that the leading empty text stays. One removal is enough, since insertButton
    // admits no duplicates.
    for (int i = 1; i < list.size(); ++i) {
        if (buttonOf(list[i]) == button) {
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

// The indexes are looked up again because an insertion shifts the entries behind it: with "", "3",
// "5" and 5 selected at index 2, adding 4 moves the selection to index 3.
void JoystickCustomAction::addButtonToOptionsList(int button)
{
    insertButton(_buttonOptions, button, _buttonCount);
    emit buttonOptionsChanged();
    updateCustomActionIndex();
}

void JoystickCustomAction::removeButtonFromOptionsList(int button)
{
    removeButton(_buttonOptions, button, _buttonCount);
    emit buttonOptionsChanged();
    updateCustomActionIndex();
}

void JoystickCustomAction::updateCustomActionIndex()
{
    // A new row still has the text "Unassigned", which no button list contains, so its index
    // becomes −1. An empty text finds the leading entry, index 0.
    _selectedButtonIndex1 = _buttonOptions.indexOf(_currentButton1);
    _selectedButtonIndex2 = _buttonOptions.indexOf(_currentButton2);
    emit selectedButtonIndex1Changed();
    emit selectedButtonIndex2Changed();
}

// ---------------------------------------------------------------------------
// The table

void Joystick::createAvailableButtonsList()
{
    QMutexLocker lock(&_joystickMutex);
    _availableButtons = QStringList { QString() };
    for (int button = 0; button < _totalButtonCount; ++button) {
        const AssignedButtonAction* binding = _buttonActionArray[button];
        // A button is held back only if it has both a secondary type and a named action; a type
        // without an action leaves it free for new rows.
        if (binding && binding->secondaryActionType != AssignedButtonAction::NONE && named(binding->secondaryAction)) {
            continue;
        }
        _availableButtons << QString::number(button);
    }
}

// Copies what it needs from the bindings under the mutex, then builds the rows with the mutex
// released, so that their signals are not emitted while it is held. It does not refresh
// _availableButtons, which must already match the bindings, because each row starts from a copy of
// it.
void Joystick::createCustomActionsTable()
{
    // The page no longer shows the rows of the last build once the list changes.
    const QList<QObject*> dropped = _customActions;
    _customActions.clear();

    struct Row { int button; int partner; QString action; int type; };
    QVector<Row> rows;
    {
        QMutexLocker lock(&_joystickMutex);
        for (int button = 0; button < _totalButtonCount; ++button) {
            const AssignedButtonAction* binding = _buttonActionArray[button];
            if (!binding || binding->secondaryActionType == AssignedButtonAction::NONE || !named(binding->secondaryAction)) {
                continue;
            }
            // For buttons 2 and 5 combined, button 2 has partner 5 and gives the row, while button
            // 5 has partner 2 and is passed over.
            if (binding->secondaryActionType == AssignedButtonAction::COMBO && binding->buttonCombo < button) {
                continue;   // the combination's row comes from its lower button
            }
            rows.append({ button, binding->buttonCombo, binding->secondaryAction, binding->secondaryActionType });
        }
    }
    for (const Row& row : rows) {
        auto* custom = new JoystickCustomAction(this, _totalButtonCount, _availableButtons);
        custom->setButton1(row.button + 1);
        // The text has to be set before the button is added to the options, as adding looks up the
        // selected index by this text. The row needs its own button added because the shared list
        // holds only free ones.
        custom->setCurrentButton1(QString::number(row.button));
        custom->addButtonToOptionsList(row.button);
        custom->setAction(row.action);
        custom->setSecondaryActionType(row.type);
        if (row.type == AssignedButtonAction::COMBO) {
            custom->setButton2(row.partner + 1);
            custom->setCurrentButton2(QString::number(row.partner));
            custom->addButtonToOptionsList(row.partner);
        }
        custom->updateCustomActionIndex();
        _customActions.append(custom);
    }
    emit customActionsChanged();
    // The old rows go only after the signal, when the page has been told of the new list, and
    // deleteLater puts off the deletion until control returns to the event loop.
    for (QObject* row : dropped) {
        row->deleteLater();
    }
}

// The row starts without button or action, so no binding changes and no button leaves the free
// list until updateCustomActions runs for it.
void Joystick::newCustomAction()
{
    _customActions.append(new JoystickCustomAction(this, _totalButtonCount, _availableButtons));
    emit customActionsChanged();
    qCDebug(JoystickLog) << "New custom action. List size" << _customActions.size();
}

void Joystick::updateCustomActions(int customIndex, const QString& button1, const QString& button2, const QString& action,
                                   int secondaryActionType)
{
    qCDebug(JoystickLog) << "update custom button actions table";
    if (customIndex < 0 || customIndex >= _customActions.size()) {
        qCWarning(JoystickLog) << "update Custom Action: custom action index is higher than the number of custom actions";
        return;
    }
    qCDebug(JoystickLog) << "updateCustomActionTable: customIndex : button1 : button2 : action : secondaryActionType" << customIndex
                         << button1 << button2 << action << secondaryActionType;
    auto* row = static_cast<JoystickCustomAction*>(_customActions[customIndex]);
    // Has to come before the row's setters at the end, because it compares the new texts with the
    // button numbers the row still holds in order to know which buttons become free.
    updateCustomActionsIndexes(customIndex, button1, button2);

    // Turns a selector's text into the row's numbering: "" gives 0 for none, "0" gives 1 and "4"
    // gives 5. The calls on bindings below subtract the 1 again.
    const int b1 = button1.isEmpty() ? 0 : button1.toInt() + 1;
    const int b2 = button2.isEmpty() ? 0 : button2.toInt() + 1;
    // The old values are needed to undo the previous binding and are read before the setters
    // overwrite them.
    const int oldButton1 = row->button1();
    const int oldButton2 = row->button2();
    const QString oldAction = row->action();
    const int oldType = row->secondaryActionType();
    auto undoOldCombo = [&]() { setButtonCombo(oldButton1 - 1, oldButton2 - 1, oldAction, false); };

    switch (secondaryActionType) {
    case AssignedButtonAction::NONE:
        if (oldType == AssignedButtonAction::DOUBLE) {
            setButtonDouble(oldButton1 - 1, false);
        } else if (oldType == AssignedButtonAction::LONG) {
            setButtonLong(oldButton1 - 1, false);
        } else if (oldType == AssignedButtonAction::COMBO) {
            undoOldCombo();
        }
        break;
    case AssignedButtonAction::DOUBLE:
    case AssignedButtonAction::LONG: {
        const bool isDouble = secondaryActionType == AssignedButtonAction::DOUBLE;
        auto setKind = [this, isDouble](int button, bool set) {
            if (isDouble) {
                setButtonDouble(button, set);
            } else {
                setButtonLong(button, set);
            }
        };
        // For a double press moved from button 3 to button 5, the old number is 4 and the new one
        // 6: the kind is cleared on button 3, then the action and the kind are set on button 5. If
        // the button stays and the row was a combination, that combination is undone first.
        if (b1 > 0 && action != kNone) {
            if (oldButton1 > 0 && oldButton1 != b1) {
                setKind(oldButton1 - 1, false);
            } else if (oldType == AssignedButtonAction::COMBO) {
                undoOldCombo();
            }
            setButtonAction(b1 - 1, action, false);
            setKind(b1 - 1, true);
        } else if (oldButton1 > 0 && oldAction != kNone) {
            setKind(oldButton1 - 1, false);
        }
        break;
    }
    case AssignedButtonAction::COMBO:
        // A combination is set only when both buttons and an action are chosen. Changing 2 + 5 to
        // 2 + 6 clears the old pair before setting the new one; in the reverse order the clearing
        // would come last for button 2, which both pairs share.
        if (b1 > 0 && b2 > 0 && action != kNone) {
            if (oldButton1 > 0 && oldButton2 > 0
                && (oldButton1 != b1 || oldButton2 != b2 || oldType == AssignedButtonAction::COMBO)) {
                undoOldCombo();
            }
            setButtonCombo(b1 - 1, b2 - 1, action, true);
        } else if (oldButton1 > 0 && oldButton2 > 0 && oldAction != kNone) {
            undoOldCombo();
        }
        break;
    default:
        break;
    }

    row->setButton1(b1);
    row->setButton2(b2);
    row->setAction(action);
    row->setSecondaryActionType(secondaryActionType);
    emit buttonCustomActionChanged(customIndex, secondaryActionType != AssignedButtonAction::NONE && action != kNone && b1 > 0);
}

// The index is not checked here, so the caller must have done so. The row must still hold its old
// button numbers when this runs.
void Joystick::updateCustomActionsIndexes(int customIndex, const QString& button1, const QString& button2)
{
    auto* row = static_cast<JoystickCustomAction*>(_customActions[customIndex]);
    row->setCurrentButton1(button1);
    row->setCurrentButton2(button2);

    // With button 3 before (number 4) and "5" chosen, 5 is taken from the free list and from the
    // other rows, and 3 is given back to them. Choosing "3" again changes no list and only
    // refreshes the indexes. A row that had no button gives none back.
    auto move = [&](const QString& chosen, int previous) {
        if (!chosen.isEmpty() && chosen.toInt() != previous - 1) {
            removeButtonGlobalCustomActionsList(chosen.toInt());
            removeButtonLocalCustomActionsLists(chosen.toInt(), customIndex);
            if (previous > 0) {
                addButtonGlobalCustomActionsList(previous - 1);
                addButtonLocalCustomActionsLists(previous - 1, customIndex);
            }
        } else if (chosen.isEmpty() && previous > 0) {
            // No button any more: the one it had is free again.
            addButtonGlobalCustomActionsList(previous - 1);
            addButtonLocalCustomActionsLists(previous - 1, customIndex);
        } else {
            row->updateCustomActionIndex();
        }
    };
    move(button1, row->button1());
    move(button2, row->button2());
    emit customActionsChanged();
}

void Joystick::addButtonGlobalCustomActionsList(int button)
{
    JoystickCustomAction::insertButton(_availableButtons, button, _totalButtonCount);
}

void Joystick::removeButtonGlobalCustomActionsList(int button)
{
    JoystickCustomAction::removeButton(_availableButtons, button, _totalButtonCount);
}

// The row at customIndex keeps its options and only looks up its selection again. For the others a
// button already in the list is not added twice.
void Joystick::addButtonLocalCustomActionsLists(int button, int customIndex)
{
    for (int k = 0; k < _customActions.size(); ++k) {
        auto* row = static_cast<JoystickCustomAction*>(_customActions[k]);
        if (k == customIndex) {
            row->updateCustomActionIndex();
        } else {
            row->addButtonToOptionsList(button);
        }
    }
}

void Joystick::removeButtonLocalCustomActionsLists(int button, int customIndex)
{
    for (int k = 0; k < _customActions.size(); ++k) {
        auto* row = static_cast<JoystickCustomAction*>(_customActions[k]);
        if (k == customIndex) {
            row->updateCustomActionIndex();
        } else {
            row->removeButtonFromOptionsList(button);
        }
    }
}

// Stores only the type, for button 3 under ButtonSecondaryActionType3 in the joystick's group, and
// nothing if the button has no binding. It takes the mutex itself, which is why removeCustomAction
// calls it after its own locked block has ended. The button must be within the array.
void Joystick::_writeButtonTypeKey(int button)
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Joysticks"));
    settings.beginGroup(_name);
    QMutexLocker lock(&_joystickMutex);
    if (const AssignedButtonAction* binding = _buttonActionArray[button]) {
        settings.setValue(QStringLiteral("ButtonSecondaryActionType%1").arg(button), binding->secondaryActionType);
    }
}

void Joystick::removeCustomAction(int comboIndex)
{
    if (comboIndex < 0 || comboIndex >= _customActions.size()) {
        qCWarning(JoystickLog) << "remove Custom Action: index is higher than the number of custom actions";
        return;
    }
    qCDebug(JoystickLog) << "remove Custom Action" << comboIndex << _customActions.size();
    auto* row = static_cast<JoystickCustomAction*>(_customActions[comboIndex]);
    const int button1 = row->button1() - 1;
    const int button2 = row->button2() - 1;

    if (button1 >= 0 && button1 < _totalButtonCount) {
        int partner = -1;
        {
            QMutexLocker lock(&_joystickMutex);
            AssignedButtonAction* binding = _buttonActionArray[button1];
            if (binding) {
                if (binding->secondaryActionType == AssignedButtonAction::COMBO) {
                    AssignedButtonAction* other = (button2 >= 0 && button2 < _totalButtonCount) ? _buttonActionArray[button2] : nullptr;
                    // Without a binding for the partner the removal ends here, before a binding, a
                    // stored key or a list has changed, and the row stays in the table.
                    if (!other) {
                        return;
                    }
                    // Each button of a combination has its own type, so both are cleared;
                    // otherwise the partner would still count as taken when the free list is next
                    // built.
                    other->secondaryActionType = AssignedButtonAction::NONE;
                    partner = button2;
                }
                binding->secondaryActionType = AssignedButtonAction::NONE;
            }
        }
        // The partner stays −1 unless the binding was a combination, so for the other kinds only
        // the first button's key is written.
        if (partner >= 0) {
            _writeButtonTypeKey(partner);
        }
        _writeButtonTypeKey(button1);
    }

    // Frees the buttons while the row is still in the table, since comboIndex has to denote this
    // row for it to be left out. Once it is removed, the rows behind it move down by one index.
    for (int button : { button1, button2 }) {
        if (button >= 0) {
            addButtonGlobalCustomActionsList(button);
            addButtonLocalCustomActionsLists(button, comboIndex);
        }
    }
    _customActions.removeAt(comboIndex);
    emit customActionsChanged();
    row->deleteLater();
}

// Works in two ways, and neither removes a row or frees a button. With removeCombinations the
// button may be either one of a pair, and the pair's binding is cleared while the row keeps its
// values. Otherwise only the first button counts, and just the row's type is reset, without
// touching the binding.
void Joystick::removeButtonComboTable(int button, bool removeCombinations)
{
    for (int k = 0; k < _customActions.size(); ++k) {
        auto* row = static_cast<JoystickCustomAction*>(_customActions[k]);
        if (removeCombinations) {
            if ((row->button1() == button + 1 || row->button2() == button + 1) && row->button1() > 0 && row->button2() > 0
                && row->action() != kNone) {
                setButtonCombo(row->button1() - 1, row->button2() - 1, row->action(), false);
                emit buttonCustomActionChanged(k, false);
            }
        } else if (row->button1() == button + 1) {
            row->setSecondaryActionType(AssignedButtonAction::NONE);
            emit buttonCustomActionChanged(k, false);
        }
    }
}
