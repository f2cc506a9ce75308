/*
 * Loads the comm links page for each test function and data row, drives it by calling its QML
 * functions, setting field properties and emitting signals, and then reads the result back from a
 * LinkManager and from QSettings. Configurations go from startCreate or startEdit, through the
 * type editor found under linkTypeEditor, to saveEdit or cancelEdit. The settings manager and
 * environment last for the whole run, while host, manager, engine and page are rebuilt around each
 * test. They are torn down in an order that lets whatever the page defers finish while its engine
 * still exists. A QML message recorded along the way also fails the test.
 */
#include "ScreensTestSupport.h"

#include "LinkConfiguration.h"
#include "LinkInterface.h"
#include "SerialLink.h"
#include "TCPLink.h"
#include "UDPLink.h"
#include "comm/links/TestLinkHost.h"

#include <QQuickWindow>
#include <QUdpSocket>

// The "Comm Links" page driven as a user does: links are made, edited,
// connected and deleted through the page, and the real link manager and the
// stored settings show the outcome.
class LinkSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void everyCreatableTypeHasItsEditor_data();
    void everyCreatableTypeHasItsEditor();
    void createUdpLinkWithDefaultName();
    void invalidPortIsNotSaved_data();
    void invalidPortIsNotSaved();
    void typedPortMarkedAndClearedAsTyped();
    void editKeepsIdentityAndAppliesChanges();
    void cancelLeavesConfigurationUntouched();
    void duplicateNameIsRefused();
    void tcpEditorWritesHostAndPort();
    void serialEditorListsPortsAndBaudRates();
    void connectReceivesAndDisconnect();
    void deleteRemovesAndForgets();
    void deleteAsksFirst();

private:
    QObject* page() const { return _page; }
    QObject* editorItem() const;
    QObject* createLink(int type, const QString& name, const std::function<void(QObject*)>& fill = {});
    static quint16 freeUdpPort();
    // A missing key counts as 0, so the group that init() removes reads as no stored links.
    int storedCount() const { return QSettings().value(QStringLiteral("LinkConfigurations/count"), 0).toInt(); }
    // Looked up through the manager's property at each call, so tests see the list as it is now.
    // The cast gives null if the property holds another type.
    QmlObjectListModel* model() const { return qobject_cast<QmlObjectListModel*>(_manager->property("linkConfigurations").value<QObject*>()); }

    ScreensEnvironment* _env = nullptr;
    TestLinkHost*       _host = nullptr;
    LinkManager*        _manager = nullptr;
    RecordingEngine*    _engine = nullptr;
    QObject*            _page = nullptr;
};

void LinkSettingsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("LinkSettingsTest"));
    ScreensGlobal::settings = makeSettingsManager();
}

