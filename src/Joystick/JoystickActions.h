#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include "QmlObjectListModel.h"

/// One entry of the action catalogue: a name a button can be bound to, and whether a
/// button bound to it may auto-repeat.
class AssignableButtonAction : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString action    READ action    CONSTANT)
    Q_PROPERTY(bool    canRepeat READ canRepeat CONSTANT)

public:
    AssignableButtonAction(QObject* parent, QString action, bool canRepeat = false)
        : QObject(parent), _action(std::move(action)), _repeat(canRepeat)
    {
        // Handed to QML by getAssignableAction: the catalogue keeps it.
        QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    }

    const QString& action() const   { return _action; }
    bool           canRepeat() const { return _repeat; }

    /// The index of the entry named action in a catalogue of these, -1 when none is.
    static int indexIn(const QmlObjectListModel& catalogue, const QString& action)
    {
        for (int i = 0; i < catalogue.count(); ++i) {
            if (qobject_cast<const AssignableButtonAction*>(catalogue[i])->action() == action) {
                return i;
            }
        }
        return -1;
    }

private:
    QString _action;
    bool    _repeat;
};

/// One button's binding: its primary action, a secondary action fired by a double
/// press, a long press or a two-button combination, and the press state.
class AssignedButtonAction : public QObject
{
    Q_OBJECT

public:
    enum SecondaryType : uint8_t { NONE = 0, DOUBLE = 1, LONG = 2, COMBO = 3 };

    AssignedButtonAction(QObject* parent, const QString& action)
        : QObject(parent), action(action) {}

    QString         action;
    QString         secondaryAction = QStringLiteral("No Action");
    QElapsedTimer   buttonTime;
    bool            repeat = false;
    uint8_t         buttonCombo = 0;
    uint8_t         secondaryActionType = NONE;
    uint8_t         state = 0;
    // What the press fired: its release is reported for that action, whatever the
    // binding's type, so a continuous action it started also stops.
    QString         firedAction;
};
