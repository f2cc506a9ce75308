/*
 * Builds radio driver settings, groups them into instances and tracks each instance's status, all
 * as QObjects whose properties QML can bind to. Settings and instances get their data at
 * construction and have no setters; only the status object changes later, through setters that
 * signal real changes. The serialize methods nest: an instance appends the text of each of its
 * settings, and the list helper in the header joins whole objects the same way.
 */
#include "RadioInstance.h"

RadioInstanceSetting::RadioInstanceSetting(QObject* parent)
    : QObject(parent)
{
}

// Fills only the combo box fields: _value stays empty, so value() returns an empty string and
// valueBool() false for this kind.
RadioInstanceSetting::RadioInstanceSetting(const QString& name, const QString& description, int index,
                                           const QStringList& labels, const QStringList& values, bool allowLocal)
    : _type(ComboBox)
    , _name(name)
    , _description(description)
    , _allowLocal(allowLocal)
    , _index(index)
    , _labels(labels)
    , _values(values)
{
}

// The bool is kept as the text "1" or "0", the form valueBool() compares against and serialize()
// writes.
RadioInstanceSetting::RadioInstanceSetting(const QString& name, const QString& description, bool value, bool allowLocal)
    : _type(CheckBox)
    , _name(name)
    , _description(description)
    , _value(value ? QStringLiteral("1") : QStringLiteral("0"))
    , _allowLocal(allowLocal)
{
}

RadioInstanceSetting::RadioInstanceSetting(const QString& name, const QString& description, const QString& value,
                                           const QString& validator, bool hidden, bool allowLocal)
    : _type(TextField)
    , _name(name)
    , _description(description)
    , _value(value)
    , _validator(validator)
    , _hidden(hidden)
    , _allowLocal(allowLocal)
{
}

QString RadioInstanceSetting::validatorPattern(const QString& stored)
{
    // At least two characters are required so that a lone "/" is not taken for both delimiters.
    // "/^a+$/" becomes "^a+$", "//" becomes an empty pattern, and text without both slashes passes
    // through unchanged.
    if (stored.size() >= 2 && stored.startsWith(QLatin1Char('/')) && stored.endsWith(QLatin1Char('/'))) {
        return stored.mid(1, stored.size() - 2);
    }
    return stored;
}

QRegExp RadioInstanceSetting::validator() const
{
    return QRegExp(validatorPattern(_validator), Qt::CaseSensitive, QRegExp::RegExp);
}

QString RadioInstanceSetting::serialize() const
{
    // A combo box named Rate with index 2 and values a and b gives "1;Rate;2;;a;b"; a text field
    // named Key with value x gives "0;Key;x;". Description, labels, validator and flags are left
    // out, so a change in those alone does not alter the text.
    QString text = QString::number(static_cast<int>(_type)) + QLatin1Char(';') + _name + QLatin1Char(';');
    if (_type == ComboBox) {
        text += QString::number(_index) + QLatin1Char(';');
        for (const QString& value : _values) {
            text += QLatin1Char(';') + value;
        }
    } else {
        text += _value + QLatin1Char(';');
    }
    return text;
}

RadioInstance::RadioInstance(zadorezoved::DriverId id, const QString& name, int row,
                             const QList<QSharedPointer<RadioInstanceSetting>>& settings)
    : _id(id)
    , _name(name)
    , _row(row)
    , _settings(settings)
{
}

QList<RadioInstanceSetting*> RadioInstance::settings() const
{
    return plainPointers(_settings);
}

QString RadioInstance::serialize() const
{
    // An instance A in row 0 with the text field above gives "1;A;0;0;Key;x;". The settings' order
    // matters to the result.
    QString text = QStringLiteral("1;") + _name + QLatin1Char(';') + QString::number(_row);
    for (const auto& setting : _settings) {
        text += QLatin1Char(';') + setting->serialize();
    }
    return text;
}

RadioInstanceStatus::RadioInstanceStatus(const QString& name, zadorezoved::DriverId id, const QString& status, int row,
                                         RadioInstanceConnectionStatus connectionStatus)
    : _name(name)
    , _id(id)
    , _status(status)
    , _row(row)
    , _connectionStatus(connectionStatus)
{
}

QString RadioInstanceStatus::fullStatus() const
{
    // A figure of 0 counts as not reported and is left out; SNR is also left out when negative.
    // "Ready" with RSSI -60, SNR 0 and SoC 80 reads "Ready | RSSI -60dBm | SoC 80%".
    QString text = _status;
    if (_rssi != 0) {
        text += QStringLiteral(" | RSSI %1dBm").arg(_rssi);
    }
    if (_snr > 0) {
        text += QStringLiteral(" | SNR %1dB").arg(_snr);
    }
    if (_soc != 0) {
        text += QStringLiteral(" | SoC %1%").arg(_soc);
    }
    return text;
}

QString RadioInstanceStatus::serialize() const
{
    // Connection status, RSSI, SNR and SoC are not included, so updates to them leave this text as
    // it was.
    return _name + QLatin1Char(';') + QString::number(_id) + QLatin1Char(';') + _status + QLatin1Char(';') + QString::number(_row);
}

void RadioInstanceStatus::setStatus(const QString& status)
{
    if (_status != status) {
        _status = status;
        // Both signals are needed because fullStatus() starts with this text.
        emit statusChanged();
        emit fullStatusChanged();
    }
}

void RadioInstanceStatus::setConnectionStatus(RadioInstanceConnectionStatus status)
{
    if (_connectionStatus != status) {
        _connectionStatus = status;
        // fullStatus() does not contain the connection status, so its signal is not sent here.
        emit connectionStatusChanged();
    }
}

void RadioInstanceStatus::setRssi(int rssi)
{
    if (_rssi != rssi) {
        _rssi = rssi;
        emit fullStatusChanged();
    }
}

void RadioInstanceStatus::setSnr(int snr)
{
    if (_snr != snr) {
        _snr = snr;
        emit fullStatusChanged();
    }
}

void RadioInstanceStatus::setSoc(int soc)
{
    if (_soc != soc) {
        _soc = soc;
        emit fullStatusChanged();
    }
}
