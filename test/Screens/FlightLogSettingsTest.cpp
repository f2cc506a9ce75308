/*
 * Operates the flight-log section of the MAVLink settings page with simulated mouse and keyboard
 * input and compares what the page shows with the log manager, the stored settings, the files on
 * disk and the requests a local HTTP server receives. The two tests that use the manager write
 * their log files first and then call _open(), which sets up fixture, manager, page and window in
 * that order. The helpers find items by object name, so the names in the QML are part of what is
 * tested. Settings and log directory are shared by the tests and emptied in init(); cleanup()
 * takes the objects down from the window to the vehicle and requires that no messages were
 * recorded.
 */
#include "VehicleScreen.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>

#include "MAVLinkLogManager.h"
#include "Utility/LoopbackHttpServer.h"

// The flight-log part of the MAVLink settings page as an operator uses it, with the
// mouse and the keyboard, over the real flight-log manager: streaming from a fake
// PX4 vehicle over UDP loopback, the upload form written to the settings, uploads to
// a loopback review service, cancel and delete; with a picture of the page.
class FlightLogSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void streamUploadAndDelete();
    void cancelledUpload();
    void hiddenWithoutLogOptionsManager();

private:
    // Returns an empty string on success, otherwise the reason why the page or its window did not
    // come up.
    QString _open();
    QQuickItem* _item(const QString& name) const;
    void _click(const QString& name);
    void _type(const QString& fieldName, const QString& text, bool enter = true);
    QString _status(int row) const;
    void _picture(const QString& name);
    MAVLinkLogFiles* _entry(int row) const { return _manager->logFiles()->value<MAVLinkLogFiles*>(row); }
    // The lengths 16 and 9 are given because the data contains zero bytes, at which a plain string
    // would end. Together they make 25 bytes, the size the page must show for the streamed log.
    // The second literal is split so that the A is not read as another digit of the hex escape
    // before it.
    static QByteArray _ulog()
    {
        // A file header and one message, as the vehicle's logger streams it.
        return QByteArray("ULog\x01\x12\x35\x01\x00\x00\x00\x00\x00\x00\x00\x00", 16) + QByteArray("\x06\x00" "Aflight", 9);
    }
    void _writeLog(const QString& name, int bytes);

    // System id of the fake vehicle, also used as the sender of the log data it streams.
    static constexpr int kSys = 1;
    ScreensEnvironment*                 _env = nullptr;
    // One directory for the whole run; init() removes the files in it, so a test finds only the
    // logs it wrote itself.
    QTemporaryDir                       _logs;
    VehicleScreen                       _screen;
    std::unique_ptr<FakeVehicle>        _vehicle;
    std::unique_ptr<MAVLinkLogManager>  _manager;
    QQuickWindow*                       _window = nullptr;
    // The same object as _screen.item, typed as an item; it is not deleted through this pointer.
    QQuickItem*                         _page = nullptr;
};

void FlightLogSettingsTest::initTestCase()
{
    // The environment is made before the settings manager and deleted after it.
    _env = new ScreensEnvironment(QStringLiteral("FlightLogSettingsTest"));
    ScreensGlobal::settings = makeSettingsManager();
}

