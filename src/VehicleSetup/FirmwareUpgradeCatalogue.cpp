// The firmware catalogue of the upgrade controller: per board id, the address of each
// firmware a user can choose, and the lookup of the current PX4 release names.

#include "FirmwareUpgradeController.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FirmwareImage.h"
#include "FirmwareUpgradeHost.h"
#include "OrvFileDownload.h"

namespace {
// One line of the catalogue, expanded by _initFirmwareHash into three addresses, one for each
// build type.
struct BoardRow {
    int         boardId;
    // Chooses which of the host's two build servers is put in front of the path.
    bool        aerocore;
    const char* path;   ///< "%1" is the build type's directory
};

// Boards with the three PX4 builds (stable, beta, developer).
const BoardRow kPx4Boards[] = {
    { 9, false, "/Firmware/%1/px4fmu-v2_default.px4" },
    { 11, false, "/Firmware/%1/px4fmu-v4_default.px4" },
    { 12, false, "/Firmware/%1/crazyflie_default.px4" },
    { 13, false, "/Firmware/%1/px4fmu-v4pro_default.px4" },
    { 20, false, "/Firmware/%1/uvify_core_default.px4" },
    { 28, false, "/Firmware/%1/nxp_fmuk66-v3_default.px4" },
    { 33, false, "/Firmware/%1/auav-x21_default.px4" },
    { 42, false, "/Firmware/%1/omnibus_f4sd_default.px4" },
    { 50, false, "/Firmware/%1/px4fmu-v5_default.px4" },
    { 64, false, "/Firmware/%1/tap-v1_default.px4" },
    { 65, false, "/Firmware/%1/asc-v1_default.px4" },
    { 88, false, "/Firmware/%1/mindpx-v2_default.px4" },
    { 98, true, "/PX4/%1/aerocore_default.px4" },
    { 123, false, "/Firmware/%1/holybro_kakutef7_default.px4" },
    { 139, false, "/Firmware/%1/holybro_durandal-v1_default.px4" },
    { 255, false, "/Firmware/%1/px4fmu-v3_default.px4" },
    { 41775, false, "/Firmware/%1/modalai_fc-v1_default.px4" },
};
} // namespace

// Fills the catalogue once, as a map from board id to a table of firmware identity and address.
// _singleFirmwareURL has to be set beforehand, because its value is copied into the table.
void FirmwareUpgradeController::_initFirmwareHash()
{
    // A filled catalogue is kept, so repeated calls do no work and do not pick up changed server
    // addresses.
    if (!_rgFirmwareHashes.isEmpty()) {
        return;
    }
    FirmwareUpgradeHost* host = firmwareUpgradeHost();
    const QString px4Server = host->px4BuildServer();
    const QString aerocoreServer = host->aerocoreBuildServer();

    // The second member is the directory name on the server; developer builds are found under
    // "master".
    const QList<QPair<FirmwareBuildType_t, QString>> buildTypes = {
        { StableFirmware, QStringLiteral("stable") },
        { BetaFirmware, QStringLiteral("beta") },
        { DeveloperFirmware, QStringLiteral("master") },
    };
    for (const BoardRow& row : kPx4Boards) {
        // operator[] creates the empty table on first use, and the reference lets the inner loop
        // add all three builds to it.
        FirmwareToUrlElement_t& table = _rgFirmwareHashes[row.boardId];
        for (const auto& buildType : buildTypes) {
            // Board 9 with the beta build becomes the PX4 server followed by
            // "/Firmware/beta/px4fmu-v2_default.px4". arg() is applied to the path alone, so a
            // percent sign in the server address is left untouched.
            table.insert(FirmwareIdentifier(AutoPilotStackPX4, buildType.first, DefaultVehicleFirmware),
                         (row.aerocore ? aerocoreServer : px4Server) + QString::fromLatin1(row.path).arg(buildType.second));
        }
    }
    // A fourth entry for board 64, next to its three regular builds. The address is empty when the
    // host defines no single firmware, which _getFirmwareFile tests for separately.
    _rgFirmwareHashes[64].insert(FirmwareIdentifier(SingleFirmwareMode, StableFirmware, DefaultVehicleFirmware), _singleFirmwareURL);
    // Boards 6 and 78 are not in the table above, so each gets just this one stable entry and a
    // request for a beta or developer build finds nothing.
    _rgFirmwareHashes[6].insert(FirmwareIdentifier(PX4FlowPX4, StableFirmware, DefaultVehicleFirmware),
                                px4Server + QStringLiteral("/Flow/master/px4flow.px4"));
    _rgFirmwareHashes[78].insert(FirmwareIdentifier(ThreeDRRadio, StableFirmware, DefaultVehicleFirmware),
                                 px4Server + QStringLiteral("/SiK/stable/radio~hm_trp.ihx"));
}

