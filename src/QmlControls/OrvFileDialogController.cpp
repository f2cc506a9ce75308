/*
 * Gives QML the file operations its file dialogs need: listing a directory, completing names with
 * an extension, checking, deleting and converting paths, and proposing a name in an open save
 * dialog. The methods keep no state between calls, and only proposeFile() touches widgets.
 */
#include "OrvFileDialogController.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

ORV_LOGGING_CATEGORY(OrvFileDialogControllerLog, "OrvFileDialogControllerLog")

OrvFileDialogController::OrvFileDialogController(QObject* parent)
    : QObject(parent)
{
}

// Returns bare file names sorted by name, without the directory and without subdirectories.
// Extensions come without a dot: "txt" becomes the filter "*.txt". An empty extension list matches
// all names.
QStringList OrvFileDialogController::getFiles(const QString& directoryPath, const QStringList& fileExtensions)
{
    qCDebug(OrvFileDialogControllerLog) << "getFiles" << directoryPath << fileExtensions;

    QStringList nameFilters;
    if (fileExtensions.isEmpty()) {
        nameFilters << QStringLiteral("*");
    } else {
        for (const QString& extension : fileExtensions) {
            nameFilters << QStringLiteral("*.%1").arg(extension);
        }
    }

    QDir dir(directoryPath);
    dir.setNameFilters(nameFilters);  // name filters ignore letter case by default
    const QFileInfoList entries = dir.entryInfoList(QDir::Files, QDir::Name);

    QStringList files;
    for (const QFileInfo& entry : entries) {
        qCDebug(OrvFileDialogControllerLog) << "getFiles found" << entry.fileName();
        files << entry.fileName();
    }
    return files;
}

QString OrvFileDialogController::filenameWithExtension(const QString& filename, const QStringList& rgFileExtensions)
{
    // Without an extension to offer there is nothing to complete.
    if (rgFileExtensions.isEmpty()) {
        return filename;
    }
    for (const QString& extension : rgFileExtensions) {
        if (filename.endsWith(QStringLiteral(".") + extension)) {
            return filename;
        }
    }
    // Only the first extension is ever added, so the order of the list decides the default: "a"
    // with "txt" and "csv" becomes "a.txt", while "a.csv" stays as it is.
    return filename + QStringLiteral(".") + rgFileExtensions.first();
}

QString OrvFileDialogController::fullyQualifiedFilename(const QString& directoryPath, const QString& filename,
                                                        const QStringList& rgFileExtensions)
{
    // Joined by plain text, so "/data" and "a" with "txt" give "/data/a.txt"; the directory is
    // expected without a trailing slash.
    return directoryPath + QStringLiteral("/") + filenameWithExtension(filename, rgFileExtensions);
}

bool OrvFileDialogController::fileExists(const QString& filename)
{
    // True for a directory of that name as well, not just for a file.
    return QFileInfo::exists(filename);
}

void OrvFileDialogController::deleteFile(const QString& filename)
{
    QFile::remove(filename);
}

QString OrvFileDialogController::urlToLocalFile(QUrl url)
{
    // Empty for a URL that is not a local file.
    return url.toLocalFile();
}

QString OrvFileDialogController::fullFolderPathToShortMobilePath(const QString& fullFolderPath)
{
    qWarning() << "OrvFileDialogController::fullFolderPathToShortMobilePath should only be used in mobile builds";
    return fullFolderPath;
}

QUrl OrvFileDialogController::addExtension(const QUrl& url, const QString& extension)
{
    QString suffix = extension;
    // The extension may come with or without its dot. An empty one stays empty, and since every
    // text ends with the empty string, the URL text then gets nothing added.
    if (!suffix.isEmpty() && !suffix.startsWith(QLatin1Char('.'))) {
        suffix.prepend(QLatin1Char('.'));
    }
    QString text = url.toString();
    if (!text.endsWith(suffix)) {
        text += suffix;
    }
    return QUrl(text, QUrl::TolerantMode);
}

void OrvFileDialogController::proposeFile(const QString& dialogTitle, const QString& file)
{
    // The desktop's dialogs are widgets of their own, out of reach of the QML dialog that
    // shows them; only a widget application has them.
    if (file.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return;
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QFileDialog*>(widget);
        // The window title is the only link to the dialog QML has opened, so it must match exactly
        // and the dialog must already be visible. The first match is used; without one the call
        // does nothing.
        if (dialog && dialog->isVisible() && dialog->acceptMode() == QFileDialog::AcceptSave && dialog->windowTitle() == dialogTitle) {
            qCDebug(OrvFileDialogControllerLog) << "proposeFile" << dialogTitle << file;
            dialog->selectFile(file);
            // The name proposed is selected, as a desktop's save dialog has it: what the
            // operator types takes its place instead of running on after it.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setFocus(Qt::OtherFocusReason);
                name->selectAll();
            }
            return;
        }
    }
}
