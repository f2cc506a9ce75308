/*
 * Fetches the metadata files a vehicle offers about itself and hands their contents to one
 * CompInfo holder per type. Two state machines are nested: the outer one walks through the types,
 * and for each supported type it runs the inner one, which finds the address, gets the metadata
 * and translation files and has them read. The general type goes first, because it tells which
 * other types exist and where their files are. Most failures only leave a file name empty and
 * advance, so a missing file does not stop the connection. Hashing, inflating and usually parsing
 * run on worker threads; the machines' state is not touched there.
 */
#include "ComponentInformationManager.h"
#include "Utility/OrvTemporaryFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <limits>
#include <memory>
#include <utility>
#include <cstring>

#include "CompInfo.h"
#include "CompInfoParam.h"
#include "ComponentInformationCache.h"
#include "FTPManager.h"
#include "InitialConnectStateMachine.h"
#include "LinkInterface.h"
#include "Orv.h"
#include "OrvFileDownload.h"
#include "Utility/Compression/OrvLZMA.h"
#include "Utility/SteadyClock.h"
#include "Vehicle.h"

ORV_LOGGING_CATEGORY(ComponentInformationManagerLog, "ComponentInformationManagerLog")

// ---------------------------------------------------------------------------
// ComponentInformationManager

const StateMachine::StateFn ComponentInformationManager::_rgStates[] = {
    ComponentInformationManager::_stateRequestCompInfoGeneral,
    ComponentInformationManager::_stateRequestCompInfoGeneralComplete,
    ComponentInformationManager::_stateRequestCompInfoParam,
    ComponentInformationManager::_stateRequestCompInfoEvents,
    ComponentInformationManager::_stateRequestCompInfoActuators,
    ComponentInformationManager::_stateRequestAllCompInfoComplete,
};
// progress() divides by this count, so adding a state shifts the fractions it reports. The table's
// order matters as well: the parameter, events and actuators states ask the general metadata
// whether their type is supported.
const int ComponentInformationManager::_cStates = sizeof(ComponentInformationManager::_rgStates) / sizeof(ComponentInformationManager::_rgStates[0]);

// The inner machine's constructor calls vehicle() on this manager while it is still being built,
// so _vehicle has to be initialised before _requestTypeStateMachine. Members are initialised in
// the order of their declaration, whatever the order of this list.
ComponentInformationManager::ComponentInformationManager(Vehicle* vehicle)
    : StateMachine(vehicle)
    , _vehicle(vehicle)
    , _vehicleNumber(vehicle->id())
    , _requestTypeStateMachine(this)
    , _fileCache(&ComponentInformationCache::defaultInstance())
{
    const uint8_t autopilot = MAV_COMP_ID_AUTOPILOT1;
    // These four holders are present from the start, so the states can look them up without
    // creating any. Holders for other components are added by compInfoParam() alone.
    _compInfoMap[autopilot][COMP_METADATA_TYPE_GENERAL]   = new CompInfoGeneral(autopilot, vehicle, this);
    _compInfoMap[autopilot][COMP_METADATA_TYPE_PARAMETER] = new CompInfoParam(autopilot, vehicle, this);
    _compInfoMap[autopilot][COMP_METADATA_TYPE_EVENTS]    = new CompInfoEvents(autopilot, vehicle, this);
    _compInfoMap[autopilot][COMP_METADATA_TYPE_ACTUATORS] = new CompInfoActuators(autopilot, vehicle, this);
}

ComponentInformationManager::~ComponentInformationManager() = default;

int ComponentInformationManager::stateCount() const { return _cStates; }
const StateMachine::StateFn* ComponentInformationManager::rgStates() const { return _rgStates; }

QString ComponentInformationManager::_logVehiclePrefix() const
{
    return QStringLiteral("V:%1").arg(_vehicleNumber);
}

QString ComponentInformationManager::_getFileCacheTag(int compInfoType, uint32_t crc, bool isTranslation)
{
    // The tag is the file's identity in the cache: CRC, type and whether it is a translation. CRC
    // 0x1a2b of type 1 gives "00001a2b_01_0", its translation file "00001a2b_01_1". Changing the
    // format makes the entries already on disk unreachable.
    return QString::asprintf("%08x_%02i_%i", crc, compInfoType, isTranslation ? 1 : 0);
}

void ComponentInformationManager::requestAllComponentInformation(RequestAllCompleteFn requestAllCompleteFn,
                                                                 InitialConnectStateMachine* requestAllCompleteFnData)
{
    _requestAllCompleteFn = std::move(requestAllCompleteFn);
    _requestAllCompleteFnData = requestAllCompleteFnData;
    // Cleared before the start, since progress() reports 1 for as long as it is set.
    _completed = false;
    start();
    emit progressUpdate(progress());
}

