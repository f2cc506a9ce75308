// Messages and dialogs of the application object, and the services that other
// threads reach through the "OnMainThread" slots.

#include <QFileInfo>
#include "OrvApplication.h"

#include "AppSettings.h"
#include "Utility/FileUtils.h"
#include "SettingsManager.h"

#include "OrvCorePlugin.h"
#include "OrvFileDownload.h"
#include "OrvLoggingCategory.h"
#include "OrvMapEngine.h"
#include "OrvToolbox.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaEnum>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTextStream>

namespace {
// Wait in milliseconds before a message queued without a user interface is tried again.
constexpr int kDelayedMessagePollMs = 200;
} // namespace

// Returns null while there is no QML engine or it has not loaded a root object. The other methods
// take that null as "no user interface yet", and each decides for itself whether to queue, log or
// drop the request.
QObject* OrvApplication::_rootQmlObject()
{
    if (_qmlAppEngine && !_qmlAppEngine->rootObjects().isEmpty()) {
        return _qmlAppEngine->rootObjects().first();
    }
    return nullptr;
}

QQuickWindow* OrvApplication::mainRootWindow()
{
    // Only a successful lookup sticks. While the root is absent, or is not a QQuickWindow, the
    // cast yields null and the next call looks again.
    if (!_mainRootWindow) {
        _mainRootWindow = qobject_cast<QQuickWindow*>(_rootQmlObject());
    }
    return _mainRootWindow;
}

// Passes a message to the QML root at once. Unlike showAppMessage() it does not queue: without a
// root the text reaches only the log.
void OrvApplication::showMessage(const QString& message, int severity, int category)
{
    const QMetaEnum severityEnum = QMetaEnum::fromType<MessageSeverity>();
    const QMetaEnum categoryEnum = QMetaEnum::fromType<MessageCategory>();
    // valueToKey() returns null for a number the enum does not declare. The log then shows "?",
    // while the number itself still goes to QML unchanged.
    const char* severityName = severityEnum.valueToKey(severity);
    const char* categoryName = categoryEnum.valueToKey(category);
    qCInfo(ApplicationLog) << "showMessage" << (severityName ? severityName : "?") << message << (categoryName ? categoryName : "?");

    QObject* rootQmlObject = _rootQmlObject();
    if (rootQmlObject) {
        QVariant varReturn;
        // QML functions take and return QVariant, so each argument is wrapped to match the
        // signature. Asking for a return value also needs a direct call: Qt cannot deliver one
        // through a queued connection, so the caller must be on the root object's thread.
        QMetaObject::invokeMethod(rootQmlObject, "showMessage", Qt::AutoConnection, Q_RETURN_ARG(QVariant, varReturn),
                                  Q_ARG(QVariant, QVariant(message)), Q_ARG(QVariant, QVariant(severity)),
                                  Q_ARG(QVariant, QVariant(category)));
    } else {
        qWarning() << "Internal error";
    }
}

// Shows a dialog, or keeps it until the QML root exists. An empty title is replaced by the
// application name before queuing, so the stored pair is complete as it stands.
void OrvApplication::showAppMessage(const QString& message, const QString& title)
{
    const QString dialogTitle = title.isEmpty() ? applicationName() : title;
    qCInfo(ApplicationLog) << "showAppMessage" << dialogTitle << message;

    QObject* rootQmlObject = _rootQmlObject();
    if (rootQmlObject) {
        QVariant varReturn;
        QMetaObject::invokeMethod(rootQmlObject, "showMessageDialog", Qt::AutoConnection, Q_RETURN_ARG(QVariant, varReturn),
                                  Q_ARG(QVariant, QVariant(dialogTitle)), Q_ARG(QVariant, QVariant(message)));
    } else {
        _delayedAppMessages.append(qMakePair(dialogTitle, message));
        // Each queued message starts its own timer. The first one to fire with a root present
        // shows the whole list, and the later ones find it empty and do nothing.
        QTimer::singleShot(kDelayedMessagePollMs, this, &OrvApplication::_showDelayedAppMessages);
    }
}

