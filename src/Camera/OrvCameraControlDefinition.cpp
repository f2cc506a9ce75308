// The camera definition file: download, cache, localisation, parameters, option rules.

#include "OrvCameraControl.h"
#include "Utility/OrvBoundedReply.h"
#include "Utility/XmlDepth.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTimer>

#include "Fact.h"
#include "FactMetaData.h"
#include "FTPManager.h"
#include "Laser.h"
#include "OrvCameraManager.h"
#include "ParameterExtManager.h"
#include "Vehicle.h"
#include "VehicleHost.h"

// ---------------------------------------------------------------------------------------
// Cache file and transports

QString OrvCameraControl::definitionCacheFile(const QString& folder, const QString& uri, int version)
{
    QString base = uri.split(QLatin1Char('/')).last();
    base.remove(QStringLiteral(".xml"));
    // The name comes from the camera: keep it a plain file name of this folder.
    base.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // A single dot passes the pattern above, so pairs of dots are replaced in a step of their own:
    // "a..b" becomes "a_b".
    base.replace(QStringLiteral(".."), QStringLiteral("_"));
    return QString::asprintf("%s/%s_%03d.xml", folder.toUtf8().constData(), base.toUtf8().constData(), version);
}

// Web schemes match in any letter case, while "mavlinkftp:" has to be written in lower case. The
// transport methods below test for that same literal prefix, so the two spellings must stay in
// step.
bool OrvCameraControl::definitionUriAllowed(const QString& uri)
{
    const QString scheme = QUrl(uri).scheme().toLower();
    return uri.startsWith(QLatin1String("mavlinkftp:")) || scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// Tries the cached copy first and goes to the network only when it is absent, unreadable, too
// large, nested too deeply or not well-formed XML. Both ways end in dataReady with the raw bytes,
// the network one possibly much later.
void OrvCameraControl::_handleDefinitionFile(const QString& uri)
{
    QFile file(_cacheFile);
    if (_cacheFile.isEmpty() || !file.exists()) {
        qCDebug(CameraControlLog) << "No camera definition file cached";
    } else if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Could not read cached camera definition file:" << _cacheFile;
    } else {
        // One byte more than the cap is requested, so an oversized file shows itself by its
        // length: the read then returns cap + 1 bytes and fails the size test, without the whole
        // file being loaded.
        const QByteArray bytes = file.read(kMaxDefinitionBytes + 1);
        QDomDocument doc;
        QString depthError;
        if (bytes.size() <= kMaxDefinitionBytes && XmlDepth::check(bytes, depthError) && doc.setContent(bytes, false)) {
            qCDebug(CameraControlLog) << "Using cached camera definition file:" << _cacheFile;
            // Tells _loadCameraDefinitionFile that these bytes came from the cache, so it doesn't
            // write them back. It has to be set before the signal, since a directly connected
            // receiver runs inside the emit.
            _cached = true;
            emit dataReady(bytes);
            return;
        }
        qWarning() << "Could not parse cached camera definition file:" << _cacheFile;
    }
    if (!definitionUriAllowed(uri)) {
        qWarning() << "Camera definition not fetched, its address is neither mavlinkftp, http nor https:" << QUrl(uri).scheme();
        return;
    }
    // A new fetch starts with a full budget of attempts. The budget is shared by the file transfer
    // and HTTP, which hand the address to each other until it is used up.
    _definitionAttempts = 0;
    _ftpRequest(uri);
}

// Starts one download from the camera, or arranges for a later try. The result comes back through
// _ftpDownloadComplete; a failure moves on to _httpRequest, which returns here when the address is
// a mavlinkftp one.
void OrvCameraControl::_ftpRequest(const QString& uri)
{
    // Kept because the completion and error handlers aren't given the address and read it from
    // here.
    _definitionUri = uri;
    if (_cameraVehicle && !_cameraVehicle->registryLoaded()) {
        // The connect sequence downloads the vehicle's registry over the same file
        // transfer; the camera waits until it is through (this is no attempt).
        QTimer::singleShot(_ms(250), this, [this, uri]() { _ftpRequest(uri); });
        return;
    }
    // Counted before the test, so exactly kMaxDefinitionAttempts tries pass and the next call
    // stops the fetch for good.
    if (++_definitionAttempts > kMaxDefinitionAttempts) {
        qWarning() << "Giving up fetching the camera definition after" << kMaxDefinitionAttempts << "attempts:" << uri;
        return;
    }
    // The camera itself is asked first, whatever the address's scheme: a web address
    // falls back to HTTP when the camera's file server has no such file (or none).
    FTPManager* ftp = _cameraVehicle ? _cameraVehicle->ftpManager() : nullptr;
    if (!ftp) {
        qCDebug(CameraControlLog) << "Error downloading via MAV FTP: " << "no file transfer client";
        QTimer::singleShot(_ms(250), this, [this, uri]() { _httpRequest(uri); });
        return;
    }
    // A set _ftpFolder is the mark of a running download, and every path that ends one must reset
    // it. If it stayed set, later requests would return here without doing anything.
    if (_ftpFolder) {
        // Our own download still runs: its answer comes through _ftpDownloadComplete.
        return;
    }
    auto folder = std::make_unique<OrvTemporaryFolder>();
    if (!folder->isValid()) {
        _ftpCommandError(QStringLiteral("no temporary folder: %1").arg(folder->errorString()));
        return;
    }
    // The camera's file server is asked for the address's last segment.
    const QString fileName = uri.section(QLatin1Char('/'), -1);
    const QString ftpUri = QStringLiteral("[;comp=%1]%2").arg(compID()).arg(fileName);
    // Client, folder and connection are all in place before download() is called, so that an
    // answer given during that call already finds them and is recognised as this camera's.
    _ftpManager = ftp;
    _ftpFolder = std::move(folder);
    connect(ftp, &FTPManager::downloadComplete, this, &OrvCameraControl::_ftpDownloadComplete, Qt::UniqueConnection);
    qCDebug(CameraControlLog) << "Downloading camera definition xml " << fileName << " via MAV FTP to " << _ftpFolder->path();
    // A definition is a few kilobytes: one announced larger than the cap is not read.
    if (!ftp->download(ftpUri, _ftpFolder->path(), kMaxDefinitionBytes)) {
        // The vehicle's file transfer is busy with another file: ask again shortly.
        _disconnectFtpSlots();
        _ftpFolder.reset();
        --_definitionAttempts;
        QTimer::singleShot(_ms(250), this, [this, uri]() { _ftpRequest(uri); });
    }
}

