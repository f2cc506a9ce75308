/*
 * Keeps a fact's value in step with the settings file. _load takes the stored value or a default
 * and then connects _rawValueChanged, through which later changes are written by way of
 * _writeStoredValue and _store. _storedRawValue remembers the value that counts as stored, so a
 * session-only value can be set and later reverted. An open batch diverts the writes of its thread
 * to one shared QSettings object.
 */
#include "SettingsFact.h"

#include "FactEnvironment.h"

#include <QtCore/QDebug>
#include <QtCore/QSettings>

namespace {

// The settings of the batch under way on this thread, and how many batches are open.
thread_local QSettings* batchSettings = nullptr;
// Counts nesting: with two batches open, the inner one's end takes the depth from 2 to 1 and keeps
// the settings object, and the outer one's end takes it to 0 and deletes it.
thread_local int batchDepth = 0;

} // namespace

SettingsFact::WriteBatch::WriteBatch()
{
    if (batchDepth++ == 0) {
        batchSettings = new QSettings;
    }
}

SettingsFact::WriteBatch::~WriteBatch()
{
    if (--batchDepth == 0) {
        // Its end writes the file, once.
        delete batchSettings;
        batchSettings = nullptr;
    }
}

void SettingsFact::_store(const QString& key, const QVariant& value)
{
    if (batchSettings) {
        if (!_settingsGroup.isEmpty()) {
            batchSettings->beginGroup(_settingsGroup);
        }
        batchSettings->setValue(key, value);
        if (!_settingsGroup.isEmpty()) {
            // The batch's object is shared by the facts that follow, so a group left open here
            // would become a prefix of their keys.
            batchSettings->endGroup();
        }
        return;
    }
    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    settings.setValue(key, value);
}

SettingsFact::SettingsFact(QObject* parent)
    : Fact(parent)
{
}

SettingsFact::SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent, const QVariant& refusedReplacement)
    : Fact(0, metaData->name(), metaData->type(), parent)
    , _settingsGroup(settingsGroup)
{
    _load(metaData, refusedReplacement);
}

// Leaves _load to the subclass because virtual calls made during this constructor would reach this
// class's _readStoredValue and _writeStoredValue, not the overrides.
SettingsFact::SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent, DeferLoad)
    : Fact(0, metaData->name(), metaData->type(), parent)
    , _settingsGroup(settingsGroup)
{
}

SettingsFact::SettingsFact(const SettingsFact& other, QObject* parent)
    : Fact(other, parent)
{
    *this = other;
}

// _loaded is not copied and stays false in a copy built from another fact: the connection that
// stores changes is made in _load, not here.
const SettingsFact& SettingsFact::operator=(const SettingsFact& other)
{
    Fact::operator=(other);
    _settingsGroup = other._settingsGroup;
    _visible = other._visible;
    _userOverride = other._userOverride;
    _storedRawValue = other._storedRawValue;
    return *this;
}