// Takes back a message by its exact text, whatever its title. It must look in both places, since
// the message may still be queued here or may already have been handed to QML.
void OrvApplication::withdrawAppMessage(const QString& message)
{
    qCInfo(ApplicationLog) << "withdrawAppMessage" << message;
    // Walking from the end keeps the remaining indexes right after removeAt(), and lets duplicates
    // of the same text all be removed in one pass.
    for (int i = _delayedAppMessages.count() - 1; i >= 0; i--) {
        if (_delayedAppMessages.at(i).second == message) {
            _delayedAppMessages.removeAt(i);
        }
    }
    if (QObject* rootQmlObject = _rootQmlObject()) {
        QMetaObject::invokeMethod(rootQmlObject, "withdrawMessageDialog", Qt::AutoConnection, Q_ARG(QVariant, QVariant(message)));
    }
}

void OrvApplication::_showDelayedAppMessages()
{
    if (!_rootQmlObject()) {
        QTimer::singleShot(kDelayedMessagePollMs, this, &OrvApplication::_showDelayedAppMessages);
        return;
    }
    const QList<QPair<QString, QString>> messages = _delayedAppMessages;
    // The list is copied and emptied before anything is shown, because showAppMessage() appends to
    // it again if the root is gone. Looping over the member itself could then change it during the
    // loop.
    _delayedAppMessages.clear();
    for (const auto& pair : messages) {
        // Pairs are stored as title, message, but showAppMessage() takes the message first, hence
        // the swapped order.
        showAppMessage(pair.second, pair.first);
    }
}

// Without a root the dialog is dropped after the log line. There is no queue as in
// showAppMessage(), so a dialog requested before the QML has loaded is not shown later.
void OrvApplication::showAppDialog(const QString& title, const QString& message, int dialogType)
{
    qCInfo(ApplicationLog) << "showAppDialog" << title << message;
    QObject* rootQmlObject = _rootQmlObject();
    if (rootQmlObject) {
        QMetaObject::invokeMethod(rootQmlObject, "showAppDialog", Qt::AutoConnection, Q_ARG(QVariant, QVariant(title)),
                                  Q_ARG(QVariant, QVariant(message)), Q_ARG(QVariant, QVariant(dialogType)));
    }
}

// The title is ignored, so the dialog carries the application name. Being routed through
// showAppMessage(), the text is queued if the root is not there yet.
void OrvApplication::informationMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void OrvApplication::warningMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

// Takes the same path as the information and warning variants; the severity does not change what
// the user sees.
void OrvApplication::criticalMessageBoxOnMainThread(const QString& /*title*/, const QString& msg)
{
    showAppMessage(msg);
}

void OrvApplication::showSetupView()
{
    if (QObject* root = _rootQmlObject()) {
        QMetaObject::invokeMethod(root, "showSetupView");
    }
}

// Only forwards the request to the QML root. With no root, nothing is called and nothing is
// closed.
void OrvApplication::qmlAttemptWindowClose()
{
    if (QObject* root = _rootQmlObject()) {
        QMetaObject::invokeMethod(root, "attemptWindowClose");
    }
}

// Collects missing parameters so that many reports end up in one dialog. A pair of component and
// name is listed once, but a repeated report still starts the timer.
void OrvApplication::reportMissingParameter(int componentId, const QString& name)
{
    const QPair<int, QString> missingParam(componentId, name);
    if (!_missingParams.contains(missingParam)) {
        _missingParams.append(missingParam);
    }
    _missingParamsDelayedDisplayTimer.start();
}

void OrvApplication::_missingParamsDisplay()
{
    if (_missingParams.isEmpty()) {
        return;
    }
    QStringList entries;
    for (const auto& missingParam : _missingParams) {
        // Component 1 with the name ABC becomes "1:ABC", and several entries are later joined as
        // "1:ABC, 1:XYZ".
        entries.append(QStringLiteral("%1:%2").arg(missingParam.first).arg(missingParam.second));
    }
    // Emptying the list also resets the duplicate check, so a parameter reported again after this
    // dialog is shown again.
    _missingParams.clear();
    showAppMessage(tr("Parameters are missing from firmware. You may be running a version of firmware which is not fully supported or your firmware has a bug in it. Missing params: %1")
                       .arg(entries.join(QStringLiteral(", "))));
}

