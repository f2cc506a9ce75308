// Firmware upgrade end to end: the board scan and flashing on the upgrade thread against the
// fake bootloader on a pty pair, and the page's controller with its catalogue served by a
// loopback HTTP server, over a real link manager.

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "FirmwareImage.h"
#include "FirmwareTestSupport.h"
#include "FirmwareUpgradeController.h"
#include "FirmwareUpgradeHost.h"
#include "OrvFileDownload.h"
#include "PX4FirmwareUpgradeThread.h"
#include "VehicleTestSupport.h"

using namespace firmwaretest;
using FUC = FirmwareUpgradeController;

namespace {

// The page around the controller: its log and progress bar, and every signal counted.
struct Page {
    // The spies are connected in the member initialisers, before the body hands over the log and
    // the progress bar, so a signal sent during that setup is counted too.
    explicit Page(FUC& c)
        : controller(c)
        , errors(&c, &FUC::error)
        , completes(&c, &FUC::flashComplete)
        , bootloaders(&c, &FUC::bootloaderFound)
        , boards(&c, &FUC::boardFound)
        , noBoards(&c, &FUC::noBoardFound)
    {
        c.setStatusLog(&log);
        c.setProgressBar(&progress);
    }
    // True after the first signal of either kind, and it stays true because the counts are never
    // reset. A test waits on this and then checks which of the two outcomes came.
    bool finished() const { return errors.count() + completes.count() > 0; }
    // Counts the log lines that contain the text anywhere, case sensitively. "Upgrade complete" is
    // therefore found inside its font tag, and "Board ID: 50" would also match a line with 501.
    int linesWith(const QString& text) const { return log.lines.filter(text).count(); }

    FUC& controller;
    StatusLogItem log;
    ProgressBarItem progress;
    QSignalSpy errors;
    QSignalSpy completes;
    QSignalSpy bootloaders;
    QSignalSpy boards;
    QSignalSpy noBoards;
};

} // namespace

// Qt Test calls initTestCase first and then runs the other private slots in order. A slot ending
// in _data fills the table for the slot of the same name, which runs once per row. Tests build
// their own bench, fake and controller; through this object they share just _dir and _probe.
class FirmwareUpgradeTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanFindsANewlyPluggedBoard();
    void boardPresentAtStartIsNotContacted();
    void failedEraseIsNoCompletion();
    void radioCommandMode_data();
    void radioCommandMode();
    void catalogue_data();
    void catalogue();
    void downloadAddresses_data();
    void downloadAddresses();
    void releaseNames_data();
    void releaseNames();
    void catalogueFirmwareFlashes();
    void refusedFirmware_data();
    void refusedFirmware();
    void requestsThatCannotBeMet_data();
    void requestsThatCannotBeMet();
    void chosenFileBeforeTheBootloaderIsKept();
    void radioPluggedInIsFlashedWithoutAsking();
    void cancelGivesTheLinksBack();

private:
    // A controller whose scan saw no board, then the fake plugged in; waits for its bootloader.
    bool reachBootloader(Page& page, PortBench& bench, const FirmwareUpgradePort& port)
    {
        // The fake must stay unplugged until the scan has reported an empty bench. A board that is
        // there from the start is reported but not contacted, as boardPresentAtStartIsNotContacted
        // shows, so the wait for its bootloader would run out.
        page.controller.startBoardSearch();
        if (!QTest::qWaitFor([&] { return page.noBoards.count() > 0; }, 5000)) {
            return false;
        }
        bench.plug(port);
        // An error ends the wait early instead of using up the 10 seconds, and the second
        // condition then turns that case into false: with no bootloader and one error, the wait
        // succeeds but the result does not.
        return QTest::qWaitFor([&] { return page.bootloaders.count() > 0 || page.errors.count() > 0; }, 10000)
               && page.bootloaders.count() > 0;
    }

    // Whether a new link may connect now.
    bool linksAccepted(VehicleFixture& fixture)
    {
        // The counter is raised before use, giving probe1, probe2 and so on, so no two probes of a
        // run have the same name.
        auto* config = new UDPConfiguration(QStringLiteral("probe%1").arg(++_probe));
        config->setDynamic(true);
        // A port of its own: other tests of the run may hold the station's usual one.
        config->setLocalPort(0);
        // UDP needs no peer to open a socket, so nothing has to listen on port 9. The probe asks
        // whether the link manager lets a link up, not whether anyone answers.
        config->addHost(QStringLiteral("127.0.0.1"), 9);
        QSharedPointer<LinkConfiguration> shared = fixture.linkManager.addConfiguration(config);
        LinkInterface* link = fixture.linkManager.createConnectedLink(shared);
        // A refusal can show as a null link or as one that does not connect within a second; both
        // give false.
        const bool connected = link && QTest::qWaitFor([link] { return link->isConnected(); }, 1000);
        // The probe link is taken down even if it never connected, so that it cannot linger into
        // the next probe or the rest of the test. The result was stored beforehand, and link is
        // not used again.
        if (link) {
            fixture.linkManager.disconnectLink(link);
        }
        return connected;
    }

    // Handed to each fake as its folder and used for the firmware files the tests write. It lasts
    // for the whole run, so the tests use different file names in it; it is deleted with the test
    // object.
    QTemporaryDir _dir;
    int _probe = 0;
};

