/*
 * Declares the objects the radio pages bind to: settings, the instances that group them, the live
 * status of an instance, and the pairing of an instance with its status. Ownership runs through
 * QSharedPointer, while QML receives plain pointers taken from those shared ones, which do not
 * keep anything alive. Settings and instances are fixed once built, so their properties are
 * CONSTANT; status properties that can change carry NOTIFY signals. The templates at the end turn
 * a list into plain pointers or into one comparable text, and work for element types that offer
 * what they call.
 */
#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRegExp>
#include <QtCore/QSharedPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "connection_manager/connection_status.h"

/// One editable setting of a radio driver instance as the radio pages show it.
class RadioInstanceSetting : public QObject
{
    Q_OBJECT
public:
    // The numbers are written by serialize(), so renumbering changes the text of every setting of
    // the affected type.
    enum class SettingType { TextField = 0, ComboBox = 1, CheckBox = 2 };
    Q_ENUM(SettingType)
    static constexpr SettingType TextField = SettingType::TextField;
    // These constants let code write RadioInstanceSetting::ComboBox, without the enum's name,
    // although the enum is scoped.
    static constexpr SettingType ComboBox = SettingType::ComboBox;
    static constexpr SettingType CheckBox = SettingType::CheckBox;

    // CONSTANT means QML reads the value once and expects no change signal. A setter added later
    // would need a NOTIFY signal here as well, or bindings would keep the old value.
    Q_PROPERTY(SettingType type READ type CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString description READ description CONSTANT)
    Q_PROPERTY(QString value READ value CONSTANT)
    Q_PROPERTY(QRegExp validator READ validator CONSTANT)
    Q_PROPERTY(bool hidden READ hidden CONSTANT)
    Q_PROPERTY(bool allowLocal READ allowLocal CONSTANT)
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(QStringList values READ values CONSTANT)

    explicit RadioInstanceSetting(QObject* parent = nullptr);
    // The combo box form. The index and both lists are stored as given, without comparing their
    // lengths, so the caller keeps them matching.
    RadioInstanceSetting(const QString& name, const QString& description, int index, const QStringList& labels,
                         const QStringList& values, bool allowLocal);
    // The check box form is the only one with four arguments; the other two take six and are told
    // apart by the type of the third.
    RadioInstanceSetting(const QString& name, const QString& description, bool value, bool allowLocal);
    // The text field form. The validator may come with or without its slashes, since they are
    // removed only when validator() is called.
    RadioInstanceSetting(const QString& name, const QString& description, const QString& value,
                         const QString& validator, bool hidden, bool allowLocal);

    /// A validator text as the drivers write it, "/pattern/", to the pattern itself:
    /// the slashes are delimiters, not part of what is matched.
    static QString validatorPattern(const QString& stored);

public slots:
    SettingType type() const { return _type; }
    QString name() const { return _name; }
    QString description() const { return _description; }
    QString value() const { return _value; }
    // Only the exact text "1" is true; "true", "0" and an empty value all give false. It is a slot
    // and not a property, so QML has to call it as a function.
    bool valueBool() const { return _value == QLatin1String("1"); }
    // Builds a new QRegExp from the stored text on each call, in case-sensitive regular expression
    // syntax.
    QRegExp validator() const;
    bool hidden() const { return _hidden; }
    bool allowLocal() const { return _allowLocal; }
    int index() const { return _index; }
    QStringList labels() const { return _labels; }
    QStringList values() const { return _values; }
    QString serialize() const;

private:
    // The defaults describe an empty, visible text field, which is what the parent-only
    // constructor leaves behind; it serializes as "0;;;".
    SettingType _type = TextField;
    QString _name;
    QString _description;
    QString _value;
    // The driver's own text, delimiters included.
    QString _validator;
    bool _hidden = false;
    bool _allowLocal = false;
    // Written by serialize() for combo boxes only; the other kinds leave it at 0.
    int _index = 0;
    QStringList _labels;
    QStringList _values;
};

/// A driver instance as a named group of settings.
class RadioInstance : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled CONSTANT)
    Q_PROPERTY(zadorezoved::DriverId id READ id CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(int row READ row CONSTANT)
    Q_PROPERTY(QList<RadioInstanceSetting*> settings READ settings CONSTANT)

public:
    // The list is copied but its settings are not: the instance shares them with whoever else
    // holds the pointers.
    RadioInstance(zadorezoved::DriverId id, const QString& name, int row,
                  const QList<QSharedPointer<RadioInstanceSetting>>& settings);

    // Gives C++ callers the owning pointers. A copy of this list keeps the settings alive after
    // the instance is gone, which the result of settings() does not.
    const QList<QSharedPointer<RadioInstanceSetting>>& settingList() const { return _settings; }

public slots:
    // Fixed at true: an instance has no disabled state of its own.
    bool enabled() const { return true; }
    zadorezoved::DriverId id() const { return _id; }
    QString name() const { return _name; }
    int row() const { return _row; }
    QList<RadioInstanceSetting*> settings() const;
    QString serialize() const;

private:
    zadorezoved::DriverId _id;
    QString _name;
    int _row;
    QList<QSharedPointer<RadioInstanceSetting>> _settings;
};

