#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>

/// What the gallery's photo store offers to the downloader, the model and the
/// viewer. A photo is named by its id, chosen by the store.
class PhotoFileStoreInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString location READ location WRITE setLocation)
    Q_PROPERTY(QString videoLocation READ videoLocation WRITE setVideoLocation)

public:
    explicit PhotoFileStoreInterface(QObject* parent = nullptr) : QObject(parent) {}
    ~PhotoFileStoreInterface() override = default;

    virtual QString add(QUrl uri, QString vehicleName, QByteArray data) = 0;
    virtual bool exists(QUrl uri, const QString& vehicleName) = 0;
    virtual QString filePath(const QString& id) const = 0;
    virtual QSet<QString> ids() const = 0;
    virtual void remove(const QSet<QString>& ids) = 0;
    virtual QVariant read(const QString& id, bool& thumbnail) const = 0;
    virtual bool isDownloadable(const QString& id) = 0;
    virtual void setLocation(QString location) = 0;
    virtual const QString& location() const = 0;
    virtual void setVideoLocation(QString location) = 0;
    virtual const QString& videoLocation() const = 0;

signals:
    void added(QSet<QString> ids);
    void removed(QSet<QString> ids);
    void fullSizePhotoNeeded(QString uri, QString vehicleName) const;
};

Q_DECLARE_METATYPE(PhotoFileStoreInterface*)