// An empty result stands for a missing toolbox, settings manager or settings object as well as for
// an empty setting. Callers need only test for empty.
QString OrvApplication::_telemetrySavePath() const
{
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    AppSettings* appSettings = settingsManager ? settingsManager->appSettings() : nullptr;
    return appSettings ? appSettings->telemetrySavePath() : QString();
}

// Returns the text to show the user, or an empty string when the folder is set and exists. Only
// existence is tested, not whether a file can be written there.
QString OrvApplication::_telemetrySavePathProblem() const
{
    const QString saveDirPath = _telemetrySavePath();
    if (saveDirPath.isEmpty()) {
        return tr("Unable to save telemetry log. Application save directory is not set.");
    }
    if (!QDir(saveDirPath).exists()) {
        return tr("Unable to save telemetry log. Telemetry save directory \"%1\" does not exist.").arg(saveDirPath);
    }
    return QString();
}

// Warns about an unusable save folder without repeating itself. The same configured folder is
// reported once as long as a usable substitute exists; a different folder, or the loss of the
// substitute, is reported anew.
void OrvApplication::_checkSaveFolder()
{
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    AppSettings* appSettings = settingsManager ? settingsManager->appSettings() : nullptr;
    if (!appSettings) {
        return;
    }
    const QString configured = appSettings->savePath()->rawValue().toString();
    const QString problem = appSettings->saveFolderProblem();
    if (problem.isEmpty()) {
        // A working folder clears the memory, so if the same folder fails again later the user is
        // told again.
        _saveFolderTold = false;
        return;
    }
    const QString usable = appSettings->usableSavePath();
    // With no usable folder this test fails on purpose of its last condition, so that warning
    // comes on each call: nothing is being saved then.
    if (_saveFolderTold && _saveFolderToldAbout == configured && !usable.isEmpty()) {
        return;
    }
    _saveFolderTold = true;
    _saveFolderToldAbout = configured;
    if (usable.isEmpty()) {
        // The multi-argument form of arg() fills all places in one pass. A folder name that itself
        // contains "%1" is therefore not taken for a placeholder, as it could be with chained
        // calls.
        showAppMessage(tr("The save folder \"%1\" cannot be used (%2), and neither can the fallback folder \"%3\". "
                          "The application log and telemetry logs are not saved. Choose another save folder in the "
                          "General settings.")
                           .arg(configured, problem, AppSettings::fallbackSavePath()));
        return;
    }
    showAppMessage(tr("The save folder \"%1\" cannot be used (%2). The application log, telemetry logs and other "
                      "files are saved in \"%3\" instead. Choose another save folder in the General settings.")
                       .arg(configured, problem, usable));
}

// Shows the problem itself before returning false, so a caller need not add a message. The
// parameter has no effect.
bool OrvApplication::checkTelemetrySavePath(bool /*useMessageBox*/)
{
    const QString problem = _telemetrySavePathProblem();
    if (!problem.isEmpty()) {
        showAppMessage(problem);
        return false;
    }
    return true;
}

void OrvApplication::checkTelemetrySavePathOnMainThread()
{
    (void)checkTelemetrySavePath(false);
}

void OrvApplication::saveTelemetryLogOnMainThread(const QString& tempLogfile)
{
    // A recording that cannot be saved stays where it is, and the user is told the place.
    const QString keptNotice = tr("The telemetry log is kept at '%1'.").arg(tempLogfile);
    // The folder is checked before the saver is started, so this failure is reported in one dialog
    // together with the place of the recording.
    const QString problem = _telemetrySavePathProblem();
    if (!problem.isEmpty()) {
        showAppMessage(problem + QLatin1Char(' ') + keptNotice);
        return;
    }

    // The copy runs on the saver's own thread; failures come back as a message.
    _telemetryLogSaver.save(tempLogfile, _telemetrySavePath(), !_recoveringLostLogs);
}

