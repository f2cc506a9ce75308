#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

// One certificate of the signed-in operator (insurance, pilot licence, ...): read
// from the cloud's certificates reply or the stored user record, written back in
// the same JSON form, and opened in the system browser.
class OperatorCertificate : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id NOTIFY certificateChanged)
    Q_PROPERTY(QString fileId READ fileId NOTIFY certificateChanged)
    Q_PROPERTY(bool fileAvailable READ fileAvailable NOTIFY certificateChanged)
    Q_PROPERTY(QString name READ name NOTIFY certificateChanged)
    Q_PROPERTY(Type type READ type NOTIFY certificateChanged)
    Q_PROPERTY(QString typeStr READ typeStr NOTIFY certificateChanged)
    Q_PROPERTY(QString expiration READ expiration NOTIFY certificateChanged)

public:
    enum Type : qint32 { Unknown = 0, Insurance = 1, PilotLicense = 2, Other = 3 };
    Q_ENUM(Type)

    static constexpr const char* expirationFormatIn = "yyyy-MM-ddTHH:mm:ss.zzzZ";
    static constexpr const char* expirationFormatOut = "yyyy-MM-dd";

    OperatorCertificate(const QJsonObject& json, QObject* parent = nullptr);
    OperatorCertificate(const QString& id, const QString& fileId, const QString& name, const QString& token,
                        const QString& type, const QString& expiration, QObject* parent = nullptr);

    QString id() const { return _id; }
    QString fileId() const { return _fileId; }
    bool fileAvailable() const { return !_fileId.isEmpty(); }
    QString name() const { return _name; }
    Type type() const { return _type; }
    QString typeStr() const;
    QString expiration() const;
    QString token() const { return _token; }

    QJsonObject toJson() const;

    // The address the certificate's file is fetched from; empty without file id or token.
    QUrl downloadUrl() const;
    Q_INVOKABLE void openCertificate();

    // Where openCertificate hands the address (the desktop's URL opener by default).
    using UrlOpener = std::function<bool(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

signals:
    void certificateChanged();

private:
    bool _validateJson(const QJsonObject& json) const;
    Type _parseType(const QString& text) const;
    Type _parseType(const QJsonValue& value) const;
    void _parseJson(const QJsonObject& json);

    QString _id;
    QString _fileId;
    QString _name;
    QString _token;
    Type _type = Unknown;
    QDateTime _expiration;
};