void FirmwareUpgradeTest::initTestCase()
{
    // Set on the class before any test creates a thread controller, so the value holds for each
    // one created later.
    PX4FirmwareUpgradeThreadController::setRadioSettleMs(50);
}

void FirmwareUpgradeTest::scanFindsANewlyPluggedBoard()
{
    PortBench bench;
    FakeBootloader fake;
    // The three values come back in the foundBootloader check at the end. 2097152 bytes are 2 MiB,
    // or 2 * 1024 * 1024.
    QVERIFY(fake.start({ "--board-id", "50", "--rev", "5", "--flash", "2097152" }, _dir.path()));

    PX4FirmwareUpgradeThreadController thread;
    QSignalSpy noBoard(&thread, &PX4FirmwareUpgradeThreadController::noBoardFound);
    QSignalSpy found(&thread, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy bootloader(&thread, &PX4FirmwareUpgradeThreadController::foundBootloader);
    thread.startFindBoardLoop();
    QTRY_COMPARE(noBoard.count(), 1);
    // QTRY_COMPARE returns as soon as the count is 1, so a repeated signal would show only after a
    // further wait that leaves time for more polls.
    QTest::qWait(300);
    QCOMPARE(noBoard.count(), 1); // later empty polls say nothing

    bench.plug(fake.port());
    QTRY_COMPARE_WITH_TIMEOUT(bootloader.count(), 1, 5000);
    QCOMPARE(found.count(), 1);
    // The first argument tells whether the board was there when the scan began: false here, true
    // for the first find in boardPresentAtStartIsNotContacted.
    QCOMPARE(found.first().at(0).toBool(), false);
    QCOMPARE(found.first().at(1).value<FirmwareUpgradePort>().systemLocation, fake.portPath());
    // The arguments come in the order bootloader revision, board id, flash size.
    QCOMPARE(bootloader.first(), QList<QVariant>({ 5, 50, 2097152 }));
}

// A board found on the first scan is announced and then left alone; taking it out and plugging it
// in again makes it count as new, and only then is its bootloader asked.
void FirmwareUpgradeTest::boardPresentAtStartIsNotContacted()
{
    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({}, _dir.path()));
    bench.plug(fake.port());

    PX4FirmwareUpgradeThreadController thread;
    QSignalSpy found(&thread, &PX4FirmwareUpgradeThreadController::foundBoard);
    QSignalSpy gone(&thread, &PX4FirmwareUpgradeThreadController::boardGone);
    QSignalSpy bootloader(&thread, &PX4FirmwareUpgradeThreadController::foundBootloader);
    thread.startFindBoardLoop();
    QTRY_COMPARE(found.count(), 1);
    QCOMPARE(found.first().at(0).toBool(), true);
    QTest::qWait(400);
    // The whole log is compared, not searched, so a single command logged during the 400 ms wait
    // fails the test.
    QCOMPARE(fake.log(), QStringList({ "READY" }));

    bench.unplug();
    // The removal has to be noticed before the port returns. The scan polls, so an unplug and a
    // plug between two polls could pass unseen, and the board would never become a new one.
    QTRY_COMPARE(gone.count(), 1);
    bench.plug(fake.port());
    QTRY_COMPARE_WITH_TIMEOUT(bootloader.count(), 1, 5000);
    // The spy keeps adding up: one find at the start and one after plugging in again, so the last
    // entry is the one to look at.
    QCOMPARE(found.count(), 2);
    QCOMPARE(found.last().at(0).toBool(), false);
}

