/*
 * Each data row lays out a power-supply folder with its capacity, has a ControllerBatteryLinux
 * read it, and hands that reader to the QML indicator as an initial property. The level colour,
 * text, icon opacity and charging mark are compared with the row, then the item is drawn in a
 * window and its picture saved under the row's name. A separate case passes a null battery and
 * expects the indicator hidden. Both cases end by requiring that the engine recorded no messages.
 */
#include "ControllerBattery.h"
#include "ScreensTestSupport.h"

#include <QQuickItemGrabResult>
#include <QQuickWindow>

// The tool bar's controller battery indicator against the real battery reader on a
// power-supply folder built in a temporary folder; pictures go to the build tree.
class ControllerBatteryIndicatorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void level_data();
    void level();
    void hiddenWithoutBattery();

private:
    ScreensEnvironment* _env = nullptr;
};

void ControllerBatteryIndicatorTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("ControllerBatteryIndicatorTest"));
}

void ControllerBatteryIndicatorTest::cleanupTestCase()
{
    delete _env;
}

void ControllerBatteryIndicatorTest::level_data()
{
    QTest::addColumn<QString>("capacity");      // empty: no readable file
    QTest::addColumn<QString>("colorName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("opacity");
    QTest::newRow("full") << "85" << "colorGreen" << "85 %" << 1.0;
    // This row and the next pin the edge between green and orange: 71 is still green, 70 is
    // already orange. The rows for 50 and 30 leave the edge between orange and red open to
    // anywhere between them.
    QTest::newRow("71") << "71" << "colorGreen" << "71 %" << 1.0;
    QTest::newRow("70") << "70" << "colorOrange" << "70 %" << 1.0;
    QTest::newRow("half") << "50" << "colorOrange" << "50 %" << 1.0;
    QTest::newRow("low") << "30" << "colorRed" << "30 %" << 1.0;
    // Zero is a real reading, red at full opacity; the missing reading in the next row is grey,
    // dashed and half faded.
    QTest::newRow("empty") << "0" << "colorRed" << "0 %" << 1.0;
    QTest::newRow("not available") << "" << "colorGrey" << "--" << 0.5;
}

void ControllerBatteryIndicatorTest::level()
{
    QFETCH(QString, capacity);
    QFETCH(QString, colorName);
    QFETCH(QString, text);
    QFETCH(double, opacity);

    QTemporaryDir dir;
    QVERIFY(layPowerSupply(dir.path(), "Battery\n", capacity));
    // Declared before the engine and the object, so it is destroyed after them: the indicator
    // holds a plain pointer to it.
    ControllerBatteryLinux reader(dir.path());

    RecordingEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/maintoolbar/ControllerBatteryIndicator.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    QScopedPointer<QObject> object(component.createWithInitialProperties(
        { { QStringLiteral("controllerBattery"), QVariant::fromValue<QObject*>(&reader) } }));
    QVERIFY2(object, qPrintable(component.errorString()));
    auto* item = qobject_cast<QQuickItem*>(object.data());
    QVERIFY(item);
    QVERIFY(item->isVisible());

    OrvPalette palette;
    const QColor expected = palette.property(colorName.toLatin1()).value<QColor>();
    QCOMPARE(object->property("levelColor").value<QColor>(), expected);
    QCOMPARE(findNamed(item, QStringLiteral("controllerBatteryText"))->property("text").toString(), text);
    QCOMPARE(findNamed(item, QStringLiteral("controllerBatteryIcon"))->property("opacity").toDouble(), opacity);
    QCOMPARE(findNamed(item, QStringLiteral("controllerBatteryCharging"))->property("visible").toBool(), false);

    QQuickWindow window;
    window.resize(120, 40);
    window.setColor(palette.property("window").value<QColor>());
    item->setParentItem(window.contentItem());
    item->setPosition(QPointF(8, 8));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSharedPointer<QQuickItemGrabResult> grab = window.contentItem()->grabToImage();
    QVERIFY(grab);
    // The grab finishes asynchronously, so the spy is attached before the event loop runs again
    // and cannot miss the signal.
    QSignalSpy ready(grab.data(), &QQuickItemGrabResult::ready);
    QVERIFY(ready.wait(3000));
    QDir().mkpath(QStringLiteral(SKYLOOM_SCREENSHOT_DIR));
    // Spaces in the row's name become dashes, so "not available" is saved as
    // controllerBattery-not-available.png.
    QVERIFY(grab->image().save(QStringLiteral(SKYLOOM_SCREENSHOT_DIR "/controllerBattery-%1.png")
                                   .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))));
    // The window is destroyed before the object, so the item leaves its scene first. Ownership
    // stays with the scoped pointer, as setParentItem changes only the visual parent.
    item->setParentItem(nullptr);
    QCOMPARE(engine.messages, QStringList());
}

void ControllerBatteryIndicatorTest::hiddenWithoutBattery()
{
    RecordingEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/maintoolbar/ControllerBatteryIndicator.qml")));
    QScopedPointer<QObject> object(component.createWithInitialProperties(
        { { QStringLiteral("controllerBattery"), QVariant::fromValue<QObject*>(nullptr) } }));
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("visible").toBool(), false);
    QCOMPARE(engine.messages, QStringList());
}

QTEST_MAIN(ControllerBatteryIndicatorTest)
#include "ControllerBatteryIndicatorTest.moc"