void LinkSettingsTest::cleanupTestCase()
{
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

void LinkSettingsTest::init()
{
    // Removing the group drops all keys below it, so links stored by an earlier test or row cannot
    // reach the new manager or upset storedCount().
    QSettings().remove(QStringLiteral("LinkConfigurations"));
    _host = new TestLinkHost;
    // Set before the manager is constructed, so it cannot meet another value. The tests compare
    // exact list counts and need only their own links there.
    _host->autoConnectUDPValue = false;
    _manager = new LinkManager(nullptr, nullptr);
    // Published before the page is created, since its bindings may be evaluated while it loads.
    ScreensGlobal::links = _manager;
    _engine = new RecordingEngine;
    QString error;
    _page = _engine->create(QUrl(QStringLiteral("qrc:/qml/LinkSettings.qml")), &error);
    QVERIFY2(_page, qPrintable(error));
}

void LinkSettingsTest::cleanup()
{
    // The page goes first, while the engine and manager its bindings refer to are still alive.
    delete _page;
    _page = nullptr;
    // No event loop runs at this point, so objects queued with deleteLater() are destroyed by hand
    // here, and messages from their destruction are still recorded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Copied out because the list dies with the engine.
    const QStringList messages = _engine->messages;
    delete _engine;
    _engine = nullptr;
    // Links are closed while the manager that owns the list still exists. The host is deleted
    // after the manager, the reverse of init().
    _manager->disconnectAll();
    delete _manager;
    _manager = nullptr;
    ScreensGlobal::links = nullptr;
    delete _host;
    _host = nullptr;
    // Compared last: a failing QCOMPARE returns from the function, and earlier on it would skip
    // the remaining deletes and leave dangling globals for the next test.
    QCOMPARE(messages, QStringList());
}

quint16 LinkSettingsTest::freeUdpPort()
{
    QUdpSocket probe;
    // Binding to port 0 lets the system pick an unused port. The probe closes on return, which
    // frees the number for the link under test but does not reserve it.
    probe.bind(QHostAddress(QHostAddress::LocalHost), quint16(0));
    return probe.localPort();
}

QObject* LinkSettingsTest::editorItem() const
{
    // Null when the loader is missing or has nothing loaded. Callers ask again after each
    // startCreate or startEdit instead of keeping an old pointer, because the loaded item can
    // change with the type.
    QObject* loader = findNamed(_page, QStringLiteral("linkTypeEditor"));
    return loader ? loader->property("item").value<QObject*>() : nullptr;
}

// Add <type>, type the name, let fill type into the type's editor, press OK.
QObject* LinkSettingsTest::createLink(int type, const QString& name, const std::function<void(QObject*)>& fill)
{
    // Functions written in QML take and return QVariant through the meta-object system, so
    // arguments and results are wrapped that way throughout these tests.
    QVariant config;
    QMetaObject::invokeMethod(_page, "startCreate", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, type));
    if (!config.value<QObject*>()) {
        return nullptr;
    }
    // An empty name is typed as such, which leaves the page to build a default name from the
    // editor's values.
    findNamed(_page, QStringLiteral("linkNameField"))->setProperty("text", name);
    if (fill) {
        // Runs synchronously, so callers' lambdas may capture their locals by reference.
        fill(editorItem());
    }
    QVariant saved;
    QMetaObject::invokeMethod(_page, "saveEdit", Q_RETURN_ARG(QVariant, saved));
    // Null also means that the page refused to save. In that case it is still editing, and the
    // caller can inspect the error before calling cancelEdit.
    return saved.toBool() ? config.value<QObject*>() : nullptr;
}

static void typeInto(QObject* editor, const QString& fieldName, const QString& text)
{
    QObject* validated = findNamed(editor, fieldName);
    // On failure this returns from the helper only. The test is marked as failed, but the calling
    // lambda carries on.
    QVERIFY(validated);
    // Sets the whole text at once without key events. typedPortMarkedAndClearedAsTyped() covers
    // real typing with typeKey().
    validated->setProperty("text", text);
}

void LinkSettingsTest::everyCreatableTypeHasItsEditor_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("serial") << int(LinkConfiguration::TypeSerial);
    QTest::newRow("udp")    << int(LinkConfiguration::TypeUdp);
    QTest::newRow("tcp")    << int(LinkConfiguration::TypeTcp);
}

void LinkSettingsTest::everyCreatableTypeHasItsEditor()
{
    QFETCH(int, type);
    QVariant config;
    QVERIFY(QMetaObject::invokeMethod(_page, "startCreate", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, type)));
    auto* c = qobject_cast<LinkConfiguration*>(config.value<QObject*>());
    QVERIFY(c);
    // settingsURL() is a name relative to the qml resource folder, and the leading ":/" makes
    // QFile look among the compiled-in resources. A type whose editor was not added to them fails
    // here with its file name.
    QVERIFY2(QFile::exists(QStringLiteral(":/qml/") + c->settingsURL()), qPrintable(c->settingsURL()));
    QObject* editor = editorItem();
    QVERIFY(editor);
    // The editor must work on the very object startCreate returned, otherwise typed values would
    // end up in a configuration that is never saved.
    QCOMPARE(editor->property("editConfig").value<QObject*>(), c);
    QMetaObject::invokeMethod(_page, "cancelEdit");
    // A configuration that was started but cancelled must leave no entry in the list.
    QCOMPARE(model()->count(), 0);
}

