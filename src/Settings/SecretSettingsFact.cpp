/*
 * Keeps a secret setting in the credential store while it behaves as an ordinary fact. Loading
 * first looks for a clear-text value in the settings file and migrates it; otherwise it asks the
 * store, whose answer may come during construction or long after. Writes go to the store, and the
 * settings file entry is removed once the store confirms. A write counter and two flags keep late
 * answers from overwriting newer values and stop a value just read from being written back.
 */
#include "SecretSettingsFact.h"

#include "CredentialStore.h"
#include "FactEnvironment.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QDebug>
#include <QtCore/QSettings>

ORV_LOGGING_CATEGORY(SecretSettingsFactLog, "SecretSettingsFactLog")

const char* SecretSettingsFact::maskText = "********";

// The base class is told to defer loading because a virtual call from its constructor would not
// reach the overrides here, and this class's fields would not be initialised yet.
SecretSettingsFact::SecretSettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent)
    : SettingsFact(settingsGroup, metaData, parent, DeferLoad())
{
    _load(metaData);
    if (_hasEarlySecret) {
        // The store answered while the fact was still being built.
        _setRawValueSilently(_earlySecret);
        _earlySecret.clear();
        _hasEarlySecret = false;
    }
    // Under unit tests the secret counts as loaded at once, whether or not the store has answered.
    if (FactEnvironment::instance()->runningUnitTests()) {
        _setSecretLoaded();
    }
}

QString SecretSettingsFact::credentialKey() const
{
    return _settingsGroup.isEmpty() ? _name : _settingsGroup + QLatin1Char('/') + _name;
}

QString SecretSettingsFact::_masked() const
{
    // The mask has a fixed length, so it does not reveal how long the secret is, while an empty
    // secret stays empty and shows as unset.
    return _rawValue.toString().isEmpty() ? QString() : QString(maskText);
}

void SecretSettingsFact::_setSecretLoaded()
{
    // Several paths may report the load, but the signal is emitted once at most.
    if (!_secretLoaded) {
        _secretLoaded = true;
        emit secretLoadedChanged();
    }
}

void SecretSettingsFact::_removeFromSettingsFile()
{
    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    // QSettings ignores a key that does not exist, so this may run after every confirmed write.
    settings.remove(_name);
}

bool SecretSettingsFact::_readStoredValue(QVariant& value)
{
    CredentialStore* store = FactEnvironment::instance()->credentialStore();

    QSettings settings;
    if (!_settingsGroup.isEmpty()) {
        settings.beginGroup(_settingsGroup);
    }
    if (settings.contains(_name)) {
        const QString legacy = settings.value(_name).toString();
        if (legacy.isEmpty()) {
            settings.remove(_name);
        } else {
            // A clear-text secret of an older version: use it, move it into the
            // store, and drop it from the settings file once the store has it.
            value = legacy;
            // The clear-text value is usable immediately, so the secret counts as loaded before
            // the store has confirmed the move.
            _setSecretLoaded();
            QPointer<SecretSettingsFact> self(this);
            store->writeSecret(credentialKey(), legacy, this, [self](bool ok) {
                if (!self) {
                    return;
                }
                if (ok) {
                    self->_removeFromSettingsFile();
                    qCDebug(SecretSettingsFactLog) << "Moved" << self->credentialKey() << "from the settings file to the credential store";
                } else {
                    qCWarning(SecretSettingsFactLog) << "Could not move" << self->credentialKey()
                                                     << "to the credential store; it stays in the settings file until the store is available";
                }
            });
            return true;
        }
    }

    // Read from the store; the value may arrive later than construction.
    const quint64 generation = _writeGeneration;
    // The answer may come after this fact is destroyed; the guarded pointer is then null and the
    // callback does nothing.
    QPointer<SecretSettingsFact> self(this);
    // If the read starts at generation 0 and the user sets a value before the answer, the counter
    // is 1 and the stored secret is dropped. A secret that was not found still ends the loading
    // state.
    store->readSecret(credentialKey(), this, [self, generation](bool found, const QString& secret) {
        if (!self) {
            return;
        }
        // A value the user set meanwhile wins over the one that was stored.
        if (found && generation == self->_writeGeneration && secret != self->_rawValue.toString()) {
            if (self->_loaded) {
                // setRawValue leads back to _writeStoredValue; the flag makes that call return, so
                // the secret is not sent to the store again and the generation stays as it was.
                self->_applyingStoredSecret = true;
                self->setRawValue(secret);
                self->_applyingStoredSecret = false;
            } else {
                self->_earlySecret = secret;
                self->_hasEarlySecret = true;
            }
        }
        self->_setSecretLoaded();
    });
    // False means no value is available yet; the callback delivers it later.
    return false;
}

void SecretSettingsFact::_writeStoredValue(const QVariant& value)
{
    if (_applyingStoredSecret) {
        return;
    }
    // Counting before the store is called makes any read still under way outdated, even if this
    // write later fails.
    _writeGeneration++;
    _setSecretLoaded();

    CredentialStore* store = FactEnvironment::instance()->credentialStore();
    const QString secret = value.toString();
    QPointer<SecretSettingsFact> self(this);
    auto done = [self](bool ok) {
        if (!self) {
            return;
        }
        if (ok) {
            // Whatever an older version left in clear text is now stale.
            self->_removeFromSettingsFile();
        } else {
            qCWarning(SecretSettingsFactLog) << "Could not save" << self->credentialKey()
                                             << "to the credential store; the new value is kept for this session only";
        }
    };
    // Clearing the setting deletes the store's entry instead of saving an empty secret.
    if (secret.isEmpty()) {
        store->removeSecret(credentialKey(), this, done);
    } else {
        store->writeSecret(credentialKey(), secret, this, done);
    }
}
