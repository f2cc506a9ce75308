#pragma once

#include "Fact.h"

/// A fact whose value lives in the user's settings file: read at construction,
/// written back at once on every stored change (or once for a batch of changes).
class SettingsFact : public Fact
{
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible CONSTANT)
    Q_PROPERTY(bool userOverride READ userOverride NOTIFY userOverrideChanged)

public:
    explicit SettingsFact(QObject* parent = nullptr);
    /// A stored value the metadata refuses (FactMetaData::storedValueRefusal) is not
    /// taken: the fact takes refusedReplacement, the metadata's default when that is
    /// not given, writes it to the settings file and names the refused value in the log.
    SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent = nullptr,
                 const QVariant& refusedReplacement = QVariant());
    SettingsFact(const SettingsFact& other, QObject* parent = nullptr);

    const SettingsFact& operator=(const SettingsFact& other);

    bool visible() const { return _visible; }
    void setVisible(bool visible) { _visible = visible; }

    bool userOverride() const { return _userOverride; }
    void setUserOverride(bool userOverride);

    QString settingsGroup() const { return _settingsGroup; }

    /// Takes a value for this run of the program only: the stored value stays as it is,
    /// and revertToStoredValue() brings it back.
    void setRawValueForSession(const QVariant& value);
    /// Back to the value the settings file holds (the last one stored, or read at start).
    void revertToStoredValue();
    QString _userOverrideFactName() const { return _name + QStringLiteral("_UserOverride"); }

    /// While one lives (on this thread), the stored changes of the settings facts go to one
    /// settings object, and the settings file is written once, when the outermost ends,
    /// instead of once a change: for many settings changed at once.
    class WriteBatch
    {
    public:
        WriteBatch();
        ~WriteBatch();
        WriteBatch(const WriteBatch&) = delete;
        WriteBatch& operator=(const WriteBatch&) = delete;
    };

    void setRawValueGui(const QVariant& value) override;
    void setCookedValueGui(const QVariant& value) override;
    void setEnumIndexGui(int index) override;
    void setEnumStringValueGui(const QString& value) override;

signals:
    void userOverrideChanged();

private slots:
    void _rawValueChanged(QVariant value);

protected:
    /// For subclasses that store their value elsewhere: builds the fact without
    /// reading it; the subclass calls _load once its own members are set up.
    struct DeferLoad {};
    SettingsFact(const QString& settingsGroup, FactMetaData* metaData, QObject* parent, DeferLoad);

    /// Reads the stored raw value; false when nothing is stored under the key.
    virtual bool _readStoredValue(QVariant& value);
    /// Writes a stored change of the raw value.
    virtual void _writeStoredValue(const QVariant& value);

    /// Second construction step, run by this class's constructor and by
    /// subclasses that store their value elsewhere (after their own set-up).
    void _load(FactMetaData* metaData, const QVariant& refusedReplacement = QVariant());
    bool _loaded = false;

    QString _settingsGroup;
    bool _visible = true;
    bool _userOverride = false;

private:
    /// Writes value under key in the fact's group: to the batch's settings while a batch lives.
    void _store(const QString& key, const QVariant& value);

    QVariant _storedRawValue;   // what the settings file holds
    bool _sessionOnly = false;  // the change under way is not stored
};
