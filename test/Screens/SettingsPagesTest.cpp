/*
 * Loads the real settings pages and checks them against the live settings objects behind them.
 * Tests find controls by object name, drive them through their signals or key presses, and then
 * compare the Fact, or the protocol object, with what the control shows and, for stored settings,
 * with what QSettings holds. Every test builds its own engine and page, but the settings manager
 * in ScreensGlobal is shared by the whole run, so a value changed by one test is still there for
 * the next.
 */
#include "ScreensTestSupport.h"

#include "AppSettings.h"
#include "AutoConnectSettings.h"
#include "UnitsSettings.h"

#include <QQuickWindow>

// The General and MAVLink pages are built from the settings groups: every
// setting they name exists, the controls write the stored settings, and the
// settings the build hides are not offered.
class SettingsPagesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void everyNamedSettingExists_data();
    void everyNamedSettingExists();
    void unitsChoiceIsStored();
    void outOfRangeValueIsNotStored();
    void hiddenSettingsAreNotOffered_data();
    void hiddenSettingsAreNotOffered();
    void mavlinkSystemIdIsTheProtocols();

private:
    // The caller owns the returned page and must destroy it before the engine. The tests get this
    // by declaring the engine first and the scoped pointer after it.
    QObject* loadPage(RecordingEngine& engine, const QString& url);
    static QList<QObject*> objectsOfType(QObject* root, const char* typePrefix);

    ScreensEnvironment* _env = nullptr;
};

void SettingsPagesTest::initTestCase()
{
    // The environment comes before the managers and is deleted after them in cleanupTestCase.
    _env = new ScreensEnvironment(QStringLiteral("SettingsPagesTest"));
    ScreensGlobal::settings = makeSettingsManager();
    ScreensGlobal::links = new LinkManager(nullptr, nullptr);
}

