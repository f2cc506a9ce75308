#pragma once

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <functional>

/// The protected store for users' secrets (access tokens, passwords). Secrets are
/// addressed by a key; every operation completes through its callback, which is
/// skipped when the context object is gone by then.
class CredentialStore : public QObject
{
    Q_OBJECT

public:
    using ReadCallback = std::function<void(bool found, const QString& secret)>;
    using DoneCallback = std::function<void(bool ok)>;

    using QObject::QObject;
    ~CredentialStore() override;

    virtual void readSecret(const QString& key, QObject* context, ReadCallback done) = 0;
    virtual void writeSecret(const QString& key, const QString& secret, QObject* context, DoneCallback done) = 0;
    virtual void removeSecret(const QString& key, QObject* context, DoneCallback done) = 0;
};

/// Keeps secrets in memory for the life of the process: the store of tests and of
/// machines without a keyring.
class MemoryCredentialStore : public CredentialStore
{
    Q_OBJECT

public:
    using CredentialStore::CredentialStore;

    void readSecret(const QString& key, QObject* context, ReadCallback done) override;
    void writeSecret(const QString& key, const QString& secret, QObject* context, DoneCallback done) override;
    void removeSecret(const QString& key, QObject* context, DoneCallback done) override;

    /// Completes operations from the event loop instead of at once, as a keyring does.
    void setAsynchronous(bool asynchronous) { _asynchronous = asynchronous; }
    /// Makes every write fail (a locked or missing keyring).
    void setFailWrites(bool failWrites) { _failWrites = failWrites; }

    bool contains(const QString& key) const { return _secrets.contains(key); }
    QString secret(const QString& key) const { return _secrets.value(key); }
    void clear() { _secrets.clear(); }

private:
    void _complete(QObject* context, std::function<void()> fn);

    QHash<QString, QString> _secrets;
    bool _asynchronous = false;
    bool _failWrites = false;
};

/// Secrets in the desktop keyring through QtKeychain (Secret Service, KWallet).
class KeychainCredentialStore : public CredentialStore
{
    Q_OBJECT

public:
    explicit KeychainCredentialStore(const QString& serviceName, QObject* parent = nullptr);

    void readSecret(const QString& key, QObject* context, ReadCallback done) override;
    void writeSecret(const QString& key, const QString& secret, QObject* context, DoneCallback done) override;
    void removeSecret(const QString& key, QObject* context, DoneCallback done) override;

private:
    QString _serviceName;
};
