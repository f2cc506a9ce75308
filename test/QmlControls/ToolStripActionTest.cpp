/*
 * Checks the tool strip at three levels: the properties and change signals of a single action, the
 * action list as QML assigns it, and a real strip of buttons in a shown window. The first two
 * levels need only an object or an engine, while the strip tests build a fresh window, engine and
 * QML tree through one helper and then read or click the buttons. Actions and buttons are paired
 * by object name, so a test changes the action and looks at the button, or clicks the button and
 * watches the action's signal. The QML types have to be registered before the first QML text is
 * loaded, which the set-up slot takes care of.
 */
#include "ToolStripAction.h"
#include "ToolStripActionList.h"

#include "Support/QuickItems.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Qt Test runs the private slots in the order they are declared, with initTestCase first, and
// feeds a slot from the one of the same name ending in _data. The helpers are kept out of the
// slots section so that they are not run as tests.
class ToolStripActionTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaults();
    void boolSettersEmitOnlyOnChange_data();
    void boolSettersEmitOnlyOnChange();
    void stringSettersEmitOnlyOnChange_data();
    void stringSettersEmitOnlyOnChange();
    void dropPanelAlwaysEmits();
    void qmlListAssignment();
    void stripShowsItsActions_data();
    void stripShowsItsActions();
    void stripFollowsAndTriggersItsActions();

private:
    // A window holding a strip of five actions: "plain", "hidden" (not visible), "off"
    // (not enabled), "toggle" (checkable, checked, with an alternate icon) and "panel" (with
    // a drop panel).
    struct Strip {
        // The order of these three members matters, because they are destroyed in reverse: the QML
        // tree goes first, then the engine it was created in, then the window that shows it.
        std::unique_ptr<QQuickWindow> window;
        std::unique_ptr<QQmlEngine> engine;
        std::unique_ptr<QObject> root;
        // The button's name is the action's short name with "Tool" added, so "panel" looks up
        // "panelTool". The QML text here sets no such name, so it has to come from the strip. The
        // result is null if nothing is found or the object is no QQuickItem, hence the checks in
        // the tests.
        QQuickItem* button(const QString& name) const
        {
            return qobject_cast<QQuickItem*>(findNamed(root.get(), name + QStringLiteral("Tool")));
        }
        // "panel" looks up "panelAction", the object name given in the QML text of _makeStrip. A
        // name missing there gives null, and the callers use the pointer without a check, so keep
        // the two in step.
        QObject* action(const QString& name) const { return root->findChild<QObject*>(name + QStringLiteral("Action")); }
    };
    // Reports failure by its return value because QVERIFY leaves a function with a bare return,
    // which does not fit one that returns bool. Callers wrap the call in QVERIFY so that the test
    // stops there.
    static bool _makeStrip(Strip& strip);
    static void _click(QQuickWindow* window, QQuickItem* item);
};

void ToolStripActionTest::initTestCase()
{
    // Resources linked in from a static library are not registered by themselves, so both sets are
    // initialised by name before any QML or icon is read from them.
    Q_INIT_RESOURCE(QmlControls);
    Q_INIT_RESOURCE(InstrumentValueIcons);
    // Only the two C++ types are registered here. ToolStrip itself is found through the import
    // path that _makeStrip adds to its engine.
    qmlRegisterType<ToolStripAction>("Orvane.Controls", 1, 0, "ToolStripAction");
    qmlRegisterType<ToolStripActionList>("Orvane.Controls", 1, 0, "ToolStripActionList");
}

void ToolStripActionTest::defaults()
{
    ToolStripAction action;
    QVERIFY(action.enabled());
    QVERIFY(action.visible());
    QVERIFY(!action.checkable());
    QVERIFY(!action.checked());
    QVERIFY(!action.showAlternateIcon());
    QVERIFY(action.text().isEmpty());
    QVERIFY(action.iconSource().isEmpty());
    QVERIFY(action.alternateIconSource().isEmpty());
    QCOMPARE(action.dropPanelComponent(), nullptr);
}

// The second column is the default value of the property and must agree with defaults(), since the
// test first writes that value and expects no signal.
void ToolStripActionTest::boolSettersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<bool>("initial");
    QTest::newRow("enabled") << QByteArray("enabled") << true;
    QTest::newRow("visible") << QByteArray("visible") << true;
    QTest::newRow("checkable") << QByteArray("checkable") << false;
    QTest::newRow("checked") << QByteArray("checked") << false;
    QTest::newRow("showAlternateIcon") << QByteArray("showAlternateIcon") << false;
}