void LinkSettingsTest::createUdpLinkWithDefaultName()
{
    const quint16 port = freeUdpPort();
    QObject* created = createLink(LinkConfiguration::TypeUdp, QString(), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(port));
        // Host and port are typed as one string, and hostList() is expected to give it back in the
        // same form as a single entry.
        typeInto(editor, QStringLiteral("udpHostField"), QStringLiteral("127.0.0.1:14560"));
    });
    QVERIFY(created);
    QCOMPARE(model()->count(), 1);
    auto* udp = qobject_cast<UDPConfiguration*>(model()->get(0));
    QVERIFY(udp);
    QCOMPARE(udp->localPort(), port);
    QCOMPARE(udp->hostList(), QStringList { QStringLiteral("127.0.0.1:14560") });
    // The name was left empty, so it is derived from the port: 14550 would give "UDP Link on Port
    // 14550".
    QCOMPARE(udp->name(), QStringLiteral("UDP Link on Port %1").arg(port));
    QCOMPARE(storedCount(), 1);
    // Stored entries are numbered from 0, so the only link is Link0, and it must hold the derived
    // name rather than the empty one typed.
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), udp->name());
    QVERIFY(!_page->property("editing").toBool());
    // Rows carry the link's name in their object name, so finding this one shows that the visible
    // list has followed the model.
    QVERIFY(findNamed(_page, QStringLiteral("linkRow_") + udp->name()));
}

// One key typed into the window's focused item.
static void typeKey(QQuickWindow& window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = QString())
{
    // The text is what an input inserts. For shortcuts such as Ctrl+A and for Backspace it stays
    // empty, as the key code alone decides.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    // sendEvent delivers synchronously, so the field's properties can be read directly after
    // typeKey() returns.
    QGuiApplication::sendEvent(&window, &press);
    QGuiApplication::sendEvent(&window, &release);
}

// Typed by a user: emptying the port marks it at once; the form's request to correct
// the marked fields goes once they are right, and the link saves.
void LinkSettingsTest::typedPortMarkedAndClearedAsTyped()
{
    QVariant config;
    QVERIFY(QMetaObject::invokeMethod(_page, "startCreate", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, int(LinkConfiguration::TypeUdp))));
    QQuickWindow window;
    auto* item = qobject_cast<QQuickItem*>(_page);
    QVERIFY(item);
    // Key events need a window. This sets only the visual parent, and the page is still deleted by
    // cleanup().
    item->setParentItem(window.contentItem());
    item->setSize(QSizeF(1000, 600));
    window.resize(1000, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QObject* portField = findNamed(editorItem(), QStringLiteral("udpPortField"));
    QVERIFY(portField);
    // The named item is the validating wrapper, and its "field" property is the inner input that
    // takes the keys. Focus has to be on that one.
    auto* field = portField->property("field").value<QQuickItem*>();
    QVERIFY(field);
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());
    // Select all, then delete, so the field ends up empty whatever port the new link started with.
    typeKey(window, Qt::Key_A, Qt::ControlModifier);
    typeKey(window, Qt::Key_Backspace);
    QCOMPARE(portField->property("text").toString(), QString());
    QVERIFY(portField->property("hasError").toBool());
    QObject* message = findNamed(portField, QStringLiteral("validationMessage"));
    QVERIFY(message->property("visible").toBool());
    QCOMPARE(message->property("text").toString(), QStringLiteral("Enter a port number"));

    QVariant saved;
    QMetaObject::invokeMethod(_page, "saveEdit", Q_RETURN_ARG(QVariant, saved));
    // The refused save matters for the next step: it sets the page's own error, which must later
    // vanish without another save.
    QVERIFY(!saved.toBool());
    QCOMPARE(_page->property("editError").toString(), QStringLiteral("Correct the marked fields first"));

    const quint16 port = freeUdpPort();
    for (const QChar digit : QString::number(port)) {
        // Qt numbers the digit keys consecutively, so '7' has digitValue 7 and becomes Qt::Key_0 +
        // 7, which is Qt::Key_7. The field was emptied before, so the digits add up to exactly the
        // port.
        typeKey(window, Qt::Key(Qt::Key_0 + digit.digitValue()), Qt::NoModifier, QString(digit));
    }
    QVERIFY(!portField->property("hasError").toBool());
    QVERIFY(!message->property("visible").toBool());
    // Checked before the next saveEdit, so it is the typing itself that cleared the request.
    QCOMPARE(_page->property("editError").toString(), QString());
    QMetaObject::invokeMethod(_page, "saveEdit", Q_RETURN_ARG(QVariant, saved));
    QVERIFY(saved.toBool());
    QCOMPARE(qobject_cast<UDPConfiguration*>(model()->get(0))->localPort(), port);
    // The window is a local and is destroyed on return. Detaching the page first keeps it out of
    // that teardown, so cleanup() can delete it as usual.
    item->setParentItem(nullptr);
}

