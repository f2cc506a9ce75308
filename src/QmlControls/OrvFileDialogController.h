#pragma once

#include "OrvLoggingCategory.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

ORV_DECLARE_LOGGING_CATEGORY(OrvFileDialogControllerLog)

// File-system operations for the QML file dialogs and the in-app file picker.
class OrvFileDialogController : public QObject
{
    Q_OBJECT

public:
    explicit OrvFileDialogController(QObject* parent = nullptr);

    Q_INVOKABLE QStringList getFiles(const QString& directoryPath, const QStringList& fileExtensions);
    Q_INVOKABLE QString filenameWithExtension(const QString& filename, const QStringList& rgFileExtensions);
    Q_INVOKABLE QString fullyQualifiedFilename(const QString& directoryPath, const QString& filename,
                                               const QStringList& rgFileExtensions = QStringList());
    Q_INVOKABLE bool fileExists(const QString& filename);
    Q_INVOKABLE void deleteFile(const QString& filename);
    Q_INVOKABLE QString urlToLocalFile(QUrl url);
    Q_INVOKABLE QString fullFolderPathToShortMobilePath(const QString& fullFolderPath);
    Q_INVOKABLE QUrl addExtension(const QUrl& url, const QString& extension);
    // Puts file (a path, or a name in the dialog's folder) into the name field of the
    // desktop's save dialog of that title, shown now; nothing without one.
    Q_INVOKABLE void proposeFile(const QString& dialogTitle, const QString& file);
};