void FirmwareUpgradeTest::failedEraseIsNoCompletion()
{
    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--fault", "erase-fail" }, _dir.path()));
    const QString path = _dir.filePath(QStringLiteral("erase.px4"));
    QVERIFY(writeFile(path, px4Document(patternImage(300))));
    FirmwareImage image;
    // The second argument is the board id the image must be built for; the document made without
    // options has to load for board 9 before the test can go on.
    QVERIFY(image.load(path, 9));

    PX4FirmwareUpgradeThreadController thread;
    QSignalSpy noBoard(&thread, &PX4FirmwareUpgradeThreadController::noBoardFound);
    QSignalSpy bootloader(&thread, &PX4FirmwareUpgradeThreadController::foundBootloader);
    QSignalSpy error(&thread, &PX4FirmwareUpgradeThreadController::error);
    QSignalSpy complete(&thread, &PX4FirmwareUpgradeThreadController::flashComplete);
    thread.startFindBoardLoop();
    QTRY_COMPARE(noBoard.count(), 1);
    bench.plug(fake.port());
    QTRY_COMPARE_WITH_TIMEOUT(bootloader.count(), 1, 5000);

    // The thread gets a pointer to the local image. The image is declared before the thread
    // controller and so is destroyed after it; keep that order, as flashing runs on the other
    // thread.
    thread.flash(&image);
    QTRY_COMPARE_WITH_TIMEOUT(error.count(), 1, 5000);
    // Only the start is compared, since the reason for the failure follows the colon.
    QVERIFY(error.first().at(0).toString().startsWith(QStringLiteral("Board erase failed: ")));
    // The board goes back to what it ran, and nothing claims success.
    QTRY_VERIFY(fake.log().contains(QStringLiteral("BOOT")));
    // Leaves time for a late flashComplete, which would otherwise arrive after the count was
    // checked.
    QTest::qWait(300);
    QCOMPARE(complete.count(), 0);
    // A failed erase must stop the sequence, so not one programming command may follow it.
    QVERIFY(fake.log().filter(QStringLiteral("PROG")).isEmpty());
}

void FirmwareUpgradeTest::radioCommandMode_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("error");
    // An empty error column marks the row that is expected to succeed, and radioCommandMode
    // branches on it.
    QTest::newRow("radio answers OK") << "none" << "";
    QTest::newRow("radio answers without OK") << "no-ok" << "Unable to put radio into command mode";
}

void FirmwareUpgradeTest::radioCommandMode()
{
    QFETCH(QString, fault);
    QFETCH(QString, error);
    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--mode", "radio-at", "--board-id", "78", "--fault", fault }, _dir.path()));

    PX4FirmwareUpgradeThreadController thread;
    QSignalSpy noBoard(&thread, &PX4FirmwareUpgradeThreadController::noBoardFound);
    QSignalSpy bootloader(&thread, &PX4FirmwareUpgradeThreadController::foundBootloader);
    QSignalSpy errors(&thread, &PX4FirmwareUpgradeThreadController::error);
    QSignalSpy status(&thread, &PX4FirmwareUpgradeThreadController::status);
    thread.startFindBoardLoop();
    QTRY_COMPARE(noBoard.count(), 1);
    bench.plug(fake.port(1, QStringLiteral("SiK Radio")));
    // Waits for whichever outcome comes first, so a row that gets the wrong one fails at once
    // instead of after 15 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(bootloader.count() + errors.count() > 0, 15000);

    QCOMPARE(status.first().at(0).toString(), QStringLiteral("Putting radio into command mode"));
    QVERIFY(fake.log().contains(QStringLiteral("AT +++")));
    if (error.isEmpty()) {
        QCOMPARE(errors.count(), 0);
        QVERIFY(fake.log().contains(QStringLiteral("AT&UPDATE")));
        // Same argument order as for a flight board, but for a radio only the board id is filled:
        // revision and flash size are 0. The wait and the empty error list together guarantee an
        // entry, so first() is valid.
        QCOMPARE(bootloader.first(), QList<QVariant>({ 0, 78, 0 }));
    } else {
        QCOMPARE(errors.first().at(0).toString(), error);
        // Without the OK the upgrade has to stop before the update command is sent.
        QVERIFY(!fake.log().contains(QStringLiteral("AT&UPDATE")));
    }
}