void LinkSettingsTest::invalidPortIsNotSaved_data()
{
    QTest::addColumn<QString>("port");
    // Ports are 16-bit, so 65535 is the largest. 70000 cut down to 16 bits would turn into 4464, a
    // valid-looking port, which is why it must be refused rather than converted.
    QTest::newRow("too large") << "70000";
    QTest::newRow("letters")   << "14x50";
    QTest::newRow("empty")     << "";
}

void LinkSettingsTest::invalidPortIsNotSaved()
{
    QFETCH(QString, port);
    // The name is a usable one, which leaves the port as the reason for refusal.
    QObject* created = createLink(LinkConfiguration::TypeUdp, QStringLiteral("Bad"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), port);
    });
    QVERIFY(!created);
    // A refused save keeps the form open, with the page's error and the field's mark both set, so
    // the input can be corrected.
    QVERIFY(_page->property("editing").toBool());
    QVERIFY(!_page->property("editError").toString().isEmpty());
    QObject* portField = findNamed(editorItem(), QStringLiteral("udpPortField"));
    QVERIFY(portField->property("hasError").toBool());
    QCOMPARE(model()->count(), 0);
    // Neither the list nor the stored settings may hold a half-finished link.
    QCOMPARE(storedCount(), 0);
    QMetaObject::invokeMethod(_page, "cancelEdit");
    QVERIFY(!_page->property("editing").toBool());
}

void LinkSettingsTest::editKeepsIdentityAndAppliesChanges()
{
    const quint16 first = freeUdpPort();
    QVERIFY(createLink(LinkConfiguration::TypeUdp, QStringLiteral("Vehicle A"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(first));
    }));
    auto* listed = qobject_cast<UDPConfiguration*>(model()->get(0));
    QVERIFY(listed);

    QVariant copy;
    QMetaObject::invokeMethod(_page, "startEdit", Q_RETURN_ARG(QVariant, copy), Q_ARG(QVariant, QVariant::fromValue<QObject*>(listed)));
    // QPointer turns null when its object is destroyed, which lets the test see the end of the
    // editing copy without touching freed memory.
    QPointer<QObject> copyObject = copy.value<QObject*>();
    QVERIFY(copyObject && copyObject != listed);
    QCOMPARE(findNamed(_page, QStringLiteral("linkNameField"))->property("text").toString(), QStringLiteral("Vehicle A"));

    findNamed(_page, QStringLiteral("linkNameField"))->setProperty("text", QStringLiteral("Vehicle B"));
    // A fixed number will do here, because this test never connects the link and so binds nothing
    // to it.
    typeInto(editorItem(), QStringLiteral("udpPortField"), QStringLiteral("14999"));
    // Nothing reaches the listed configuration before OK.
    QCOMPARE(listed->localPort(), first);
    QVariant saved;
    QMetaObject::invokeMethod(_page, "saveEdit", Q_RETURN_ARG(QVariant, saved));
    QVERIFY(saved.toBool());

    QCOMPARE(model()->count(), 1);
    // Saving writes the copy's values into the listed object instead of replacing it, so pointers
    // to the configuration held elsewhere stay valid.
    QCOMPARE(model()->get(0), listed);
    QCOMPARE(listed->name(), QStringLiteral("Vehicle B"));
    QCOMPARE(listed->localPort(), quint16(14999));
    // Waits with the event loop running, since the copy may be released by a deferred delete after
    // saveEdit has returned.
    QTRY_VERIFY(copyObject.isNull());
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), QStringLiteral("Vehicle B"));
}