// Turns a finished transfer into either dataReady or a fallback. The folder made for this download
// is unique to it, so comparing the file's directory with it sorts out other downloads; after a
// cancel the folder is gone and a late answer is ignored too.
void OrvCameraControl::_ftpDownloadComplete(const QString& file, const QString& errorMsg)
{
    // The vehicle's file transfer serves others too: only our own download is ours.
    if (!_ftpFolder || QFileInfo(file).absolutePath() != QFileInfo(_ftpFolder->path()).absoluteFilePath()) {
        return;
    }
    // From here on the transfer is over for this camera, whatever its outcome, so later signals of
    // the shared client are no longer wanted.
    _disconnectFtpSlots();
    auto* ftp = qobject_cast<FTPManager*>(_ftpManager.data());
    // Ends the fetch only for an address the camera alone can serve. For a web address the code
    // carries on below, since the HTTP fallback may still deliver the file.
    if (ftp && ftp->lastDownloadTooLarge() && _definitionUri.startsWith(QLatin1String("mavlinkftp:"))) {
        // The camera will announce the same size again: asking again only costs the link.
        _ftpFolder.reset();
        qWarning() << "Camera definition not fetched, the camera announces it larger than" << kMaxDefinitionBytes
                   << "bytes:" << _definitionUri;
        return;
    }
    QByteArray bytes;
    QString error = errorMsg;
    if (error.isEmpty()) {
        QFile downloaded(file);
        if (!downloaded.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read %1").arg(file);
        } else if (downloaded.size() > kMaxDefinitionBytes) {
            error = QStringLiteral("definition larger than %1 bytes").arg(kMaxDefinitionBytes);
        } else {
            bytes = downloaded.readAll();
            if (bytes.isEmpty()) {
                error = QStringLiteral("empty definition file");
            }
        }
    }
    // The file has been read into bytes by now, so its folder can go. It must be cleared before
    // the error path, because the retry set up there would otherwise be taken for a download still
    // running.
    _ftpFolder.reset();
    if (!error.isEmpty()) {
        _ftpCommandError(error);
        return;
    }
    emit dataReady(bytes);
}

void OrvCameraControl::_ftpCommandComplete()
{
    _disconnectFtpSlots();
    _handleDefinitionFile(_definitionUri);
}

// Every file transfer failure ends here and is passed to _httpRequest after a short pause. For a
// mavlinkftp address that means another file transfer attempt, for a web address a real HTTP
// request.
void OrvCameraControl::_ftpCommandError(QString msg)
{
    _disconnectFtpSlots();
    qCDebug(CameraControlLog) << "Error downloading via MAV FTP: " << msg;
    // Deferred: an error reported while the download starts must not recurse into it.
    const QString uri = _definitionUri;
    QTimer::singleShot(_ms(250), this, [this, uri]() { _httpRequest(uri); });
}

void OrvCameraControl::_disconnectFtpSlots()
{
    if (_ftpManager) {
        disconnect(_ftpManager, nullptr, this, nullptr);
    }
}

// Stops a download without using its result. With no folder there is nothing of ours to stop, and
// cancel() must not be called then: it would hit a transfer that belongs to someone else.
void OrvCameraControl::_abandonFtpDownload()
{
    if (!_ftpFolder) {
        return;
    }
    // Disconnected before cancel(), so that nothing the client signals while cancelling starts the
    // fallback and with it a new fetch.
    _disconnectFtpSlots();
    // The vehicle's client runs one download at a time: while the folder is there, the
    // running one is this camera's.
    if (auto* ftp = qobject_cast<FTPManager*>(_ftpManager.data())) {
        ftp->cancel();
    }
    _ftpFolder.reset();
}

// Fetches the address over HTTP, or passes it back to the file transfer when it isn't a web
// address. The reply is handled in _downloadFinished.
void OrvCameraControl::_httpRequest(const QString& uri)
{
    if (uri.startsWith(QLatin1String("mavlinkftp:"))) {
        _ftpRequest(uri);
        return;
    }
    qCDebug(CameraControlLog) << "Request camera definition:" << uri;
    QSharedPointer<QNetworkAccessManager> nam = vehicleHost()->networkAccessManager();
    if (!nam) {
        qCWarning(CameraControlLog) << "No network access manager";
        // The retries can come through here several times; the flag limits the message to the user
        // to one, while the log gets an entry each time.
        if (!_definitionFailureShown) {
            _definitionFailureShown = true;
            vehicleHost()->showAppMessage(tr("Failed to fetch camera definition"));
        }
        _retryDownloadCameraDefinition(uri);
        return;
    }
    QNetworkRequest request{QUrl(uri)};
    // Redirects are followed from http to https but not back from https to http, and at most five
    // in a row.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    OrvBoundedReply::prepareRequest(request);
    QNetworkReply* reply = nam->get(request);
    // A definition is a few kilobytes: a body past the cap, counted as inflated, is
    // not taken, and neither is one that has not arrived by the deadline.
    new OrvBoundedReply(reply, kMaxDefinitionBytes, kDefinitionDownloadDeadline);
    connect(reply, &QNetworkReply::finished, this, &OrvCameraControl::_downloadFinished);
}

