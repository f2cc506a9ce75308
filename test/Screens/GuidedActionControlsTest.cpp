/*
 * Drives three QML controls in a real window with simulated mouse events and checks the outcome
 * through the properties of the items and of the slider adapter. A case hands a small QML text to
 * _show(), which builds a new engine, root item and window, and then presses or drags at points
 * mapped from item to window coordinates. The slider cases create their adapter first, because the
 * view receives it as an initial property. After each case or data row cleanup() takes all of this
 * down and fails the test if the engine recorded a message.
 */
#include "ScreensTestSupport.h"

#include "GuidedActions/Controls/Slider.h"
#include "Support/QuickItems.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace guided_actions;

// The guided actions' confirmation button and dials with the mouse, in a window: the
// hold-to-confirm button accepts only a hold through its duration (on release with a
// duration of 0, never while disabled); the compass dial writes the azimuth of the
// point dragged to into its slider adapter; the vertical slider follows its adapter
// while it is not held.
class GuidedActionControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    // Qt Test pairs a slot with the one named like it plus _data: the table is filled first, then
    // the test runs once per row.
    void holdToConfirm_data();
    void holdToConfirm();
    void leavingTheButtonLetsGo();
    void dialSetsTheAzimuth_data();
    void dialSetsTheAzimuth();
    void sliderFollowsItsAdapter();

private:
    // The QML text as the contents of a window; the root item or null.
    QQuickItem* _show(const QByteArray& qml, const QVariantMap& properties = {});
    void _press(QQuickItem* item, const QPointF& at, int msecs);

    ScreensEnvironment*             _env = nullptr;
    // cleanup() resets these by hand: left to the destructor, which goes from the last member to
    // the first, the adapter would go before the item showing it.
    std::unique_ptr<RecordingEngine> _engine;
    std::unique_ptr<QQuickWindow>   _window;
    std::unique_ptr<QObject>        _root;
    // The adapter a view shows: it outlives the view.
    std::unique_ptr<SliderUiAdapter> _adapter;
};

void GuidedActionControlsTest::initTestCase()
{
    _env = new ScreensEnvironment(QStringLiteral("GuidedActionControlsTest"));
}

void GuidedActionControlsTest::cleanupTestCase()
{
    delete _env;
}

// The QML objects go before the engine that made them, and the messages are copied while the
// engine still exists. The comparison comes last because a failing QCOMPARE returns at once and
// would skip the rest of the teardown. A case that stopped before _show() has no engine and
// compares an empty list.
void GuidedActionControlsTest::cleanup()
{
    _root.reset();
    _window.reset();
    _adapter.reset();
    const QStringList messages = _engine ? _engine->messages : QStringList();
    _engine.reset();
    QCOMPARE(messages, QStringList());
}

QQuickItem* GuidedActionControlsTest::_show(const QByteArray& qml, const QVariantMap& properties)
{
    _engine = std::make_unique<RecordingEngine>();
    QQmlComponent component(_engine.get());
    component.setData(qml, QUrl(QStringLiteral("qrc:/qml/GuidedActionControlsTest.qml")));
    // _root owns the created object. Setting the parent item below only places it in the window's
    // scene and passes on no ownership.
    _root.reset(component.createWithInitialProperties(properties));
    auto* item = qobject_cast<QQuickItem*>(_root.get());
    // Null both when the QML fails to build and when its root is not a visual item.
    if (!item) {
        qWarning() << component.errorString();
        return nullptr;
    }
    _window = std::make_unique<QQuickWindow>();
    _window->resize(400, 400);
    item->setParentItem(_window->contentItem());
    _window->show();
    return QTest::qWaitForWindowExposed(_window.get()) ? item : nullptr;
}

// Takes a point in the item's own coordinates and blocks for msecs with the button down.
// QTest::qWait keeps the event loop running meanwhile, so a hold can progress; a plain sleep would
// freeze it.
void GuidedActionControlsTest::_press(QQuickItem* item, const QPointF& at, int msecs)
{
    const QPoint point = item->mapToScene(at).toPoint();
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, point);
    QTest::qWait(msecs);
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, point);
}