CompInfoParam* ComponentInformationManager::compInfoParam(uint8_t compId)
{
    // Asking for an unknown component creates its holder, unlike compInfo(), which gives null.
    // Such a holder is not part of the request run, which deals with the autopilot only.
    if (!_compInfoMap.contains(compId)) {
        _compInfoMap[compId][COMP_METADATA_TYPE_PARAMETER] = new CompInfoParam(compId, _vehicle, this);
    }
    if (!_compInfoMap[compId].contains(COMP_METADATA_TYPE_PARAMETER)) {
        _compInfoMap[compId][COMP_METADATA_TYPE_PARAMETER] = new CompInfoParam(compId, _vehicle, this);
    }
    return qobject_cast<CompInfoParam*>(_compInfoMap[compId][COMP_METADATA_TYPE_PARAMETER]);
}

CompInfoGeneral* ComponentInformationManager::compInfoGeneral(uint8_t compId)
{
    return qobject_cast<CompInfoGeneral*>(compInfo(compId, COMP_METADATA_TYPE_GENERAL));
}

CompInfo* ComponentInformationManager::compInfo(uint8_t compId, COMP_METADATA_TYPE type) const
{
    // value() works on copies and adds nothing to the map, so a lookup for an unknown component or
    // type gives null and leaves no empty entry behind.
    return _compInfoMap.value(compId).value(type, nullptr);
}

float ComponentInformationManager::progress() const
{
    // An idle machine counts as finished. While running, the fraction is the index of the current
    // state over the six states: at the parameter state, index 2, it is 2/6 or about 0.33.
    if (_completed || !active()) {
        return 1.0f;
    }
    return static_cast<float>(_stateIndex) / static_cast<float>(_cStates);
}

void ComponentInformationManager::advance()
{
    // The base class moves first, so that the signal carries the progress of the state just
    // entered.
    StateMachine::advance();
    emit progressUpdate(progress());
}

void ComponentInformationManager::_stateRequestCompInfoComplete()
{
    advance();
}

// Meaningful only after the general metadata has been taken; that is why the general type itself
// is requested without this check.
bool ComponentInformationManager::_isCompTypeSupported(COMP_METADATA_TYPE type)
{
    CompInfoGeneral* general = compInfoGeneral(MAV_COMP_ID_AUTOPILOT1);
    return general && general->isMetaDataTypeSupported(type);
}

void ComponentInformationManager::_updateAllUri()
{
    CompInfoGeneral* general = compInfoGeneral(MAV_COMP_ID_AUTOPILOT1);
    if (!general) {
        return;
    }
    // Goes over all of the autopilot's holders, the general one included. The inner machine reads
    // its addresses from the holder, so this has to run before the first of the other types is
    // requested.
    for (CompInfo* holder : _compInfoMap.value(MAV_COMP_ID_AUTOPILOT1)) {
        general->setUris(*holder);
    }
}

void ComponentInformationManager::_stateRequestCompInfoGeneral(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    // Does not advance here: the inner machine does so through _stateRequestCompInfoComplete()
    // when its own states are through.
    manager->_requestTypeStateMachine.request(manager->compInfo(MAV_COMP_ID_AUTOPILOT1, COMP_METADATA_TYPE_GENERAL));
}

void ComponentInformationManager::_stateRequestCompInfoGeneralComplete(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    manager->_updateAllUri();
    manager->advance();
}

void ComponentInformationManager::_requestTypeOrSkip(COMP_METADATA_TYPE type, const char* skipText)
{
    // Exactly one of the two branches moves the outer machine on: the request when it completes,
    // or the direct advance. Doing both would skip a type.
    if (_isCompTypeSupported(type)) {
        _requestTypeStateMachine.request(compInfo(MAV_COMP_ID_AUTOPILOT1, type));
    } else {
        qCDebug(ComponentInformationManagerLog) << _logVehiclePrefix() << skipText;
        advance();
    }
}

void ComponentInformationManager::_stateRequestCompInfoParam(StateMachine* stateMachine)
{
    static_cast<ComponentInformationManager*>(stateMachine)
        ->_requestTypeOrSkip(COMP_METADATA_TYPE_PARAMETER, "_stateRequestCompInfoParam skipping, not supported");
}

void ComponentInformationManager::_stateRequestCompInfoEvents(StateMachine* stateMachine)
{
    static_cast<ComponentInformationManager*>(stateMachine)
        ->_requestTypeOrSkip(COMP_METADATA_TYPE_EVENTS, "_stateRequestCompInfoEvents skipping, not supported");
}

void ComponentInformationManager::_stateRequestCompInfoActuators(StateMachine* stateMachine)
{
    static_cast<ComponentInformationManager*>(stateMachine)
        ->_requestTypeOrSkip(COMP_METADATA_TYPE_ACTUATORS, "_stateRequestCompInfoActuators skipping, not supported");
}

