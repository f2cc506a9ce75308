/*
 * Checks what QML documents and queued connections can do with the guided-action types once
 * registerTypes() has run. It runs once, in initTestCase(), because QML and metatype registrations
 * hold for the whole process and the cases rely on them. The QML cases are table-driven: a row's
 * import and name are pasted into a small document that a new engine compiles, and then either a
 * number is read back or the creation has to fail with a known text. The last case sends values
 * from a worker thread into the test's own thread.
 */
#include "GuidedActions/Actions/Action.h"
#include "GuidedActions/Cascade.h"
#include "GuidedActions/GuidedActionsRegistration.h"
#include "GuidedActions/Ports/Telemetry.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <memory>

using namespace guided_actions;

namespace {

// Emits a record and a flight mode from its own thread, so that they cross threads.
class Sender : public QObject
{
    Q_OBJECT
signals:
    // moc records parameter types as text, so the namespace is spelled out here although a using
    // directive is in force.
    void record(QSharedPointer<guided_actions::ActionData> data);
    void mode(std::optional<guided_actions::Telemetry::FlightMode> mode);
};

// Stays in the test's thread and keeps the last value delivered; a null pointer or an empty
// optional means that nothing has arrived yet.
class Receiver : public QObject
{
    Q_OBJECT
public slots:
    void onRecord(QSharedPointer<guided_actions::ActionData> data) { received = data; }
    void onMode(std::optional<guided_actions::Telemetry::FlightMode> mode) { flightMode = mode; }

public:
    QSharedPointer<ActionData> received;
    std::optional<Telemetry::FlightMode> flightMode;
};

} // namespace

// What QML and queued connections can name of guided actions once the types are
// registered: the enumerations, no way to create the types, and the value types.
class GuidedActionsRegistrationTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerTypes(); }
    void enumerationsReadFromQml_data();
    void enumerationsReadFromQml();
    void typesCannotBeCreated_data();
    void typesCannotBeCreated();
    void valuesCrossThreads();
};

// The expected numbers are literals, so an enumerator inserted ahead of a listed one fails its
// row: Land would then read 3 instead of 2.
void GuidedActionsRegistrationTest::enumerationsReadFromQml_data()
{
    QTest::addColumn<QString>("import");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("value");
    QTest::newRow("no action") << "GuidedActions 1.0" << "GuidedAction.None" << 0;
    QTest::newRow("land") << "GuidedActions 1.0" << "GuidedAction.Land" << 2;
    QTest::newRow("take-off") << "GuidedActions 1.0" << "GuidedAction.FixedWingTakeoff" << 31;
    QTest::newRow("orbit and point of interest") << "GuidedActions 1.0" << "Cascade.OrbitAndPoi" << 7;
    QTest::newRow("controller executing") << "GuidedActions 1.0" << "ActionsController.Executing" << 3;
    QTest::newRow("no response") << "GuidedActions 1.0" << "ActionsController.NoResponse" << 2;
    QTest::newRow("follow initializing") << "GuidedActions 1.0" << "FollowController.Initializing" << 1;
    QTest::newRow("terrain error") << "TerrainCollisionModel 1.0" << "TerrainCollisionModel.TerrainError" << 4;
}

void GuidedActionsRegistrationTest::enumerationsReadFromQml()
{
    QFETCH(QString, import);
    QFETCH(QString, expression);
    QFETCH(int, value);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // For the "land" row the text imports GuidedActions 1.0 and declares "property int value:
    // GuidedAction.Land", which has to read 2.
    component.setData(QStringLiteral("import QtQml 2.15\nimport %1\nQtObject { property int value: %2 }")
                          .arg(import, expression)
                          .toUtf8(),
                      QUrl());
    // create() hands ownership to the caller and returns null on an error. Declared last, the
    // object is destroyed before its component and engine.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    QCOMPARE(object->property("value").toInt(), value);
}

void GuidedActionsRegistrationTest::typesCannotBeCreated_data()
{
    QTest::addColumn<QString>("import");
    QTest::addColumn<QString>("type");
    QTest::newRow("action") << "GuidedActions 1.0" << "GuidedAction";
    QTest::newRow("actions controller") << "GuidedActions 1.0" << "ActionsController";
    QTest::newRow("cascade") << "GuidedActions 1.0" << "Cascade";
    QTest::newRow("follow controller") << "GuidedActions 1.0" << "FollowController";
    QTest::newRow("path collision model") << "GuidedActions 1.0" << "PathCollisionModel";
    QTest::newRow("terrain collision model") << "TerrainCollisionModel 1.0" << "TerrainCollisionModel";
}

void GuidedActionsRegistrationTest::typesCannotBeCreated()
{
    QFETCH(QString, import);
    QFETCH(QString, type);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml 2.15\nimport %1\n%2 {}").arg(import, type).toUtf8(), QUrl());
    std::unique_ptr<QObject> object(component.create());
    QVERIFY(!object);
    // A null object alone would also come from a misspelled import or type, so the error text has
    // to show that the type was found and its creation refused.
    QVERIFY2(component.errorString().contains(QStringLiteral("Reference only")), qPrintable(component.errorString()));
}

void GuidedActionsRegistrationTest::valuesCrossThreads()
{
    QThread thread;
    Sender sender;
    sender.moveToThread(&thread);
    Receiver receiver;
    // A queued connection copies the arguments into an event, which Qt can do only for types its
    // metatype system knows.
    connect(&sender, &Sender::record, &receiver, &Receiver::onRecord, Qt::QueuedConnection);
    connect(&sender, &Sender::mode, &receiver, &Receiver::onMode, Qt::QueuedConnection);
    thread.start();
    const auto record = QSharedPointer<ActionData>::create(Action::Id::Rtl);
    // With sender as the context the lambda runs in the worker thread, so the signals are emitted
    // there.
    QMetaObject::invokeMethod(&sender, [&sender, record]() {
        emit sender.record(record);
        emit sender.mode(Telemetry::FlightMode::Loiter);
    });
    QTRY_VERIFY(receiver.received);
    // Shared pointers compare by address: the very same record has to arrive, not an equal copy.
    QCOMPARE(receiver.received, record);
    QTRY_VERIFY(receiver.flightMode.has_value());
    QCOMPARE(*receiver.flightMode, Telemetry::FlightMode::Loiter);
    thread.quit();
    // After wait() returns nothing runs in the worker any more, so sender and thread can be
    // destroyed.
    thread.wait();
}

QTEST_MAIN(GuidedActionsRegistrationTest)
#include "GuidedActionsRegistrationTest.moc"