void LinkSettingsTest::cancelLeavesConfigurationUntouched()
{
    QVERIFY(createLink(LinkConfiguration::TypeTcp, QStringLiteral("Sim"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("tcpHostField"), QStringLiteral("127.0.0.1"));
        typeInto(editor, QStringLiteral("tcpPortField"), QStringLiteral("5760"));
    }));
    auto* listed = qobject_cast<TCPConfiguration*>(model()->get(0));
    QVERIFY(listed);

    QVariant copy;
    QMetaObject::invokeMethod(_page, "startEdit", Q_RETURN_ARG(QVariant, copy), Q_ARG(QVariant, QVariant::fromValue<QObject*>(listed)));
    QPointer<QObject> copyObject = copy.value<QObject*>();
    findNamed(_page, QStringLiteral("linkNameField"))->setProperty("text", QStringLiteral("Other"));
    typeInto(editorItem(), QStringLiteral("tcpPortField"), QStringLiteral("6000"));
    // Pushes the typed port into the copy before cancelling. This is the harder case: even with
    // the copy already changed to 6000, the listed link must stay at 5760.
    QMetaObject::invokeMethod(editorItem(), "apply");
    QMetaObject::invokeMethod(_page, "cancelEdit");

    // No waiting here, unlike after a save: the copy has to be gone by the time cancelEdit
    // returns.
    QVERIFY(copyObject.isNull());
    QCOMPARE(listed->name(), QStringLiteral("Sim"));
    QCOMPARE(listed->port(), quint16(5760));
    QVERIFY(!_page->property("editing").toBool());
}

void LinkSettingsTest::duplicateNameIsRefused()
{
    QVERIFY(createLink(LinkConfiguration::TypeUdp, QStringLiteral("Same"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(freeUdpPort()));
    }));
    QObject* second = createLink(LinkConfiguration::TypeUdp, QStringLiteral("Same"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(freeUdpPort()));
    });
    QVERIFY(!second);
    // The message has to quote the clashing name, which tells this refusal apart from one about
    // the port.
    QVERIFY(_page->property("editError").toString().contains(QStringLiteral("Same")));
    QCOMPARE(model()->count(), 1);
    QMetaObject::invokeMethod(_page, "cancelEdit");
}

void LinkSettingsTest::tcpEditorWritesHostAndPort()
{
    QObject* created = createLink(LinkConfiguration::TypeTcp, QString(), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("tcpHostField"), QStringLiteral("127.0.0.1"));
        typeInto(editor, QStringLiteral("tcpPortField"), QStringLiteral("5762"));
    });
    QVERIFY(created);
    auto* tcp = qobject_cast<TCPConfiguration*>(model()->get(0));
    QVERIFY(tcp);
    QCOMPARE(tcp->host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(tcp->port(), quint16(5762));
    // With the name left empty, a TCP link is named after its host and port.
    QCOMPARE(tcp->name(), QStringLiteral("TCP Link 127.0.0.1:5762"));
}