void ComponentInformationManager::_stateRequestAllCompInfoComplete(StateMachine* stateMachine)
{
    auto* manager = static_cast<ComponentInformationManager*>(stateMachine);
    // Everything is fetched: the progress reaches its end.
    manager->_completed = true;
    // Sent after _completed is set, so listeners get 1. Without the flag the last state, index 5
    // of 6, would stay at about 0.83.
    emit manager->progressUpdate(manager->progress());
    // Callback and target are taken out and cleared before the call. The callback may then ask for
    // all information again, and its new values are not wiped afterwards.
    RequestAllCompleteFn callback = std::move(manager->_requestAllCompleteFn);
    InitialConnectStateMachine* target = manager->_requestAllCompleteFnData;
    manager->_requestAllCompleteFn = nullptr;
    manager->_requestAllCompleteFnData = nullptr;
    if (callback) {
        callback(target);
    }
}

// ---------------------------------------------------------------------------
// RequestMetaDataTypeStateMachine

const StateMachine::StateFn RequestMetaDataTypeStateMachine::_rgStates[] = {
    RequestMetaDataTypeStateMachine::_stateRequestCompInfo,
    RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson,
    RequestMetaDataTypeStateMachine::_stateRequestMetaDataJsonFallback,
    RequestMetaDataTypeStateMachine::_stateRequestTranslationJson,
    RequestMetaDataTypeStateMachine::_stateRequestComplete,
};
// _mavRequestMessageResult() tests for index 0, so _stateRequestCompInfo has to stay the first
// state of this table.
const int RequestMetaDataTypeStateMachine::_cStates = sizeof(RequestMetaDataTypeStateMachine::_rgStates) / sizeof(RequestMetaDataTypeStateMachine::_rgStates[0]);

RequestMetaDataTypeStateMachine::RequestMetaDataTypeStateMachine(ComponentInformationManager* manager)
    : StateMachine(manager)
    , _compMgr(manager)
{
    // Connected once for the machine's whole life. The handler therefore sees results of requests
    // made by others and has to sort them out itself.
    if (MAVLinkProtocol* protocol = manager->vehicle()->mavlinkProtocol()) {
        connect(protocol, &MAVLinkProtocol::mavRequestMessageResult, this, &RequestMetaDataTypeStateMachine::_mavRequestMessageResult);
    }
    connect(&_jsonWorker, &QFutureWatcherBase::finished, this, &RequestMetaDataTypeStateMachine::_jsonWorkerFinished);
    // Runs on the thread of this object, so the content is taken and the machine advanced there,
    // not on the worker.
    connect(&_contentWorker, &QFutureWatcherBase::finished, this, [this]() { _takeContent(); });
}

RequestMetaDataTypeStateMachine::~RequestMetaDataTypeStateMachine()
{
    // The worker only touches files, but its result would land on a machine that is gone.
    _jsonWorker.disconnect(this);
    // Waited for because the worker may still be reading and writing in the download folder, which
    // is removed together with this object's members.
    _jsonWorker.waitForFinished();
    // Reading touches only its file and gives a value, which nobody takes once the machine is gone.
    _contentWorker.disconnect(this);
}

int RequestMetaDataTypeStateMachine::stateCount() const { return _cStates; }
const StateMachine::StateFn* RequestMetaDataTypeStateMachine::rgStates() const { return _rgStates; }

void RequestMetaDataTypeStateMachine::statesCompleted() const
{
    // Passes the end of the inner run to the outer machine, which goes on to the next type and may
    // call request() on this same object again.
    _compMgr->_stateRequestCompInfoComplete();
}

QString RequestMetaDataTypeStateMachine::_logPrefix() const
{
    return _compMgr->_logVehiclePrefix();
}

QString RequestMetaDataTypeStateMachine::typeToString(int type)
{
    switch (type) {
    case COMP_METADATA_TYPE_GENERAL:     return QStringLiteral("COMP_METADATA_TYPE_GENERAL");
    case COMP_METADATA_TYPE_PARAMETER:   return QStringLiteral("COMP_METADATA_TYPE_PARAMETER");
    case COMP_METADATA_TYPE_COMMANDS:    return QStringLiteral("COMP_METADATA_TYPE_COMMANDS");
    case COMP_METADATA_TYPE_PERIPHERALS: return QStringLiteral("COMP_METADATA_TYPE_PERIPHERALS");
    case COMP_METADATA_TYPE_EVENTS:      return QStringLiteral("COMP_METADATA_TYPE_EVENTS");
    case COMP_METADATA_TYPE_ACTUATORS:   return QStringLiteral("COMP_METADATA_TYPE_ACTUATORS");
    default:                             return QStringLiteral("Unknown");
    }
}