// Accepts a reply only if it finished without error, has status 200 and a body that isn't empty.
// Anything else, an empty 200 included, counts as a failure and goes to the retry.
void OrvCameraControl::_downloadFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply) {
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    OrvBoundedReply* bounded = OrvBoundedReply::of(reply);
    QByteArray body;
    if (bounded && reply->error() == QNetworkReply::NoError && status == 200) {
        bounded->drain();
        body = bounded->takeBody();
    }
    if (!body.isEmpty()) {
        body.append('\n');
        emit dataReady(body);
    } else {
        // When the size or time limit ended the download, its own message is logged, as it names
        // the cause better than the general error of the reply.
        qWarning() << QStringLiteral("Camera Definition download error: %1 status: %2")
                          .arg(bounded && bounded->failed() ? bounded->errorString() : reply->errorString(),
                               reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toString());
        _retryDownloadCameraDefinition(reply->url().toString());
    }
    // Deferred, because this slot runs inside a signal of the reply, which must not be destroyed
    // before that signal has returned.
    reply->deleteLater();
}

// Alternates between the two transports by flipping _retryOverHttp at each failure. Note the sense
// of the flag: true after the flip leads to the file transfer at once, false to an HTTP request
// after a pause.
void OrvCameraControl::_retryDownloadCameraDefinition(const QString& uri)
{
    if (_definitionAttempts >= kMaxDefinitionAttempts) {
        qWarning() << "Giving up fetching the camera definition after" << kMaxDefinitionAttempts << "attempts:" << uri;
        return;
    }
    _retryOverHttp = !_retryOverHttp;
    if (!_retryOverHttp) {
        // Back-off: 5 s, 10 s, 20 s ... between the pauses of the alternation.
        const int pause = 5000 << qMin(_definitionAttempts / 2, 4);
        QTimer::singleShot(_ms(pause), Qt::CoarseTimer, this, [this, uri]() {
            qCDebug(CameraControlLog) << "Retrying to download camera definition from: " << uri;
            // This branch goes to HTTP without passing _ftpRequest, where attempts are otherwise
            // counted, so it counts its own.
            ++_definitionAttempts;
            _httpRequest(uri);
        });
    } else {
        _ftpRequest(uri);
    }
}

// Entry point for a definition from any source. The camera parameters are initialised in every
// case, also with empty data or a definition that failed to load, as its result isn't looked at: a
// camera without a usable definition still has to come up.
void OrvCameraControl::_dataReady(QByteArray data)
{
    if (!data.isEmpty()) {
        qCDebug(CameraControlLog) << "Parsing camera definition";
        _loadCameraDefinitionFile(data);
    } else {
        qCDebug(CameraControlLog) << "No camera definition";
    }
    _initCameraParameters();
}

// ---------------------------------------------------------------------------------------
// Loading

bool OrvCameraControl::_loadCameraDefinitionFile(QByteArray& bytes)
{
    // Localisation rewrites bytes in place, so the untouched text is kept for the cache. A cached
    // copy can then be translated afresh for whatever locale is set when it is next read.
    const QByteArray original = bytes;
    QString depthError;
    if (!XmlDepth::check(bytes, depthError)) {
        // Checked before any DOM is built from it, the localised text included.
        qCritical() << "Camera definition refused:" << depthError;
        return false;
    }
    if (!_handleLocalization(bytes)) {
        return false;
    }
    QDomDocument doc;
    QString errorMessage;
    int errorLine = 0;
    // Parsed a second time although localisation has parsed it already, because the translated
    // text differs from what was parsed there.
    if (!doc.setContent(bytes, false, &errorMessage, &errorLine)) {
        qCritical() << "Unable to parse camera definition file on line:" << errorLine;
        qCritical() << errorMessage;
        return false;
    }
    // A definition without its constants is refused, while one without a parameters section is
    // fine: it loads with model and vendor only. The constants come first because _loadSettings
    // uses the vendor name.
    const QDomNodeList definition = doc.elementsByTagName(QStringLiteral("definition"));
    if (!definition.size() || !_loadConstants(definition)) {
        qWarning() << "Unable to load camera constants from camera definition";
        return false;
    }
    const QDomNodeList parameters = doc.elementsByTagName(QStringLiteral("parameters"));
    if (parameters.size() && !_loadSettings(parameters)) {
        qWarning() << "Unable to load camera parameters from camera definition";
        return false;
    }
    // Reached only after everything loaded, so a refused definition is never cached. From here on
    // failures are just logged: the definition is in use already, and a missing cache file merely
    // costs a download next time.
    if (_cached || _cacheFile.isEmpty()) {
        return true;
    }
    qCDebug(CameraControlLog) << "Saving camera definition file" << _cacheFile;
    QDir().mkpath(QFileInfo(_cacheFile).absolutePath());
    QFile file(_cacheFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning() << QStringLiteral("Could not save cache file %1. Error: %2").arg(_cacheFile, file.errorString());
    } else {
        file.write(original);
    }
    return true;
}

// Reads the first definition element. Version, model and vendor are required; priority is optional
// and keeps its present value when absent. A priority that isn't a number becomes 0.
bool OrvCameraControl::_loadConstants(const QDomNodeList nodeList)
{
    QDomNode node = nodeList.item(0);
    if (!read_attribute(node, "version", _version)) {
        return false;
    }
    if (!read_value(node, "model", _modelName)) {
        return false;
    }
    if (!read_value(node, "vendor", _vendor)) {
        return false;
    }
    QString priority;
    if (read_value(node, "priority", priority)) {
        _priority = static_cast<int>(priority.toUInt());
    }
    emit infoChanged();
    return true;
}

