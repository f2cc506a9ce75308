/*
 * Implements two interchangeable secret stores, one in a hash in memory and one in the desktop
 * keyring. The memory store does its work during the call and passes only the reporting through
 * _complete, at once or from the event loop. The keyring store starts one QtKeychain job per call
 * and reports when the job finishes. Both watch the caller's context through a QPointer, so a
 * callback does not run into a destroyed object.
 */
#include "CredentialStore.h"

#include "OrvLoggingCategory.h"

#include <QtCore/QDebug>
#include <QtCore/QTimer>

#include <qt5keychain/keychain.h>

ORV_LOGGING_CATEGORY(CredentialStoreLog, "CredentialStoreLog")

CredentialStore::~CredentialStore() = default;

// ---------------------------------------------------------------- memory store

void MemoryCredentialStore::_complete(QObject* context, std::function<void()> fn)
{
    QPointer<QObject> guard(context);
    // Tells a caller that gave no context from one whose context has died: the guard is null in
    // both cases, but only the second must lose its callback.
    const bool hadContext = context != nullptr;
    auto run = [guard, hadContext, fn]() {
        if (hadContext && !guard) {
            return;
        }
        fn();
    };
    if (_asynchronous) {
        // The timer is bound to this store, so completions still pending when the store is
        // destroyed are dropped.
        QTimer::singleShot(0, this, run);
    } else {
        run();
    }
}

void MemoryCredentialStore::readSecret(const QString& key, QObject* context, ReadCallback done)
{
    // The result is fixed now, before any delay: a write made before the callback runs does not
    // change it. The found flag tells a stored empty secret from a missing key.
    const bool found = _secrets.contains(key);
    const QString secret = _secrets.value(key);
    _complete(context, [done, found, secret]() {
        if (done) {
            done(found, secret);
        }
    });
}

void MemoryCredentialStore::writeSecret(const QString& key, const QString& secret, QObject* context, DoneCallback done)
{
    // A failing write leaves the earlier secret in place.
    const bool ok = !_failWrites;
    if (ok) {
        _secrets.insert(key, secret);
    }
    _complete(context, [done, ok]() {
        if (done) {
            done(ok);
        }
    });
}

void MemoryCredentialStore::removeSecret(const QString& key, QObject* context, DoneCallback done)
{
    // Removing an unknown key is reported as success, as in the keyring store.
    _secrets.remove(key);
    _complete(context, [done]() {
        if (done) {
            done(true);
        }
    });
}

// ---------------------------------------------------------------- keyring store

KeychainCredentialStore::KeychainCredentialStore(const QString& serviceName, QObject* parent)
    : CredentialStore(parent)
    , _serviceName(serviceName)
{
}

void KeychainCredentialStore::readSecret(const QString& key, QObject* context, ReadCallback done)
{
    auto* job = new QKeychain::ReadPasswordJob(_serviceName, this);
    // The job deletes itself after finishing; its parent, the store, deletes it if the store goes
    // first.
    job->setAutoDelete(true);
    job->setKey(key);
    QPointer<QObject> guard(context);
    connect(job, &QKeychain::Job::finished, this, [guard, done, key](QKeychain::Job* finishedJob) {
        if (!guard || !done) {
            return;
        }
        auto* readJob = static_cast<QKeychain::ReadPasswordJob*>(finishedJob);
        if (readJob->error() == QKeychain::NoError) {
            done(true, readJob->textData());
        } else {
            // A missing entry is a normal answer and is not logged. Other errors are, yet the
            // caller gets found = false for both.
            if (readJob->error() != QKeychain::EntryNotFound) {
                qCWarning(CredentialStoreLog) << "Credential store read failed for" << key << readJob->errorString();
            }
            done(false, QString());
        }
    });
    job->start();
}

void KeychainCredentialStore::writeSecret(const QString& key, const QString& secret, QObject* context, DoneCallback done)
{
    auto* job = new QKeychain::WritePasswordJob(_serviceName, this);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(secret);
    QPointer<QObject> guard(context);
    connect(job, &QKeychain::Job::finished, this, [guard, done, key](QKeychain::Job* finishedJob) {
        // Checked before the guard so that a failure is logged even when the caller is gone. The
        // log names the key, not the secret.
        const bool ok = finishedJob->error() == QKeychain::NoError;
        if (!ok) {
            qCWarning(CredentialStoreLog) << "Credential store write failed for" << key << finishedJob->errorString();
        }
        if (guard && done) {
            done(ok);
        }
    });
    job->start();
}

void KeychainCredentialStore::removeSecret(const QString& key, QObject* context, DoneCallback done)
{
    auto* job = new QKeychain::DeletePasswordJob(_serviceName, this);
    job->setAutoDelete(true);
    job->setKey(key);
    QPointer<QObject> guard(context);
    connect(job, &QKeychain::Job::finished, this, [guard, done](QKeychain::Job* finishedJob) {
        // The goal is that no entry remains, so one that was never there counts as removed.
        const bool ok = finishedJob->error() == QKeychain::NoError || finishedJob->error() == QKeychain::EntryNotFound;
        if (guard && done) {
            done(ok);
        }
    });
    job->start();
}