bool RequestMetaDataTypeStateMachine::uriIsMAVLinkFTP(const QString& uri)
{
    // The scheme is compared without regard to case and together with "://", so an address that
    // merely begins with the same letters does not match.
    return uri.startsWith(QLatin1String(FTPManager::mavlinkFTPScheme) + QStringLiteral("://"), Qt::CaseInsensitive);
}

bool RequestMetaDataTypeStateMachine::uriSchemeAllowed(const QString& uri)
{
    return uriIsMAVLinkFTP(uri) || uri.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive)
           || uri.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive);
}

void RequestMetaDataTypeStateMachine::request(CompInfo* compInfo)
{
    _compInfo = compInfo;
    // The machine is reused for one type after another. Minus one puts it before its first state,
    // and the file names are cleared so that nothing of the previous type reaches the next holder.
    _stateIndex = -1;
    _jsonMetadataFileName.clear();
    _jsonTranslationFileName.clear();
    start();
}

QString RequestMetaDataTypeStateMachine::_downloadFolder()
{
    // Files from the vehicle land in a folder of this process's own, never under a
    // name another user of the machine could have prepared.
    if (!_downloadDir || !_downloadDir->isValid()) {
        // Made on first use and then kept for later files. An invalid folder is tried again at the
        // next call; if that fails too, the caller gets an empty path.
        _downloadDir = std::make_unique<OrvTemporaryFolder>();
    }
    return _downloadDir->isValid() ? _downloadDir->path() : QString();
}

void RequestMetaDataTypeStateMachine::_stateRequestCompInfo(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    CompInfo* compInfo = machine->_compInfo;
    Vehicle* vehicle = machine->_compMgr->vehicle();
    // The message carries the address of the general metadata only. The other types got their
    // addresses from it in _updateAllUri() and go straight to the download.
    if (compInfo->type != COMP_METADATA_TYPE_GENERAL) {
        machine->advance();
        return;
    }
    LinkInterface* link = vehicle->priorityLink();
    // On these links nothing is requested. The general holder gets no new address from the
    // vehicle, and the remaining states run through with what it has.
    if (link && (link->isPX4Flow() || link->isLogReplay())) {
        qCDebug(ComponentInformationManagerLog) << machine->_logPrefix()
                                                << QStringLiteral("_stateRequestCompInfo Skipping component information %1 request due to link type")
                                                       .arg(typeToString(compInfo->type));
        machine->advance();
        return;
    }
    MAVLinkProtocol* protocol = vehicle->mavlinkProtocol();
    if (!protocol) {
        machine->advance();
        return;
    }
    qCDebug(ComponentInformationManagerLog) << machine->_logPrefix() << "Requesting component information" << typeToString(compInfo->type);
    // The machine now rests in state 0 until _mavRequestMessageResult() brings the answer or the
    // failure.
    auto* request = new MAVLinkProtocol::MessageRequest(vehicle, MAVLINK_MSG_ID_COMPONENT_INFORMATION);
    request->compId = compInfo->compId;
    // The protocol's own try count for message requests.
    protocol->requestMavlinkMessage(request);
}

void RequestMetaDataTypeStateMachine::_mavRequestMessageResult(MAVLinkProtocol::RequestMessageResultHandlerFailureCode_t failureCode,
                                                               mavlink_message_t message)
{
    // Only a result that arrives while state 0 waits may move the machine. A late or foreign one
    // would otherwise advance it in the middle of a download.
    if (!_compInfo || !_compInfo->vehicle || !active() || _stateIndex != 0) {
        return;
    }
    // Checked before the failure code, so a failure too has to carry this vehicle's id and the
    // requested message id to be taken as the answer.
    if (message.sysid != _compInfo->vehicle->id() || message.msgid != MAVLINK_MSG_ID_COMPONENT_INFORMATION) {
        return;
    }
    const QString typeName = typeToString(_compInfo->type);
    switch (failureCode) {
    case MAVLinkProtocol::RequestMessageSucceeded: {
        mavlink_component_information_t info;
        mavlink_msg_component_information_decode(&message, &info);
        const char* uri = info.general_metadata_uri;
        // A MAVLink text field that is filled completely has no terminating zero. The length is
        // therefore bounded by the field's size.
        const QString text = QString::fromUtf8(uri, static_cast<int>(strnlen(uri, sizeof(info.general_metadata_uri))));
        _compInfo->setUriMetaData(text, info.general_metadata_file_crc);
        break;
    }
    case MAVLinkProtocol::RequestMessageCommandFailed:
        qCDebug(ComponentInformationManagerLog) << _logPrefix() << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 command error").arg(typeName);
        break;
    case MAVLinkProtocol::RequestMessageCommandNotAcked:
        qCDebug(ComponentInformationManagerLog) << _logPrefix()
                                                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 no response to command from vehicle").arg(typeName);
        break;
    case MAVLinkProtocol::RequestMessageNotReceived:
        qCDebug(ComponentInformationManagerLog) << _logPrefix()
                                                << QStringLiteral("MAV_CMD_REQUEST_MESSAGE COMPONENT_INFORMATION %1 vehicle did not send requested message").arg(typeName);
        break;
    default:
        break;
    }
    // Every failure code ends here as well: the address is then not updated, and the next state
    // decides by what the holder has.
    advance();
}

