// The set-up page's table of secondary actions on a six-button virtual stick: the free
// buttons, rows built from the bindings, row edits and removals carried out on the
// bindings and their settings keys.

#include <QSignalSpy>
#include <QtTest>

#include "Joystick/JoystickActions.h"
#include "Joystick/JoystickCustomAction.h"
#include "JoystickTestSupport.h"
#include "VirtualPad.h"

namespace {

// Four axes and six buttons, numbered 0 to 5. Hence 6 is the first number outside, and a full
// button list has seven entries, the empty text included.
VirtualPad::Shape sixButtons()
{
    return VirtualPad::Shape::plainStick(4, 6);
}

// value() gives a null pointer for an index outside the list and qobject_cast passes it on, so a
// missing row comes back as nullptr.
JoystickCustomAction* row(Joystick* joystick, int index)
{
    return qobject_cast<JoystickCustomAction*>(joystick->customActions().value(index));
}

// Builds the settings path of one joystick's key: "Rows" and "ButtonCombo1" give
// "Joysticks/Rows/ButtonCombo1". Reading through it checks what was stored, apart from what the
// joystick object reports.
QString keyOf(const QString& joystick, const QString& key)
{
    return QStringLiteral("Joysticks/%1/%2").arg(joystick, key);
}

} // namespace

class JoystickCustomActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void freeListEdits_data();
    void freeListEdits();
    void doubleRowTakesItsButton();
    void comboRowFromTheBindings();
    void editingARowMovesItsBinding();
    void emptyFirstButtonUndoesTheRow();
    void longPressEndsACombination();
    void rowIndexesOutsideTheTable();

private:
    // A member, so it is set up before initTestCase() and lasts until all tests have run.
    JoystickTestEnvironment _environment;
};

// Runs once before the tests. If SDL does not start, the failure shows SDL's own message and Qt
// Test runs none of the test functions.
void JoystickCustomActionsTest::initTestCase()
{
    QVERIFY2(JoystickSDL::init(), SDL_GetError());
}

void JoystickCustomActionsTest::cleanup()
{
    JoystickTestEnvironment::clearSettings();
}

// The lists start with the empty text, the choice for "no button", and the numbers follow in
// rising order. An edit has to keep both, even when the new number is the lowest. Duplicates and
// numbers outside 0 to 5 leave the list as it was.
void JoystickCustomActionsTest::freeListEdits_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<QString>("edit");      // "+n" inserts, "-n" removes
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("in order") << QStringList({ "", "1", "3" }) << "+2" << QStringList({ "", "1", "2", "3" });
    QTest::newRow("highest at the end") << QStringList({ "", "0", "1" }) << "+5" << QStringList({ "", "0", "1", "5" });
    QTest::newRow("lowest after the empty text") << QStringList({ "", "3" }) << "+0" << QStringList({ "", "0", "3" });
    QTest::newRow("already there") << QStringList({ "", "2" }) << "+2" << QStringList({ "", "2" });
    QTest::newRow("outside the buttons") << QStringList({ "", "2" }) << "+6" << QStringList({ "", "2" });
    QTest::newRow("negative") << QStringList({ "", "2" }) << "+-1" << QStringList({ "", "2" });
    QTest::newRow("removed") << QStringList({ "", "1", "2", "3" }) << "-2" << QStringList({ "", "1", "3" });
    QTest::newRow("removing the absent") << QStringList({ "", "1" }) << "-4" << QStringList({ "", "1" });
}

void JoystickCustomActionsTest::freeListEdits()
{
    QFETCH(QStringList, list);
    QFETCH(QString, edit);
    QFETCH(QStringList, expected);
    // Cuts off the sign of the edit and reads the rest as a number: "+2" gives 2 and "+-1" gives
    // -1. The 6 passed below is the number of buttons, so "+6" is one too high.
    const int button = edit.mid(1).toInt();
    if (edit.startsWith(QLatin1Char('+'))) {
        JoystickCustomAction::insertButton(list, button, 6);
    } else {
        JoystickCustomAction::removeButton(list, button, 6);
    }
    QCOMPARE(list, expected);
}