void FirmwareUpgradeTest::catalogue_data()
{
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("stack");
    QTest::addColumn<int>("build");
    QTest::addColumn<int>("vehicle");
    QTest::addColumn<QString>("path");   // after the server; "-" for none

    // The columns are declared as int and Qt Test checks the type of each streamed value, so the
    // enum values are converted here and by int(...) in the rows; catalogue() casts them back.
    const int px4 = FUC::AutoPilotStackPX4, def = FUC::DefaultVehicleFirmware;
    QTest::newRow("9 stable") << 9 << px4 << int(FUC::StableFirmware) << def << "/Firmware/stable/px4fmu-v2_default.px4";
    QTest::newRow("255 stable") << 255 << px4 << int(FUC::StableFirmware) << def << "/Firmware/stable/px4fmu-v3_default.px4";
    // The build type picks the folder: stable and beta keep their names, while the developer build
    // is looked up in master.
    QTest::newRow("9 developer") << 9 << px4 << int(FUC::DeveloperFirmware) << def << "/Firmware/master/px4fmu-v2_default.px4";
    QTest::newRow("11 beta") << 11 << px4 << int(FUC::BetaFirmware) << def << "/Firmware/beta/px4fmu-v4_default.px4";
    QTest::newRow("13 beta") << 13 << px4 << int(FUC::BetaFirmware) << def << "/Firmware/beta/px4fmu-v4pro_default.px4";
    QTest::newRow("33 beta") << 33 << px4 << int(FUC::BetaFirmware) << def << "/Firmware/beta/auav-x21_default.px4";
    // The path has a different root than the other boards' rows, but the expected address still
    // begins with the host's server, which catalogue() puts in front.
    QTest::newRow("98 on its own server") << 98 << px4 << int(FUC::StableFirmware) << def << "/aerocore/PX4/stable/aerocore_default.px4";
    QTest::newRow("41775 developer") << 41775 << px4 << int(FUC::DeveloperFirmware) << def << "/Firmware/master/modalai_fc-v1_default.px4";
    // Asks for the stable build and still expects the master folder.
    QTest::newRow("flow camera") << 6 << int(FUC::PX4FlowPX4) << int(FUC::StableFirmware) << def << "/Flow/master/px4flow.px4";
    QTest::newRow("radio") << 78 << int(FUC::ThreeDRRadio) << int(FUC::StableFirmware) << def << "/SiK/stable/radio~hm_trp.ihx";
    // The path "single" stands for the host's singleUrl. Board 64 gets that address in single
    // firmware mode and board 9 in the next row gets none.
    QTest::newRow("single firmware on 64") << 64 << int(FUC::SingleFirmwareMode) << int(FUC::StableFirmware) << def << "single";
    QTest::newRow("single firmware elsewhere") << 9 << int(FUC::SingleFirmwareMode) << int(FUC::StableFirmware) << def << "-";
    QTest::newRow("copter build") << 9 << px4 << int(FUC::StableFirmware) << int(FUC::CopterFirmware) << "-";
    QTest::newRow("custom build") << 9 << px4 << int(FUC::CustomFirmware) << def << "-";
    // A board that is not in the catalogue yields an empty address, as do the copter and custom
    // builds above.
    QTest::newRow("unknown board") << 1234 << px4 << int(FUC::StableFirmware) << def << "-";
}

