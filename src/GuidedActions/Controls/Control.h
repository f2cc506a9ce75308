/*
 * Declares the control models and the adapters that present them to QML. The state lives in the
 * model, which several holders can share; an adapter keeps the model alive through a shared
 * pointer, reads from it on demand and repeats its change signals so that bindings refresh. A
 * derived model adds its own fields and signals, and a matching derived adapter adds the
 * properties for them.
 */
#pragma once

#include <QObject>
#include <QSharedPointer>
#include <QString>

namespace guided_actions {

// Base of every operator-facing control: a fixed identity and a visibility flag.
class Control : public QObject
{
    Q_OBJECT

public:
    // The numbers are written out, so adding or moving an entry does not shift the others. Q_ENUM
    // makes the names available to the meta-object system.
    enum class Id : int {
        None = 0,
        CoordinateEntry = 1,
        Slider = 2,
        AltitudeSlider = 3,
        ActionConfirm = 4,
        FollowConfirm = 5,
        CascadeConfirm = 6,
    };
    Q_ENUM(Id)

    explicit Control(QObject* parent = nullptr) : QObject(parent) {}

    // An override must return the same value for the whole life of the object, because the adapter
    // publishes it as a CONSTANT property that QML does not read again.
    virtual Id id() const { return Id::None; }

    bool visible() const { return _visible; }
    void setVisible(bool visible);

signals:
    void visibleChanged(bool visible);

private:
    // A control starts hidden, so the first setVisible(false) emits nothing.
    bool _visible = false;
};

// Keeps a strong reference, so the control lives at least as long as the adapter.
class ControlUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(guided_actions::Control::Id id READ id CONSTANT)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

public:
    ControlUiAdapter(const QSharedPointer<Control>& control, bool visible, QObject* parent = nullptr);

    Control::Id id() const;
    bool visible() const;
    // Not a WRITE accessor of the property and not invokable, so QML can read the visibility but
    // only C++ code can change it.
    void setVisible(bool visible);

signals:
    void visibleChanged(bool visible);

private:
    QSharedPointer<Control> _control;
};

// Model of the confirmation panel: its texts and flags, and the operator's answer.
class Confirm : public Control
{
    Q_OBJECT

public:
    explicit Confirm(QObject* parent = nullptr) : Control(parent) {}

    bool requiresConfirmation() const { return _requiresConfirmation; }
    bool executable() const { return _executable; }
    // The text getters return references into this object; copy the string if it has to outlive
    // the panel or the next setter call.
    const QString& title() const { return _title; }
    const QString& hint() const { return _hint; }
    const QString& info() const { return _info; }
    const QString& warning() const { return _warning; }
    const QString& buttonText() const { return _buttonText; }

    void setRequiresConfirmation(bool requiresConfirmation);
    void setExecutable(bool executable);
    void setTitle(const QString& title);
    void setHint(const QString& hint);
    void setInfo(const QString& info);
    void setWarning(const QString& warning);
    void setButtonText(const QString& buttonText);

    void confirm();
    // Clears flags and texts (the button text stays) and hides the panel.
    void reset();
    void discard();

signals:
    void confirmed();
    // Emitted after the panel has been cleared, so the discarded texts can no longer be read from
    // it.
    void discarded();
    void requiresConfirmationChanged(bool requiresConfirmation);
    void executableChanged(bool executable);
    void titleChanged();
    void hintChanged();
    void infoChanged();
    void warningChanged();
    void buttonTextChanged();

private:
    // A new panel asks for confirmation, whereas reset() leaves this flag false. After a reset the
    // flag has to be set again if it is needed.
    bool _requiresConfirmation = true;
    bool _executable = false;
    QString _title;
    QString _hint;
    QString _info;
    QString _warning;
    QString _buttonText;
};

class ConfirmUiAdapter : public ControlUiAdapter
{
    Q_OBJECT
    Q_PROPERTY(bool requiresConfirmation READ requiresConfirmation NOTIFY requiresConfirmationChanged)
    Q_PROPERTY(bool executable READ executable NOTIFY executableChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(QString info READ info NOTIFY infoChanged)
    Q_PROPERTY(QString warning READ warning NOTIFY warningChanged)
    Q_PROPERTY(QString buttonText READ buttonText CONSTANT)

public:
    ConfirmUiAdapter(const QSharedPointer<Confirm>& confirm, QObject* parent = nullptr);

    bool requiresConfirmation() const;
    bool executable() const;
    // Returned by value, unlike in the model, because the fallback for a null model is a temporary
    // that a reference would outlive.
    QString title() const;
    QString hint() const;
    QString info() const;
    QString warning() const;
    QString buttonText() const;

    // Virtual as well as invokable, so a call from QML reaches the override of a derived adapter.
    Q_INVOKABLE virtual bool confirm();
    Q_INVOKABLE virtual void discard();

signals:
    void discarded();
    void requiresConfirmationChanged(bool requiresConfirmation);
    void executableChanged(bool executable);
    void titleChanged();
    void hintChanged();
    void infoChanged();
    void warningChanged();
    void buttonTextChanged();

private:
    // The same object as the base's private pointer, kept again with its derived type so that no
    // cast is needed.
    QSharedPointer<Confirm> _confirm;
};

} // namespace guided_actions