void FlightLogSettingsTest::cleanupTestCase()
{
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

void FlightLogSettingsTest::init()
{
    QVERIFY(_logs.isValid());
    // Leftover logs or upload markers would add rows and shift the row numbers the tests rely on.
    for (const QString& file : QDir(_logs.path()).entryList(QDir::Files)) {
        QFile::remove(_logs.filePath(file));
    }
    // Removes the whole group, so the manager starts from its defaults. The tests depend on that,
    // for example on automatic upload being on and on where the combo boxes start.
    QSettings().remove(QStringLiteral("MAVLinkLogGroup"));
}

void FlightLogSettingsTest::cleanup()
{
    // The page is only a visual child of the window's content item, so deleting the window does
    // not delete it and it is deleted separately below. After a test that opened nothing these
    // pointers are null, and deleting them does nothing.
    delete _window;
    _window = nullptr;
    _page = nullptr;
    delete _screen.item;
    _screen.item = nullptr;
    // The manager goes before the vehicles it follows.
    ScreensGlobal::logManager = nullptr;
    // The manager was given pointers to the fixture's vehicle manager and protocol, so it has to
    // be gone before close() takes the fixture down.
    _manager.reset();
    const QStringList messages = _screen.close();
    _vehicle.reset();
    // Compared last, because a failing QCOMPARE returns at once and would leave out any teardown
    // placed after it.
    QCOMPARE(messages, QStringList());
}

// Pads the 25 bytes of _ulog() with filler up to the wanted size: for 2048 that is 2023 more. A
// size below 25 gives a file of 25 bytes. Call it before _open() for logs the page should list
// from the start.
void FlightLogSettingsTest::_writeLog(const QString& name, int bytes)
{
    QFile file(_logs.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray data = _ulog();
    data.append(QByteArray(qMax(0, bytes - data.size()), 'x'));
    file.write(data);
}

QString FlightLogSettingsTest::_open()
{
    // The fixture comes first because the manager is connected to its parts, and the manager is
    // published before the page is created so that the page finds it on loading.
    _screen.openFixture();
    _manager = std::make_unique<MAVLinkLogManager>(nullptr, nullptr);
    _manager->setServices(_logs.path(), false, &_screen.fixture->manager, &_screen.fixture->protocol);
    ScreensGlobal::logManager = _manager.get();

    QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/MavlinkSettings.qml")));
    _page = qobject_cast<QQuickItem*>(_screen.item);
    if (!_page) {
        return error;
    }
    _window = new QQuickWindow;
    // Tall enough for the page to be laid out at 1000 by 1900, so items can be clicked without
    // scrolling; _picture() checks for the same size.
    _window->resize(1000, 1900);
    _page->setParentItem(_window->contentItem());
    _page->setSize(QSizeF(1000, 1900));
    _window->show();
    return QTest::qWaitForWindowExposed(_window) ? QString() : QStringLiteral("window not exposed");
}

QQuickItem* FlightLogSettingsTest::_item(const QString& name) const
{
    // Dialogs put their contents into the window's overlay.
    QObject* found = findNamed(_screen.item, name);
    if (!found && _window) {
        found = findNamed(_window->contentItem(), name);
    }
    return qobject_cast<QQuickItem*>(found);
}

void FlightLogSettingsTest::_click(const QString& name)
{
    QQuickItem* item = _item(name);
    QVERIFY2(item, qPrintable(name));
    // Waits for the item to become usable, since many buttons are enabled only after the manager
    // has reacted to an earlier step. A failed check ends this helper and marks the test as
    // failed, but the caller continues with its next line.
    QTRY_VERIFY2(item->isVisible() && item->isEnabled(), qPrintable(name));
    clickItem(_window, item);
}

// Clicks into the field and replaces its text by typing, ending with Enter.
void FlightLogSettingsTest::_type(const QString& fieldName, const QString& text, bool enter)
{
    _click(fieldName);
    // Key events go to the item with the focus, so typing before the focus has arrived would lose
    // characters or change another field.
    QTRY_VERIFY2(_item(fieldName)->hasActiveFocus(), qPrintable(fieldName));
    QTest::keyClick(_window, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(_window, Qt::Key_Delete);
    // Characters are sent one at a time as Latin-1, so the text has to stay within that set. An
    // empty text leaves the field cleared.
    for (const QChar c : text) {
        QTest::keyClick(_window, c.toLatin1());
    }
    if (enter) {
        QTest::keyClick(_window, Qt::Key_Return);
    }
}

QString FlightLogSettingsTest::_status(int row) const
{
    QQuickItem* label = _item(QStringLiteral("logStatus_%1").arg(row));
    // A missing row gets its own text, because an empty status is a valid result: it is what a log
    // has that is neither being written nor uploaded.
    return label ? label->property("text").toString() : QStringLiteral("<no row>");
}

void FlightLogSettingsTest::_picture(const QString& name)
{
    // Gives the page a moment to finish drawing before the grab, which itself completes later and
    // reports through the ready signal.
    QTest::qWait(100);
    QSharedPointer<QQuickItemGrabResult> grab = _window->contentItem()->grabToImage();
    QVERIFY(grab);
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(5000));
    // RGB32 has no transparency, so the pixels counted below differ by colour alone.
    const QImage shot = grab->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), QSize(1000, 1900));
    // The log list is drawn: its panel is not one flat colour.
    QQuickItem* panel = _item(QStringLiteral("logListPanel"));
    QVERIFY(panel);
    const QRectF area = panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height()));
    QSet<QRgb> colours;
    // Samples every third pixel, two pixels in from the edges so that the panel's border does not
    // count. An empty panel in one colour would give a set of 1; text and controls have to bring
    // it above 4.
    for (int y = int(area.top()) + 2; y < int(area.bottom()) - 2; y += 3) {
        for (int x = int(area.left()) + 2; x < int(area.right()) - 2; x += 3) {
            colours.insert(shot.pixel(x, y));
        }
    }
    QVERIFY2(colours.size() > 4, qPrintable(QString::number(colours.size())));
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    QVERIFY(shot.save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/%1.png").arg(name)));
}