void FirmwareUpgradeTest::catalogue()
{
    QFETCH(int, board);
    QFETCH(int, stack);
    QFETCH(int, build);
    QFETCH(int, vehicle);
    QFETCH(QString, path);
    VehicleFixture fixture;
    // The controller takes no arguments, yet its addresses are built from this host's fields. The
    // host must therefore exist before the controller and outlive it; the other tests that create
    // a controller declare them in the same order.
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    host.singleUrl = QStringLiteral("https://vendor.example/one.px4");
    FUC controller;
    const QString url = controller.firmwareUrlFor(board, FUC::FirmwareIdentifier(static_cast<FUC::AutoPilotStackType_t>(stack),
                                                                                  static_cast<FUC::FirmwareBuildType_t>(build),
                                                                                  static_cast<FUC::FirmwareVehicleType_t>(vehicle)));
    if (path == QLatin1String("-")) {
        QVERIFY(url.isEmpty());
    } else if (path == QLatin1String("single")) {
        QCOMPARE(url, host.singleUrl);
    } else {
        QCOMPARE(url, host.server + path);
    }
}

void FirmwareUpgradeTest::downloadAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://builds.example/Firmware/stable/x.px4" << true;
    QTest::newRow("local file") << "/home/pilot/firmware.px4" << true;
    QTest::newRow("http on loopback") << "http://127.0.0.1:8080/x.px4" << true;
    QTest::newRow("http to localhost") << "http://localhost/x.px4" << true;
    QTest::newRow("http elsewhere") << "http://builds.example/x.px4" << false;
    QTest::newRow("http to a private address") << "http://10.1.2.3/x.px4" << false;
}

void FirmwareUpgradeTest::downloadAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    // A static check on the text of the address, so this test needs no host, fixture or
    // controller.
    QCOMPARE(FUC::downloadAddressAllowed(address), allowed);
}

void FirmwareUpgradeTest::releaseNames_data()
{
    QTest::addColumn<QByteArray>("releases");
    QTest::addColumn<QString>("stable");
    QTest::addColumn<QString>("beta");
    // The first entry of each kind wins: v1.15.4 is the first that is no prerelease, so v1.15.3
    // after it is ignored.
    QTest::newRow("beta first") << QByteArray(R"([{"name":"v1.16.0-beta1","prerelease":true},{"name":"v1.15.4","prerelease":false},)"
                                              R"({"name":"v1.15.3","prerelease":false}])")
                                << "v1.15.4" << "v1.16.0-beta1";
    // A missing prerelease field counts as false, so the first entry is the stable one and the
    // beta name stays empty.
    QTest::newRow("no prerelease") << QByteArray(R"([{"name":"v1.15.4"},{"name":"v1.15.3"}])") << "v1.15.4" << "";
    // The nameless release still counts as the first stable one and gives an empty name, and the
    // beta after it is found all the same.
    QTest::newRow("release without a name") << QByteArray(R"([{"prerelease":false},{"name":"b","prerelease":true}])") << "" << "b";
}

void FirmwareUpgradeTest::releaseNames()
{
    QFETCH(QByteArray, releases);
    QFETCH(QString, stable);
    QFETCH(QString, beta);
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    HttpServer server;
    server.set(QStringLiteral("/repos/PX4/Firmware/releases"), releases);
    // The answer and the address have to be in place before the controller is created, because it
    // fetches the release list by itself, with no call from the test.
    host.server = server.base();

    FUC controller;
    // Connecting after construction is early enough: the HTTP reply needs the event loop, which
    // first runs in the wait below. The signal is expected once even in the row whose stable name
    // is empty.
    QSignalSpy stableSpy(&controller, &FUC::px4StableVersionChanged);
    QTRY_COMPARE(stableSpy.count(), 1);
    // The wait above covers the stable name only; this pause gives the beta name time to be set as
    // well.
    QTest::qWait(50);
    QCOMPARE(controller.px4StableVersion(), stable);
    QCOMPARE(controller.px4BetaVersion(), beta);
}