void RequestMetaDataTypeStateMachine::_stateRequestMetaDataJson(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    const CompInfo::Uris& uris = machine->_compInfo->uris();
    // Remembered for _holderDone(), which uses it to tell a file of the cache from a temporary
    // one. It is set before the request, since _requestFile() may advance before it returns.
    machine->_jsonMetadataCrcValid = uris.fileCrcKnown;
    machine->_requestFile(ComponentInformationManager::_getFileCacheTag(machine->_compInfo->type, uris.fileCrc, false), uris.fileCrcKnown,
                          uris.fileCrc, uris.uri, machine->_jsonMetadataFileName);
}

void RequestMetaDataTypeStateMachine::_stateRequestMetaDataJsonFallback(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    // The first address gave a usable file. The fallback must not start then: _requestFile()
    // clears the name it is given, and the file would be lost.
    if (!machine->_jsonMetadataFileName.isEmpty()) {
        machine->advance();
        return;
    }
    qCDebug(ComponentInformationManagerLog) << machine->_logPrefix()
                                            << "RequestMetaDataTypeStateMachine::_stateRequestMetaDataJsonFallback: trying fallback download";
    const CompInfo::Uris& uris = machine->_compInfo->uris();
    // Replaces the flag of the first attempt, because the file now fetched is judged by the
    // fallback's own CRC. With the old value _holderDone() could remove a file of the cache.
    machine->_jsonMetadataCrcValid = uris.fileCrcFallbackKnown;
    machine->_requestFile(ComponentInformationManager::_getFileCacheTag(machine->_compInfo->type, uris.fileCrcFallback, false),
                          uris.fileCrcFallbackKnown, uris.fileCrcFallback, uris.uriFallback, machine->_jsonMetadataFileName);
}

void RequestMetaDataTypeStateMachine::_stateRequestTranslationJson(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    const CompInfo::Uris& uris = machine->_compInfo->uris();
    // Kept apart from the metadata file's flag: one of the two files may be in the cache while the
    // other is temporary. There is no fallback for translations.
    machine->_jsonTranslationCrcValid = uris.translationFileCrcKnown;
    machine->_requestFile(ComponentInformationManager::_getFileCacheTag(machine->_compInfo->type, uris.translationFileCrc, true),
                          uris.translationFileCrcKnown, uris.translationFileCrc, uris.translationUri, machine->_jsonTranslationFileName);
}

void RequestMetaDataTypeStateMachine::_stateRequestComplete(StateMachine* stateMachine)
{
    auto* machine = static_cast<RequestMetaDataTypeStateMachine*>(stateMachine);
    // A metadata file of up to the cap takes a long time to parse: off the GUI thread,
    // whether it was downloaded or came from the cache. The holder then takes the result.
    const COMP_METADATA_TYPE type = machine->_compInfo->type;
    const uint8_t compId = machine->_compInfo->compId;
    const QString fileName = machine->_jsonMetadataFileName;
    // The result lives in shared memory that the worker's function holds too. Reading can
    // therefore end after this machine is gone, which is why the destructor does not wait for it.
    auto read = std::make_shared<CompInfo::ContentPtr>();
    machine->_contentRead = read;
    // Both branches end in _takeContent(): here directly, otherwise through the finished signal of
    // _contentWorker.
    if (SteadyClock::isManual()) {
        // The clock is driven (hours of traffic replayed in seconds): read here, so that the
        // connection goes on at a moment of that clock, not whenever a worker thread ends.
        *read = CompInfo::readContent(type, compId, fileName);
        machine->_takeContent();
        return;
    }
    // Type, component and file name are copied into the function. The worker must not look at
    // _compInfo or the members, which belong to this object's thread.
    machine->_contentWorker.setFuture(
        QtConcurrent::run([type, compId, fileName, read]() { *read = CompInfo::readContent(type, compId, fileName); }));
}