void GuidedActionControlsTest::holdToConfirm_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("heldMsecs");
    QTest::addColumn<int>("accepted");

    // With a hold time of 1000 ms, 900 falls 100 ms short and 1300 goes 300 ms past, which leaves
    // some room for timer jitter on both sides.
    QTest::newRow("let go after 900 ms") << 1000 << true << 900 << 0;
    QTest::newRow("held through") << 1000 << true << 1300 << 1;
    QTest::newRow("disabled, held through") << 1000 << false << 1300 << 0;
    QTest::newRow("no hold time: on release") << 0 << true << 50 << 1;
}

void GuidedActionControlsTest::holdToConfirm()
{
    QFETCH(int, duration);
    QFETCH(bool, enabled);
    QFETCH(int, heldMsecs);
    QFETCH(int, accepted);

    QQuickItem* button = _show("import QtQuick 2.15\nimport Orvane.Controls 1.0\n"
                               "HoldToConfirmButton { property int count: 0; x: 100; y: 100; onAccepted: count++ }\n",
                               { { QStringLiteral("duration"), duration }, { QStringLiteral("enabled"), enabled } });
    QVERIFY(button);
    QCOMPARE(button->property("text").toString(), QStringLiteral("Hold to Confirm"));
    // Unavailable, the button reads so as a whole, its text included, not only its frame.
    QCOMPARE(button->opacity() < 0.75, !enabled);
    _press(button, QPointF(button->width() / 2, button->height() / 2), heldMsecs);
    // The count is read only once, so this wait gives a late or second accepted signal time to
    // show up.
    QTest::qWait(300);
    QCOMPARE(button->property("count").toInt(), accepted);
    // Whatever happened, the progress is back at the start.
    QTRY_COMPARE(button->property("progress").toDouble(), 0.0);
}

// Held, then dragged off the button and held on past the hold time: nothing is accepted.
void GuidedActionControlsTest::leavingTheButtonLetsGo()
{
    QQuickItem* button = _show("import QtQuick 2.15\nimport Orvane.Controls 1.0\n"
                               "HoldToConfirmButton { property int count: 0; x: 100; y: 100; onAccepted: count++ }\n");
    QVERIFY(button);
    const QPoint inside = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    const QPoint outside = button->mapToScene(QPointF(button->width() / 2, button->height() * 4)).toPoint();
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, inside);
    QTest::qWait(300);
    // Proves that the press reached the button and a hold was running; without it, a count of 0 at
    // the end could simply mean a missed click.
    QVERIFY(button->property("progress").toDouble() > 0.0);
    // The pointer leaves in five steps, a fifth of the way each, and the last one lands exactly on
    // the outside point. The mouse button stays down throughout.
    for (int i = 1; i <= 5; i++) {
        QTest::mouseMove(_window.get(), inside + (outside - inside) * i / 5);
        QTest::qWait(10);
    }
    QTest::qWait(1000);
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, outside);
    QTest::qWait(200);
    QCOMPARE(button->property("count").toInt(), 0);
    QTRY_COMPARE(button->property("progress").toDouble(), 0.0);
}

void GuidedActionControlsTest::dialSetsTheAzimuth_data()
{
    QTest::addColumn<QPointF>("at");     // fraction of the dial's size
    QTest::addColumn<double>("azimuth");

    // Azimuths run clockwise from the top. For (1.0, 0.5) the point lies straight right of the
    // centre, so 90; (0.0, 0.0) is as far left as up on a square dial, so 315.
    QTest::newRow("right edge") << QPointF(1.0, 0.5) << 90.0;
    QTest::newRow("top") << QPointF(0.5, 0.0) << 0.0;
    QTest::newRow("left edge") << QPointF(0.0, 0.5) << 270.0;
    QTest::newRow("bottom") << QPointF(0.5, 1.0) << 180.0;
    QTest::newRow("north west") << QPointF(0.0, 0.0) << 315.0;
}