void JoystickCustomActionsTest::doubleRowTakesItsButton()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Rows"), sixButtons()));
    Discovered found;
    Joystick* joystick = found["Rows"];
    // With true the action is the button's primary one, with false in getButtonAction() the
    // secondary one is read. A primary action alone neither takes the button off the free list nor
    // makes a row, as the next checks show.
    joystick->setButtonAction(2, QStringLiteral("Trigger Camera"), true);
    joystick->createAvailableButtonsList();
    QCOMPARE(joystick->availableButtons(), QStringList({ "", "0", "1", "2", "3", "4", "5" }));
    joystick->createCustomActionsTable();
    QVERIFY(joystick->customActions().isEmpty());

    QSignalSpy complete(joystick, &Joystick::buttonCustomActionChanged);
    // Two rows, so that the second can show what the first one's choice does to the others.
    joystick->newCustomAction();
    joystick->newCustomAction();
    QCOMPARE(joystick->customActions().size(), 2);
    QCOMPARE(row(joystick, 0)->action(), QStringLiteral("No Action"));
    // Buttons are passed as the text shown in the list, and the empty second one means that no
    // partner is involved. The signal then carries the row and whether it is complete.
    joystick->updateCustomActions(0, QStringLiteral("2"), QString(), QStringLiteral("Toggle Camera Mode"), AssignedButtonAction::DOUBLE);
    QCOMPARE(complete.last(), QVariantList({ 0, true }));
    // Rows count buttons from 1 and keep 0 for "none", so button 2 is stored as 3. Bindings and
    // settings keys use the plain number.
    QCOMPARE(row(joystick, 0)->button1(), 3);
    QCOMPARE(row(joystick, 0)->secondaryActionType(), int(AssignedButtonAction::DOUBLE));
    QCOMPARE(joystick->getButtonAction(2, false), QStringLiteral("Toggle Camera Mode"));
    QCOMPARE(joystick->getButtonAction(2, true), QStringLiteral("Trigger Camera"));
    QCOMPARE(QSettings().value(keyOf("Rows", "ButtonSecondaryActionType2")).toInt(), int(AssignedButtonAction::DOUBLE));
    // The button is taken: neither the free list nor the other row offers it; its own
    // row still does, and shows it selected.
    QVERIFY(!joystick->availableButtons().contains(QStringLiteral("2")));
    QVERIFY(!row(joystick, 1)->buttonOptions().contains(QStringLiteral("2")));
    QCOMPARE(row(joystick, 0)->buttonOptions().value(row(joystick, 0)->selectedButtonIndex1()), QStringLiteral("2"));

    // Removed: the button is free again, in its place, and acts on its primary only.
    joystick->removeCustomAction(0);
    QCOMPARE(joystick->customActions().size(), 1);
    QCOMPARE(joystick->availableButtons(), QStringList({ "", "0", "1", "2", "3", "4", "5" }));
    QVERIFY(row(joystick, 0)->buttonOptions().contains(QStringLiteral("2")));
    QCOMPARE(QSettings().value(keyOf("Rows", "ButtonSecondaryActionType2")).toInt(), int(AssignedButtonAction::NONE));
    QCOMPARE(joystick->getButtonAction(2, false), QStringLiteral("Toggle Camera Mode"));
    // Builds the list again from the bindings. It must agree with the list that was edited in
    // place, which had seven entries too.
    joystick->createAvailableButtonsList();
    QCOMPARE(joystick->availableButtons().size(), 7);
}

