#include "OnlineUser.h"

#include "CredentialStore.h"
#include "FactEnvironment.h"
#include "OperatorCertificate.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>

#include <algorithm>

ORV_LOGGING_CATEGORY(OnlineUserLog, "OnlineUserLog")

namespace {

const char* const kCurrentUserKey = "currentUser";
const char* const kNameKey = "name";
const char* const kOperatorIdKey = "operatorId";
const char* const kJwtTokenKey = "jwtToken";
const char* const kRefreshTokenKey = "refreshToken";
const char* const kExpirationKey = "expiration";
const char* const kPictureKey = "picture";
const char* const kEmailKey = "email";
const char* const kCertificatesKey = "certificates";
const char* const kCertificateKey = "certificate";
// The download token of a certificate's file is a credential of its own: the
// stored copy goes without it, and the certificates are fetched again with the
// tokens when the account pages open.
const char* const kCertificateTokenKey = "token";

} // namespace

OnlineUser::OnlineUser(QObject* parent, CredentialStore* store)
    : QObject(parent), _store(store ? store : FactEnvironment::instance()->credentialStore())
{
    _refreshTimer.setSingleShot(true);
    _refreshTimer.setTimerType(Qt::PreciseTimer);
    connect(&_refreshTimer, &QTimer::timeout, this, &OnlineUser::_onRefreshTimer);
}

void OnlineUser::setName(const QString& name)
{
    if (name == _name) {
        return;
    }
    qCDebug(OnlineUserLog) << "setName" << "Setting Name" << name;
    _name = name;
    emit nameChanged();
}

void OnlineUser::setPicture(const QString& picture)
{
    if (picture == _picture) {
        return;
    }
    _picture = picture;
    emit pictureChanged();
}

void OnlineUser::setEmail(const QString& email)
{
    if (email == _email) {
        return;
    }
    _email = email;
    emit emailChanged();
}

void OnlineUser::setLoggedOut(bool loggedOut)
{
    if (loggedOut == _loggedOut) {
        return;
    }
    qCDebug(OnlineUserLog) << "setLoggedOut" << "Setting Logged out" << (loggedOut ? "true" : "false");
    _loggedOut = loggedOut;
    emit loggedOutChanged();
}

void OnlineUser::setKelvraId(const QString& id)
{
    qCDebug(OnlineUserLog) << "setKelvraId" << "Setting KelvraId" << id;
    _kelvraId = id;
    setLoggedOut(id.isEmpty());
}

void OnlineUser::setOperatorId(const QString& operatorId)
{
    if (operatorId == _operatorId) {
        return;
    }
    qCDebug(OnlineUserLog) << "setOperatorId" << "Setting operatorId" << operatorId;
    _operatorId = operatorId;
    emit operatorIdChanged();
    if (!_loading) {
        save();
    }
}

void OnlineUser::setJwtToken(const QString& token)
{
    _jwtToken = token;
    // A new token answers any refresh asked before, and outdates tokens still
    // being read back from the store.
    _refreshPending = false;
    ++_tokenGeneration;
    _tokensLoading = false;
    checkTokenRefresh();
    emit jwtTokenChanged();
}

void OnlineUser::setCertificates(const QList<OperatorCertificate*>& certificates)
{
    qCDebug(OnlineUserLog) << "setCertificates" << "Set certificates size" << certificates.size();
    if (certificates == _certificates) {
        return;
    }
    _certificates = certificates;
    emit certificatesChanged();
    save();
}

QVariantList OnlineUser::certificateList() const
{
    QVariantList list;
    for (OperatorCertificate* certificate : _certificates) {
        list.append(QVariant::fromValue(static_cast<QObject*>(certificate)));
    }
    return list;
}

bool OnlineUser::exist()
{
    _settings.beginGroup(QLatin1String(kSettingsGroup));
    const bool found = _settings.contains(QLatin1String(kCurrentUserKey));
    _settings.endGroup();
    return found;
}