void SettingsFact::_load(FactMetaData* metaData, const QVariant& refusedReplacement)
{
    FactEnvironment* environment = FactEnvironment::instance();

    // Comes before the default is read below, so that an adjustment made to the metadata already
    // counts.
    _visible = environment->adjustSettingMetaData(_settingsGroup, *metaData);
    setMetaData(metaData, false);

    if (metaData->defaultValueAvailable()) {
        const QVariant rawDefaultValue = metaData->rawDefaultValue();
        if (environment->runningUnitTests()) {
            _setRawValueSilently(rawDefaultValue);
        } else if (_visible) {
            QVariant stored;
            QVariant typedValue;
            QString refusal;
            if (_readStoredValue(stored)) {
                // An empty refusal means the stored value is accepted, and typedValue then holds
                // it in the fact's type.
                refusal = metaData->storedValueRefusal(stored, typedValue);
            } else {
                QString errorString;
                metaData->convertAndValidateRaw(rawDefaultValue, true /* convertOnly */, typedValue, errorString);
            }
            if (refusal.isEmpty()) {
                _setRawValueSilently(typedValue);
            } else {
                // A value the settings page could not have given (edited by hand, left by
                // another version): the program goes on with one it can work with, and
                // the file holds that one from now on.
                const QVariant replacement = refusedReplacement.isValid() ? refusedReplacement : rawDefaultValue;
                const QString key = _settingsGroup.isEmpty() ? _name : QStringLiteral("%1/%2").arg(_settingsGroup, _name);
                qWarning().noquote() << "Settings value" << key << "refused:" << QStringLiteral("\"%1\"").arg(stored.toString().left(64))
                                     << refusal << (refusedReplacement.isValid() ? "-" : "- the default") << replacement.toString()
                                     << "is used";
                // The refusal is already logged, so its string serves here as the error output of
                // the conversion.
                metaData->convertAndValidateRaw(replacement, true /* convertOnly */, typedValue, refusal);
                _setRawValueSilently(typedValue);
                _writeStoredValue(_rawValue);
            }

            QSettings settings;
            if (!_settingsGroup.isEmpty()) {
                settings.beginGroup(_settingsGroup);
            }
            _userOverride = settings.value(_userOverrideFactName(), false).toBool();
        } else {
            // A hidden setting is forced to its default, and whatever the file held for it is
            // overwritten.
            _writeStoredValue(rawDefaultValue);
            _setRawValueSilently(rawDefaultValue);
        }
        _storedRawValue = _rawValue;
    }

    if (!_loaded) {
        _loaded = true;
        // Connected last, so that the first load does not itself count as a change to store;
        // _loaded keeps a repeated _load from connecting twice and storing each change twice.
        connect(this, &Fact::rawValueChanged, this, &SettingsFact::_rawValueChanged);
    }
}

bool SettingsFact::_readStoredValue(QVariant& value)
{
    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    // Tells a missing key from one stored with an empty value, which still goes through the
    // metadata's check.
    if (!settings.contains(_name)) {
        return false;
    }
    value = settings.value(_name);
    return true;
}

void SettingsFact::_writeStoredValue(const QVariant& value)
{
    _store(_name, value);
}

// The flag makes _rawValueChanged return early while setRawValue runs. With 5 stored and 8 set for
// the session, _storedRawValue stays 5, and revertToStoredValue brings 5 back.
void SettingsFact::setRawValueForSession(const QVariant& value)
{
    _sessionOnly = true;
    setRawValue(value);
    _sessionOnly = false;
}

void SettingsFact::revertToStoredValue()
{
    // Invalid until a load with a default or a first stored change has filled it; there is nothing
    // to revert to before that.
    if (_storedRawValue.isValid() && _storedRawValue != _rawValue) {
        setRawValue(_storedRawValue);
    }
}

void SettingsFact::_rawValueChanged(QVariant value)
{
    if (_sessionOnly) {
        return;
    }
    // Updated ahead of the unit test exit, so reverting works in tests too, where nothing is
    // written.
    _storedRawValue = _rawValue;
    if (FactEnvironment::instance()->runningUnitTests()) {
        return;
    }
    // The signal's argument may be masked (secrets); store the value itself.
    Q_UNUSED(value)
    _writeStoredValue(_rawValue);
    if (_userOverride) {
        _store(_userOverrideFactName(), true);
    }
}

void SettingsFact::setUserOverride(bool userOverride)
{
    if (_metaData && _metaData->saveUserOverride() && userOverride != _userOverride) {
        _userOverride = userOverride;
        emit userOverrideChanged();
    }
}

void SettingsFact::setRawValueGui(const QVariant& value)
{
    // The flag is set first, so that the change signalled by the next call finds it and stores it
    // along with the value. The other Gui setters rely on the same order.
    setUserOverride(true);
    Fact::setRawValueGui(value);
}

void SettingsFact::setCookedValueGui(const QVariant& value)
{
    setUserOverride(true);
    Fact::setCookedValueGui(value);
}

void SettingsFact::setEnumIndexGui(int index)
{
    setUserOverride(true);
    Fact::setEnumIndexGui(index);
}

void SettingsFact::setEnumStringValueGui(const QString& value)
{
    setUserOverride(true);
    Fact::setEnumStringValueGui(value);
}