void GuidedActionControlsTest::dialSetsTheAzimuth()
{
    QFETCH(QPointF, at);
    QFETCH(double, azimuth);

    // Step 1, range 0 to 359, starting at 45: no row expects 45, so a press that does nothing
    // cannot pass.
    auto model = Slider::createShared({ 1, 0, 359 }, 45.0f);
    QVERIFY(model);
    _adapter = std::make_unique<SliderUiAdapter>(*model, true, Milliseconds(0));
    SliderUiAdapter& adapter = *_adapter;
    QQuickItem* root = _show("import QtQuick 2.15\nimport GuidedActions.Controls 1.0\n"
                             "AngleSlider { title: \"Heading\" }\n",
                             { { QStringLiteral("adapter"), QVariant::fromValue(static_cast<QObject*>(&adapter)) } });
    QVERIFY(root);
    QTRY_COMPARE(findNamed(root, QStringLiteral("angleValue"))->property("text").toString(), QStringLiteral("45°"));
    auto* dial = qobject_cast<QQuickItem*>(findNamed(root, QStringLiteral("angleDial")));
    QVERIFY(dial);
    // Just inside the dial's edge.
    const QPointF point(qBound(1.0, at.x() * dial->width(), dial->width() - 1),
                        qBound(1.0, at.y() * dial->height(), dial->height() - 1));
    // On a dial of 200 by 200 the "right edge" row would give x = 200, which the bounds pull in to
    // 199; the direction from the centre stays 90.
    _press(dial, point, 50);
    QTRY_COMPARE(double(adapter.value()), azimuth);
    QCOMPARE(findNamed(root, QStringLiteral("angleValue"))->property("text").toString(),
             QStringLiteral("%1°").arg(azimuth));
}

void GuidedActionControlsTest::sliderFollowsItsAdapter()
{
    // Step 5, range 10 to 120, starting at 30.
    auto model = Slider::createShared({ 5, 10, 120 }, 30.0f);
    QVERIFY(model);
    (*model)->setLabel(QStringLiteral("Altitude"));
    _adapter = std::make_unique<SliderUiAdapter>(*model, true, Milliseconds(0));
    SliderUiAdapter& adapter = *_adapter;
    // The view's visibility depends on the adapter's, as the end of this case shows, so it is
    // switched on before the view is built.
    adapter.setVisible(true);
    QQuickItem* root = _show("import QtQuick 2.15\nimport GuidedActions.Controls 1.0\n"
                             "Slider { height: 300 }\n",
                             { { QStringLiteral("adapter"), QVariant::fromValue(static_cast<QObject*>(&adapter)) } });
    QVERIFY(root);
    QVERIFY(root->isVisible());
    QObject* knob = findNamed(root, QStringLiteral("sliderKnob"));
    QVERIFY(knob);
    QCOMPARE(knob->property("value").toDouble(), 30.0);
    QCOMPARE(knob->property("from").toDouble(), 10.0);
    QCOMPARE(knob->property("to").toDouble(), 120.0);
    QCOMPARE(findNamed(root, QStringLiteral("sliderLabel"))->property("text").toString(), QStringLiteral("Altitude"));
    QCOMPARE(findNamed(root, QStringLiteral("sliderValue"))->property("text").toString(), QStringLiteral("30"));

    // The model moves: so does the knob.
    QVERIFY((*model)->setValue(60));
    QTRY_COMPARE(knob->property("value").toDouble(), 60.0);
    QCOMPARE(findNamed(root, QStringLiteral("sliderValue"))->property("text").toString(), QStringLiteral("60"));

    // Dragged to the top: the adapter's value follows, snapped, at the maximum.
    auto* knobItem = qobject_cast<QQuickItem*>(knob);
    // 60 lies (60 - 10) / (120 - 10), about 45 percent, up the range, so a press at half height
    // lands close to the current position.
    const QPoint handle = knobItem->mapToScene(QPointF(knobItem->width() / 2, knobItem->height() * 0.5)).toPoint();
    QTest::mousePress(_window.get(), Qt::LeftButton, Qt::NoModifier, handle);
    // The first step already ends half a height above the top and the later ones go further, so
    // the value has to stop at the maximum.
    for (int i = 1; i <= 10; i++) {
        QTest::mouseMove(_window.get(), handle - QPoint(0, i * int(knobItem->height())));
        QTest::qWait(10);
    }
    QTest::mouseRelease(_window.get(), Qt::LeftButton, Qt::NoModifier, knobItem->mapToScene(QPointF(knobItem->width() / 2, 0)).toPoint());
    QTRY_COMPARE(double(adapter.value()), 120.0);

    // Without a visible adapter the view hides.
    adapter.setVisible(false);
    QTRY_VERIFY(!root->isVisible());
}

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// after it.
QTEST_MAIN(GuidedActionControlsTest)
#include "GuidedActionControlsTest.moc"