void JoystickCustomActionsTest::comboRowFromTheBindings()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Combo rows"), sixButtons()));
    Discovered found;
    Joystick* joystick = found["Combo rows"];
    // Binds both buttons to each other, so both 1 and 4 are missing from the free list. The list
    // is built before the table, since the rows take their options from it.
    joystick->setButtonCombo(1, 4, QStringLiteral("Toggle Camera Mode"), true);
    joystick->createAvailableButtonsList();
    QCOMPARE(joystick->availableButtons(), QStringList({ "", "0", "2", "3", "5" }));
    QSignalSpy changed(joystick, &Joystick::customActionsChanged);
    joystick->createCustomActionsTable();
    QCOMPARE(changed.count(), 1);
    // One row for the combination, from its lower button.
    QCOMPARE(joystick->customActions().size(), 1);
    JoystickCustomAction* combo = row(joystick, 0);
    // Buttons 1 and 4, each one higher in the row's own count.
    QCOMPARE(combo->button1(), 2);
    QCOMPARE(combo->button2(), 5);
    QCOMPARE(combo->action(), QStringLiteral("Toggle Camera Mode"));
    QCOMPARE(combo->secondaryActionType(), int(AssignedButtonAction::COMBO));
    // The free buttons 0, 2, 3 and 5 together with the row's own 1 and 4, each in its place. In
    // this full list a button's position is its number plus one, so the selected indexes are 2 and
    // 5 as well.
    QCOMPARE(combo->buttonOptions(), QStringList({ "", "0", "1", "2", "3", "4", "5" }));
    QCOMPARE(combo->selectedButtonIndex1(), 2);
    QCOMPARE(combo->selectedButtonIndex2(), 5);

    // Removing it leaves both buttons on their primary actions; names and partners stay.
    joystick->removeCustomAction(0);
    QVERIFY(joystick->customActions().isEmpty());
    QSettings settings;
    QCOMPARE(settings.value(keyOf("Combo rows", "ButtonSecondaryActionType1")).toInt(), 0);
    QCOMPARE(settings.value(keyOf("Combo rows", "ButtonSecondaryActionType4")).toInt(), 0);
    QCOMPARE(settings.value(keyOf("Combo rows", "ButtonCombo1")).toInt(), 4);
    QCOMPARE(joystick->getButtonAction(4, false), QStringLiteral("Toggle Camera Mode"));
    QCOMPARE(joystick->availableButtons(), QStringList({ "", "0", "1", "2", "3", "4", "5" }));
}

void JoystickCustomActionsTest::editingARowMovesItsBinding()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Moved"), sixButtons()));
    Discovered found;
    Joystick* joystick = found["Moved"];
    joystick->setButtonAction(0, QStringLiteral("Trigger Camera"), true);
    joystick->setButtonAction(3, QStringLiteral("Step Zoom In"), true);
    joystick->createAvailableButtonsList();
    joystick->createCustomActionsTable();
    joystick->newCustomAction();
    // Button 0 leaves the free list with this edit. Button 3 has a primary action but no secondary
    // type yet, so it is still on offer.
    joystick->updateCustomActions(0, QStringLiteral("0"), QString(), QStringLiteral("Toggle Camera Mode"), AssignedButtonAction::DOUBLE);
    QCOMPARE(joystick->availableButtons(), QStringList({ "", "1", "2", "3", "4", "5" }));

    // The same row now names another button. The old binding has to be undone before it is
    // forgotten: type 0 goes to NONE, type 3 becomes DOUBLE, and on the free list 0 returns and 3
    // goes.
    joystick->updateCustomActions(0, QStringLiteral("3"), QString(), QStringLiteral("Toggle Camera Mode"), AssignedButtonAction::DOUBLE);
    QCOMPARE(QSettings().value(keyOf("Moved", "ButtonSecondaryActionType0")).toInt(), int(AssignedButtonAction::NONE));
    QCOMPARE(QSettings().value(keyOf("Moved", "ButtonSecondaryActionType3")).toInt(), int(AssignedButtonAction::DOUBLE));
    QCOMPARE(joystick->getButtonAction(3, false), QStringLiteral("Toggle Camera Mode"));
    QCOMPARE(joystick->availableButtons(), QStringList({ "", "0", "1", "2", "4", "5" }));
    QCOMPARE(row(joystick, 0)->button1(), 4);

    // From DOUBLE to a combination of 3 and 5.
    joystick->setButtonAction(5, QStringLiteral("Step Zoom Out"), true);
    // Button 3 already belongs to the row, so 5 is the one newly taken. Each button stores the
    // other as its partner: ButtonCombo3 holds 5 and ButtonCombo5 holds 3.
    joystick->updateCustomActions(0, QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("Toggle Camera Mode"),
                                  AssignedButtonAction::COMBO);
    QCOMPARE(QSettings().value(keyOf("Moved", "ButtonSecondaryActionType3")).toInt(), int(AssignedButtonAction::COMBO));
    QCOMPARE(QSettings().value(keyOf("Moved", "ButtonCombo3")).toInt(), 5);
    QCOMPARE(QSettings().value(keyOf("Moved", "ButtonCombo5")).toInt(), 3);
    QVERIFY(!joystick->availableButtons().contains(QStringLiteral("5")));
}

