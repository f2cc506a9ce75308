/*
 * Holds the state of a tool strip button and announces each change. One macro generates the plain
 * setters, which stay silent when the value is unchanged, so a binding that writes the same value
 * back ends there.
 */
#include "ToolStripAction.h"

ToolStripAction::ToolStripAction(QObject* parent)
    : QObject(parent)
{
}

// The member is assigned before the signal goes out, so a slot that calls the getter already sees
// the new value. On a new action setChecked(false) emits nothing, because _checked starts as
// false.
#define TOOLSTRIP_SETTER(Setter, Type, member, signal) \
    void ToolStripAction::Setter(Type value)           \
    {                                                  \
        if (member != value) {                         \
            member = value;                            \
            emit signal(member);                       \
        }                                              \
    }

TOOLSTRIP_SETTER(setEnabled, bool, _enabled, enabledChanged)
TOOLSTRIP_SETTER(setVisible, bool, _visible, visibleChanged)
TOOLSTRIP_SETTER(setCheckable, bool, _checkable, checkableChanged)
TOOLSTRIP_SETTER(setChecked, bool, _checked, checkedChanged)
TOOLSTRIP_SETTER(setShowAlternateIcon, bool, _showAlternateIcon, showAlternateIconChanged)
TOOLSTRIP_SETTER(setText, const QString&, _text, textChanged)
TOOLSTRIP_SETTER(setIconSource, const QString&, _iconSource, iconSourceChanged)
TOOLSTRIP_SETTER(setAlternateIconSource, const QString&, _alternateIconSource, alternateIconSourceChanged)

#undef TOOLSTRIP_SETTER

void ToolStripAction::setDropPanelComponent(QQmlComponent* dropPanelComponent)
{
    // Always announced, also when the same component is set again.
    _dropPanelComponent = dropPanelComponent;
    emit dropPanelComponentChanged();
}