void OnlineUser::save()
{
    qCDebug(OnlineUserLog) << "save" << "Saving settings";
    _settings.beginGroup(QLatin1String(kSettingsGroup));
    _settings.setValue(QLatin1String(kCurrentUserKey), _kelvraId);
    _settings.setValue(QLatin1String(kNameKey), _name);
    _settings.setValue(QLatin1String(kOperatorIdKey), _operatorId);
    // The tokens go to the credential store; plain copies of an older record go.
    _settings.remove(QLatin1String(kJwtTokenKey));
    _settings.remove(QLatin1String(kRefreshTokenKey));
    _settings.setValue(QLatin1String(kExpirationKey), _expiration);
    _settings.setValue(QLatin1String(kPictureKey), _picture);
    _settings.setValue(QLatin1String(kEmailKey), _email);
    _settings.beginWriteArray(QLatin1String(kCertificatesKey), _certificates.size());
    for (int i = 0; i < _certificates.size(); ++i) {
        _settings.setArrayIndex(i);
        QJsonObject json = _certificates[i]->toJson();
        json.remove(QLatin1String(kCertificateTokenKey));
        _settings.setValue(QLatin1String(kCertificateKey),
                           QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    }
    _settings.endArray();
    _settings.endGroup();
    _settings.sync();
    _storeTokens();
}

void OnlineUser::_storeTokens()
{
    const auto keep = [this](const char* key, const QString& value, QString& stored) {
        if (value == stored) {
            return;
        }
        stored = value;
        const QString name = QLatin1String(key);
        auto done = [name](bool ok) {
            if (!ok) {
                qCWarning(OnlineUserLog) << "save" << "The credential store did not take" << name;
            }
        };
        if (value.isEmpty()) {
            _store->removeSecret(name, this, done);
        } else {
            _store->writeSecret(name, value, this, done);
        }
    };
    keep(kJwtTokenSecret, _jwtToken, _storedJwtToken);
    keep(kRefreshTokenSecret, _refreshToken, _storedRefreshToken);
}

void OnlineUser::load()
{
    qCDebug(OnlineUserLog) << "load" << "Loading user from settings";
    _loading = true;
    _settings.beginGroup(QLatin1String(kSettingsGroup));
    setKelvraId(_settings.value(QLatin1String(kCurrentUserKey)).toString());
    setName(_settings.value(QLatin1String(kNameKey)).toString());
    setOperatorId(_settings.value(QLatin1String(kOperatorIdKey)).toString());
    _expiration = _settings.value(QLatin1String(kExpirationKey)).toDateTime();

    // A record of an older version holds the tokens in plain text: they are taken,
    // moved to the credential store and removed from the file.
    const bool plainTokens = _settings.contains(QLatin1String(kJwtTokenKey)) ||
                             _settings.contains(QLatin1String(kRefreshTokenKey));
    const QString plainJwt = _settings.value(QLatin1String(kJwtTokenKey)).toString();
    const QString plainRefresh = _settings.value(QLatin1String(kRefreshTokenKey)).toString();
    if (plainTokens) {
        _settings.remove(QLatin1String(kJwtTokenKey));
        _settings.remove(QLatin1String(kRefreshTokenKey));
    }

    setPicture(_settings.value(QLatin1String(kPictureKey)).toString());
    setEmail(_settings.value(QLatin1String(kEmailKey)).toString());

    _certificates.clear();
    const int count = _settings.beginReadArray(QLatin1String(kCertificatesKey));
    for (int i = 0; i < count; ++i) {
        _settings.setArrayIndex(i);
        const QByteArray text = _settings.value(QLatin1String(kCertificateKey)).toString().toUtf8();
        QJsonObject json = QJsonDocument::fromJson(text).object();
        // Stored without its download token (fetched again with the certificates).
        if (!json.isEmpty() && !json.contains(QLatin1String(kCertificateTokenKey))) {
            json.insert(QLatin1String(kCertificateTokenKey), QString());
        }
        _certificates.append(new OperatorCertificate(json, this));
    }
    _settings.endArray();
    _settings.endGroup();
    _settings.sync();
    _loading = false;

    if (plainTokens) {
        _applyStoredTokens(plainJwt, plainRefresh);
        _storeTokens();
        return;
    }

    // The tokens come back from the credential store, which may answer later.
    _tokensLoading = true;
    const quint64 generation = _tokenGeneration;
    auto tokens = std::make_shared<QPair<QString, QString>>();
    _store->readSecret(QLatin1String(kJwtTokenSecret), this, [this, generation, tokens](bool found, const QString& jwt) {
        tokens->first = found ? jwt : QString();
        _store->readSecret(QLatin1String(kRefreshTokenSecret), this,
                           [this, generation, tokens](bool found, const QString& refresh) {
                               if (generation != _tokenGeneration || !_tokensLoading) {
                                   return; // a login or a reset came first
                               }
                               _storedJwtToken = tokens->first;
                               _storedRefreshToken = found ? refresh : QString();
                               _applyStoredTokens(_storedJwtToken, _storedRefreshToken);
                           });
    });
}

void OnlineUser::_applyStoredTokens(const QString& jwtToken, const QString& refreshToken)
{
    _refreshToken = refreshToken;
    setJwtToken(jwtToken);
    checkTokenRefresh();
}

void OnlineUser::clearSettings()
{
    qCDebug(OnlineUserLog) << "clearSettings" << "Clearing settings";
    _settings.remove(QLatin1String(kSettingsGroup));
    _settings.sync();
    const auto done = [](bool ok) {
        if (!ok) {
            qCWarning(OnlineUserLog) << "clearSettings" << "The credential store kept a token";
        }
    };
    _storedJwtToken.clear();
    _storedRefreshToken.clear();
    _store->removeSecret(QLatin1String(kJwtTokenSecret), this, done);
    _store->removeSecret(QLatin1String(kRefreshTokenSecret), this, done);
}

void OnlineUser::reset()
{
    qCDebug(OnlineUserLog) << "reset" << "Resetting";
    setKelvraId(QString());
    setName(QString());
    setOperatorId(QString());
    _expiration = QDateTime();
    _refreshToken.clear();
    setJwtToken(QString());
    _refreshTimer.stop();
    setPicture(QString());
    setEmail(QString());
    _certificates.clear();
    clearSettings();
}

void OnlineUser::checkTokenRefresh()
{
    qCDebug(OnlineUserLog) << "checkTokenRefresh";
    if (!_expiration.isValid()) {
        return;
    }
    const qint64 remaining =
        _expiration.toMSecsSinceEpoch() - (QDateTime::currentMSecsSinceEpoch() + kRefreshAheadMs);
    qCDebug(OnlineUserLog) << "checkTokenRefresh" << "Token will expire in" << remaining << "ms";
    if (remaining > 0) {
        // The timer takes at most a 32-bit interval: a far expiry is reached in steps.
        _timerIsStep = remaining > kMaxTimerIntervalMs;
        _refreshTimer.start(static_cast<int>(std::min<qint64>(remaining, kMaxTimerIntervalMs)));
    } else {
        onTokenExpired();
    }
}

void OnlineUser::_onRefreshTimer()
{
    if (_timerIsStep) {
        checkTokenRefresh();
    } else {
        onTokenExpired();
    }
}

void OnlineUser::onTokenExpired()
{
    if (_refreshToken.isEmpty()) {
        return;
    }
    if (_refreshPending) {
        qCDebug(OnlineUserLog) << "onTokenExpired" << "A refresh is already under way";
        return;
    }
    qCDebug(OnlineUserLog) << "onTokenExpired" << "Token expired, refreshing";
    _refreshPending = true;
    emit requestRefresh(_refreshToken);
}

void OnlineUser::refreshFailed()
{
    _refreshPending = false;
    if (_loggedOut || _refreshToken.isEmpty()) {
        return;
    }
    qCDebug(OnlineUserLog) << "refreshFailed" << "Refreshing again in" << _refreshRetryMs << "ms";
    _timerIsStep = false;
    _refreshTimer.start(_refreshRetryMs);
}