// Builds the parameters in three steps: collect the names shown as settings, create a fact with
// its metadata for each entry, then convert the range options once all targets exist. A false
// return stops at the faulty entry; parameters created before it remain.
bool OrvCameraControl::_loadSettings(const QDomNodeList nodeList)
{
    QDomNode node = nodeList.item(0);
    QDomElement elem = node.toElement();
    const QDomNodeList parameters = elem.elementsByTagName(QStringLiteral("parameter"));
    // A separate first pass, so that a nameless entry is refused before any parameter is created
    // and the full list of settings is announced up front. The second pass can then read the name
    // without testing for it.
    for (int i = 0; i < parameters.size(); i++) {
        QDomNode parameterNode = parameters.item(i);
        QString factName;
        if (!read_attribute(parameterNode, "name", factName)) {
            qCritical() << "Parameter entry missing parameter name";
            return false;
        }
        bool control = true;
        read_attribute(parameterNode, "control", control);
        if (control) {
            _settings << factName;
        }
    }
    emit cameraSettingsChanged();

    bool ordinaryCreated = false;
    for (int i = 0; i < parameters.size(); i++) {
        QDomNode parameterNode = parameters.item(i);
        QString factName;
        read_attribute(parameterNode, "name", factName);
        // Parameters made earlier in this loop are found as well, so of two entries with one name
        // the first wins and the second is skipped without failing the load.
        if (_manager->getParamExt(_compID, factName)) {
            qWarning() << "Duplicate fact name:" << factName;
            continue;
        }
        QString type;
        if (!read_attribute(parameterNode, "type", type)) {
            qCritical() << QStringLiteral("Parameter %1 missing parameter type").arg(factName);
            return false;
        }
        bool control = true;
        bool readOnly = false;
        bool writeOnly = false;
        read_attribute(parameterNode, "control", control);
        read_attribute(parameterNode, "readonly", readOnly);
        read_attribute(parameterNode, "writeonly", writeOnly);
        if (readOnly && writeOnly) {
            qCritical() << QStringLiteral("Parameter %1 cannot be both read only and write only").arg(factName);
        }
        bool unknownType = false;
        const FactMetaData::ValueType_t factType = FactMetaData::stringToType(type, unknownType);
        if (unknownType) {
            qCritical() << QStringLiteral("Unknown type for parameter %1").arg(factName);
            return false;
        }
        // A custom type has no ordinary editor, so its metadata is marked as having no control
        // whatever the attribute says.
        if (factType == FactMetaData::Custom) {
            control = false;
        }
        QString description;
        if (!read_value(parameterNode, "description", description)) {
            qCritical() << QStringLiteral("Parameter %1 missing parameter description").arg(factName);
            return false;
        }
        // The names of other parameters the camera has to be asked for again when this one
        // changes. _updateRanges looks them up by this parameter's name.
        const QStringList updates = _loadUpdates(parameterNode);
        if (!updates.isEmpty()) {
            qCDebug(CameraControlVerboseLog) << "Parameter" << factName << "requires updates for:" << updates;
            _requestUpdates[factName] = updates;
        }
        auto* metaData = new FactMetaData(factType, factName, this);
        // The QML engine may take ownership of objects it is handed and delete them. This one is
        // referred to by _paramMetaData for as long as the camera exists, so it has to stay with
        // C++.
        QQmlEngine::setObjectOwnership(metaData, QQmlEngine::CppOwnership);
        metaData->setShortDescription(description);
        metaData->setLongDescription(description);
        metaData->setHasControl(control);
        metaData->setReadOnly(readOnly);
        metaData->setWriteOnly(writeOnly);

        QDomElement parameterElement = parameterNode.toElement();
        const QDomNodeList optionsRoot = parameterElement.elementsByTagName(QStringLiteral("options"));
        if (optionsRoot.size()) {
            // The search goes down through all levels, but the nested choices of a parameter range
            // use the tag "roption", so they aren't mistaken for options of this parameter.
            const QDomNodeList options = optionsRoot.item(0).toElement().elementsByTagName(QStringLiteral("option"));
            for (int j = 0; j < options.size(); j++) {
                QDomNode option = options.item(j);
                QString optName;
                QString optValue;
                QVariant optVariant;
                if (!_loadNameValue(option, factName, metaData, optName, optValue, optVariant)) {
                    delete metaData;
                    return false;
                }
                metaData->addEnumInfo(optName, optVariant);
                // The two lists are filled together and stay parallel. They hold the full set of
                // options, to which _updateRanges returns when no range rule limits the parameter
                // any more.
                _originalOptNames[factName] << optName;
                _originalOptValues[factName].append(optVariant);
                const QStringList exclusions = _loadExclusions(option);
                if (!exclusions.isEmpty()) {
                    qCDebug(CameraControlVerboseLog) << "New exclusions:" << factName << optValue << exclusions;
                    // The value is kept as the text of the definition, because _updateActiveList
                    // compares it with the fact's raw value as a string.
                    _valueExclusions.append(new OrvCameraOptionExclusion(this, factName, optValue, exclusions));
                }
                if (!_loadRanges(option, factName, optValue)) {
                    delete metaData;
                    return false;
                }
            }
        }

        // Shared by the numeric limits below: a missing attribute leaves the metadata as it is,
        // and a value that can't be converted is logged and ignored, so neither fails the load.
        auto readTyped = [&](const char* attribute, const char* label, auto apply) {
            QString text;
            if (!read_attribute(parameterNode, attribute, text)) {
                return;
            }
            QVariant typed;
            QString error;
            if (metaData->convertAndValidateRaw(text, true, typed, error)) {
                apply(typed);
            } else {
                qWarning() << label << factName << " type:" << factType << " value:" << text << " error:" << error;
            }
        };
        {
            QString text;
            if (read_attribute(parameterNode, "default", text)) {
                QVariant typed;
                QString error;
                if (metaData->convertAndValidateRaw(text, false, typed, error)) {
                    metaData->setRawDefaultValue(typed);
                } else {
                    qWarning() << "Invalid default value for" << factName << " type:" << factType << " value:" << text << " error:" << error;
                }
            }
        }
        readTyped("min", "Invalid min value for", [&](const QVariant& v) { metaData->setRawMin(v); });
        readTyped("max", "Invalid max value for", [&](const QVariant& v) { metaData->setRawMax(v); });
        readTyped("step", "Invalid step value for", [&](const QVariant& v) { metaData->setRawIncrement(v.toDouble()); });
        {
            QString text;
            if (read_attribute(parameterNode, "decimalPlaces", text)) {
                bool ok = false;
                const int places = text.toInt(&ok);
                if (ok) {
                    // An out-of-range number is brought to the nearest limit instead of being
                    // refused: -5 becomes -1, and anything above the maximum becomes the maximum.
                    metaData->setDecimalPlaces(qBound(-1, places, FactMetaData::kMaxDecimalPlaces));
                } else {
                    qWarning() << "Invalid decimal places value for" << factName << " type:" << factType << " value:" << text << " error:" << "not a number";
                }
            }
        }
        QString unit;
        if (read_attribute(parameterNode, "unit", unit)) {
            metaData->setRawUnits(unit);
        }
        qCDebug(CameraControlLog) << "New parameter:" << factName << (readOnly ? "ReadOnly" : "Writable") << (writeOnly ? "WriteOnly" : "Readable");

        // Without a parameter nobody takes over the metadata, so it is deleted here and the entry
        // skipped; the rest of the definition still loads.
        ParameterExt* param = _manager->createParamExt(this, _compID, metaData);
        if (!param) {
            delete metaData;
            continue;
        }
        _paramMetaData[factName] = metaData;
        // Laser parameters go to a Laser object, created when the first of them turns up and
        // shared by those that follow. They aren't connected to _paramValueChanged, so a change of
        // one doesn't re-evaluate settings and ranges from here.
        if (Laser::isLaserParam(param)) {
            if (!_laser) {
                _laser = QSharedPointer<Laser>(new Laser(this));
                auto* adapter = new LaserUiAdapter(this, _laser, _vendor.contains(QLatin1String("NextVision"), Qt::CaseInsensitive));
                // Firing is for the station that controls the vehicle only.
                adapter->setRoleCheck([]() { return vehicleHost()->isGroundStationController(); });
                delete _laserUiAdapter;
                _laserUiAdapter = adapter;
                emit laserChanged();
            }
            _laser->setParam(param);
        } else {
            connect(param, &IParameterExt::valueChanged, this, &OrvCameraControl::_paramValueChanged);
            connect(param, &ParameterExt::paramExtError, this, &OrvCameraControl::_paramExtError);
            ordinaryCreated = true;
        }
    }
    if (ordinaryCreated) {
        // Range values in the types of their target parameters.
        for (OrvCameraOptionRange* range : qAsConst(_optionRanges)) {
            FactMetaData* target = _paramMetaData.value(range->targetParam);
            if (!target) {
                continue;
            }
            // The number of converted values is also the index of the next label, which is what
            // keeps both lists paired. With labels A, B, C and values 1, x, 3 for an integer: 1 is
            // converted, x fails while the count is 1, so label 1 (B) is removed, then 3 pairs
            // with C.
            for (const QString& value : qAsConst(range->optValues)) {
                QVariant typed;
                QString error;
                if (target->convertAndValidateRaw(value, false, typed, error)) {
                    range->optVariants.append(typed);
                } else {
                    qWarning() << "Invalid roption value, name:" << range->targetParam << " type:" << target->type()
                               << " value:" << value << " error:" << error;
                    // The option is dropped with its value, so labels and values stay paired.
                    range->optNames.removeAt(range->optVariants.count());
                }
            }
        }
        // Applies the rules once to the values the facts have now; later changes are followed by
        // _paramValueChanged.
        _updateActiveList();
        _initRangeLimits();
    }
    return true;
}