// Copies the board's table into _rgFirmwareDynamic and returns a pointer to that member. The
// pointer is never null, but the next call replaces the content behind it, so it must not be kept.
FirmwareUpgradeController::FirmwareToUrlElement_t* FirmwareUpgradeController::_firmwareHashForBoardId(int boardId)
{
    _rgFirmwareDynamic.clear();
    // constFind does not insert, so asking for an unknown board leaves the catalogue unchanged and
    // yields an empty table.
    const auto it = _rgFirmwareHashes.constFind(boardId);
    if (it != _rgFirmwareHashes.constEnd()) {
        _rgFirmwareDynamic = it.value();
    }
    return &_rgFirmwareDynamic;
}

// Returns an empty string when the board or the identity is unknown. It goes through the shared
// table and so overwrites what an earlier lookup pointed to.
QString FirmwareUpgradeController::firmwareUrlFor(int boardId, const FirmwareIdentifier& identity)
{
    return _firmwareHashForBoardId(boardId)->value(identity);
}

// Asks for the release list in the background. The result only feeds the displayed version names,
// so failures are logged and do not cancel an upgrade.
void FirmwareUpgradeController::_determinePX4StableVersion()
{
    const QString address = firmwareUpgradeHost()->releaseListServer() + QStringLiteral("/repos/PX4/Firmware/releases");
    if (!downloadAddressAllowed(address)) {
        qCWarning(FirmwareUpgradeLog) << "PX4 releases github download failed" << "refused an insecure address" << address;
        return;
    }
    OrvFileDownload* download = _newDownload();
    connect(download, &OrvFileDownload::downloadComplete, this, &FirmwareUpgradeController::_px4ReleasesGithubDownloadComplete);
    download->download(address);
}

// Takes the name of the first full release and of the first prerelease in the order of the list;
// no dates or version numbers are compared.
void FirmwareUpgradeController::_px4ReleasesGithubDownloadComplete(QString remoteFile, QString localFile, QString errorMsg)
{
    Q_UNUSED(remoteFile)
    if (!errorMsg.isEmpty()) {
        qCWarning(FirmwareUpgradeLog) << "PX4 releases github download failed" << errorMsg;
        return;
    }

    QFile jsonFile(localFile);
    if (!jsonFile.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qCWarning(FirmwareUpgradeLog) << "Unable to open github px4 releases json file" << localFile << jsonFile.errorString();
        return;
    }
    const QByteArray bytes = jsonFile.readAll();
    jsonFile.close();

    QJsonParseError jsonParseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &jsonParseError);
    if (jsonParseError.error != QJsonParseError::NoError) {
        qCWarning(FirmwareUpgradeLog) << "Unable to open px4 releases json document" << localFile << jsonParseError.errorString();
        return;
    }
    // Valid JSON of another shape, such as an object, is refused here because the scan needs a
    // list.
    if (!doc.isArray()) {
        qCWarning(FirmwareUpgradeLog) << "px4 releases json document is not an array" << localFile;
        return;
    }

    const QJsonArray releases = doc.array();
    bool foundStable = false;
    bool foundBeta = false;
    // Stops once both are found. For prerelease A, prerelease B, release C, release D, the beta is
    // A, the stable version is C, and D is never looked at.
    for (int i = 0; i < releases.count() && (!foundStable || !foundBeta); ++i) {
        const QJsonObject release = releases[i].toObject();
        // An entry without this field reads as false and counts as a full release.
        const bool prerelease = release[QStringLiteral("prerelease")].toBool();
        if (!foundStable && !prerelease) {
            _px4StableVersion = release[QStringLiteral("name")].toString();
            emit px4StableVersionChanged(_px4StableVersion);
            qCDebug(FirmwareUpgradeLog) << "Found px4 stable version" << _px4StableVersion;
            foundStable = true;
        } else if (!foundBeta && prerelease) {
            _px4BetaVersion = release[QStringLiteral("name")].toString();
            emit px4BetaVersionChanged(_px4BetaVersion);
            qCDebug(FirmwareUpgradeLog) << "Found px4 beta version" << _px4BetaVersion;
            foundBeta = true;
        }
    }
    // The version that was not found keeps its previous value and no change signal is sent for it.
    if (!foundStable) {
        qCDebug(FirmwareUpgradeLog) << "Unable to find px4 stable version" << localFile;
    }
    if (!foundBeta) {
        qCDebug(FirmwareUpgradeLog) << "Unable to find px4 beta version" << localFile;
    }
}