void ToolStripActionTest::boolSettersEmitOnlyOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(bool, initial);
    ToolStripAction action;
    // Going through the meta-object lets one test body serve each row. A name that is no property
    // gives an invalid QMetaProperty, whose write returns false and fails the first QVERIFY.
    const QMetaProperty prop = action.metaObject()->property(action.metaObject()->indexOfProperty(property));
    QSignalSpy spy(&action, prop.notifySignal());

    // For "enabled" the steps are: write true, the default, with no signal; write false, with one
    // signal carrying false; write false again, with the count still 1.
    QVERIFY(prop.write(&action, initial));
    QCOMPARE(spy.count(), 0);
    QVERIFY(prop.write(&action, !initial));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), !initial);
    QVERIFY(prop.write(&action, !initial));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(prop.read(&action).toBool(), !initial);
}

void ToolStripActionTest::stringSettersEmitOnlyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("text") << QByteArray("text");
    QTest::newRow("iconSource") << QByteArray("iconSource");
    QTest::newRow("alternateIconSource") << QByteArray("alternateIconSource");
}

void ToolStripActionTest::stringSettersEmitOnlyOnChange()
{
    QFETCH(QByteArray, property);
    ToolStripAction action;
    const QMetaProperty prop = action.metaObject()->property(action.metaObject()->indexOfProperty(property));
    QSignalSpy spy(&action, prop.notifySignal());
    // A null QString compares equal to an empty one, so this write over the empty default has to
    // count as no change.
    QVERIFY(prop.write(&action, QString()));
    QCOMPARE(spy.count(), 0);
    QVERIFY(prop.write(&action, QStringLiteral("/res/a.svg")));
    QVERIFY(prop.write(&action, QStringLiteral("/res/a.svg")));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("/res/a.svg"));
}

// Unlike the other setters, this one is expected to signal even when null is set over null, so the
// count goes up with each call.
void ToolStripActionTest::dropPanelAlwaysEmits()
{
    ToolStripAction action;
    QSignalSpy spy(&action, &ToolStripAction::dropPanelComponentChanged);
    action.setDropPanelComponent(nullptr);
    QCOMPARE(spy.count(), 1);
    action.setDropPanelComponent(nullptr);
    QCOMPARE(spy.count(), 2);
}

void ToolStripActionTest::qmlListAssignment()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick 2.15
        import Orvane.Controls 1.0
        ToolStripActionList {
            id: list
            model: [
                ToolStripAction { text: "one" },
                ToolStripAction { text: "two" },
                ToolStripAction { text: "three" }
            ]
        }
    )", QUrl());
    // Declared after the engine and the component, so the created object is destroyed before both
    // of them.
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));

    auto* list = qobject_cast<ToolStripActionList*>(root.data());
    QVERIFY(list);
    // This list property is fetched once and used again after the replacement below, so it has to
    // reflect the list's current contents and not a copy taken now.
    QQmlListProperty<QObject> model = list->model();
    QCOMPARE(model.count(&model), 3);
    QCOMPARE(model.at(&model, 0)->property("text").toString(), QStringLiteral("one"));
    QCOMPARE(model.at(&model, 2)->property("text").toString(), QStringLiteral("three"));

    // Assigning a whole list from script has to replace the old contents. Appending would give 3 +
    // 2 = 5 entries, where the test expects 2, with "a" at the front.
    QQmlComponent replace(&engine);
    replace.setData(R"(
        import QtQuick 2.15
        import Orvane.Controls 1.0
        QtObject {
            property ToolStripActionList target
            property list<ToolStripAction> two: [ ToolStripAction { text: "a" }, ToolStripAction { text: "b" } ]
            function apply() { target.model = two }
        }
    )", QUrl());
    QScopedPointer<QObject> helper(replace.create());
    QVERIFY2(helper, qPrintable(replace.errorString()));
    // If setting the target or calling apply failed, the list would still hold three entries and
    // the count below would stop the test.
    helper->setProperty("target", QVariant::fromValue<QObject*>(list));
    QMetaObject::invokeMethod(helper.data(), "apply");
    QCOMPARE(model.count(&model), 2);
    QCOMPARE(model.at(&model, 0)->property("text").toString(), QStringLiteral("a"));
    QCOMPARE(model.at(&model, 1)->property("text").toString(), QStringLiteral("b"));
}