void RequestMetaDataTypeStateMachine::_takeContent()
{
    // With nothing read there is nothing to hand over. The pointer is reset below, so the same
    // result is not taken twice.
    if (!_contentRead) {
        return;
    }
    // Held no longer than the holder needs it.
    const CompInfo::ContentPtr content = std::exchange(*_contentRead, nullptr);
    _contentRead.reset();
    // The holder may call back much later, as the parameter holder does after building in slices.
    // The guarded pointer turns the call into nothing if the machine was deleted in between.
    const QPointer<RequestMetaDataTypeStateMachine> self(this);
    _compInfo->setContent(_jsonMetadataFileName, content, _jsonTranslationFileName, [self]() {
        if (self) {
            self->_holderDone();
        }
    });
}

void RequestMetaDataTypeStateMachine::_holderDone()
{
    // Files with a known CRC belong to the cache; the others go once read.
    if (!_jsonMetadataCrcValid && !_jsonMetadataFileName.isEmpty()) {
        QFile::remove(_jsonMetadataFileName);
    }
    if (!_jsonTranslationCrcValid && !_jsonTranslationFileName.isEmpty()) {
        QFile::remove(_jsonTranslationFileName);
    }
    advance();
}

// Gets one file from the cache or over the network and leaves its path in outputFileName, empty on
// failure. It may advance before returning or long after, so callers do nothing after it.
void RequestMetaDataTypeStateMachine::_requestFile(const QString& cacheTag, bool crcValid, uint32_t crc, const QString& uri, QString& outputFileName)
{
    _currentCacheFileTag = cacheTag;
    // The address is kept until the download and its check are over, so outputFileName has to be a
    // member of this machine, never a local variable of a state.
    _currentFileName = &outputFileName;
    _currentFileValidCrc = crcValid;
    _currentFileCrc = crc;
    // An empty name is the sign of failure: the fallback state looks at it, and _holderDone()
    // finds nothing to remove.
    outputFileName.clear();

    // Without a main address the fallback and translation requests are skipped too, even when
    // those have an address of their own.
    if (_compInfo->uris().uri.isEmpty() || uri.isEmpty()) {
        qCDebug(ComponentInformationManagerLog) << _logPrefix() << "Skipping download. Component information not available for" << cacheTag;
        // Advancing can run the next state at once, which may overwrite the _current members. That
        // is why each of these branches returns directly after it.
        advance();
        return;
    }
    if (!uriSchemeAllowed(uri)) {
        qCWarning(ComponentInformationManagerLog) << _logPrefix() << "Skipping download. Only mftp, http and https addresses are fetched:" << uri;
        advance();
        return;
    }

    // The tag is built from the CRC, so without a known CRC it does not identify the content. The
    // cache is then neither asked here nor filled in _jsonWorkerFinished().
    if (crcValid) {
        const QString cached = _compMgr->fileCache().access(cacheTag);
        if (!cached.isEmpty() && QFileInfo(cached).size() > kMaxMetadataBytes) {
            // Left by an earlier version without the cap: fetched again instead.
            qCWarning(ComponentInformationManagerLog) << _logPrefix() << "Cached file larger than" << kMaxMetadataBytes << "bytes, not used" << cached;
        } else if (!cached.isEmpty()) {
            qCDebug(ComponentInformationManagerLog) << _logPrefix() << "Using cached file" << cached;
            outputFileName = cached;
            advance();
            return;
        }
    }

    qCDebug(ComponentInformationManagerLog) << _logPrefix() << "Downloading json" << uri;
    const QString folder = _downloadFolder();
    if (uriIsMAVLinkFTP(uri)) {
        FTPManager* ftp = _compMgr->vehicle()->ftpManager();
        connect(ftp, &FTPManager::downloadComplete, this, &RequestMetaDataTypeStateMachine::_ftpDownloadComplete);
        // With no download folder the transfer is not even started and the same failure branch is
        // taken.
        if (!folder.isEmpty() && ftp->download(uri, folder, kMaxMetadataBytes)) {
            _downloadStartTime.start();
            connect(ftp, &FTPManager::commandProgress, this, &RequestMetaDataTypeStateMachine::_ftpDownloadProgress);
        } else {
            qCWarning(ComponentInformationManagerLog) << _logPrefix() << "RequestMetaDataTypeStateMachine::_requestFile FTPManager::download returned failure";
            // The FTP manager belongs to the vehicle and outlives this request. Left connected,
            // the slot would answer to a later transfer and advance the machine at the wrong time.
            disconnect(ftp, &FTPManager::downloadComplete, this, &RequestMetaDataTypeStateMachine::_ftpDownloadComplete);
            advance();
        }
    } else {
        auto* download = new OrvFileDownload(std::chrono::seconds(2), this);
        download->setLimits(kMaxMetadataBytes, kHttpDeadline);
        connect(download, &OrvFileDownload::downloadComplete, this, &RequestMetaDataTypeStateMachine::_httpDownloadComplete);
        // One download object per file, gone once it has answered.
        connect(download, &OrvFileDownload::downloadComplete, download, &QObject::deleteLater);
        // Both connections are made before the start, so that even an early completion is seen.
        if (download->download(uri, false)) {
            _downloadStartTime.start();
        } else {
            qCWarning(ComponentInformationManagerLog) << _logPrefix() << "RequestMetaDataTypeStateMachine::_requestFile OrvFileDownload::download returned failure";
            disconnect(download, &OrvFileDownload::downloadComplete, this, &RequestMetaDataTypeStateMachine::_httpDownloadComplete);
            // No completion is awaited after a refused start, so the object is released here
            // instead of by the connection above.
            download->deleteLater();
            advance();
        }
    }
}

