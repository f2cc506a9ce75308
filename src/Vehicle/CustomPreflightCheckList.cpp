/*
 * Loads an operator's checklist from a JSON file, checks its shape and publishes it through the
 * change signals. The constructor works out where the kept copy lives and loads it through the
 * same import path as an operator's file, but without copying. Both end in the setters, so
 * listeners hear of either in the same way. An empty local path turns storage off: nothing is
 * loaded, copied or removed.
 */
#include "CustomPreflightCheckList.h"

#include "AppSettings.h"
#include "DialogType.h"
#include "Utility/FileUtils.h"
#include "VehicleHost.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

CustomPreflightCheckList::CustomPreflightCheckList(QObject* parent)
    : QObject(parent)
{
    AppSettings* settings = vehicleHost()->appSettings();
    const QString folder = settings ? settings->parameterSavePath() : QString();
    if (!folder.isEmpty()) {
        // Stays empty without settings or a save path; loading, the copy after an import and the
        // delete each test for that.
        _localFile = QDir(folder).path() + QDir::separator() + QString::fromLatin1(kLocalFileName);
    }
    loadFromLocal();
}

void CustomPreflightCheckList::loadFromLocal()
{
    if (!_localFile.isEmpty() && QFile::exists(_localFile)) {
        // False, because the source is already the kept copy and must not be copied onto itself.
        importPreflightCheckList(QUrl::fromLocalFile(_localFile), false);
    }
}

void CustomPreflightCheckList::_importError(const QString& message)
{
    vehicleHost()->showAppDialog(tr("Error import"), message, DialogType::WarningDialog);
}

void CustomPreflightCheckList::importPreflightCheckList(QUrl url, bool copyFile)
{
    const QString path = FileUtils::toLocalFile(url);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        _importError(tr("Error opening import file."));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    // Text that does not parse gives a null document, which counts as empty. A top-level array
    // gets past this test, but its object() is empty, so the import then stops at the missing
    // mainTitle.
    if (document.isEmpty()) {
        _importError(tr("Imported file is invalid."));
        return;
    }
    const QJsonObject object = document.object();
    // All three keys are checked before the first setter runs, so a refused file leaves the
    // current list as it was.
    for (const char* key : { "mainTitle", "title", "preflightCheckList" }) {
        if (!object.contains(QLatin1String(key))) {
            _importError(tr("Error missing key: '%1' in json.").arg(QLatin1String(key)));
            return;
        }
    }
    setMainTitle(object.value(QStringLiteral("mainTitle")).toString());
    setTitle(object.value(QStringLiteral("title")).toString());
    setPreflightCheckList(object.value(QStringLiteral("preflightCheckList")).toArray());
    file.close();

    // A failed copy is reported, but the new list stays loaded for this session.
    if (copyFile) {
        if (_localFile.isEmpty() || !FileUtils::safeCopy(path, _localFile)) {
            _importError(tr("Error while copying file"));
        }
    }
}

void CustomPreflightCheckList::deletePreflightCheckList()
{
    if (!_localFile.isEmpty() && QFile::exists(_localFile)) {
        QFile::remove(_localFile);
    }
    setMainTitle(QString());
    _checklist.clear();
    setTitle(QString());
    if (AppSettings* settings = vehicleHost()->appSettings()) {
        settings->skipDefaultPreflightChecklist()->setRawValue(false);
    }
    emit preflightCheckListChanged();
    emit deletedPreflightCheckList();
}

void CustomPreflightCheckList::setMainTitle(const QString& mainTitle)
{
    if (mainTitle != _mainTitle) {
        _mainTitle = mainTitle;
        emit mainTitleChanged();
    }
}

void CustomPreflightCheckList::setTitle(const QString& title)
{
    if (title != _title) {
        _title = title;
        emit titleChanged();
    }
}

void CustomPreflightCheckList::setPreflightCheckList(const QJsonArray& items)
{
    setPreflightCheckList(fromJson(items));
}

void CustomPreflightCheckList::setPreflightCheckList(const QList<QVariantMap>& items)
{
    _checklist = items;
    emit preflightCheckListChanged();
}

QList<QVariantMap> CustomPreflightCheckList::fromJson(const QJsonArray& items)
{
    QList<QVariantMap> checklist;
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        // An entry that is no object reads as an empty one and is dropped here too; of three
        // entries with one lacking a description, two remain.
        if (!item.contains(QStringLiteral("title")) || !item.contains(QStringLiteral("description"))) {
            continue;
        }
        checklist.append({ { QStringLiteral("title"), item.value(QStringLiteral("title")).toString() },
                           { QStringLiteral("description"), item.value(QStringLiteral("description")).toString() } });
    }
    return checklist;
}
