#pragma once

#include <QSet>

#include "KeyboardControl.h"

Q_DECLARE_LOGGING_CATEGORY(KeyboardButtonListControlLog)

/// Printable keys bound to vehicle actions: the button of a key is its key code
/// minus 0x20, so the 95 buttons cover Space to '~'. W, A, S, D and Tab are kept for
/// flight and cannot be bound here.
class KeyboardButtonListControl : public KeyboardControl
{
    Q_OBJECT
    Q_PROPERTY(QStringList assignedKeysList READ assignedKeysList NOTIFY assignedKeysChanged)

public:
    KeyboardButtonListControl(const BasicVehicleControl::KeyboardType& type, int buttonCount,
                              MultiVehicleManager* multiVehicleManager, QObject* parent);

    QStringList assignedKeysList() const;

    Q_INVOKABLE void    newKeyboardKey();
    Q_INVOKABLE QString updateKeyboardKey(int oldKey, int key, const QString& action);
    Q_INVOKABLE void    removeKeyboardKey(int index);

    bool keyPressed(Qt::Key key, bool buttonDown) override;
    /// An auto-repeated press fires only an action that may repeat; a repeated
    /// release is the key still held and fires nothing.
    bool keyEvent(Qt::Key key, bool buttonDown, bool autoRepeat) override;
    /// Forgets a press that waits for its hold time.
    void flushKeys() override;

signals:
    void assignedKeysChanged();

protected:
    void _loadSettings() override;

private:
    static constexpr int kFirstKey = 0x20;
    static constexpr int kLastKey = 0x7E;

    QList<int> _assignedKeys;
    QSet<int>  _keysInUse;
    QSet<int>  _reservedKeys;
    bool       _reservedLoaded = false;
};

Q_DECLARE_METATYPE(KeyboardButtonListControl*)
