/*
 * Checks the confirmation and coordinate-entry controls together with the UI adapters that wrap
 * them, with no vehicle involved. Writes made through an adapter must land in the shared model,
 * and the model's change signals must come back out of the adapter, so the tests put signal spies
 * on either side. Much of it pins down when a signal is emitted: once for a real change and not
 * for a repeated value. The rest covers invalid coordinates and adapters built on a null pointer,
 * which must answer with defaults and log instead of crashing.
 */
#include "GuidedActionsTestSupport.h"

#include "GuidedActions/Controls/Control.h"
#include "GuidedActions/Controls/CoordinateEntry.h"

#include <QSignalSpy>
#include <QtTest>

using namespace guided_actions;

// Each slot builds its own controls and adapters on the stack or in shared pointers, so the tests
// share no state and can run alone or in any order.
class ControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void controlVisibilitySignalsOnlyOnChange();
    void adapterForwardsAndAppliesVisibility();
    void confirmSettersSignalOnlyOnChange();
    void resetKeepsButtonText();
    void discardHidesBeforeDiscarded();
    void confirmAdapterRelaysButNotConfirmed();
    void confirmAdapterConfirmsEvenWhenNotExecutable();
    void nullAdaptersAnswerDefaults();
    void coordinateEntry_data();
    void coordinateEntry();
    void coordinateEntrySameValueOnce();
};