bool ToolStripActionTest::_makeStrip(Strip& strip)
{
    strip.window = std::make_unique<QQuickWindow>();
    strip.window->resize(400, 400);
    strip.window->show();
    // The clicks and visibility checks need a window that is really on screen, so a window that is
    // not exposed within the time limit ends the set-up.
    if (!QTest::qWaitForWindowExposed(strip.window.get())) {
        return false;
    }
    strip.engine = std::make_unique<QQmlEngine>();
    strip.engine->addImportPath(QStringLiteral("qrc:/qml"));
    QQmlComponent component(strip.engine.get());
    // The strip starts at x 200 in a window 400 wide, which leaves space on its left for the panel
    // content, 60 wide, that the last test expects there.
    component.setData(R"(
        import QtQuick 2.15
        import Orvane.Controls 1.0
        Item {
            anchors.fill: parent
            ToolStripActionList {
                id: actions
                model: [
                    ToolStripAction { objectName: "plainAction"; text: "Plain" },
                    ToolStripAction { objectName: "hiddenAction"; text: "Hidden"; visible: false },
                    ToolStripAction { objectName: "offAction"; text: "Off"; enabled: false },
                    ToolStripAction {
                        objectName: "toggleAction"; text: "Toggle"; checkable: true; checked: true
                        iconSource: "qrc:/InstrumentValueIcons/arrow-thick-up.svg"; alternateIconSource: "qrc:/InstrumentValueIcons/arrow-thick-down.svg"
                    },
                    ToolStripAction {
                        objectName: "panelAction"; text: "Panel"
                        dropPanelComponent: Component { Rectangle { objectName: "panelContent"; width: 60; height: 30 } }
                    }
                ]
            }
            ToolStrip {
                objectName: "strip"
                x: 200
                y: 10
                model: actions.model
            }
        }
    )", QUrl(QStringLiteral("qrc:/stripTest.qml")));
    // Creation is split in two so that the root gets its parent item before completeCreate
    // evaluates the bindings; "anchors.fill: parent" then finds the window's content item. The
    // parent item does not own the root, which stays with the unique_ptr.
    strip.root.reset(component.beginCreate(strip.engine->rootContext()));
    if (!strip.root) {
        qWarning() << component.errorString();
        return false;
    }
    qobject_cast<QQuickItem*>(strip.root.get())->setParentItem(strip.window->contentItem());
    component.completeCreate();
    return true;
}

// Clicks the middle of the item, converted to scene coordinates, which are also the window's. A
// button 60 by 40 with its corner at (200, 10) is clicked at (230, 30).
void ToolStripActionTest::_click(QQuickWindow* window, QQuickItem* item)
{
    // The pointer comes to the button first, as the operator's does.
    const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mouseMove(window, centre);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
}

void ToolStripActionTest::stripShowsItsActions_data()
{
    // The flags are independent: "hidden" is still enabled and "off" is still visible, so a strip
    // that mixed the two up would fail on one of these rows.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("icon");
    QTest::newRow("plain") << "plain" << true << true << false << "";
    QTest::newRow("hidden") << "hidden" << false << true << false << "";
    QTest::newRow("off") << "off" << true << false << false << "";
    QTest::newRow("toggle") << "toggle" << true << true << true << "qrc:/InstrumentValueIcons/arrow-thick-up.svg";
    QTest::newRow("panel") << "panel" << true << true << false << "";
}

// Each action of the strip's model is a button of the strip, in the model's order, shown
// as the action describes it.
void ToolStripActionTest::stripShowsItsActions()
{
    QFETCH(QString, name);
    QFETCH(bool, visible);
    QFETCH(bool, enabled);
    QFETCH(bool, checked);
    QFETCH(QString, icon);
    Strip strip;
    QVERIFY(_makeStrip(strip));
    // The button is expected even for the hidden action: the strip keeps it and makes it
    // invisible, so that it can appear later when the action changes.
    QQuickItem* button = strip.button(name);
    QVERIFY2(button, qPrintable(name));
    QCOMPARE(button->parentItem(), strip.root->findChild<QQuickItem*>(QStringLiteral("strip")));
    QCOMPARE(button->property("text").toString(), strip.action(name)->property("text").toString());
    QCOMPARE(button->isVisible(), visible);
    QCOMPARE(button->isEnabled(), enabled);
    QCOMPARE(button->property("checked").toBool(), checked);
    // The source sits inside the grouped property "icon", which QObject::property cannot reach by
    // a dotted name; QQmlProperty resolves such a path.
    QCOMPARE(QQmlProperty::read(button, QStringLiteral("icon.source")).toUrl().toString(), icon);
    // The buttons stand in the model's order, one below the other.
    if (name == QLatin1String("panel")) {
        QVERIFY(strip.button(QStringLiteral("plain"))->y() < strip.button(QStringLiteral("off"))->y());
        QVERIFY(strip.button(QStringLiteral("off"))->y() < strip.button(QStringLiteral("toggle"))->y());
        QVERIFY(strip.button(QStringLiteral("toggle"))->y() < button->y());
    }
}