void FirmwareUpgradeTest::catalogueFirmwareFlashes()
{
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    HttpServer server;
    host.server = server.base();
    Px4Options options;
    options.boardId = 50;
    const QByteArray payload = patternImage(5000);
    // Unlike set, publish also serves the checksum under the same path with .sha256 added, which
    // the controller asks for before it flashes.
    server.publish(QStringLiteral("/Firmware/stable/px4fmu-v5_default.px4"), px4Document(payload, options));

    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--board-id", "50", "--rev", "5", "--flash", "65536" }, _dir.path()));

    {
        // The inner block destroys the page and the controller before the fake's log is judged, so
        // a command sent to the board during their teardown would be noticed too.
        FUC controller;
        Page page(controller);
        // Links are probed three times: accepted before the search, refused while the upgrade
        // holds the ports, and accepted again once it has finished.
        QVERIFY(linksAccepted(fixture));
        // Asked for when the board shows, before its bootloader answers (as the page does
        // for some boards): flashed once the bootloader is there.
        connect(&controller, &FUC::boardFound, &controller,
                [&controller] { controller.flash(FUC::AutoPilotStackPX4, FUC::StableFirmware); });
        QVERIFY(reachBootloader(page, bench, fake.port()));
        QVERIFY(!linksAccepted(fixture));

        QTRY_VERIFY_WITH_TIMEOUT(page.finished(), 20000);
        QVERIFY2(page.completes.count() == 1 && page.errors.count() == 0, qPrintable(page.log.lines.join('\n')));
        // Completion is followed by a closing rule of 42 dashes, so the message is the last line
        // but one.
        QCOMPARE(page.log.lines.at(page.log.lines.size() - 2), QStringLiteral("<font color=\"yellow\">Upgrade complete</font>"));
        QCOMPARE(page.log.lines.last(), QString(42, QLatin1Char('-')));
        QCOMPARE(page.linesWith(QStringLiteral("Firmware checksum verified")), 1);
        QCOMPARE(page.linesWith(QStringLiteral("  Board ID: 50")), 1);
        QVERIFY(server.requests.contains(QStringLiteral("/Firmware/stable/px4fmu-v5_default.px4.sha256")));
        QCOMPARE(page.progress.value(), 1.0);
        QVERIFY(linksAccepted(fixture));
        // The downloads and the image are let go once used: the page may flash again and again.
        QTRY_VERIFY(controller.findChildren<OrvFileDownload*>().isEmpty());
        // The controller's children are searched with a retry, since an object may be deleted only
        // on a later turn of the event loop.
        QTRY_VERIFY(controller.findChildren<FirmwareImage*>().isEmpty());
    }

    QTRY_VERIFY(fake.log().contains(QStringLiteral("BOOT")));
    // Told to boot once, by the verify: nothing follows once the board runs its new program.
    QTest::qWait(300);
    const QStringList log = fake.log();
    QCOMPARE(log.count(QStringLiteral("BOOT")), 1);
    QVERIFY(log.indexOf(QStringLiteral("ERASE")) < log.indexOf(QStringLiteral("CRC")));
    // Only the first 5000 bytes, the length of the payload, are compared; the rest of the 65536
    // bytes of flash is not looked at.
    QCOMPARE(fake.flash().left(payload.size()), payload);
}

void FirmwareUpgradeTest::refusedFirmware_data()
{
    // The serve column chooses what the server offers in refusedFirmware, and the line column is
    // text that must then appear in the log.
    QTest::addColumn<QString>("serve");
    QTest::addColumn<QString>("line");
    QTest::newRow("not published") << "nothing" << "Error: File Not Found";
    QTest::newRow("no published checksum") << "no-digest" << "Unable to download the published checksum of the firmware: ";
    QTest::newRow("checksum differs") << "other-digest"
                                      << "Firmware checksum mismatch: the downloaded file is not the published firmware";
    QTest::newRow("checksum unreadable") << "bad-digest" << "The published checksum of the firmware is not valid";
    QTest::newRow("built for another board") << "other-board" << "Image load failed";
}