void SettingsPagesTest::cleanupTestCase()
{
    delete ScreensGlobal::links;
    ScreensGlobal::links = nullptr;
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

// Returns null after logging the load error, so each test checks the result before using it.
QObject* SettingsPagesTest::loadPage(RecordingEngine& engine, const QString& url)
{
    QString error;
    QObject* page = engine.create(QUrl(url), &error);
    if (!page) {
        qWarning() << error;
    }
    return page;
}

// Walks breadth first through both the QObject children and the visual child items, because an
// item's visual parent need not be its QObject parent. Many objects are reached both ways, and
// seen keeps them from being listed twice. A null root gives an empty list.
QList<QObject*> SettingsPagesTest::objectsOfType(QObject* root, const char* typePrefix)
{
    QList<QObject*> found;
    QList<QObject*> pending { root };
    QSet<QObject*> seen;
    while (!pending.isEmpty()) {
        QObject* next = pending.takeFirst();
        if (!next || seen.contains(next)) {
            continue;
        }
        seen.insert(next);
        // Compares only the start of the name, since the QML engine appends a generated suffix to
        // the class name of a type defined in QML.
        if (QString::fromLatin1(next->metaObject()->className()).startsWith(QLatin1String(typePrefix))) {
            found << next;
        }
        pending << next->children();
        if (auto* item = qobject_cast<QQuickItem*>(next)) {
            for (QQuickItem* child : item->childItems()) {
                pending << child;
            }
        }
    }
    return found;
}

void SettingsPagesTest::everyNamedSettingExists_data()
{
    QTest::addColumn<QString>("url");
    // A lower bound on the sections found. Without it, a page with no sections would pass, as the
    // checking loop would have nothing to visit.
    QTest::addColumn<int>("minimumSections");
    QTest::newRow("General") << "qrc:/qml/GeneralSettings.qml" << 8;
    QTest::newRow("MAVLink") << "qrc:/qml/MavlinkSettings.qml" << 3;
}

void SettingsPagesTest::everyNamedSettingExists()
{
    QFETCH(QString, url);
    QFETCH(int, minimumSections);

    RecordingEngine engine;
    QScopedPointer<QObject> page(loadPage(engine, url));
    QVERIFY(page);
    const QList<QObject*> sections = objectsOfType(page.data(), "FactSection");
    QVERIFY2(sections.size() >= minimumSections, qPrintable(QString::number(sections.size())));
    for (QObject* section : sections) {
        // A section must have resolved its settings group and must report no unknown names. The
        // section title is the failure text, so a broken name can be traced to its place on the
        // page.
        QVERIFY2(section->property("group").value<QObject*>(), qPrintable(section->property("title").toString()));
        const QStringList missing = section->property("missingNames").toStringList();
        QVERIFY2(missing.isEmpty(), qPrintable(section->property("title").toString() + ": " + missing.join(", ")));
    }
    QCOMPARE(engine.messages, QStringList());
}

void SettingsPagesTest::unitsChoiceIsStored()
{
    RecordingEngine engine;
    QScopedPointer<QObject> page(loadPage(engine, QStringLiteral("qrc:/qml/GeneralSettings.qml")));
    QVERIFY(page);
    Fact* units = ScreensGlobal::settings->unitsSettings()->horizontalDistanceUnits();

    QObject* editor = findNamed(page.data(), QStringLiteral("factEditor_horizontalDistanceUnits"));
    QVERIFY(editor);
    QCOMPARE(editor->property("kind").toString(), QStringLiteral("enum"));
    QObject* combo = editor->property("item").value<QObject*>();
    QVERIFY(combo);

    // enumStrings and enumValues run in parallel, so an index found by label also picks the raw
    // value. Looking up the label keeps the test independent of the order of the choices.
    const int feet = units->enumStrings().indexOf(QStringLiteral("Feet"));
    const int meters = units->enumStrings().indexOf(QStringLiteral("Meters"));
    QVERIFY(feet >= 0 && meters >= 0);
    // Whichever unit is set at the start, this sequence forces at least two real changes. If it is
    // already feet, the first step changes nothing, but meters and the second feet do.
    for (int index : { feet, meters, feet }) {
        // Emitting activated directly stands in for a user picking the entry.
        QVERIFY(QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index)));
        QCOMPARE(units->rawValue(), units->enumValues().at(index));
        // A new QSettings object reads the value back by its stored key, so the check covers the
        // store as well as the Fact in memory.
        QSettings stored;
        QCOMPARE(stored.value(QStringLiteral("Units/horizontalDistanceUnits")).toUInt(), units->enumValues().at(index).toUInt());
    }
    QCOMPARE(engine.messages, QStringList());
}

void SettingsPagesTest::outOfRangeValueIsNotStored()
{
    RecordingEngine engine;
    QScopedPointer<QObject> page(loadPage(engine, QStringLiteral("qrc:/qml/GeneralSettings.qml")));
    QVERIFY(page);
    Fact* announce = ScreensGlobal::settings->appSettings()->batteryPercentRemainingAnnounce();
    const QVariant before = announce->rawValue();

    QObject* editor = findNamed(page.data(), QStringLiteral("factEditor_batteryPercentRemainingAnnounce"));
    QVERIFY(editor);
    QObject* control = editor->property("item").value<QObject*>();
    QObject* field = findNamed(control, QStringLiteral("factTextField"));
    QObject* message = findNamed(control, QStringLiteral("factValidationMessage"));
    QVERIFY(field && message);

    // Setting the text and emitting editingFinished imitates typing and leaving the field. The 150
    // must be refused: the Fact keeps its earlier value, the message appears and the key stays
    // absent from the store.
    field->setProperty("text", QStringLiteral("150"));
    QMetaObject::invokeMethod(field, "editingFinished");
    QCOMPARE(announce->rawValue(), before);
    QVERIFY(message->property("visible").toBool());
    // The expected wording is taken from the Fact's own validation, so a reworded message does not
    // break the test.
    QCOMPARE(message->property("text").toString(), announce->validate(QStringLiteral("150"), false));
    QVERIFY(!QSettings().contains(QStringLiteral("batteryPercentRemainingAnnounce")));

    // The same field must still accept a good value after a refusal: 45 reaches both the Fact and
    // the store.
    field->setProperty("text", QStringLiteral("45"));
    QMetaObject::invokeMethod(field, "editingFinished");
    QCOMPARE(announce->rawValue().toUInt(), 45u);
    QCOMPARE(QSettings().value(QStringLiteral("batteryPercentRemainingAnnounce")).toUInt(), 45u);
    QCOMPARE(engine.messages, QStringList());
}