// A button follows its action's changes; a click emits the action's triggered signal with
// the button as its source (none while the action is not enabled); an action's drop panel
// opens beside the strip at a click and closes at the next.
void ToolStripActionTest::stripFollowsAndTriggersItsActions()
{
    Strip strip;
    QVERIFY(_makeStrip(strip));
    QQuickItem* plain = strip.button(QStringLiteral("plain"));
    QQuickItem* toggle = strip.button(QStringLiteral("toggle"));
    QQuickItem* hidden = strip.button(QStringLiteral("hidden"));
    QQuickItem* off = strip.button(QStringLiteral("off"));
    QVERIFY(plain && toggle && hidden && off);

    strip.action(QStringLiteral("hidden"))->setProperty("visible", true);
    QVERIFY(hidden->isVisible());
    strip.action(QStringLiteral("plain"))->setProperty("text", QStringLiteral("Renamed"));
    QCOMPARE(plain->property("text").toString(), QStringLiteral("Renamed"));
    strip.action(QStringLiteral("toggle"))->setProperty("showAlternateIcon", true);
    QCOMPARE(QQmlProperty::read(toggle, QStringLiteral("icon.source")).toUrl().toString(), QStringLiteral("qrc:/InstrumentValueIcons/arrow-thick-down.svg"));
    // The action was created checked. It is left unchecked from here on, and the check after the
    // click on this button relies on that.
    strip.action(QStringLiteral("toggle"))->setProperty("checked", false);
    QVERIFY(!toggle->property("checked").toBool());

    // The string form of the signal is used because action() returns a plain QObject pointer,
    // which has no triggered member to name.
    QSignalSpy plainTriggered(strip.action(QStringLiteral("plain")), SIGNAL(triggered(QObject*)));
    QSignalSpy offTriggered(strip.action(QStringLiteral("off")), SIGNAL(triggered(QObject*)));
    QSignalSpy toggleTriggered(strip.action(QStringLiteral("toggle")), SIGNAL(triggered(QObject*)));
    _click(strip.window.get(), plain);
    QTRY_COMPARE(plainTriggered.count(), 1);
    QCOMPARE(plainTriggered.first().first().value<QObject*>(), plain);
    _click(strip.window.get(), off);
    // The toggle button is clicked after the disabled one, and its signal is waited for. By then
    // the earlier click has been handled too, so a count of 0 for "off" means that it was ignored
    // and not merely late.
    _click(strip.window.get(), toggle);
    QTRY_COMPARE(toggleTriggered.count(), 1);
    QCOMPARE(offTriggered.count(), 0);
    // The click asks the action; the button's check stays the action's.
    QVERIFY(!toggle->property("checked").toBool());

    QQuickItem* panelButton = strip.button(QStringLiteral("panel"));
    QSignalSpy panelTriggered(strip.action(QStringLiteral("panel")), SIGNAL(triggered(QObject*)));
    // The panel object has to exist while still closed, so it is looked up once and its "opened"
    // property is followed through both clicks.
    QObject* panel = strip.root->findChild<QObject*>(QStringLiteral("toolStripDropPanel"));
    QVERIFY(panel);
    QVERIFY(!panel->property("opened").toBool());
    _click(strip.window.get(), panelButton);
    // Opening may take some turns of the event loop, so the state is polled instead of read once;
    // the loaded item and the closing are waited for in the same way.
    QTRY_VERIFY(panel->property("opened").toBool());
    QCOMPARE(panelTriggered.count(), 1);
    auto* content = panel->findChild<QQuickItem*>(QStringLiteral("toolStripDropPanelLoader"));
    QVERIFY(content);
    QTRY_VERIFY(content->property("item").value<QQuickItem*>());
    QQuickItem* shown = content->property("item").value<QQuickItem*>();
    QCOMPARE(shown->objectName(), QStringLiteral("panelContent"));
    // Beside the strip, level with its button.
    const QPointF panelAt = shown->mapToScene(QPointF(0, 0));
    // The content's right edge may not pass the button's left edge. With the button at x 200,
    // content 60 wide has to start at x 140 or less.
    QVERIFY2(panelAt.x() + shown->width() <= panelButton->mapToScene(QPointF(0, 0)).x(), qPrintable(QString::number(panelAt.x())));
    _click(strip.window.get(), panelButton);
    QTRY_VERIFY(!panel->property("opened").toBool());
    // The closing click triggers the action as well, so the count follows the clicks and not the
    // openings.
    QCOMPARE(panelTriggered.count(), 2);
}

// Supplies main() with an application object, which the window tests need. The moc file is
// included below because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(ToolStripActionTest)
#include "ToolStripActionTest.moc"