void RequestMetaDataTypeStateMachine::_ftpDownloadProgress(float progress)
{
    const double elapsedSecs = static_cast<double>(_downloadStartTime.elapsed()) / 1000.0;
    // Total time is estimated from the share done so far. After 2 s a progress of 0.1 means 20 s
    // and goes on; 0.02 means 100 s and is cancelled. Without any progress the estimate is
    // infinite, which also avoids dividing by zero.
    const double estimatedSecs = progress > 0 ? elapsedSecs / static_cast<double>(progress) : std::numeric_limits<double>::infinity();
    // The first second is left out, since an estimate from so short a time says little.
    if (elapsedSecs > 1.0 && estimatedSecs > 30.0) {
        qCDebug(ComponentInformationManagerLog) << _logPrefix() << "Slow download. Aborting at duration" << QString::number(elapsedSecs, 'g', 2)
                                                << "sec due to estimated completion time of" << QString::number(estimatedSecs, 'g', 2) << "sec";
        // Only cancels; the machine is moved on by _ftpDownloadComplete(), not here, so that it
        // does not advance twice.
        _compMgr->vehicle()->ftpManager()->cancel();
    }
}

void RequestMetaDataTypeStateMachine::_ftpDownloadComplete(const QString& file, const QString& errorMsg)
{
    qCDebug(ComponentInformationManagerLog) << _logPrefix() << "RequestMetaDataTypeStateMachine::_ftpDownloadComplete fileName:errorMsg" << file << errorMsg;
    FTPManager* ftp = _compMgr->vehicle()->ftpManager();
    // Undone before anything else happens, because the next file connects again. A second
    // connection would call this slot twice for one download.
    disconnect(ftp, &FTPManager::downloadComplete, this, &RequestMetaDataTypeStateMachine::_ftpDownloadComplete);
    disconnect(ftp, &FTPManager::commandProgress, this, &RequestMetaDataTypeStateMachine::_ftpDownloadProgress);
    if (errorMsg.isEmpty() && _currentFileName) {
        // Advancing is left to _jsonWorkerFinished(), once the file has been checked.
        _downloadCompleteJsonWorker(file);
        return;
    }
    advance();
}

void RequestMetaDataTypeStateMachine::_httpDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    qCDebug(ComponentInformationManagerLog) << _logPrefix() << "RequestMetaDataTypeStateMachine::_httpDownloadComplete remoteFile:localFile:errorMsg"
                                            << remoteFile << localFile << errorMsg;
    // sender() is the download object only when called through its signal; the cast gives null
    // otherwise and the step is skipped.
    if (auto* download = qobject_cast<OrvFileDownload*>(sender())) {
        disconnect(download, &OrvFileDownload::downloadComplete, this, &RequestMetaDataTypeStateMachine::_httpDownloadComplete);
    }
    if (errorMsg.isEmpty() && _currentFileName) {
        // The file joins those fetched over MAVLink FTP in this machine's own folder, which
        // goes with the machine; the download's folder is then empty and goes with the
        // download.
        QString file = localFile;
        const QString folder = _downloadFolder();
        if (!folder.isEmpty()) {
            const QString moved = QDir(folder).absoluteFilePath(QFileInfo(localFile).fileName());
            // QFile::rename() does not overwrite, so a file of the same name left from an earlier
            // download has to go first.
            QFile::remove(moved);
            if (QFile::rename(localFile, moved)) {
                file = moved;
            }
        }
        _downloadCompleteJsonWorker(file);
        return;
    }
    advance();
}

namespace {

// Checksums a file in blocks of 16 KiB, so its size does not matter for memory. A file that cannot
// be opened gives 0, the same as an empty one.
uint32_t fileCrc32(const QString& fileName)
{
    QFile file(fileName);
    uint32_t crc = 0;
    if (file.open(QIODevice::ReadOnly)) {
        char buffer[16384];
        qint64 count = 0;
        while ((count = file.read(buffer, sizeof(buffer))) > 0) {
            // Each block continues from the checksum of the one before: a file of 40000 bytes
            // takes three rounds of 16384, 16384 and 7232 bytes.
            crc = Orv::crc32(reinterpret_cast<const unsigned char*>(buffer), static_cast<unsigned>(count), crc);
        }
    }
    return crc;
}

} // namespace