void SettingsPagesTest::hiddenSettingsAreNotOffered_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("offered");
    QTest::newRow("SiK radio")  << "autoConnectSiKRadio"   << false;
    QTest::newRow("PX4 Flow")   << "autoConnectPX4Flow"    << false;
    QTest::newRow("LibrePilot") << "autoConnectLibrePilot" << false;
    // The rows expecting true also guard the lookup itself. If the object name prefix changed,
    // every editor would be missing and the false rows alone would still pass.
    QTest::newRow("UDP")        << "autoConnectUDP"        << true;
    QTest::newRow("Pixhawk")    << "autoConnectPixhawk"    << true;
}

void SettingsPagesTest::hiddenSettingsAreNotOffered()
{
    QFETCH(QString, name);
    QFETCH(bool, offered);

    RecordingEngine engine;
    QScopedPointer<QObject> page(loadPage(engine, QStringLiteral("qrc:/qml/GeneralSettings.qml")));
    QVERIFY(page);
    QObject* editor = findNamed(page.data(), QStringLiteral("factEditor_") + name);
    // An editor counts as offered only if it exists, has a parent, and that parent is visible. A
    // missing editor and one inside a hidden parent both give false.
    QCOMPARE(editor != nullptr && editor->parent() && editor->parent()->property("visible").toBool(), offered);
}

// The MAVLink page shows the station's system id as the protocol service holds it,
// offers only the ids the service keeps (1 to 255) and hands a change to it.
void SettingsPagesTest::mavlinkSystemIdIsTheProtocols()
{
    // The protocol is a local object published through a global pointer. It is given the id 42 and
    // put in place before the page is created, so the field can start from it.
    MAVLinkProtocol protocol(nullptr, nullptr);
    protocol.setSystemId(42);
    ScreensGlobal::protocol = &protocol;

    RecordingEngine engine;
    QScopedPointer<QObject> page(loadPage(engine, QStringLiteral("qrc:/qml/MavlinkSettings.qml")));
    QVERIFY(page);
    auto* field = qobject_cast<QQuickItem*>(findNamed(page.data(), QStringLiteral("mavlinkSystemIdField")));
    QVERIFY(field);
    QCOMPARE(field->property("value").toInt(), 42);
    QCOMPARE(field->property("from").toInt(), 1);
    QCOMPARE(field->property("to").toInt(), 255);

    // Key presses need an exposed window and a focused field, so the page is shown in a plain
    // window first. It stays owned by the scoped pointer, as setParentItem changes only the visual
    // parent.
    QQuickWindow window;
    window.resize(900, 700);
    auto* pageItem = qobject_cast<QQuickItem*>(page.data());
    pageItem->setParentItem(window.contentItem());
    pageItem->setSize(QSizeF(900, 700));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    field->forceActiveFocus();
    // One step down takes the id from 42 to 41. Checking both sides shows that the change reached
    // the service and that the field still agrees with it.
    QTest::keyClick(&window, Qt::Key_Down);
    QCOMPARE(protocol.getSystemId(), 41);
    QCOMPARE(field->property("value").toInt(), 41);

    // Cleared before the last comparison, because a failing QCOMPARE returns at once and the
    // pointer must not outlive the local protocol.
    ScreensGlobal::protocol = nullptr;
    QCOMPARE(engine.messages, QStringList());
}

QTEST_MAIN(SettingsPagesTest)
#include "SettingsPagesTest.moc"