// A new control starts hidden, so the first setVisible(false) changes nothing and must stay
// silent. Of the two setVisible(true) calls only the first is a change, which gives one signal
// carrying true.
void ControlsTest::controlVisibilitySignalsOnlyOnChange()
{
    Control control;
    QCOMPARE(control.id(), Control::Id::None);
    QSignalSpy spy(&control, &Control::visibleChanged);
    control.setVisible(false);
    QCOMPARE(spy.count(), 0);
    control.setVisible(true);
    control.setVisible(true);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

// The adapter holds no visibility apart from the model: showing it shows the wrapped confirmation,
// and the model's change is relayed as a single adapter signal. The spy is attached after
// wrapping, so hiding the confirmation in the constructor is not counted.
void ControlsTest::adapterForwardsAndAppliesVisibility()
{
    auto confirm = QSharedPointer<Confirm>::create();
    confirm->setVisible(true);
    // Wrapping a confirmation hides it until its creator shows it again.
    ConfirmUiAdapter adapter(confirm);
    QVERIFY(!confirm->visible());
    QVERIFY(!adapter.visible());
    QSignalSpy spy(&adapter, &ControlUiAdapter::visibleChanged);
    adapter.setVisible(true);
    QVERIFY(confirm->visible());
    QCOMPARE(spy.count(), 1);

    // The second constructor argument is the visibility applied on wrapping. The control starts
    // hidden, so finding it visible proves that the adapter wrote to it.
    auto control = QSharedPointer<Control>::create();
    ControlUiAdapter shown(control, true);
    QVERIFY(control->visible());
    QVERIFY(shown.visible());
}

// The spies are attached before any setter runs, so the counts cover every write. Setting
// executable to false repeats the default and is silent, then true counts once;
// requiresConfirmation is already true, so writing true gives no signal.
void ControlsTest::confirmSettersSignalOnlyOnChange()
{
    Confirm confirm;
    QVERIFY(confirm.requiresConfirmation());
    QVERIFY(!confirm.executable());
    QSignalSpy title(&confirm, &Confirm::titleChanged);
    QSignalSpy executable(&confirm, &Confirm::executableChanged);
    QSignalSpy requires(&confirm, &Confirm::requiresConfirmationChanged);
    confirm.setTitle(QStringLiteral("Orbit"));
    confirm.setTitle(QStringLiteral("Orbit"));
    confirm.setExecutable(false);
    confirm.setExecutable(true);
    confirm.setRequiresConfirmation(true);
    QCOMPARE(title.count(), 1);
    QCOMPARE(executable.count(), 1);
    QCOMPARE(requires.count(), 0);
}

// A reset does not bring back the freshly constructed state: requiresConfirmation starts out true
// but is false afterwards, so whoever reuses a confirmation has to set it again. The button text
// survives, unlike the title, hint, info and warning.
void ControlsTest::resetKeepsButtonText()
{
    Confirm confirm;
    confirm.setTitle(QStringLiteral("Go to"));
    confirm.setHint(QStringLiteral("hint"));
    confirm.setInfo(QStringLiteral("info"));
    confirm.setWarning(QStringLiteral("warning"));
    confirm.setButtonText(QStringLiteral("Confirm"));
    confirm.setExecutable(true);
    confirm.setVisible(true);
    // Every property checked below, apart from requiresConfirmation, was first moved off its
    // default; otherwise an empty or false result would prove nothing about the reset.
    confirm.reset();
    QVERIFY(!confirm.requiresConfirmation());
    QVERIFY(!confirm.executable());
    QVERIFY(confirm.title().isEmpty());
    QVERIFY(confirm.hint().isEmpty());
    QVERIFY(confirm.info().isEmpty());
    QVERIFY(confirm.warning().isEmpty());
    QVERIFY(!confirm.visible());
    QCOMPARE(confirm.buttonText(), QStringLiteral("Confirm"));
}

// The order matters to listeners: when discarded arrives, the control must already be hidden. All
// three signals append to one list, so the comparison catches a wrong order, a duplicate and a
// stray confirmed alike.
void ControlsTest::discardHidesBeforeDiscarded()
{
    Confirm confirm;
    confirm.setVisible(true);
    QStringList order;
    connect(&confirm, &Control::visibleChanged, this, [&](bool visible) {
        // QString::arg takes the bool as an integer, so hiding is recorded as "visible 0". The
        // earlier setVisible(true) ran before this connection and leaves no entry.
        order << QStringLiteral("visible %1").arg(visible);
    });
    connect(&confirm, &Confirm::discarded, this, [&]() { order << QStringLiteral("discarded"); });
    connect(&confirm, &Confirm::confirmed, this, [&]() { order << QStringLiteral("confirmed"); });
    confirm.discard();
    QCOMPARE(order, (QStringList{QStringLiteral("visible 0"), QStringLiteral("discarded")}));
}

// A discard through the adapter reaches the model and comes back as the adapter's own discarded
// signal. It also clears the warning text, and it must not be mistaken for a confirmation.
void ControlsTest::confirmAdapterRelaysButNotConfirmed()
{
    auto confirm = QSharedPointer<Confirm>::create();
    ConfirmUiAdapter adapter(confirm);
    QSignalSpy warning(&adapter, &ConfirmUiAdapter::warningChanged);
    QSignalSpy discarded(&adapter, &ConfirmUiAdapter::discarded);
    QSignalSpy modelConfirmed(confirm.data(), &Confirm::confirmed);
    confirm->setWarning(QStringLiteral("Terrain"));
    QCOMPARE(warning.count(), 1);
    QCOMPARE(adapter.warning(), QStringLiteral("Terrain"));
    adapter.discard();
    QCOMPARE(discarded.count(), 1);
    QVERIFY(adapter.warning().isEmpty());
    QCOMPARE(modelConfirmed.count(), 0);
}

// The executable flag does not block confirm(): the call still succeeds and the model emits
// confirmed once. Code that reacts to the signal cannot take it as proof that the action was
// executable.
void ControlsTest::confirmAdapterConfirmsEvenWhenNotExecutable()
{
    auto confirm = QSharedPointer<Confirm>::create();
    ConfirmUiAdapter adapter(confirm);
    QSignalSpy confirmed(confirm.data(), &Confirm::confirmed);
    QVERIFY(!adapter.executable());
    QVERIFY(adapter.confirm());
    QCOMPARE(confirmed.count(), 1);
}

void ControlsTest::nullAdaptersAnswerDefaults()
{
    // Both the base and the derived constructor report the null pointer, hence two expected
    // messages. They must be registered before the adapter is built, and Qt Test fails the test if
    // an expected message never arrives.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("ControlUiAdapter.*Control is null"));
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("ConfirmUiAdapter.*Confirm is null"));
    ConfirmUiAdapter adapter{QSharedPointer<Confirm>()};
    QCOMPARE(adapter.id(), Control::Id::None);
    QVERIFY(!adapter.visible());
    // This differs from a real Confirm, where requiresConfirmation starts out true; without a
    // model the adapter answers false.
    QVERIFY(!adapter.requiresConfirmation());
    QVERIFY(adapter.title().isEmpty());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("confirm.*Confirm is null"));
    QVERIFY(!adapter.confirm());
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("discard.*Confirm is null"));
    adapter.discard();
}