void FirmwareUpgradeTest::refusedFirmware()
{
    QFETCH(QString, serve);
    QFETCH(QString, line);
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    HttpServer server;
    host.server = server.base();
    const QString path = QStringLiteral("/Firmware/stable/px4fmu-v5_default.px4");
    Px4Options options;
    // The document for board 11 is published with a matching checksum, so it gets past that step
    // and is refused only when it is loaded for board 50.
    options.boardId = serve == QLatin1String("other-board") ? 11 : 50;
    const QByteArray document = px4Document(patternImage(700), options);
    if (serve == QLatin1String("no-digest")) {
        server.set(path, document);
    } else if (serve == QLatin1String("other-digest")) {
        server.set(path, document);
        // A well-formed SHA-256 of other content leads to the mismatch message, while the HTML
        // text in the next branch cannot be read as a checksum at all.
        server.set(path + ".sha256", QCryptographicHash::hash("something else", QCryptographicHash::Sha256).toHex());
    } else if (serve == QLatin1String("bad-digest")) {
        server.set(path, document);
        server.set(path + ".sha256", "<html>not a checksum</html>");
    } else if (serve != QLatin1String("nothing")) {
        server.publish(path, document);
    }

    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--board-id", "50", "--flash", "65536" }, _dir.path()));
    FUC controller;
    Page page(controller);
    QVERIFY(reachBootloader(page, bench, fake.port()));
    controller.flash(FUC::AutoPilotStackPX4, FUC::StableFirmware);
    QTRY_VERIFY_WITH_TIMEOUT(page.finished(), 10000);
    // Gives a second error or a late completion time to arrive before the exact counts are
    // compared.
    QTest::qWait(200);

    QCOMPARE(page.errors.count(), 1);
    QCOMPARE(page.completes.count(), 0);
    QVERIFY2(page.linesWith(line) >= 1, qPrintable(page.log.lines.join('\n')));
    QCOMPARE(page.linesWith(QStringLiteral("Upgrade cancelled")), 1);
    QCOMPARE(page.linesWith(QStringLiteral("Upgrade complete")), 0);
    // Nothing reached the board.
    QVERIFY(!fake.log().contains(QStringLiteral("ERASE")));
    // A refusal has to release the links just as a successful upgrade does.
    QVERIFY(linksAccepted(fixture));
}

void FirmwareUpgradeTest::requestsThatCannotBeMet_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("flash");
    QTest::addColumn<QString>("line");
    QTest::newRow("custom build without a file") << "custom" << 65536 << "Custom firmware selected but no filename given.";
    QTest::newRow("single firmware on another board") << "single" << 65536 << "Unable to find specified firmware for board type";
    // Both numbers in the message come from this test: 2048 is the size of the image it writes,
    // 1024 the flash size in this row.
    QTest::newRow("raw image larger than the flash") << "big-bin" << 1024 << "Image size of 2048 is too large for board flash size 1024";
    QTest::newRow("document larger than the flash") << "big-px4" << 1024 << "Image load failed";
}

void FirmwareUpgradeTest::requestsThatCannotBeMet()
{
    QFETCH(QString, request);
    QFETCH(int, flash);
    QFETCH(QString, line);
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--board-id", "50", "--flash", QString::number(flash) }, _dir.path()));
    FUC controller;
    Page page(controller);
    QVERIFY(reachBootloader(page, bench, fake.port()));

    if (request == QLatin1String("custom")) {
        controller.flash(FUC::AutoPilotStackPX4, FUC::CustomFirmware);
    } else if (request == QLatin1String("single")) {
        // The fake reports board 50, for which there is no single firmware.
        controller.flashSingleFirmwareMode(FUC::StableFirmware);
    } else if (request == QLatin1String("big-bin")) {
        const QString path = _dir.filePath(QStringLiteral("big.bin"));
        QVERIFY(writeFile(path, patternImage(2048)));
        controller.flashFirmwareUrl(path);
    } else {
        const QString path = _dir.filePath(QStringLiteral("big.px4"));
        Px4Options options;
        // The board id matches the fake's, which leaves the size, 2048 bytes for a flash of 1024,
        // as the reason for load to fail.
        options.boardId = 50;
        QVERIFY(writeFile(path, px4Document(patternImage(2048), options)));
        controller.flashFirmwareUrl(path);
    }
    QTRY_VERIFY_WITH_TIMEOUT(page.finished(), 10000);
    QTest::qWait(200);
    // One failed request, one cancel.
    QCOMPARE(page.errors.count(), 1);
    QCOMPARE(page.linesWith(QStringLiteral("Upgrade cancelled")), 1);
    QVERIFY2(page.linesWith(line) == 1, qPrintable(page.log.lines.join('\n')));
    QVERIFY(!fake.log().contains(QStringLiteral("ERASE")));
}

