#pragma once

#include "SettingsFact.h"

/// A string setting that holds a user's secret. Its value lives in the protected
/// credential store, never in the settings file; a clear-text value left in the
/// settings file by an older version is moved into the store once and its key is
/// removed. Texts that reach QML show a mask instead of the secret.
class SecretSettingsFact : public SettingsFact
{
    Q_OBJECT

public:
    SecretSettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr);

    /// The key of the secret in the credential store: "<settings group>/<name>", or the
    /// name alone for settings at the root of the settings file.
    QString credentialKey() const;

    /// Whether the value read from the credential store has arrived.
    bool secretLoaded() const { return _secretLoaded; }

    static const char* maskText;

signals:
    void secretLoadedChanged();

protected:
    bool _readStoredValue(QVariant& value) override;
    void _writeStoredValue(const QVariant& value) override;

    QVariant _qmlCookedValue() const override { return _masked(); }
    QVariant _qmlRawValue() const override { return _masked(); }
    QString _qmlValueString() const override { return _masked(); }
    QString _qmlEnumOrValueString() override { return _masked(); }

private:
    QString _masked() const;
    void _removeFromSettingsFile();
    void _setSecretLoaded();

    bool _applyingStoredSecret = false;
    bool _hasEarlySecret = false;
    QString _earlySecret;
    bool _secretLoaded = false;
    quint64 _writeGeneration = 0;
};