namespace {

// Runs on a worker thread: only files and values, nothing of the machine. Gives the
// file to use (inflated where it came compressed) or an empty text, and @p reason.
QString prepareDownloadedFile(const QString& jsonFileName, const QString& inflatedFileName, bool crcValid, uint32_t expectedCrc,
                              QString* reason)
{
    // PX4 announces the CRC of a compressed file as served for the files the general
    // metadata lists, and of the plain content for the general metadata itself: a
    // download matches when either does.
    bool crcMatches = !crcValid || fileCrc32(jsonFileName) == expectedCrc;

    // Stays the downloaded file itself unless it has to be inflated; from then on it names the
    // file to check and return.
    QString outputFileName = jsonFileName;
    if (jsonFileName.endsWith(QLatin1String(".lzma"), Qt::CaseInsensitive) || jsonFileName.endsWith(QLatin1String(".xz"), Qt::CaseInsensitive)) {
        outputFileName = inflatedFileName;
        // The cap applies to the inflated size, since a small compressed file can grow to many
        // times its length.
        const bool inflated = OrvLZMA::inflateLZMAFile(jsonFileName, outputFileName, RequestMetaDataTypeStateMachine::kMaxMetadataBytes);
        // The compressed file is of no more use, whether inflating worked or not; its checksum was
        // already taken above.
        QFile::remove(jsonFileName);
        if (!inflated) {
            *reason = QStringLiteral("Inflate of compressed json failed");
            return QString();
        }
        // The inflated content is hashed only if the compressed file did not match. Without an
        // announced CRC crcMatches is already true, and nothing is read.
        crcMatches = crcMatches || fileCrc32(outputFileName) == expectedCrc;
    } else if (QFileInfo(jsonFileName).size() > RequestMetaDataTypeStateMachine::kMaxMetadataBytes) {
        // Both transports hold a download to the cap; past it a file is not taken, whatever brought it.
        *reason = QStringLiteral("Downloaded file larger than %1 bytes, discarded").arg(RequestMetaDataTypeStateMachine::kMaxMetadataBytes);
        // Each refusal removes the file it refuses and returns an empty name, which makes the
        // machine try the fallback address if this was the first metadata file.
        QFile::remove(jsonFileName);
        return QString();
    }
    if (crcValid && !crcMatches) {
        // A file that is not the one announced is neither used nor cached, so a cut or
        // damaged download is not served again on every later connection.
        *reason = QStringLiteral("Downloaded file does not match its CRC, discarded");
        QFile::remove(outputFileName);
        return QString();
    }
    return outputFileName;
}

} // namespace

void RequestMetaDataTypeStateMachine::_downloadCompleteJsonWorker(const QString& jsonFileName)
{
    // Inflating and checking a file the vehicle chose take time: off the GUI thread,
    // so the station keeps answering the vehicle while they run.
    const QString inflatedFileName = QDir(_downloadFolder()).absoluteFilePath(_currentCacheFileTag);
    // Copied on this thread, because the worker's function must not read members of the machine.
    const bool crcValid = _currentFileValidCrc;
    const uint32_t crc = _currentFileCrc;
    const QString prefix = _logPrefix();
    const QString tag = _currentCacheFileTag;
    // The watcher reports the end on this object's thread, where _jsonWorkerFinished() carries on.
    // The reason for a refusal is logged by the worker itself, as only the file name is returned.
    _jsonWorker.setFuture(QtConcurrent::run([jsonFileName, inflatedFileName, crcValid, crc, prefix, tag]() {
        QString reason;
        const QString result = prepareDownloadedFile(jsonFileName, inflatedFileName, crcValid, crc, &reason);
        if (!reason.isEmpty()) {
            qCWarning(ComponentInformationManagerLog) << prefix << reason << tag;
        }
        return result;
    }));
}

void RequestMetaDataTypeStateMachine::_jsonWorkerFinished()
{
    QString outputFileName = _jsonWorker.result();
    // Only a file checked against its CRC enters the cache. insert() moves it out of the download
    // folder and gives the path there, or an empty one on failure. A file without a CRC stays
    // where it is until _holderDone() removes it.
    if (_currentFileValidCrc && !outputFileName.isEmpty()) {
        outputFileName = _compMgr->fileCache().insert(_currentCacheFileTag, outputFileName);
    }
    // Fills the member that _requestFile() was given. It has to be set before advancing, because
    // the next state reads it to decide whether the fallback is needed.
    if (_currentFileName) {
        *_currentFileName = outputFileName;
    }
    advance();
}