// The whole round: two logs found on disk, a third streamed from the vehicle with the
// page's buttons, the form typed in, two logs uploaded one after the other and one
// deleted after the page asked.
void FlightLogSettingsTest::streamUploadAndDelete()
{
    // The dates in the names fix the order of the rows: the first of May is row 0, the second is
    // row 1, and the log streamed later becomes row 2.
    _writeLog(QStringLiteral("001-2024-05-01-10-00-00-000.ulg"), 2048);
    _writeLog(QStringLiteral("001-2024-05-02-10-00-00-000.ulg"), 3 * 1024 * 1024);
    // Declared before the server because the handler keeps a reference to it and appends to it on
    // each request.
    QList<QByteArray> uploads;
    LoopbackHttpServer review([&uploads](const LoopbackHttpServer::Request& request) {
        // The search text is 10 characters long, so the name starts at + 10. A name such as
        // 001-2024-05-01-10-00-00-000.ulg has 31 characters, which is the piece cut out here.
        const int at = request.body.indexOf("filename=\"");
        uploads << request.body.mid(at + 10, 31);
        LoopbackHttpServer::Response response;
        // The delayed answer keeps the first upload running long enough for the checks of the
        // uploading state to see it.
        response.delayMs = 150;
        response.body = "{}";
        return response;
    });

    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(_item(QStringLiteral("flightLogSection"))->isVisible());
    QCOMPARE(findNamed(_screen.item, QStringLiteral("logRows"))->property("count").toInt(), 2);
    QCOMPARE(_status(0), QString());
    // 2048 / 1024 is 2.0 KB, and 3 * 1024 * 1024 bytes are 3.0 MB.
    QCOMPARE(_item(QStringLiteral("logSize_0"))->property("text").toString(), QStringLiteral("2.0 KB"));
    QCOMPARE(_item(QStringLiteral("logSize_1"))->property("text").toString(), QStringLiteral("3.0 MB"));
    // No vehicle yet: nothing to stream from, nothing selected to upload.
    QVERIFY(!_item(QStringLiteral("startLoggingButton"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("stopLoggingButton"))->isEnabled());
    QCOMPARE(_item(QStringLiteral("loggingStateLabel"))->property("text").toString(),
             QStringLiteral("Streaming needs a connected PX4 vehicle that accepts it."));
    QVERIFY(!_item(QStringLiteral("uploadLogsButton"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("deleteLogsButton"))->isEnabled());

    // The switches: automatic upload off, automatic start on, stored at once.
    QVERIFY(_item(QStringLiteral("autoUploadCheck"))->property("checked").toBool());
    _click(QStringLiteral("autoUploadCheck"));
    QVERIFY(!_manager->enableAutoUpload());
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/EnableAutoUpload")).toBool(), false);
    _click(QStringLiteral("autoStartCheck"));
    QVERIFY(_manager->enableAutoStart());
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/EnableAutoStart")).toBool(), true);
    // Automatic start is switched off again before a vehicle appears, so that the start button is
    // what begins the streaming below.
    _click(QStringLiteral("autoStartCheck"));
    QVERIFY(!_manager->enableAutoStart());

    // A PX4 vehicle comes: the log streams from it while the page's buttons say so.
    _vehicle = std::make_unique<FakeVehicle>(kSys, 1);
    _vehicle->setVehicleType(MAV_TYPE_QUADROTOR, MAV_AUTOPILOT_PX4);
    const int transport = _vehicle->addUdpTransport(0);
    QVERIFY(transport >= 0);
    // The transport is created with port 0 and then asked for its local port, which the link is
    // pointed at, so no fixed port has to be free on the machine.
    QVERIFY(_screen.fixture->addUdpLink(QStringLiteral("Vehicle link"), _vehicle->udpLocalPort(transport)));
    _vehicle->startHeartbeats(200);
    QTRY_VERIFY_WITH_TIMEOUT(_item(QStringLiteral("startLoggingButton"))->isEnabled(), 10000);
    QCOMPARE(_item(QStringLiteral("loggingStateLabel"))->property("text").toString(), QStringLiteral("Ready to stream the vehicle's log."));
    _click(QStringLiteral("startLoggingButton"));
    QVERIFY(_manager->logRunning());
    // The manager reports a running log right after the click, but the command still has to travel
    // to the vehicle over UDP, hence the wait. Exactly one start command may arrive.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_LOGGING_START), 1, 5000);
    QVERIFY(!_item(QStringLiteral("startLoggingButton"))->isEnabled());
    QVERIFY(_item(QStringLiteral("stopLoggingButton"))->isEnabled());
    QCOMPARE(_manager->logFiles()->count(), 3);
    QCOMPARE(_status(2), QStringLiteral("Logging"));
    // The log being written cannot be chosen.
    QVERIFY(!_item(QStringLiteral("logSelect_2"))->isEnabled());
    const QByteArray streamed = _ulog();
    mavlink_logging_data_acked_t block;
    // Fields not set below stay zero instead of holding whatever was on the stack.
    memset(&block, 0, sizeof(block));
    block.sequence = 1;
    // The length field is a single byte; the 25 bytes of the sample fit.
    block.length = static_cast<uint8_t>(streamed.size());
    // The first message starts behind the 16 bytes of the file header.
    block.first_message_offset = 16;
    memcpy(block.data, streamed.constData(), static_cast<size_t>(streamed.size()));
    mavlink_message_t message;
    mavlink_msg_logging_data_acked_encode_chan(kSys, Vehicle::kMavlinkLogComponentId, MAVLINK_COMM_0, &message, &block);
    _vehicle->finalize(message);
    _vehicle->sendMessage(message);
    // 25 B is header and message together, so the page shows that the whole block was written.
    QTRY_COMPARE_WITH_TIMEOUT(_item(QStringLiteral("logSize_2"))->property("text").toString(),
                              QStringLiteral("25 B"), 5000);
    _click(QStringLiteral("stopLoggingButton"));
    QVERIFY(!_manager->logRunning());
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle->commandCount(MAV_CMD_LOGGING_STOP), 1, 5000);
    QCOMPARE(_status(2), QString());
    QVERIFY(_item(QStringLiteral("logSelect_2"))->isEnabled());
    // Read only after logging has stopped; the file must hold the streamed bytes exactly, with
    // nothing added or missing.
    QFile streamedFile(_entry(2)->filePath());
    QVERIFY(streamedFile.open(QIODevice::ReadOnly));
    QCOMPARE(streamedFile.readAll(), streamed);

    // The form, typed in: each field is the manager's and is stored.
    _type(QStringLiteral("uploadUrlField"), review.url(QStringLiteral("/upload")));
    QCOMPARE(_manager->uploadURL(), review.url(QStringLiteral("/upload")));
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/LogURL")).toString(), review.url(QStringLiteral("/upload")));
    _type(QStringLiteral("descriptionField"), QStringLiteral("Field test"));
    QCOMPARE(_manager->description(), QStringLiteral("Field test"));
    // A text area takes Enter as a new line: it hands its text over as it loses the focus.
    _type(QStringLiteral("feedbackField"), QStringLiteral("Wobbly landing"), false);
    // The click takes the focus from the feedback area, and that is what hands its text to the
    // manager.
    _click(QStringLiteral("videoUrlField"));
    QCOMPARE(_manager->feedback(), QStringLiteral("Wobbly landing"));
    _type(QStringLiteral("videoUrlField"), QStringLiteral("https://video.example.invalid/flight"));
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/VideoURL")).toString(), QStringLiteral("https://video.example.invalid/flight"));
    // The choices go by keyboard from the closed box.
    QQuickItem* rating = _item(QStringLiteral("ratingCombo"));
    // Three steps down from the default reach "unsatisfactory", and two steps in the wind box
    // reach the value 5. Both counts depend on init() having removed the stored choices.
    rating->forceActiveFocus();
    QTest::keyClick(_window, Qt::Key_Down);
    QTest::keyClick(_window, Qt::Key_Down);
    QTest::keyClick(_window, Qt::Key_Down);
    QCOMPARE(_manager->rating(), QStringLiteral("unsatisfactory"));
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/RateKey")).toString(), QStringLiteral("unsatisfactory"));
    QQuickItem* wind = _item(QStringLiteral("windSpeedCombo"));
    wind->forceActiveFocus();
    QTest::keyClick(_window, Qt::Key_Down);
    QTest::keyClick(_window, Qt::Key_Down);
    QCOMPARE(_manager->windSpeed(), 5);
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/WindSpeed")).toInt(), 5);
    _click(QStringLiteral("publicLogCheck"));
    QVERIFY(!_manager->publicLog());

    // Two logs chosen: without an e-mail address nothing can be sent.
    _click(QStringLiteral("logSelect_0"));
    _click(QStringLiteral("logSelect_2"));
    QVERIFY(_entry(0)->selected() && !_entry(1)->selected() && _entry(2)->selected());
    QCOMPARE(findNamed(_screen.item, QStringLiteral("flightLogSection"))->property("selectedCount").toInt(), 2);
    QVERIFY(!_item(QStringLiteral("uploadLogsButton"))->isEnabled());
    _type(QStringLiteral("emailField"), QStringLiteral("pilot@example.invalid"));
    QCOMPARE(_manager->emailAddress(), QStringLiteral("pilot@example.invalid"));
    QCOMPARE(QSettings().value(QStringLiteral("MAVLinkLogGroup/Email")).toString(), QStringLiteral("pilot@example.invalid"));

    // Uploaded one after the other, in list order; the rows say so.
    _click(QStringLiteral("uploadLogsButton"));
    QVERIFY(_manager->uploading());
    QVERIFY(_status(0).startsWith(QStringLiteral("Uploading")));
    QVERIFY(_item(QStringLiteral("cancelUploadButton"))->isEnabled());
    QVERIFY(!_item(QStringLiteral("uploadLogsButton"))->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!_manager->uploading(), 10000);
    // The server's own record proves order and selection: row 0, then row 2, and nothing from row
    // 1.
    QCOMPARE(uploads, QList<QByteArray>({ "001-2024-05-01-10-00-00-000.ulg", QFileInfo(_entry(2)->filePath()).fileName().toLatin1() }));
    QCOMPARE(_status(0), QStringLiteral("Uploaded"));
    QCOMPARE(_status(1), QString());
    QCOMPARE(_status(2), QStringLiteral("Uploaded"));
    QCOMPARE(_item(QStringLiteral("uploadResultLabel"))->property("text").toString(), QStringLiteral("Log uploaded."));
    // The marker has the log's base name with another ending; the deletion below must remove both
    // files.
    QVERIFY(QFile::exists(_logs.filePath(QStringLiteral("001-2024-05-01-10-00-00-000.uploaded"))));
    const QByteArray form = review.requests.at(0).body;
    for (const char* part : { "Field test", "Wobbly landing", "unsatisfactory", "https://video.example.invalid/flight" }) {
        QVERIFY2(form.contains(part), part);
    }
    // In a multipart form a field's value follows its name after an empty line, so this ties
    // "false" to the public field and, below, 5 to the wind speed.
    QVERIFY(form.contains("name=\"public\"\r\n\r\nfalse"));
    QVERIFY(form.contains("name=\"windSpeed\"\r\n\r\n5"));
    _picture(QStringLiteral("mavlinkSettings-flightLogs"));

    // Delete asks first; No keeps the log, Yes removes it with its marker.
    _click(QStringLiteral("logSelect_0"));
    _click(QStringLiteral("deleteLogsButton"));
    QObject* dialog = findNamed(_screen.item, QStringLiteral("deleteLogsDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(_item(QStringLiteral("deleteLogsText"))->property("text").toString(),
             QStringLiteral("Delete the 1 selected logs from this computer?"));
    // Closes the dialog the way its No button does; all three logs must still be there.
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(!dialog->property("opened").toBool());
    QCOMPARE(_manager->logFiles()->count(), 3);
    _click(QStringLiteral("deleteLogsButton"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* yes = nullptr;
    // The Yes button has no object name of its own to look up, so the footer's visual children are
    // searched level by level for a button with that text. The & that marks a keyboard shortcut is
    // removed before comparing. Without a footer the list runs empty and the check after the loop
    // fails.
    QList<QQuickItem*> pending { dialog->property("footer").value<QQuickItem*>() };
    while (!pending.isEmpty() && !yes) {
        QQuickItem* next = pending.takeFirst();
        if (next && next->inherits("QQuickAbstractButton") && next->property("text").toString().remove(QLatin1Char('&')) == "Yes") {
            yes = next;
        } else if (next) {
            pending << next->childItems();
        }
    }
    QVERIFY(yes);
    clickItem(_window, yes);
    // Deleting row 0 leaves two of three logs, and both of its files must be gone from the disk.
    QTRY_COMPARE(_manager->logFiles()->count(), 2);
    QVERIFY(!QFile::exists(_logs.filePath(QStringLiteral("001-2024-05-01-10-00-00-000.ulg"))));
    QVERIFY(!QFile::exists(_logs.filePath(QStringLiteral("001-2024-05-01-10-00-00-000.uploaded"))));
    QCOMPARE(findNamed(_screen.item, QStringLiteral("logRows"))->property("count").toInt(), 2);
}

// Cancel during an upload: the running upload fails and the other chosen log is not sent.
void FlightLogSettingsTest::cancelledUpload()
{
    _writeLog(QStringLiteral("002-2024-05-01-10-00-00-000.ulg"), 4096);
    _writeLog(QStringLiteral("002-2024-05-01-11-00-00-000.ulg"), 4096);
    LoopbackHttpServer review([](const LoopbackHttpServer::Request&) {
        LoopbackHttpServer::Response response;
        // The answer is held back for five seconds, so the first upload is still waiting for it
        // when Cancel is clicked.
        response.delayMs = 5000;
        return response;
    });
    const QString error = _open();
    QVERIFY2(error.isEmpty(), qPrintable(error));
    _type(QStringLiteral("emailField"), QStringLiteral("pilot@example.invalid"));
    _type(QStringLiteral("uploadUrlField"), review.url(QStringLiteral("/upload")));
    _click(QStringLiteral("selectAllLogsButton"));
    QVERIFY(_entry(0)->selected() && _entry(1)->selected());
    _click(QStringLiteral("uploadLogsButton"));
    QVERIFY(_manager->uploading());
    // Cancel is clicked only after the request has reached the server, so it interrupts a transfer
    // that is under way and not one still being prepared.
    QTRY_COMPARE_WITH_TIMEOUT(review.requests.count(), 1, 5000);
    _click(QStringLiteral("cancelUploadButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!_manager->uploading(), 5000);
    QCOMPARE(_item(QStringLiteral("uploadResultLabel"))->property("text").toString(), QStringLiteral("The log upload failed."));
    // A cancelled log returns to the plain state: no status, not marked as uploaded and no longer
    // selected, also for the second log that was never sent.
    QCOMPARE(_status(0), QString());
    QCOMPARE(_status(1), QString());
    QVERIFY(!_entry(0)->uploaded() && !_entry(1)->uploaded());
    QVERIFY(!_entry(0)->selected() && !_entry(1)->selected());
    // Leaves time for a wrongly started second upload to show up; the server must still have seen
    // one request.
    QTest::qWait(300);
    QCOMPARE(review.requests.count(), 1);

    // An emptied upload address goes back to the default service.
    _type(QStringLiteral("uploadUrlField"), QString());
    QCOMPARE(_manager->uploadURL(), QString::fromLatin1(MAVLinkLogManager::kDefaultUploadURL));
    QCOMPARE(_item(QStringLiteral("uploadUrlField"))->property("text").toString(), QString::fromLatin1(MAVLinkLogManager::kDefaultUploadURL));
}

// Without a log manager (or with the log options hidden) the section is not shown.
void FlightLogSettingsTest::hiddenWithoutLogOptionsManager()
{
    // Uses its own engine instead of _open(), so no manager is published; cleanup() has reset the
    // global pointer after any earlier test. The engine is declared before the page and therefore
    // outlives it.
    RecordingEngine engine;
    QString error;
    QScopedPointer<QObject> page(engine.create(QUrl(QStringLiteral("qrc:/qml/MavlinkSettings.qml")), &error));
    QVERIFY2(page, qPrintable(error));
    QObject* section = findNamed(page.data(), QStringLiteral("flightLogSection"));
    QVERIFY(section);
    // The section still exists in the page but is invisible, and loading it without a manager must
    // not produce any message.
    QVERIFY(!section->property("visible").toBool());
    QCOMPARE(engine.messages, QStringList());
}

QTEST_MAIN(FlightLogSettingsTest)
#include "FlightLogSettingsTest.moc"