// Reads the rules "while this parameter has this value, that target offers only these options".
// The target is stored by name and not looked up here. No ranges at all is a success; false means
// a malformed entry, and the caller then gives up the whole load.
bool OrvCameraControl::_loadRanges(QDomNode option, const QString& factName, const QString& paramValue)
{
    QDomElement optionElem = option.toElement();
    const QDomNodeList rangeRoot = optionElem.elementsByTagName(QStringLiteral("parameterranges"));
    if (!rangeRoot.size()) {
        return true;
    }
    const QDomNodeList ranges = rangeRoot.item(0).toElement().elementsByTagName(QStringLiteral("parameterrange"));
    for (int i = 0; i < ranges.size(); i++) {
        QDomNode range = ranges.item(i);
        QString target;
        if (!read_attribute(range, "parameter", target)) {
            qCritical() << QStringLiteral("Malformed option range for parameter %1").arg(factName);
            return false;
        }
        QString condition;
        read_attribute(range, "condition", condition);
        QStringList names;
        QStringList values;
        const QDomNodeList roptions = range.toElement().elementsByTagName(QStringLiteral("roption"));
        for (int j = 0; j < roptions.size(); j++) {
            QDomNode roption = roptions.item(j);
            QString name;
            QString value;
            if (!read_attribute(roption, "name", name)) {
                qCritical() << QStringLiteral("Malformed roption for parameter %1").arg(factName);
                return false;
            }
            if (!read_attribute(roption, "value", value)) {
                qCritical() << QStringLiteral("Malformed rvalue for parameter %1").arg(factName);
                return false;
            }
            names << name;
            values << value;
        }
        // A range without options is dropped, as applying it would leave its target with nothing
        // to choose.
        if (!names.isEmpty()) {
            auto* limit = new OrvCameraOptionRange(this, factName, paramValue, target, condition, names, values);
            _optionRanges.append(limit);
            qCDebug(CameraControlVerboseLog) << "New range limit:" << factName << paramValue << target << condition << names << values;
        }
    }
    return true;
}

// Fetches label and value of one option and converts the value to the parameter's type. A missing
// attribute fails the load, whereas a value that doesn't convert is only logged and the option
// stays in the list.
bool OrvCameraControl::_loadNameValue(QDomNode option, const QString& factName, FactMetaData* metaData, QString& optName,
                                      QString& optValue, QVariant& optVariant)
{
    if (!read_attribute(option, "name", optName)) {
        qCritical() << QStringLiteral("Malformed option for parameter %1").arg(factName);
        return false;
    }
    if (!read_attribute(option, "value", optValue)) {
        qCritical() << QStringLiteral("Malformed value for parameter %1").arg(factName);
        return false;
    }
    QString error;
    if (!metaData->convertAndValidateRaw(optValue, false, optVariant, error)) {
        qWarning() << "Invalid option value, name:" << factName << " type:" << metaData->type() << " value:" << optValue
                   << " error:" << error;
    }
    return true;
}