// Altitude is optional, while latitude must lie within 90 degrees and longitude within 180 degrees
// either way. The values 91 and 181 are just past those limits, and a default coordinate has no
// position at all.
void ControlsTest::coordinateEntry_data()
{
    QTest::addColumn<QGeoCoordinate>("coordinate");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("with altitude") << QGeoCoordinate(47.4, 8.5, 500.0) << true;
    QTest::newRow("without altitude") << QGeoCoordinate(47.4, 8.5) << true;
    QTest::newRow("latitude 91") << QGeoCoordinate(91.0, 8.5) << false;
    QTest::newRow("longitude 181") << QGeoCoordinate(47.0, 181.0) << false;
    QTest::newRow("default") << QGeoCoordinate() << false;
}

void ControlsTest::coordinateEntry()
{
    QFETCH(QGeoCoordinate, coordinate);
    QFETCH(bool, accepted);

    auto entry = CoordinateEntry::createShared();
    QVERIFY(entry);
    CoordinateEntryUiAdapter adapter(*entry);
    QCOMPARE(adapter.id(), Control::Id::CoordinateEntry);
    QVERIFY(!(*entry)->coordinate());
    QVERIFY(!adapter.coordinate().isValid());

    QSignalSpy changed(&adapter, &CoordinateEntryUiAdapter::coordinateChanged);
    // A refused point is tried on both paths, because they report differently: the model returns
    // an error to its caller, while the adapter's setter returns nothing and logs a warning.
    if (!accepted) {
        QCOMPARE(errorOf((*entry)->setCoordinate(coordinate)), errorText(Error::Code::CoordinateInvalid));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setCoordinate.*Coordinate is invalid"));
    }
    adapter.setCoordinate(coordinate);
    // For a refused row the zero covers both attempts, the one on the model and the one through
    // the adapter.
    QCOMPARE(changed.count(), accepted ? 1 : 0);
    QCOMPARE((*entry)->coordinate().has_value(), accepted);
    if (accepted) {
        QCOMPARE(adapter.coordinate(), coordinate);
    }
}

void ControlsTest::coordinateEntrySameValueOnce()
{
    auto entry = CoordinateEntry::createShared();
    QVERIFY(entry);
    CoordinateEntryUiAdapter adapter(*entry);
    // Spying on model and adapter separately shows where a repeated value is stopped: the model
    // itself stays silent on the second write, so the adapter has nothing to relay.
    QSignalSpy modelSpy(entry->data(), &CoordinateEntry::coordinateChanged);
    QSignalSpy adapterSpy(&adapter, &CoordinateEntryUiAdapter::coordinateChanged);
    const QGeoCoordinate point(47.4, 8.5, 500.0);
    adapter.setCoordinate(point);
    adapter.setCoordinate(point);
    QCOMPARE(modelSpy.count(), 1);
    QCOMPARE(adapterSpy.count(), 1);
    // An invalid write leaves the stored point as it was.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("setCoordinate.*Coordinate is invalid"));
    adapter.setCoordinate(QGeoCoordinate(91.0, 0.0));
    QCOMPARE(adapter.coordinate(), point);
}

// The guiless main creates just a QCoreApplication, which is enough here because no window or
// widget is used. The moc output is included below since the Q_OBJECT class is defined in this
// source file.
QTEST_GUILESS_MAIN(ControlsTest)
#include "ControlsTest.moc"