void LinkSettingsTest::serialEditorListsPortsAndBaudRates()
{
    QVariant config;
    QMetaObject::invokeMethod(_page, "startCreate", Q_RETURN_ARG(QVariant, config), Q_ARG(QVariant, int(LinkConfiguration::TypeSerial)));
    auto* serial = qobject_cast<SerialConfiguration*>(config.value<QObject*>());
    QVERIFY(serial);
    QObject* editor = editorItem();
    QVERIFY(editor);

    // The editor offers the machine's ports as the link manager lists them.
    const QStringList ports = _manager->serialPorts();
    QObject* portCombo = findNamed(editor, QStringLiteral("serialPortCombo"));
    QObject* noPorts = findNamed(editor, QStringLiteral("noSerialPorts"));
    QObject* bauds = findNamed(editor, QStringLiteral("baudCombo"));
    QVERIFY(portCombo && noPorts && bauds);
    // The number of ports depends on the machine running the test, so the expectations are built
    // from the manager's list, and an empty list is a valid case.
    QCOMPARE(portCombo->property("count").toInt(), ports.size());
    QCOMPARE(portCombo->property("visible").toBool(), !ports.isEmpty());
    // Exactly one of the two is shown: the combo when there are ports, the notice when there are
    // none.
    QCOMPARE(noPorts->property("visible").toBool(), ports.isEmpty());
    if (!ports.isEmpty()) {
        // A new link starts on the first port, and the combo says so.
        QCOMPARE(serial->portName(), ports.first());
        QCOMPARE(portCombo->property("currentIndex").toInt(), 0);
    }

    QCOMPARE(bauds->property("count").toInt(), _manager->serialBaudRates().size());
    QCOMPARE(bauds->property("currentText").toString(), QStringLiteral("57600"));
    // Looked up in the manager's list, so the test does not depend on where this rate stands in
    // it.
    const int index115200 = _manager->serialBaudRates().indexOf(QStringLiteral("115200"));
    // Emitting the signal runs the page's handler as a user's choice would, but does not move
    // currentIndex. The new rate must therefore come from the index passed along.
    QMetaObject::invokeMethod(bauds, "activated", Q_ARG(int, index115200));
    QCOMPARE(serial->baud(), 115200);

    if (!ports.isEmpty()) {
        // The last entry differs from the initial first one as soon as there are two ports. With a
        // single port the choice changes nothing, and the check still holds.
        QMetaObject::invokeMethod(portCombo, "activated", Q_ARG(int, ports.size() - 1));
        QCOMPARE(serial->portName(), ports.last());
    }

    QVariant saved;
    QMetaObject::invokeMethod(_page, "saveEdit", Q_RETURN_ARG(QVariant, saved));
    // Saving must succeed on a machine without serial ports too. Only the name check below needs
    // one.
    QVERIFY(saved.toBool());
    QCOMPARE(model()->get(0), serial);
    if (!ports.isEmpty()) {
        // The name drops the device folder, so "/dev/ttyUSB0" gives "Serial Device on ttyUSB0".
        // remove() edits in place, hence the temporary copy of the list's string.
        QCOMPARE(serial->name(), QStringLiteral("Serial Device on %1").arg(QString(ports.last()).remove(QStringLiteral("/dev/"))));
    }
}

void LinkSettingsTest::connectReceivesAndDisconnect()
{
    const quint16 port = freeUdpPort();
    QVERIFY(createLink(LinkConfiguration::TypeUdp, QStringLiteral("Fake vehicle"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(port));
    }));
    auto* config = qobject_cast<LinkConfiguration*>(model()->get(0));
    QObject* row = findNamed(_page, QStringLiteral("linkRow_Fake vehicle"));
    QVERIFY(row);
    QObject* state = findNamed(row, QStringLiteral("linkState"));
    // The row's items are looked up once and reused, so the later checks also show that the same
    // row updates in place.
    QVERIFY(state->property("text").toString().contains(QStringLiteral("Disconnected")));

    QMetaObject::invokeMethod(_page, "connectLink", Q_ARG(QVariant, QVariant::fromValue<QObject*>(config)));
    QTRY_VERIFY(config->link());
    QCOMPARE(findNamed(row, QStringLiteral("connectButton"))->property("text").toString(), QStringLiteral("Disconnect"));
    // contains() is case-sensitive, so "Disconnected", with its small c, does not satisfy this
    // check.
    QVERIFY(state->property("text").toString().contains(QStringLiteral("Connected")));

    // The connected link really listens on the port the editor set.
    QSignalSpy received(config->link(), &LinkInterface::bytesReceived);
    QUdpSocket sender;
    // UDP may drop a datagram, so each poll sends another two bytes before looking at the count,
    // for up to five seconds. The extra parentheses keep the comma expression together as one
    // macro argument.
    QTRY_VERIFY_WITH_TIMEOUT((sender.writeDatagram("\xfd\x01", 2, QHostAddress::LocalHost, port), received.count() > 0), 5000);

    QMetaObject::invokeMethod(_page, "disconnectLink", Q_ARG(QVariant, QVariant::fromValue<QObject*>(config)));
    QTRY_VERIFY(!config->link());
    QVERIFY(state->property("text").toString().contains(QStringLiteral("Disconnected")));
    // Disconnecting ends the link but keeps its configuration in the list.
    QCOMPARE(model()->count(), 1);
}