/// The status line of one driver instance: its text, whether the radio is found,
/// and the last figures it reported.
class RadioInstanceStatus : public QObject
{
    Q_OBJECT
public:
    enum class RadioInstanceConnectionStatus {
        RadioNotDetected = 0,
        RadioWrongPassword = 1,
        RadioDetectedConfiguring = 2,
        RadioDetected = 3,
    };
    Q_ENUM(RadioInstanceConnectionStatus)

    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(zadorezoved::DriverId id READ id CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(RadioInstanceConnectionStatus connectionStatus READ connectionStatus NOTIFY connectionStatusChanged)
    Q_PROPERTY(QString fullStatus READ fullStatus NOTIFY fullStatusChanged)
    Q_PROPERTY(int row READ row CONSTANT)

    RadioInstanceStatus(const QString& name, zadorezoved::DriverId id, const QString& status, int row,
                        RadioInstanceConnectionStatus connectionStatus);

    QString name() const { return _name; }
    zadorezoved::DriverId id() const { return _id; }
    int row() const { return _row; }
    QString status() const { return _status; }
    RadioInstanceConnectionStatus connectionStatus() const { return _connectionStatus; }
    // These three figures have no Q_PROPERTY; QML sees them only as part of fullStatus.
    int rssi() const { return _rssi; }
    int snr() const { return _snr; }
    int soc() const { return _soc; }
    QString fullStatus() const;
    QString serialize() const;

    // Each setter compares first and emits nothing for an equal value, so repeating the same
    // report causes no binding updates.
    void setStatus(const QString& status);
    void setConnectionStatus(RadioInstanceConnectionStatus status);
    void setRssi(int rssi);
    void setSnr(int snr);
    void setSoc(int soc);

signals:
    void statusChanged();
    void connectionStatusChanged();
    // Sent for a change in the status text or in any of the three figures, since fullStatus() is
    // assembled from all four.
    void fullStatusChanged();

private:
    QString _name;
    zadorezoved::DriverId _id;
    QString _status;
    int _row;
    RadioInstanceConnectionStatus _connectionStatus;
    // The figures start at 0, which fullStatus() treats as nothing to show until a setter brings a
    // value.
    int _rssi = 0;
    int _snr = 0;
    int _soc = 0;
};

/// One pairing-list instance with its status; holds both alive while it lives.
class RadioInstanceMerged : public QObject
{
    Q_OBJECT
    Q_PROPERTY(RadioInstance* instance READ instance CONSTANT)
    Q_PROPERTY(RadioInstanceStatus* status READ status CONSTANT)

public:
    // Taken by value and moved, so a caller passing a temporary pays for no extra reference count
    // change.
    RadioInstanceMerged(QSharedPointer<RadioInstance> instance, QSharedPointer<RadioInstanceStatus> status)
        : _instance(std::move(instance)), _status(std::move(status)) {}

    // Use these to share ownership; the plain pointers below are valid only while some shared
    // pointer still holds the object.
    const QSharedPointer<RadioInstance>& instanceRef() const { return _instance; }
    const QSharedPointer<RadioInstanceStatus>& statusRef() const { return _status; }

public slots:
    RadioInstance* instance() const { return _instance.data(); }
    RadioInstanceStatus* status() const { return _status.data(); }

private:
    QSharedPointer<RadioInstance> _instance;
    QSharedPointer<RadioInstanceStatus> _status;
};

/// The fingerprint of a list: ";" and each element's own, in order.
/// The objects of a shared-pointer list as QML sees them: plain pointers, in order.
template <typename T>
QList<T*> plainPointers(const QList<QSharedPointer<T>>& list)
{
    // Positions are kept: item i of the result belongs to item i of the list, and a null shared
    // pointer becomes a null entry instead of being dropped.
    QList<T*> out;
    out.reserve(list.size());
    for (const QSharedPointer<T>& item : list) {
        out.append(item.data());
    }
    return out;
}

// Joins the elements' serialize() texts, each preceded by ";", so an empty list gives empty text
// and reordering gives a different one. Each element is dereferenced, so the list must not hold
// null pointers.
template <typename T>
QString serializeList(const QList<QSharedPointer<T>>& list)
{
    QString text;
    for (const QSharedPointer<T>& item : list) {
        text += QLatin1Char(';') + item->serialize();
    }
    return text;
}