bool OrvApplication::isInternetAvailable()
{
    // With "checkInternet" on, the tile-cache engine's last reachability result answers.
    SettingsManager* settingsManager = _toolbox ? _toolbox->settingsManager() : nullptr;
    AppSettings* appSettings = settingsManager ? settingsManager->appSettings() : nullptr;
    // With the check switched off the answer is true without asking anything. If the settings
    // cannot be reached, the map engine is asked as if the check were on.
    if (appSettings && !appSettings->checkInternet()->rawValue().toBool()) {
        return true;
    }
    return getOrvMapEngine()->isInternetActive();
}

// Finds the first "v" followed by three dotted numbers anywhere in the text: "v4.2.10-rc1" gives
// 4, 2 and 10, while "4.2.10" fails for lack of the "v". On failure the three outputs keep their
// old values.
bool OrvApplication::_parseVersionTextStatic(const QString& versionString, int& majorVersion, int& minorVersion, int& buildVersion)
{
    static const QRegularExpression regExp(QStringLiteral("v(\\d+)\\.(\\d+)\\.(\\d+)"));
    const QRegularExpressionMatch match = regExp.match(versionString);
    if (match.hasMatch() && match.lastCapturedIndex() == 3) {
        majorVersion = match.captured(1).toInt();
        minorVersion = match.captured(2).toInt();
        buildVersion = match.captured(3).toInt();
        return true;
    }
    return false;
}

bool OrvApplication::_parseVersionText(const QString& versionString, int& majorVersion, int& minorVersion, int& buildVersion)
{
    return _parseVersionTextStatic(versionString, majorVersion, minorVersion, buildVersion);
}

void OrvApplication::_checkForNewVersion()
{
    // Stores the running version in the members that the completion slot compares against, so it
    // must succeed before the download starts. A version text that does not parse ends the check
    // here.
    if (!_parseVersionText(applicationVersion(), _majorVersion, _minorVersion, _buildVersion)) {
        return;
    }
    OrvCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
    const QString versionCheckFile = corePlugin ? corePlugin->stableVersionCheckFileUrl() : QString();
    if (versionCheckFile.isEmpty()) {
        return;
    }
    auto* download = new OrvFileDownload(this);
    connect(download, &OrvFileDownload::downloadComplete, this, &OrvApplication::_orvCurrentStableVersionDownloadComplete);
    // The downloader lives until it reports. deleteLater() only schedules the deletion, so the
    // completion slot can still use the object as sender().
    connect(download, &OrvFileDownload::downloadComplete, download, &QObject::deleteLater);
    // When download() returns false it has not emitted downloadComplete, so neither connection
    // runs and the object has to be released here.
    if (!download->download(versionCheckFile, false)) {
        download->deleteLater();
    }
}

// Reads only the first line of the downloaded file and speaks up only for a newer version. A
// failed download is logged, and a file that cannot be opened or parsed is passed over silently.
void OrvApplication::_orvCurrentStableVersionDownloadComplete(const QString& /*remoteFile*/, const QString& localFile, const QString& errorMsg)
{
    if (!errorMsg.isEmpty()) {
        qCWarning(ApplicationLog) << "Download ORV stable version failed" << errorMsg;
    } else {
        QFile versionFile(localFile);
        if (versionFile.open(QIODevice::ReadOnly)) {
            QTextStream textStream(&versionFile);
            const QString version = textStream.readLine();
            qCDebug(ApplicationLog) << version;
            int majorVersion = 0;
            int minorVersion = 0;
            int buildVersion = 0;
            if (_parseVersionText(version, majorVersion, minorVersion, buildVersion)) {
                // The first part that differs decides. Running 4.2.9, a published 4.3.0 is newer
                // because 3 > 2, while 4.1.12 is not: 1 > 2 is false and the build number is never
                // looked at.
                const bool newer = majorVersion != _majorVersion ? majorVersion > _majorVersion
                                   : minorVersion != _minorVersion ? minorVersion > _minorVersion
                                                                   : buildVersion > _buildVersion;
                if (newer) {
                    OrvCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
                    showAppMessage(tr("There is a newer version of %1 available. You can download it from %2.")
                                       .arg(applicationName(), corePlugin ? corePlugin->stableDownloadLocation() : QString()),
                                   tr("New Version Available"));
                }
            }
        }
    }
    // sender() is null when the slot is called directly instead of through a signal.
    if (sender()) {
        sender()->deleteLater();
    }
}