void LinkSettingsTest::deleteRemovesAndForgets()
{
    const quint16 port = freeUdpPort();
    QVERIFY(createLink(LinkConfiguration::TypeUdp, QStringLiteral("Gone"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(port));
    }));
    QVERIFY(createLink(LinkConfiguration::TypeUdp, QStringLiteral("Kept"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(freeUdpPort()));
    }));
    auto* gone = qobject_cast<LinkConfiguration*>(model()->get(0));
    QMetaObject::invokeMethod(_page, "connectLink", Q_ARG(QVariant, QVariant::fromValue<QObject*>(gone)));
    // The link has to be up before the removal, so that deleting a connected configuration is what
    // gets tested.
    QTRY_VERIFY(gone->link());

    QMetaObject::invokeMethod(_page, "removeLink", Q_ARG(QVariant, QVariant::fromValue<QObject*>(gone)));
    // The list and the store are checked without waiting, so both must be up to date when
    // removeLink returns.
    QCOMPARE(model()->count(), 1);
    QCOMPARE(model()->get(0)->property("name").toString(), QStringLiteral("Kept"));
    QCOMPARE(storedCount(), 1);
    // The remaining entry moves up from Link1 to Link0, so the stored numbering has no gap after a
    // deletion.
    QCOMPARE(QSettings().value(QStringLiteral("LinkConfigurations/Link0/name")).toString(), QStringLiteral("Kept"));
    // Closing the connection may take some turns of the event loop, so this check waits.
    QTRY_VERIFY(_manager->links().isEmpty());
    QVERIFY(!findNamed(_page, QStringLiteral("linkRow_Gone")));
}

void LinkSettingsTest::deleteAsksFirst()
{
    QQuickWindow window;
    window.resize(1000, 600);
    // The confirmation dialog is a popup and needs a window to open in, which the bare page from
    // init() does not have.
    qobject_cast<QQuickItem*>(_page)->setParentItem(window.contentItem());
    window.show();

    QVERIFY(createLink(LinkConfiguration::TypeUdp, QStringLiteral("Asked"), [&](QObject* editor) {
        typeInto(editor, QStringLiteral("udpPortField"), QString::number(freeUdpPort()));
    }));
    QObject* row = findNamed(_page, QStringLiteral("linkRow_Asked"));
    QObject* deleteButton = findNamed(row, QStringLiteral("deleteButton"));
    QObject* dialog = findNamed(_page, QStringLiteral("removeLinkDialog"));
    QVERIFY(row && deleteButton && dialog);

    // Saying no keeps the link.
    QVERIFY(QMetaObject::invokeMethod(deleteButton, "clicked"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "reject"));
    // Waits until the dialog has closed completely, so that the second click opens it afresh and
    // "opened" cannot be left over from the first round.
    QTRY_VERIFY(!dialog->property("visible").toBool());
    QCOMPARE(model()->count(), 1);

    // Saying yes removes it.
    QVERIFY(QMetaObject::invokeMethod(deleteButton, "clicked"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QVERIFY(QMetaObject::invokeMethod(dialog, "accept"));
    // Removal happens within the accept call, so no waiting is needed, even if the dialog is still
    // closing.
    QCOMPARE(model()->count(), 0);
    QCOMPARE(storedCount(), 0);
    qobject_cast<QQuickItem*>(_page)->setParentItem(nullptr);
}

QTEST_MAIN(LinkSettingsTest)
#include "LinkSettingsTest.moc"