void JoystickCustomActionsTest::emptyFirstButtonUndoesTheRow()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Undone"), sixButtons()));
    Discovered found;
    Joystick* joystick = found["Undone"];
    joystick->setButtonAction(1, QStringLiteral("Trigger Camera"), true);
    joystick->createAvailableButtonsList();
    // Adds a row without building the table first; the table starts out empty, so this is row 0.
    joystick->newCustomAction();
    joystick->updateCustomActions(0, QStringLiteral("1"), QString(), QStringLiteral("Toggle Camera Mode"), AssignedButtonAction::LONG);
    QCOMPARE(QSettings().value(keyOf("Undone", "ButtonSecondaryActionType1")).toInt(), int(AssignedButtonAction::LONG));

    // Made after the first edit, so that the signal of the completed row is not among those it
    // records.
    QSignalSpy complete(joystick, &Joystick::buttonCustomActionChanged);
    // An empty first button does not delete the row. It stays in the table with button1() at 0,
    // reported as incomplete, while its old binding on button 1 is set to NONE.
    joystick->updateCustomActions(0, QString(), QString(), QStringLiteral("Toggle Camera Mode"), AssignedButtonAction::LONG);
    QCOMPARE(complete.last(), QVariantList({ 0, false }));
    QCOMPARE(QSettings().value(keyOf("Undone", "ButtonSecondaryActionType1")).toInt(), int(AssignedButtonAction::NONE));
    // The button the row let go of can be chosen again.
    QVERIFY(joystick->availableButtons().contains(QStringLiteral("1")));
    QCOMPARE(row(joystick, 0)->button1(), 0);
}

void JoystickCustomActionsTest::longPressEndsACombination()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Repeat rows"), sixButtons()));
    Discovered found;
    Joystick* joystick = found["Repeat rows"];
    joystick->setButtonAction(2, QStringLiteral("Trigger Camera"), true);
    joystick->setButtonCombo(2, 3, QStringLiteral("Toggle Camera Mode"), true);
    joystick->createAvailableButtonsList();
    joystick->createCustomActionsTable();
    QCOMPARE(joystick->customActions().size(), 1);

    // A long press asked for on a combined button ends the combination and its row.
    QSignalSpy complete(joystick, &Joystick::buttonCustomActionChanged);
    // Asked for on button 3, although the row was built from the lower button 2. The row has to be
    // found through the partner: one signal reports row 0 as incomplete, button 2 falls back to
    // NONE and button 3 becomes LONG.
    joystick->setButtonLong(3, true);
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.first(), QVariantList({ 0, false }));
    QCOMPARE(QSettings().value(keyOf("Repeat rows", "ButtonSecondaryActionType2")).toInt(), int(AssignedButtonAction::NONE));
    QCOMPARE(QSettings().value(keyOf("Repeat rows", "ButtonSecondaryActionType3")).toInt(), int(AssignedButtonAction::LONG));
}

void JoystickCustomActionsTest::rowIndexesOutsideTheTable()
{
    VirtualPad pad;
    QVERIFY(pad.attach(QStringLiteral("Outside"), sixButtons()));
    Discovered found;
    Joystick* joystick = found["Outside"];
    joystick->createAvailableButtonsList();
    QSignalSpy changed(joystick, &Joystick::customActionsChanged);
    // ignoreMessage() has to come before the call that logs. It also makes the warning a
    // requirement: the test fails if the text does not appear.
    QTest::ignoreMessage(QtWarningMsg, "update Custom Action: custom action index is higher than the number of custom actions");
    // The table is empty, so even index 0 lies outside it. The button and action given must not be
    // bound in spite of that, which the last check of this test confirms.
    joystick->updateCustomActions(0, QStringLiteral("1"), QString(), QStringLiteral("Arm"), AssignedButtonAction::DOUBLE);
    QTest::ignoreMessage(QtWarningMsg, "remove Custom Action: index is higher than the number of custom actions");
    // A negative index is refused with the same warning as one that is too high.
    joystick->removeCustomAction(-1);
    QCOMPARE(changed.count(), 0);
    // "No Action" is the answer for a button without a secondary action, and also what a new row
    // shows.
    QCOMPARE(joystick->getButtonAction(1, false), QStringLiteral("No Action"));
}

QTEST_GUILESS_MAIN(JoystickCustomActionsTest)
#include "tst_JoystickCustomActions.moc"