// Names of the settings to hide while this option is selected. An empty list means the option
// hides nothing, and the caller then creates no rule.
QStringList OrvCameraControl::_loadExclusions(QDomNode option)
{
    QStringList list;
    const QDomNodeList root = option.toElement().elementsByTagName(QStringLiteral("exclusions"));
    if (root.size()) {
        const QDomNodeList items = root.item(0).toElement().elementsByTagName(QStringLiteral("exclude"));
        for (int i = 0; i < items.size(); i++) {
            const QString name = items.item(i).toElement().text();
            if (!name.isEmpty()) {
                list << name;
            }
        }
    }
    return list;
}

QStringList OrvCameraControl::_loadUpdates(QDomNode option)
{
    QStringList list;
    const QDomNodeList root = option.toElement().elementsByTagName(QStringLiteral("updates"));
    if (root.size()) {
        const QDomNodeList items = root.item(0).toElement().elementsByTagName(QStringLiteral("update"));
        for (int i = 0; i < items.size(); i++) {
            const QString name = items.item(i).toElement().text();
            if (!name.isEmpty()) {
                list << name;
            }
        }
    }
    return list;
}

// ---- XML helpers ----

bool OrvCameraControl::read_attribute(QDomNode& node, const char* tagName, bool& target)
{
    // Any text except "0" counts as true, so "1", "true" and also "false" or an empty attribute
    // give true. A missing attribute leaves target untouched, which is why callers set their
    // default beforehand.
    QString text;
    if (read_attribute(node, tagName, text)) {
        target = text != QLatin1String("0");
        return true;
    }
    return false;
}

bool OrvCameraControl::read_attribute(QDomNode& node, const char* tagName, int& target)
{
    QString text;
    // The result says whether the attribute exists, not whether it is a number: "abc" gives 0 and
    // true.
    if (read_attribute(node, tagName, text)) {
        target = text.toInt();
        return true;
    }
    return false;
}

bool OrvCameraControl::read_attribute(QDomNode& node, const char* tagName, QString& target)
{
    const QDomNamedNodeMap attrs = node.attributes();
    if (!attrs.count()) {
        return false;
    }
    const QDomNode subNode = attrs.namedItem(QString::fromLatin1(tagName));
    if (subNode.isNull()) {
        return false;
    }
    target = subNode.nodeValue();
    return true;
}

// Looks at direct children only, unlike the searches with elementsByTagName. An element that is
// present but empty gives an empty text and true, so required values are checked for presence, not
// for content.
bool OrvCameraControl::read_value(QDomNode& element, const char* tagName, QString& target)
{
    const QDomElement child = element.firstChildElement(QString::fromLatin1(tagName));
    if (child.isNull()) {
        return false;
    }
    target = child.text();
    return true;
}

// ---- localisation ----

bool OrvCameraControl::_handleLocalization(QByteArray& bytes)
{
    QDomDocument doc;
    QString errorMessage;
    int errorLine = 0;
    if (!doc.setContent(bytes, false, &errorMessage, &errorLine)) {
        qCritical() << "Unable to parse camera definition file on line:" << errorLine;
        qCritical() << errorMessage;
        return false;
    }
    // Both sides are brought to lower case with underscores before they are compared, so "de-DE"
    // in the definition matches the system's "de_DE".
    const QString systemName = QLocale().name();
    const QString locale = systemName.toLower().replace(QLatin1Char('-'), QLatin1Char('_'));
    qCDebug(CameraControlLog) << "Current locale:" << locale;
    // The definition's own texts serve US English, so nothing is replaced, even if the file has an
    // entry for it.
    if (locale == QLatin1String("en_us")) {
        return true;
    }
    const QDomNodeList locRoot = doc.elementsByTagName(QStringLiteral("localization"));
    if (!locRoot.size()) {
        return true;
    }
    const QDomNodeList locales = locRoot.item(0).toElement().elementsByTagName(QStringLiteral("locale"));
    // An exact match anywhere in the list beats a match by language alone, hence two passes.
    // Within a pass the first fitting entry is taken.
    for (int i = 0; i < locales.size(); i++) {
        QDomNode node = locales.item(i);
        QString name;
        if (!read_attribute(node, "name", name)) {
            qWarning() << "Localization entry is missing its name attribute";
            continue;
        }
        if (name.toLower().replace(QLatin1Char('-'), QLatin1Char('_')) == locale) {
            return _replaceLocaleStrings(node, bytes);
        }
    }
    // Language with its separator: "de_at" gives "de_", which accepts an entry "de_DE" when there
    // is none for Austria.
    const QString prefix = locale.left(3);
    for (int i = 0; i < locales.size(); i++) {
        QDomNode node = locales.item(i);
        QString name;
        if (read_attribute(node, "name", name) && name.toLower().startsWith(prefix)) {
            return _replaceLocaleStrings(node, bytes);
        }
    }
    // No translation is no error; the definition is used with its original texts.
    qWarning() << "No match for" << systemName << "in camera definition file";
    return true;
}

