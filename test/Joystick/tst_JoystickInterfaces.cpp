// What QML binds to and other code connects to on the joystick classes: properties in
// declaration order with type, access and notify signal, methods in meta-object order
// with parameter names, enumerations; and what a QML page sees of them on a virtual stick.

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtTest>

#include "Joystick/BasicVehicleControl.h"
#include "Vehicle.h"
#include "Joystick/JoystickActions.h"
#include "Joystick/JoystickCustomAction.h"
#include "JoystickManager.h"
#include "JoystickTestSupport.h"
#include "MetaObjectTable.h"
#include "VirtualPad.h"

// Checks the joystick classes from the outside, first through their meta-objects and then through
// QML. The functions at the top hold the expected rows as text, tables_data() pairs them with each
// class's static meta-object, and tables() turns the meta-object into rows of the same form and
// compares. The QML tests attach a virtual stick, give the Joystick to a small page and watch its
// bindings and handlers, and check that the registered types cannot be created from QML.
// initTestCase() has to run first, since it starts SDL and registers those types. The macro here
// lets a meta-object pointer be a column of test data.
Q_DECLARE_METATYPE(const QMetaObject*)

namespace {

// Each row reads type, name, access and notify signal, with "-" where a constant property has
// none. A property added to Joystick, moved, or given another type or notify signal needs the same
// change here. Two properties may share one signal: buttonActions and buttonSecondaryActions both
// announce themselves through buttonActionsChanged.
const QStringList& joystickProperties()
{
    // Built on the first call and kept for the run, which is why a reference to it can be
    // returned.
    static const QStringList rows = {
        "QString name constant -",
        "bool enabled read/write enabledChanged",
        "bool assignedToGimbal read/write assignedToGimbalChanged",
        "bool calibrated read-only calibratedChanged",
        "bool isGamePad constant -",
        "int totalButtonCount constant -",
        "int axisCount constant -",
        "bool requiresCalibration constant -",
        "QStringList buttonActions read-only buttonActionsChanged",
        "QStringList buttonSecondaryActions read-only buttonActionsChanged",
        "QStringList buttonSecondaryActionTypeList constant -",
        "QVariantList axisAuxList read-only axisAuxListChanged",
        "QStringList auxActionStrings constant -",
        "QmlObjectListModel* assignableActions read-only assignableActionsChanged",
        "QStringList assignableActionTitles read-only assignableActionsChanged",
        "QString disabledActionName constant -",
        "int throttleMode read/write throttleModeChanged",
        "float axisFrequency read/write axisFrequencyChanged",
        "float buttonFrequency read/write buttonFrequencyChanged",
        "bool negativeThrust read/write negativeThrustChanged",
        "float exponential read/write exponentialChanged",
        "bool accumulator read/write accumulatorChanged",
        "bool circleCorrection read/write circleCorrectionChanged",
        "QList<QObject*> customActions read-only customActionsChanged",
        "bool hasGimbalPitch read-only hasGimbalPitchChanged",
        "bool hasGimbalYaw read-only hasGimbalYawChanged",
        "bool hasCameraZoom read-only hasCameraZoomChanged",
        "QList<int> deadbandList read-only deadbandListChanged",
        "bool fixedWingUseThrottleStick read/write fixedWingUseThrottleStickChanged",
        "bool isQuillonHelmora constant -",
    };
    return rows;
}

// Rows start with their kind: signal, slot with its access, or method for an invokable. That is
// also the order in which the meta-object lists them, whatever the order in the class. Parameter
// names are part of a row, so renaming one changes the table even when the types stay the same.
// The notify signals named in joystickProperties() appear here again, so renaming one means
// editing both lists.
const QStringList& joystickMethods()
{
    // Types are written as in a declaration, for example const QString&, while a meta-object
    // stores the normalized form, QString. tables() therefore passes these rows through
    // canonicalMethodRows() before comparing.
    static const QStringList rows = {
        "signal void rawAxisValueChanged(int index, int value)",
        "signal void rawButtonPressedChanged(int index, int pressed)",
        "signal void calibratedChanged(bool calibrated)",
        "signal void buttonActionsChanged()",
        "signal void axisAuxListChanged()",
        "signal void assignableActionsChanged()",
        "signal void throttleModeChanged(int mode)",
        "signal void negativeThrustChanged(bool allowNegative)",
        "signal void exponentialChanged(float exponential)",
        "signal void accumulatorChanged(bool accumulator)",
        "signal void enabledChanged(bool enabled)",
        "signal void assignedToGimbalChanged(bool assign)",
        "signal void circleCorrectionChanged(bool circleCorrection)",
        "signal void axisValues(float roll, float pitch, float yaw, float throttle)",
        "signal void customActionsChanged()",
        "signal void buttonRepeatChanged(int buttonIndex, bool set)",
        "signal void buttonCustomActionChanged(int customActionIndex, bool set)",
        "signal void deadbandListChanged()",
        "signal void fixedWingUseThrottleStickChanged()",
        "signal void hasGimbalPitchChanged()",
        "signal void hasGimbalYawChanged()",
        "signal void hasCameraZoomChanged()",
        "signal void manualControlGimbal(double gimbalPitchRate, double gimbalYawRate)",
        "signal void axisFrequencyChanged()",
        "signal void buttonFrequencyChanged()",
        "signal void startContinuousZoom(int direction)",
        "signal void stopContinuousZoom()",
        "signal void stepZoom(int direction)",
        "signal void stepCamera(int direction)",
        "signal void stepStream(int direction)",
        "signal void setNadirGimbal()",
        "signal void setFpvGimbal()",
        "signal void triggerCamera()",
        "signal void toggleCameraMode()",
        "signal void startVideoRecord()",
        "signal void stopVideoRecord()",
        "signal void toggleVideoRecord()",
        "signal void triggerCamToggleVid()",
        "signal void toggleThermal()",
        "signal void switchThermalOn()",
        "signal void switchThermalOff()",
        "signal void thermalNextPalette()",
        "signal void toggleMapVideo()",
        "signal void nextCameraCustomAction(Camera::CustomCameraAction action)",
        "signal void gimbalPitchStep(int direction)",
        "signal void gimbalYawStep(int direction)",
        "signal void centerGimbal()",
        "signal void setGimbalPitchYaw(double pitch, double yaw)",
        "signal void startContinuousGimbalPitch(int direction)",
        "signal void stopContinuousGimbalPitch()",
        "signal void setArmed(bool arm)",
        "signal void setVtolInFwdFlight(bool set)",
        "signal void setFlightMode(const QString& flightMode)",
        "signal void emergencyStop()",
        "signal void cameraAction(const QString& action)",
        "signal void gripperAction(GRIPPER_ACTIONS gripperAction)",
        "public slot void _applicationStateChanged(Qt::ApplicationState state)",
        "protected slot void _updateFlightModeList()",
        "protected slot void _updateAuxInfo()",
        "protected slot void _updateAxisFrequency(bool lowBandwidth)",
        "method AssignableButtonAction* getAssignableAction(const QString& action)",
        "method void setButtonRepeat(int button, bool repeat)",
        "method bool getButtonRepeat(int button)",
        "method void setButtonAction(int button, const QString& action, bool primaryAction)",
        "method void setAxisAux(int axis, int aux)",
        "method void createAvailableButtonsList()",
        "method void createCustomActionsTable()",
        "method void newCustomAction()",
        "method void updateCustomActions(int customIndex, const QString& button1, const QString& button2, const QString& action, int secondaryActionType)",
        "method void removeCustomAction(int comboIndex)",
    };
    return rows;
}

// Many rows match those of Joystick, but the list cannot be shared because the order differs:
// setNadirGimbal and setFpvGimbal come last among the signals here, and setButtonAction comes
// before getAssignableAction. The rate signal is also another one, manualControlTracker with
// pitchRate and yawRate.
const QStringList& basicVehicleControlMethods()
{
    static const QStringList rows = {
        "signal void assignableActionsChanged()",
        "signal void buttonActionsChanged()",
        "signal void startContinuousZoom(int direction)",
        "signal void stopContinuousZoom()",
        "signal void stepZoom(int direction)",
        "signal void stepCamera(int direction)",
        "signal void stepStream(int direction)",
        "signal void triggerCamera()",
        "signal void toggleCameraMode()",
        "signal void startVideoRecord()",
        "signal void stopVideoRecord()",
        "signal void toggleVideoRecord()",
        "signal void triggerCamToggleVid()",
        "signal void toggleThermal()",
        "signal void switchThermalOn()",
        "signal void switchThermalOff()",
        "signal void thermalNextPalette()",
        "signal void toggleMapVideo()",
        "signal void nextCameraCustomAction(Camera::CustomCameraAction action)",
        "signal void gimbalPitchStep(int direction)",
        "signal void gimbalYawStep(int direction)",
        "signal void manualControlTracker(double pitchRate, double yawRate)",
        "signal void centerGimbal()",
        "signal void startContinuousGimbalPitch(int direction)",
        "signal void stopContinuousGimbalPitch()",
        "signal void setArmed(bool arm)",
        "signal void setVtolInFwdFlight(bool set)",
        "signal void setFlightMode(const QString& flightMode)",
        "signal void emergencyStop()",
        "signal void cameraAction(const QString& action)",
        "signal void gripperAction(GRIPPER_ACTIONS gripperAction)",
        "signal void setNadirGimbal()",
        "signal void setFpvGimbal()",
        "method void setButtonAction(int button, const QString& action, bool primaryAction)",
        "method AssignableButtonAction* getAssignableAction(const QString& action)",
    };
    return rows;
}

// The number of axes matters to qmlSeesTheJoystick(): with five, the joystick reports a gimbal
// pitch but no yaw or zoom until it is assigned to the gimbal.
VirtualPad::Shape fiveAxes()
{
    return VirtualPad::Shape::plainStick(5);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class JoystickInterfacesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void tables_data();
    void tables();
    void qmlSeesTheJoystick();
    void qmlCannotCreateThem_data();
    void qmlCannotCreateThem();

private:
    // As a member it is constructed before initTestCase() runs and lives until the last test
    // function has finished.
    JoystickTestEnvironment _environment;
};

// Runs once before the tests. A failed check here makes Qt Test skip all the test functions, so
// none of them has to deal with a missing SDL.
void JoystickInterfacesTest::initTestCase()
{
    QVERIFY2(JoystickSDL::init(), SDL_GetError());
    // QML puts this text into the error for a page that tries to create one of these types.
    // qmlCannotCreateThem() looks for it word for word.
    const QString refOnly = QStringLiteral("Reference only");
    // An uncreatable registration makes the type name known to QML, while objects of the type can
    // come only from C++.
    qmlRegisterUncreatableType<Joystick>("Orvane.JoystickManager", 1, 0, "Joystick", refOnly);
    qmlRegisterUncreatableType<JoystickManager>("Orvane.JoystickManager", 1, 0, "JoystickManager", refOnly);
    qmlRegisterUncreatableType<AssignableButtonAction>("Orvane.JoystickManager", 1, 0, "AssignableButtonAction", refOnly);
    // This class registers itself, so the module name and error text that
    // qmlCannotCreateThem_data() expects for it come from that function and not from the lines
    // above.
    BasicVehicleControl::registerQml();
}

// One row per class. The tables list only what a class declares itself: objectName and
// destroyed(), which every QObject inherits, appear in none of them. An empty list is a check too,
// since it says that the class adds nothing of that kind.
void JoystickInterfacesTest::tables_data()
{
    // The column types must be exactly those named in the QFETCH lines of tables(), or the fetch
    // fails at run time.
    QTest::addColumn<const QMetaObject*>("metaObject");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QStringList>("properties");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<QStringList>("enums");

    // The base is QThread because a Joystick is itself the thread that polls the device. The last,
    // empty list says it declares no enumeration of its own to the meta-object.
    QTest::newRow("Joystick") << &Joystick::staticMetaObject << "QThread" << joystickProperties() << joystickMethods()
                              << QStringList();
    // Both list properties share availableJoysticksChanged, so a binding to either is evaluated
    // again when that signal comes. The active joystick can be written as an object or by name,
    // and each way has its own notify signal.
    QTest::newRow("JoystickManager")
        << &JoystickManager::staticMetaObject << "OrvTool"
        << QStringList({ "QVariantList joysticks read-only availableJoysticksChanged",
                         "QStringList joystickNames read-only availableJoysticksChanged",
                         "Joystick* activeJoystick read/write activeJoystickChanged",
                         "QString activeJoystickName read/write activeJoystickNameChanged",
                         "JoystickComponent* joystickComponent constant -" })
        << QStringList({ "signal void activeJoystickChanged(Joystick* joystick)",
                         "signal void activeJoystickNameChanged(const QString& name)",
                         "signal void availableJoysticksChanged()",
                         "public slot void init()",
                         "public slot void _setActiveJoystickFromSettings()",
                         "private slot void _activeVehicleChanged(Vehicle* vehicle)" })
        << QStringList();
    // Every property here is writable and has a signal of its own. The signals carry no value, so
    // a receiver has to read the property again.
    QTest::newRow("JoystickCustomAction")
        << &JoystickCustomAction::staticMetaObject << "QObject"
        << QStringList({ "int button1 read/write button1Changed", "int button2 read/write button2Changed",
                         "QString action read/write actionChanged",
                         "int secondaryActionType read/write secondaryActionTypeChanged",
                         "QStringList buttonOptions read/write buttonOptionsChanged",
                         "int selectedButtonIndex1 read/write selectedButtonIndex1Changed",
                         "int selectedButtonIndex2 read/write selectedButtonIndex2Changed" })
        << QStringList({ "signal void button1Changed()", "signal void button2Changed()", "signal void actionChanged()",
                         "signal void secondaryActionTypeChanged()", "signal void buttonOptionsChanged()",
                         "signal void selectedButtonIndex1Changed()", "signal void selectedButtonIndex2Changed()" })
        << QStringList();
    // Both properties are constant, so there are no notify signals and the method list is empty.
    QTest::newRow("AssignableButtonAction")
        << &AssignableButtonAction::staticMetaObject << "QObject"
        << QStringList({ "QString action constant -", "bool canRepeat constant -" }) << QStringList() << QStringList();
    // Nothing of its own to list, so the row pins down the base class and fails once a property,
    // method or enumeration is added.
    QTest::newRow("AssignedButtonAction") << &AssignedButtonAction::staticMetaObject << "QObject" << QStringList()
                                          << QStringList() << QStringList();
    // The slot is listed as public, unlike the underscore slots of Joystick that are protected, so
    // the access word has to follow the declaration and not the name.
    QTest::newRow("UpdateJoystickWorker")
        << &UpdateJoystickWorker::staticMetaObject << "QObject" << QStringList()
        << QStringList({ "signal void updateJoysticks()", "signal void finished()", "public slot void _updateAvailableJoysticks()" })
        << QStringList();
    // The enumeration row holds keys with their values, so a changed number shows up as well as a
    // changed name.
    QTest::newRow("BasicVehicleControl")
        << &BasicVehicleControl::staticMetaObject << "QObject"
        << QStringList({ "QStringList buttonActions read-only buttonActionsChanged",
                         "QStringList assignableActionTitles read-only assignableActionsChanged" })
        << basicVehicleControlMethods()
        << QStringList({ "enum KeyboardType BUTTON_MAPPING_LIST_KB=0 MANUAL_CONTROL_KB=1 PIP_CONTROL_KB=2" });
}

// Each check returns from the function when it fails, so a row reports its first difference only:
// base class, then properties, methods and enumerations.
void JoystickInterfacesTest::tables()
{
    QFETCH(const QMetaObject*, metaObject);
    QFETCH(QString, base);
    QFETCH(QStringList, properties);
    QFETCH(QStringList, methods);
    QFETCH(QStringList, enums);
    const QString name = QString::fromLatin1(metaObject->className());
    // superClass() is null only for a class without a base, such as QObject itself. No row names
    // one, so the result can be used directly.
    QCOMPARE(QString::fromLatin1(metaObject->superClass()->className()), base);
    QVERIFY(metatable::sameRows(metatable::propertyRows(*metaObject), properties, "property"));
    // The class name goes along so that the hand-written rows can be brought into the form the
    // meta-object uses for that class.
    QVERIFY(metatable::sameRows(metatable::methodRows(*metaObject), metatable::canonicalMethodRows(methods, name), "method"));
    QVERIFY(metatable::sameRows(metatable::enumRows(*metaObject), enums, "enum"));
}

// Follows one joystick from C++ into a page and back: property bindings, signal handlers, a list
// of objects and a property written from QML.
void JoystickInterfacesTest::qmlSeesTheJoystick()
{
    // The pad is attached before Discovered is built, so that the device is there to be found. The
    // order of the locals also matters at the end: page, component and engine are destroyed before
    // the objects they refer to.
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Five axes"), fiveAxes()));
    Discovered found;
    // The key is the device name given to attach(). The check on the next line ends the test
    // before a null pointer could be used.
    Joystick* joystick = found["Five axes"];
    QVERIFY(joystick);

    QQmlEngine engine;
    // Set before the page is created, because its bindings read "joystick" while it is being
    // built.
    engine.rootContext()->setContextProperty(QStringLiteral("joystick"), joystick);
    QQmlComponent component(&engine);
    // The readonly properties are bindings, so they follow the joystick only through its notify
    // signals. The Connections object is held in a property because QtObject has no default
    // property to take child objects. The handlers store their arguments in the page, where C++
    // can read them afterwards.
    component.setData(R"(
        import QtQuick 2.15
        QtObject {
            id: root
            property var pressed: []
            property var rates: []
            readonly property bool pitch: joystick.hasGimbalPitch
            readonly property bool yaw: joystick.hasGimbalYaw
            readonly property bool zoom: joystick.hasCameraZoom
            readonly property bool helmora: joystick.isQuillonHelmora
            readonly property var customs: joystick.customActions
            property Connections watch: Connections {
                target: joystick
                function onRawButtonPressedChanged(index, pressed) { root.pressed = [index, pressed] }
                function onManualControlGimbal(gimbalPitchRate, gimbalYawRate) { root.rates = [gimbalPitchRate, gimbalYawRate] }
            }
            function enableIt(on) { joystick.enabled = on }
        }
    )", QUrl());
    // create() hands the page to the caller, hence the scoped pointer. It returns null when the
    // QML has an error, and the next line then prints that error.
    QScopedPointer<QObject> page(component.create());
    QVERIFY2(page, qPrintable(component.errorString()));

    // Five axes, not assigned to the gimbal: a gimbal pitch but no gimbal yaw or zoom.
    QCOMPARE(page->property("pitch").toBool(), true);
    // These two must be false now, or the change to true after setAssignedToGimbal() would prove
    // nothing.
    QCOMPARE(page->property("yaw").toBool(), false);
    QCOMPARE(page->property("zoom").toBool(), false);
    QCOMPARE(page->property("helmora").toBool(), false);
    // Called on the C++ object without touching the page. Yaw and zoom turn true there only if the
    // joystick emits hasGimbalYawChanged and hasCameraZoomChanged, since a binding keeps its old
    // value without them.
    joystick->setAssignedToGimbal(true);
    QCOMPARE(page->property("yaw").toBool(), true);
    QCOMPARE(page->property("zoom").toBool(), true);

    // Handlers get the arguments by their names.
    emit joystick->rawButtonPressedChanged(3, 1);
    // The emit on the line above runs the handler before it returns, so no waiting is needed.
    // Index 3 and pressed 1 differ, so swapped arguments would be noticed.
    QCOMPARE(page->property("pressed").toList(), QVariantList({ 3, 1 }));
    emit joystick->manualControlGimbal(0.5, -1.0);
    // Pitch comes first, then yaw. The values differ in size and sign, so neither a swap nor a
    // lost sign would pass.
    QCOMPARE(page->property("rates").toList(), QVariantList({ 0.5, -1.0 }));

    // The custom actions reach QML as an array of objects.
    joystick->newCustomAction();
    // The page saw an empty list when it was created. It shows the new action only because
    // customActionsChanged makes the binding read the list again.
    const QVariantList customs = page->property("customs").toList();
    // Checked before first() is used below, which must not be called on an empty list.
    QCOMPARE(customs.size(), 1);
    // A new custom action starts with "No Action" rather than an empty text. Reading it through
    // property() uses the same meta-object route as QML.
    QCOMPARE(customs.first().value<QObject*>()->property("action").toString(), QStringLiteral("No Action"));

    // Writing "enabled" from QML goes through enable().
    QMetaObject::invokeMethod(page.data(), "enableIt", Q_ARG(QVariant, true));
    // An untyped parameter of a QML function is a QVariant, which is why the call above wraps the
    // value. Its result is not looked at, so a call that found no such function would show up
    // here.
    QVERIFY(joystick->enabled());
}

// The module is a column of its own because BasicVehicleControl is registered in a module named
// after itself, while the other three share one.
void JoystickInterfacesTest::qmlCannotCreateThem_data()
{
    QTest::addColumn<QString>("module");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("reason");
    QTest::newRow("Joystick") << "Orvane.JoystickManager" << "Joystick" << "Reference only";
    QTest::newRow("JoystickManager") << "Orvane.JoystickManager" << "JoystickManager" << "Reference only";
    QTest::newRow("AssignableButtonAction") << "Orvane.JoystickManager" << "AssignableButtonAction" << "Reference only";
    // Registered without a reason text.
    QTest::newRow("BasicVehicleControl") << "Orvane.BasicVehicleControl" << "BasicVehicleControl" << "Element is not creatable";
}

// A page holding just the type must be refused when it is compiled; create() is never called.
void JoystickInterfacesTest::qmlCannotCreateThem()
{
    QFETCH(QString, module);
    QFETCH(QString, type);
    QFETCH(QString, reason);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // For the first row this gives "import Orvane.JoystickManager 1.0" followed by "Joystick {}".
    // Passing both texts to one arg() call fills %1 and %2 in a single pass.
    component.setData(QStringLiteral("import QtQuick 2.15\nimport %1 1.0\n%2 {}\n").arg(module, type).toUtf8(), QUrl());
    QVERIFY(component.isError());
    // An error alone is not enough, since a misspelt module or type fails too. The reason shows
    // that the type was found and refused. The whole message also holds the position in the
    // source, so it is searched and not compared.
    QVERIFY2(component.errorString().contains(reason), qPrintable(component.errorString()));
}

// Makes the application object before the test object. The moc file included below is needed
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(JoystickInterfacesTest)
#include "tst_JoystickInterfaces.moc"
