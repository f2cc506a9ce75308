#pragma once

#include <QObject>
#include <QUrl>

/// The result signals of a platform document picker. On the desktop the file
/// dialog is used instead, so this object never emits.
class SafDocumentCreator : public QObject
{
    Q_OBJECT
public:
    explicit SafDocumentCreator(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

signals:
    void documentCreated(QUrl uri);
    void documentCreationCancelled();
    void documentCreationError(QString errorMessage);
    void documentOpened(QUrl uri);
    void documentOpenCancelled();
    void documentOpenError(QString errorMessage);
};