// Translates by replacing text in the raw XML, not in the parsed tree, so the caller has to parse
// the bytes again. The node belongs to the earlier parse and isn't affected by the changes to the
// bytes.
bool OrvCameraControl::_replaceLocaleStrings(const QDomNode node, QByteArray& bytes)
{
    const QDomNodeList strings = node.toElement().elementsByTagName(QStringLiteral("strings"));
    for (int i = 0; i < strings.size(); i++) {
        QDomNode stringNode = strings.item(i);
        QString original;
        QString translated;
        if (read_attribute(stringNode, "original", original) && read_attribute(stringNode, "translated", translated)) {
            // The delimiters restrict the match to a whole attribute value or a whole element
            // text: "Auto" changes name="Auto" here and an element holding just Auto in the next
            // step, but leaves "Auto Focus" alone.
            bytes.replace(QByteArray("\"") + original.toUtf8() + "\"", QByteArray("\"") + translated.toUtf8() + "\"");
            bytes.replace(QByteArray(">") + original.toUtf8() + "<", QByteArray(">") + translated.toUtf8() + "<");
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Option rules at run time

void OrvCameraControl::_updateActiveList()
{
    qCDebug(CameraControlLog) << "_updateActiveList";
    // Collects the exclusions of all options currently selected before judging any setting, so a
    // setting hidden by several options stays hidden until the last of them is deselected.
    QSet<QString> excluded;
    for (OrvCameraOptionExclusion* exclusion : qAsConst(_valueExclusions)) {
        Fact* fact = getFact(exclusion->param);
        if (fact && fact->rawValueString() == exclusion->value) {
            for (const QString& name : qAsConst(exclusion->exclusions)) {
                excluded.insert(name);
            }
        }
    }
    QStringList active;
    // Going through _settings keeps the order of the definition in the result. A name without a
    // fact has no visibility to set but stays in the active list unless excluded.
    for (const QString& name : qAsConst(_settings)) {
        Fact* fact = getFact(name);
        if (excluded.contains(name)) {
            if (fact) {
                fact->setControlVisible(false);
            }
        } else {
            if (fact) {
                fact->setControlVisible(true);
            }
            active << name;
        }
    }
    _setActiveSettings(std::move(active));
}

void OrvCameraControl::_setActiveSettings(QStringList&& list)
{
    // The usual outcome of a value change is an unchanged list, and returning here keeps the
    // interface from rebuilding for nothing. The order counts in this comparison.
    if (list == _activeSettings) {
        return;
    }
    _activeSettings = std::move(list);
    _storageSelectorAvailable = _activeSettings.contains(QStringLiteral("CAM_IMGDEST")) || _activeSettings.contains(QStringLiteral("CAM_VND_14"));
    emit activeSettingsChanged();
    // Before the parameters are complete the list may still change with each value that arrives,
    // so parametersReady is held back until _parametersDone has set the flag.
    if (_paramComplete) {
        emit parametersReady();
    }
}

void OrvCameraControl::_removeUnknownEnumStrings()
{
    for (const QString& name : qAsConst(_activeSettings)) {
        Fact* fact = getFact(name);
        if (fact && fact->hasUnknowns()) {
            fact->removeUnknowns();
        }
    }
}

void OrvCameraControl::_parametersDone(uint8_t compID)
{
    // The call can concern another component's parameters; only this camera's own completion
    // counts.
    if (compID != _compID) {
        return;
    }
    qCDebug(CameraControlLog) << "Parameters done";
    // Set before _updateActiveList below, so that a list changed by the values just read is
    // announced with parametersReady again.
    _paramComplete = true;
    emit parametersReady();
    checkForVideoStreams();
    _updateActiveList();
    if (_cameraManager) {
        _cameraManager->cameraControlReady(this);
    }
    // Ranges only: a re-read completes the parameters again, and asking for the mode's
    // updates here would re-read them for ever.
    if (Fact* mode = modeFact()) {
        _updateRanges(mode, false);
    }
}

// Runs for every ordinary camera parameter. Properties derived from a value are announced first,
// then visibility and option ranges are worked out anew, as either may depend on the parameter
// that changed.
void OrvCameraControl::_paramValueChanged()
{
    auto* param = qobject_cast<ParameterExt*>(sender());
    if (!param) {
        qWarning() << "Invalid parameter object";
        return;
    }
    Fact* fact = param->fact();
    if (!fact) {
        return;
    }
    const QString name = fact->name();
    if (name == QLatin1String(kCAM_SPOTPOINT)) {
        emit spotPointChanged();
    } else if (name == QLatin1String(kCAM_METERING)) {
        emit meteringModeChanged();
    } else if (name == QLatin1String(kCAM_EXPMODE)) {
        emit exposureModeChanged();
    } else if (name == QLatin1String(kCAM_MODE)) {
        setCameraMode(static_cast<CameraMode>(fact->rawValue().toInt()));
    }
    _updateActiveList();
    _updateRanges(fact);
}

// Re-evaluates the range rules that involve the changed parameter, and queues the re-reads it
// calls for. Decisions are collected in both loops and applied afterwards, so receivers of
// enumsChanged don't run in the middle of an evaluation.
void OrvCameraControl::_updateRanges(Fact* pFact, bool requestUpdates)
{
    const QString factName = pFact->name();
    QMap<Fact*, OrvCameraOptionRange*> limited;
    QMap<Fact*, QString> restored;
    QStringList changed;
    QStringList restoredNames;
    QStringList updated;

    for (OrvCameraOptionRange* range : qAsConst(_optionRanges)) {
        if (changed.contains(range->targetParam)) {
            continue;
        }
        // The condition is searched for the name as plain text, so a longer name containing it
        // matches too. That only brings a further rule into the evaluation; whether it applies is
        // decided by the tests below.
        if (range->param != factName && !range->condition.contains(factName)) {
            continue;
        }
        Fact* param = getFact(range->param);
        Fact* target = getFact(range->targetParam);
        if (!param || !target) {
            continue;
        }
        if (param->rawValueString() == range->value && _processCondition(range->condition)) {
            // The target is marked as handled even when it shows the right options already.
            // Without the mark the second loop would restore the full set although a rule still
            // limits it. The first rule that applies wins over later ones for the same target.
            if (target->enumStrings() != range->optNames) {
                limited[target] = range;
            }
            changed << range->targetParam;
        }
    }
    // The second loop covers targets whose rules were considered but didn't apply. Example: mode 1
    // limits a target to two of its five options; on a change to mode 0 no rule matches, and all
    // five come back.
    for (OrvCameraOptionRange* range : qAsConst(_optionRanges)) {
        if (changed.contains(range->targetParam)) {
            continue;
        }
        if (range->param != factName && !range->condition.contains(factName)) {
            continue;
        }
        Fact* target = getFact(range->targetParam);
        if (!target || restoredNames.contains(range->targetParam)) {
            continue;
        }
        if (target->enumStrings() != _originalOptNames[range->targetParam]) {
            restored[target] = range->targetParam;
        }
        restoredNames << range->targetParam;
    }
    for (auto it = limited.constBegin(); it != limited.constEnd(); ++it) {
        Fact* target = it.key();
        target->setEnumInfo(it.value()->optNames, it.value()->optVariants);
        if (!updated.contains(target->name())) {
            emit target->enumsChanged();
            qCDebug(CameraControlVerboseLog) << "Limited set of options for:" << target->name() << it.value()->optNames;
            updated << target->name();
        }
    }
    for (auto it = restored.constBegin(); it != restored.constEnd(); ++it) {
        Fact* target = it.key();
        target->setEnumInfo(_originalOptNames[it.value()], _originalOptValues[it.value()]);
        if (!updated.contains(target->name())) {
            emit target->enumsChanged();
            qCDebug(CameraControlVerboseLog) << "Restore full set of options for:" << target->name() << _originalOptNames[it.value()];
            updated << target->name();
        }
    }
    const auto requests = _requestUpdates.constFind(factName);
    if (requestUpdates && requests != _requestUpdates.constEnd()) {
        for (const QString& name : *requests) {
            // A name is queued once, however many changes ask for it before the queue is sent.
            if (!_updatesToRequest.contains(name)) {
                _updatesToRequest << name;
            }
        }
    }
    if (!_updatesToRequest.isEmpty()) {
        // Starting a running timer begins its interval again, so quick successive changes are
        // gathered and their re-reads wait until things have been quiet for a moment.
        _updatesTimer.start(_ms(500));
    }
}

// The first evaluation after loading: all rules are looked at, not just those of one parameter.
// Nothing needs restoring, since the targets still have the full options from the definition. As
// in _updateRanges, the first rule that applies to a target wins.
void OrvCameraControl::_initRangeLimits()
{
    QStringList handled;
    for (OrvCameraOptionRange* range : qAsConst(_optionRanges)) {
        if (handled.contains(range->targetParam)) {
            continue;
        }
        Fact* param = getFact(range->param);
        Fact* target = getFact(range->targetParam);
        if (!param || !target) {
            continue;
        }
        if (param->rawValueString() == range->value && _processCondition(range->condition)) {
            if (target->enumStrings() != range->optNames) {
                target->setEnumInfo(range->optNames, range->optVariants);
                emit target->enumsChanged();
                qCDebug(CameraControlVerboseLog) << "Limited set of options for:" << target->name() << range->optNames;
            }
            handled << range->targetParam;
        }
    }
}

void OrvCameraControl::_requestParamUpdates()
{
    for (const QString& name : qAsConst(_updatesToRequest)) {
        if (ParameterExt* param = _manager->getParamExt(_compID, name)) {
            param->paramRequest(true);
        }
    }
    // Emptied after sending, so the next change starts a new queue. Names without a parameter were
    // passed over and aren't tried again.
    _updatesToRequest.clear();
}

// Evaluates tests joined by connectors strictly from left to right, without precedence: "A=1 OR
// B=2 AND C=3" means (A=1 or B=2) and C=3. A test must not contain spaces, as these separate the
// tokens. An empty condition holds.
bool OrvCameraControl::_processCondition(const QString& condition)
{
    qCDebug(CameraControlVerboseLog) << "_processCondition(" << condition << ")";
    if (condition.isEmpty()) {
        return true;
    }
    const QStringList tokens = condition.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Starting with true and AND makes the first test decide the result so far.
    bool result = true;
    bool andOp = true;
    int i = 0;
    while (i < tokens.size()) {
        const QString& test = tokens[i++];
        // A test that can't change the result is skipped. For "A=1 AND B=2 OR C=3" with A at 0,
        // the first test gives false, B isn't looked at, and C=3 alone decides.
        if (andOp) {
            if (result) {
                result = _processConditionTest(test);
            }
        } else if (!result) {
            result = _processConditionTest(test);
        }
        if (i >= tokens.size()) {
            break;
        }
        // Any connector other than AND, in whatever letter case, is treated as OR. One left at the
        // end without a test after it has no effect.
        andOp = tokens[i++].toUpper() == QLatin1String("AND");
        if (i >= tokens.size()) {
            break;
        }
    }
    return result;
}

bool OrvCameraControl::_processConditionTest(const QString& conditionTest)
{
    qCDebug(CameraControlVerboseLog) << "_processConditionTest(" << conditionTest << ")";
    enum { TEST_NONE, TEST_EQUAL, TEST_NOT_EQUAL, TEST_GREATER, TEST_SMALLER } op = TEST_NONE;
    QStringList pieces;
    // "!=" has to be tried before "=", because it contains that sign as well and "A!=1" would be
    // taken for a test of equality.
    if (conditionTest.contains(QLatin1String("!="))) {
        pieces = conditionTest.split(QStringLiteral("!="), Qt::SkipEmptyParts);
        op = TEST_NOT_EQUAL;
    } else if (conditionTest.contains(QLatin1String("="))) {
        pieces = conditionTest.split(QStringLiteral("="), Qt::SkipEmptyParts);
        op = TEST_EQUAL;
    } else if (conditionTest.contains(QLatin1String(">"))) {
        pieces = conditionTest.split(QStringLiteral(">"), Qt::SkipEmptyParts);
        op = TEST_GREATER;
    } else if (conditionTest.contains(QLatin1String("<"))) {
        pieces = conditionTest.split(QStringLiteral("<"), Qt::SkipEmptyParts);
        op = TEST_SMALLER;
    }
    // Empty pieces were dropped in the split, so a test lacking its name or its value, such as
    // "A=", has one piece and fails, as does one without an operator.
    if (pieces.size() != 2) {
        qWarning() << "Invalid condition" << conditionTest;
        return false;
    }
    Fact* fact = getFact(pieces[0]);
    // An unknown parameter makes the test false for every operator, "!=" included, so a rule
    // depending on it isn't applied by accident.
    if (!fact) {
        qWarning() << "Invalid condition parameter:" << pieces[0] << "in" << conditionTest;
        return false;
    }
    const QString value = fact->rawValueString();
    switch (op) {
    case TEST_EQUAL:     return value == pieces[1];
    case TEST_NOT_EQUAL: return value != pieces[1];
    case TEST_GREATER:   return value > pieces[1];
    case TEST_SMALLER:   return value < pieces[1];
    default:             return false;
    }
}