void FirmwareUpgradeTest::chosenFileBeforeTheBootloaderIsKept()
{
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    HttpServer server;
    host.server = server.base();
    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--board-id", "50", "--rev", "3", "--flash", "65536" }, _dir.path()));

    const QByteArray payload = patternImage(3000, 11);
    Px4Options options;
    options.boardId = 50;
    const QString path = _dir.filePath(QStringLiteral("my-build.px4"));
    QVERIFY(writeFile(path, px4Document(payload, options)));

    FUC controller;
    Page page(controller);
    // The file is chosen on boardFound, before the bootloader's details are known, so the
    // controller has to remember the path until they arrive. The lambda holds its own copy of the
    // path.
    connect(&controller, &FUC::boardFound, &controller, [&controller, path] { controller.flashFirmwareUrl(path); });
    QVERIFY(reachBootloader(page, bench, fake.port()));
    QTRY_VERIFY_WITH_TIMEOUT(page.finished(), 20000);
    QVERIFY2(page.completes.count() == 1, qPrintable(page.log.lines.join('\n')));
    QCOMPARE(page.linesWith(QStringLiteral(" From: ") + path), 1);
    // Nothing was fetched from the catalogue.
    QVERIFY(server.requests.filter(QStringLiteral(".px4")).isEmpty());
    QTRY_VERIFY(fake.log().contains(QStringLiteral("BOOT")));
    QCOMPARE(fake.flash().left(payload.size()), payload);
}

void FirmwareUpgradeTest::radioPluggedInIsFlashedWithoutAsking()
{
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    HttpServer server;
    host.server = server.base();
    const QByteArray block = patternImage(200, 21);
    // Two Intel HEX records: type 0 carries the 200 bytes for address 0x0400, and type 1 with no
    // data ends the file.
    server.publish(QStringLiteral("/SiK/stable/radio~hm_trp.ihx"), ihxRecord(0, 0x0400, block) + ihxRecord(1, 0, {}));

    PortBench bench;
    FakeBootloader fake;
    QVERIFY(fake.start({ "--mode", "radio", "--board-id", "78" }, _dir.path()));
    FUC controller;
    Page page(controller);
    // Nothing in this test calls flash: for a radio the controller starts the upgrade itself once
    // the bootloader is found.
    QVERIFY(reachBootloader(page, bench, fake.port(1, QStringLiteral("SiK Radio"))));
    QTRY_VERIFY_WITH_TIMEOUT(page.finished(), 20000);
    QVERIFY2(page.completes.count() == 1, qPrintable(page.log.lines.join('\n')));
    QTRY_VERIFY(fake.log().contains(QStringLiteral("BOOT")));
    QVERIFY(fake.log().contains(QStringLiteral("READ 40")));
    // The block must lie at its record's address, that is in bytes 1024 to 1223 of the flash, not
    // at the start.
    QCOMPARE(fake.flash().mid(0x400, block.size()), block);
}

void FirmwareUpgradeTest::cancelGivesTheLinksBack()
{
    VehicleFixture fixture;
    TestFirmwareHost host(&fixture.linkManager, &fixture.manager);
    PortBench bench;
    FUC controller;
    Page page(controller);
    // No board is ever plugged in here; the search alone is enough to keep new links out.
    controller.startBoardSearch();
    QVERIFY(!linksAccepted(fixture));
    controller.cancel();
    QVERIFY(linksAccepted(fixture));

    // The expected warning must be announced before the call that causes it, and the test fails if
    // it does not come. The list is empty, so index 0 is out of range and the copter type is the
    // fallback.
    QTest::ignoreMessage(QtWarningMsg, "Invalid index, index:count 0 0");
    QCOMPARE(controller.vehicleTypeFromFirmwareSelectionIndex(0), FUC::CopterFirmware);
}

QTEST_MAIN(FirmwareUpgradeTest)
#include "tst_FirmwareUpgrade.moc"
