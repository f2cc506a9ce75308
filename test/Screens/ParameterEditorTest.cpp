/*
 * Runs the setup view, the parameter page and its controller against a fake vehicle that answers
 * over UDP loopback, and compares three places: what the page shows, what the station's facts
 * hold, and what the vehicle received. Each test gets a new fixture from init, then usually calls
 * openEditor, which connects the vehicle, waits for its parameters and puts the page in a window.
 * Tests about loading start the vehicle and create the page themselves, since openEditor returns
 * only after loading. Edits go through valueField, files through writeFile and the page's
 * loadFromFile. The settings manager is shared by all tests, while cleanup takes down vehicle,
 * window and screen after each one.
 */
#include "FakeParamVehicle.h"

#include <QFile>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QMap>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

#include "Fact.h"
#include "ParameterEditorController.h"

// The vehicle setup view and its parameter page against a real vehicle of the
// multi-vehicle manager, whose parameters come from the fake vehicle over UDP
// loopback: the search narrows the list, an edit is checked against the
// parameter's metadata before anything is sent, a valid edit reaches the
// vehicle, and a parameter file is shown with its changes and refused values
// before anything is sent.
class ParameterEditorTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void setupViewWithoutVehicleSaysSo();
    void setupViewShowsSummaryAndParameters();

    void pageMadeBeforeParametersFillsIn();
    void controllerIdleWhileItsVehicleIsNotActive();
    void searchNarrowsList_data();
    void searchNarrowsList();
    void choosingGroupEndsSearch();
    void outOfRangeEditIsNotSent();
    void validEditReachesVehicle();
    void rebootRequiredEditShowsNotice();
    void fileWithRefusedValueShownBeforeSending();
    void savedFileLoadsBackUnchanged();
    void fileWithRepeatsAndMissingParametersSaysSo();
    void longListMakesOnlyTheRowsItShows();
    void searchesOfALongListWarnNothing();
    void pageOpenWhileLoadingLeavesNoStrayRows();
    void fileDialogsOpenInTheParametersFolder();
    void refreshShowsItsProgress();
    void parameterBoundToAnRcChannel();

private:
    void _picture(const QString& name);
    // Returns null when the vehicle, its parameters or the page fail to load, so callers check the
    // result first. The argument is the number of parameters the fake vehicle has on top of its
    // standard set.
    QObject* openEditor(int generatedParams = 0);
    // Null when the edit dialog is missing or did not open in time.
    QObject* valueField(QObject* editor, Fact* fact);
    // The names in the list's order. When view and model disagree, the first entry is a marker
    // starting with "<" instead of a name.
    QStringList listedNames() const;
    // Returns the full path, or an empty string when the file cannot be opened for writing.
    QString writeFile(const QString& name, const QStringList& lines);

    std::unique_ptr<ScreensEnvironment> _env;
    VehicleScreen       _screen;
    FakeParamVehicle    _vehicle;
    // Made by openEditor or by the test itself, and null in tests that need no window. It is owned
    // here through a plain pointer, so cleanup deletes it.
    QQuickWindow*       _window = nullptr;
    // The folder and the files in it are removed when the test object goes. Names are shared
    // between tests, and writing the same name again replaces the file.
    QTemporaryDir       _files;
};

void ParameterEditorTest::initTestCase()
{
    _env = std::make_unique<ScreensEnvironment>(QStringLiteral("ParameterEditorTest"));
    // Made once and kept for the whole run, because the page and its file dialogs reach the
    // settings through this global pointer. cleanupTestCase deletes it.
    ScreensGlobal::settings = makeSettingsManager();
    QVERIFY(_files.isValid());
}

void ParameterEditorTest::cleanupTestCase()
{
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
}

void ParameterEditorTest::init()
{
    _screen.openFixture();
}

void ParameterEditorTest::cleanup()
{
    // The vehicle stops first, so that nothing more arrives while the page is taken down. The
    // window goes before the screen: it holds the page only as a visual child, and the screen
    // still has to close it.
    _vehicle.stop();
    delete _window;
    _window = nullptr;
    // The messages are kept and compared last. A failing QCOMPARE returns at once, and placed any
    // earlier it would skip the reset and leave the vehicle's state to the next test.
    const QStringList messages = _screen.close();
    _vehicle.reset();
    QCOMPARE(messages, QStringList());
}

// The page, made once the vehicle is active, in a window as in the program (its
// dialogs need one).
QObject* ParameterEditorTest::openEditor(int generatedParams)
{
    // Both steps must succeed before the page is made. The reason for a failure is written as a
    // warning here, because the caller sees only a null pointer.
    if (!_vehicle.start(_screen, FakeParamVehicle::standardSet(), generatedParams) || !_vehicle.waitForParameters()) {
        qWarning() << "the vehicle's parameters did not load";
        return nullptr;
    }
    const QString error = _screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/ParameterEditor.qml")));
    if (!error.isEmpty()) {
        qWarning() << error;
        return nullptr;
    }
    _window = new QQuickWindow;
    _window->resize(1000, 700);
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    // setParentItem makes the page visible in the window without handing over ownership. Its size
    // is set by hand, since an item does not follow the window's size by itself.
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(1000, 700));
    _window->show();
    return _screen.item;
}

// The value field of the page's editor, opened for the fact.
QObject* ParameterEditorTest::valueField(QObject* editor, Fact* fact)
{
    // A function written in QML takes its arguments as QVariant, so the fact is wrapped as a
    // QObject pointer first. The same holds for the other QML functions called in these tests.
    QMetaObject::invokeMethod(editor, "editParameter", Q_ARG(QVariant, QVariant::fromValue<QObject*>(fact)));
    QObject* dialog = findNamed(editor, QStringLiteral("parameterEditDialog"));
    if (!dialog) {
        return nullptr;
    }
    WAIT_UNTIL(dialog->property("opened").toBool(), 3000);
    // The property is read again after the wait, so a dialog still closed when the time runs out
    // gives null and not a field nobody can see.
    return dialog->property("opened").toBool() ? dialog->property("valueEditor").value<QObject*>() : nullptr;
}

QStringList ParameterEditorTest::listedNames() const
{
    QStringList names;
    auto* list = findNamed(_screen.item, QStringLiteral("parameterList"));
    auto* model = list ? list->property("model").value<QmlObjectListModel*>() : nullptr;
    // The view shows what its model holds.
    if (list && model && list->property("count").toInt() != model->count()) {
        // With 3 rows in the view and 5 facts in the model the result is "<view shows 3 of 5>"
        // followed by the five names. No expected list holds such an entry, so a comparison fails,
        // or is tried again under QTRY_COMPARE until the view has caught up.
        names << QStringLiteral("<view shows %1 of %2>").arg(list->property("count").toInt()).arg(model->count());
    }
    // Without a list or model the loop does not run and the result is empty.
    for (int i = 0; model && i < model->count(); i++) {
        names << model->value<Fact*>(i)->name();
    }
    return names;
}

QString ParameterEditorTest::writeFile(const QString& name, const QStringList& lines)
{
    const QString path = _files.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    // The last line gets a line break too, so every entry of the file is a complete line.
    file.write(lines.join('\n').toUtf8() + "\n");
    return path;
}

void ParameterEditorTest::_picture(const QString& name)
{
    QVERIFY(!savedWindowPicture(_window, QStringLiteral(SKYLOOM_SCREENSHOT_DIR), name).isNull());
}

// ---------------------------------------------------------------------------

void ParameterEditorTest::setupViewWithoutVehicleSaysSo()
{
    QCOMPARE(_screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/SetupView.qml"))), QString());
    QVERIFY(findNamed(_screen.item, QStringLiteral("noVehicleNotice"))->property("visible").toBool());
    QVERIFY(!_screen.item->property("currentPage").value<QObject*>());
}

void ParameterEditorTest::setupViewShowsSummaryAndParameters()
{
    // The view is made before the vehicle connects, so the test sees it change from the notice to
    // the summary and not just start with a vehicle present.
    QCOMPARE(_screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/SetupView.qml"))), QString());
    Vehicle* vehicle = _vehicle.connect(_screen);
    QVERIFY(vehicle);
    QTRY_VERIFY(!findNamed(_screen.item, QStringLiteral("noVehicleNotice"))->property("visible").toBool());

    QObject* summary = nullptr;
    // The assignment is part of the polled condition. It runs again on each try, so summary ends
    // up as the page that passed the check.
    QTRY_VERIFY((summary = _screen.item->property("currentPage").value<QObject*>()) != nullptr);
    QCOMPARE(summary->objectName(), QStringLiteral("vehicleSummary"));
    // A missing label yields "<missing>" and so a readable mismatch, where reading a property of a
    // null pointer would crash.
    auto text = [&](const char* key) {
        QObject* label = findNamed(summary, QStringLiteral("summary_") + QLatin1String(key));
        return label ? label->property("text").toString() : QStringLiteral("<missing>");
    };
    QCOMPARE(text("systemId"), QStringLiteral("1"));
    // The vehicle itself supplies the expected texts, so the check is that the page agrees with
    // it, whatever wording it uses.
    QCOMPARE(text("firmware"), vehicle->firmwareTypeString());
    QCOMPARE(text("vehicleType"), vehicle->vehicleTypeString());
    QCOMPARE(text("link"), vehicle->priorityLinkName());
    QCOMPARE(text("parameters"), QStringLiteral("Loaded"));

    QVERIFY(QMetaObject::invokeMethod(_screen.item, "showPage", Q_ARG(QVariant, QStringLiteral("parameters"))));
    QObject* editor = nullptr;
    // The object name is part of the condition because the summary may still be the current page
    // for a moment, and a test for null alone would accept it.
    QTRY_VERIFY((editor = _screen.item->property("currentPage").value<QObject*>()) != nullptr
                && editor->objectName() == QStringLiteral("parameterEditor"));
    auto* controller = editor->property("controller").value<ParameterEditorController*>();
    QVERIFY(controller);
    QCOMPARE(controller->vehicle(), vehicle);
    QVERIFY(controller->categories()->count() > 0);

    // The vehicle goes: the view says so again and drops the page.
    _vehicle.stop();
    // Stopping the fake only silences it. Clearing the active vehicle is what the view reacts to
    // here.
    _screen.fixture->manager.setActiveVehicle(nullptr);
    QTRY_VERIFY(findNamed(_screen.item, QStringLiteral("noVehicleNotice"))->property("visible").toBool());
    QTRY_VERIFY(!_screen.item->property("currentPage").value<QObject*>());
}

// The page of a vehicle whose parameters are still arriving: they are sorted in as
// they come and the first group is shown once there is one.
void ParameterEditorTest::pageMadeBeforeParametersFillsIn()
{
    QVERIFY(_vehicle.start(_screen, FakeParamVehicle::standardSet(), 100));
    // The pace is set before the page is made, so that the page meets a half-loaded vehicle. The
    // check for parametersReady below fails the test if loading was over too soon to show
    // anything.
    _vehicle.server->setStreamPace(5, 40);
    QCOMPARE(_screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/ParameterEditor.qml"))), QString());
    auto* controller = _screen.item->property("controller").value<ParameterEditorController*>();
    QVERIFY(controller);
    QVERIFY(!_vehicle.parameters()->parametersReady());
    QVERIFY(_vehicle.waitForParameters());

    QTRY_VERIFY(controller->currentGroup());
    auto* group = qobject_cast<ParameterEditorGroup*>(controller->currentGroup());
    // The same model object is expected, not an equal copy: the page shows the group's own list,
    // and facts sorted into the group later appear without a further step.
    QCOMPARE(controller->parameters(), group->facts());
    // Every parameter of the autopilot is in the tree, each once, in name order within its group.
    ParameterManager* manager = _vehicle.parameters();
    // Walks categories, groups and facts and counts the names placed. Each group is compared with
    // a sorted copy of itself, and the total must match the number of names the parameter manager
    // reports over all components.
    int placed = 0;
    for (int i = 0; i < controller->categories()->count(); i++) {
        auto* category = controller->categories()->value<ParameterEditorCategory*>(i);
        for (int j = 0; j < category->groups()->count(); j++) {
            QStringList names;
            QmlObjectListModel* facts = category->groups()->value<ParameterEditorGroup*>(j)->facts();
            for (int k = 0; k < facts->count(); k++) {
                names << facts->value<Fact*>(k)->name();
            }
            QStringList sorted = names;
            sorted.sort();
            QCOMPARE(names, sorted);
            placed += names.count();
        }
    }
    int expected = 0;
    for (int id : manager->componentIds()) {
        expected += manager->parameterNames(id).count();
    }
    QCOMPARE(placed, expected);
    QCOMPARE(listedNames().count(), group->facts()->count());

    // A long list is broken up by the names' prefixes.
    QVERIFY(group->facts()->count() >= 12);
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    // A list view makes rows only near its visible part. The extra height brings the BAT and MPC
    // rows into being together, otherwise findNamed would have no row to return.
    item->setSize(QSizeF(1000, 900));
    auto heading = [&](const char* name) -> QObject* {
        QObject* row = findNamed(_screen.item, QStringLiteral("parameterRow_") + QLatin1String(name));
        // The heading is not inside the row but beside it, so the search starts at the row's
        // parent.
        return row ? findNamed(row->parent(), QStringLiteral("prefixHeading")) : nullptr;
    };
    QTRY_VERIFY(heading("BAT_CAPACITY") && heading("BAT_N_CELLS") && heading("MPC_XY_VEL_MAX"));
    // Each of these rows has a heading object, shown only where a prefix begins. BAT_CAPACITY
    // opens the BAT block, BAT_N_CELLS continues it and hides its heading, and MPC_XY_VEL_MAX
    // opens the next block.
    QVERIFY(heading("BAT_CAPACITY")->property("visible").toBool());
    QCOMPARE(heading("BAT_CAPACITY")->property("text").toString(), QStringLiteral("BAT"));
    QVERIFY(!heading("BAT_N_CELLS")->property("visible").toBool());
    QVERIFY(heading("MPC_XY_VEL_MAX")->property("visible").toBool());
    QCOMPARE(heading("MPC_XY_VEL_MAX")->property("text").toString(), QStringLiteral("MPC"));
}

// A controller serves the vehicle it was made for, and only while that vehicle is
// the active one.
void ParameterEditorTest::controllerIdleWhileItsVehicleIsNotActive()
{
    Vehicle* vehicle = _vehicle.connect(_screen);
    QVERIFY(vehicle);
    // Made directly in C++ without a page, once the vehicle is active, so it takes that vehicle as
    // its own.
    ParameterEditorController controller(&_screen.fixture->manager);
    QCOMPARE(controller.vehicle(), vehicle);
    QVERIFY(controller.categories()->count() > 0);
    QCOMPARE(controller.searchParameters(QStringLiteral("BAT")), QStringList({"BAT_CAPACITY", "BAT_N_CELLS"}));
    // The fields are vehicle id, component id, name, value and type, separated by tabs. The value
    // differs from the vehicle's, which is why the same file gives exactly one change at the end
    // of this test.
    const QString path = writeFile(QStringLiteral("idle.params"), {"1\t1\tBAT_N_CELLS\t6\t6"});

    // This only takes away the active state. The vehicle object stays alive, so the same pointer
    // can be made active again below.
    _screen.fixture->manager.setActiveVehicle(nullptr);
    QTRY_VERIFY(!controller.vehicle());
    // Announces one expected warning. QtTest fails the test when an announced message does not
    // come, so this also checks that the refusal is reported. The text has to match exactly.
    QTest::ignoreMessage(QtWarningMsg, "searchParameters vehicle nullptr");
    QCOMPARE(controller.searchParameters(QStringLiteral("BAT")), QStringList());
    QTest::ignoreMessage(QtWarningMsg, "buildDiffFromFile vehicle nullptr");
    QVERIFY(!controller.buildDiffFromFile(QUrl::fromLocalFile(path)));

    // The controller takes its vehicle back by itself, and the search result is the same as before
    // the pause.
    _screen.fixture->manager.setActiveVehicle(vehicle);
    QTRY_COMPARE(controller.vehicle(), vehicle);
    QCOMPARE(controller.searchParameters(QStringLiteral("BAT")), QStringList({"BAT_CAPACITY", "BAT_N_CELLS"}));
    QVERIFY(controller.buildDiffFromFile(QUrl::fromLocalFile(path)));
    // The file is read in the background.
    QTRY_COMPARE(controller.diffList()->count(), 1);
}

void ParameterEditorTest::searchNarrowsList_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("names");
    // The rows fix the rules of the search: case does not matter, and words may come in either
    // order but must all occur in the name. "vel XY" leaves out MPC_Z_VEL_MAX, which has VEL but
    // no XY, while "max vel" finds both.
    QTest::newRow("prefix") << "bat" << QStringList{"BAT_CAPACITY", "BAT_N_CELLS"};
    QTest::newRow("two words, both needed") << "vel XY" << QStringList{"MPC_XY_VEL_MAX"};
    QTest::newRow("two words in two names") << "max vel" << QStringList{"MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX"};
    QTest::newRow("nothing found") << "NO_SUCH" << QStringList{};
}

void ParameterEditorTest::searchNarrowsList()
{
    QFETCH(QString, search);
    QFETCH(QStringList, names);
    QObject* editor = openEditor();
    QVERIFY(editor);
    // Taken before the search as the state to return to. It must not be empty, or the last
    // comparison would also pass with a list that stayed blank.
    const QStringList browsing = listedNames();
    QVERIFY(!browsing.isEmpty());

    QObject* field = findNamed(editor, QStringLiteral("parameterSearch"));
    QVERIFY(field);
    // Setting the text stands for typing. The list may follow later, so the names are polled, and
    // the heading is read only after they match.
    field->setProperty("text", search);
    QTRY_COMPARE(listedNames(), names);
    QCOMPARE(findNamed(editor, QStringLiteral("listHeading"))->property("text").toString(),
             QStringLiteral("Parameters found: %1").arg(names.count()));

    // Clearing the search goes back to browsing the first group.
    field->setProperty("text", QString());
    QTRY_COMPARE(listedNames(), browsing);
}

void ParameterEditorTest::choosingGroupEndsSearch()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    auto* controller = editor->property("controller").value<ParameterEditorController*>();
    QVERIFY(controller && controller->categories()->count() > 0);
    auto* category = controller->categories()->value<ParameterEditorCategory*>(0);
    auto* group = category->groups()->value<ParameterEditorGroup*>(0);
    QObject* field = findNamed(editor, QStringLiteral("parameterSearch"));
    field->setProperty("text", QStringLiteral("bat"));
    controller->setShowModifiedOnly(true);
    // Both filters are on now and no group is chosen. Waiting for this matters: the click below
    // must end a search that has really begun.
    QTRY_VERIFY(!controller->currentGroup());

    QObject* button = findNamed(editor, QStringLiteral("groupButton_%1_%2").arg(category->name(), group->name()));
    QVERIFY(button);
    // Calling the signal by name runs the button's handler directly. No mouse position is
    // involved, so the button need not be in view.
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QCOMPARE(field->property("text").toString(), QString());
    QVERIFY(!controller->showModifiedOnly());
    QCOMPARE(controller->currentGroup(), group);
    QCOMPARE(controller->parameters(), group->facts());
    QCOMPARE(findNamed(editor, QStringLiteral("listHeading"))->property("text").toString(),
             category->name() + QStringLiteral(" / ") + group->name());
}

void ParameterEditorTest::outOfRangeEditIsNotSent()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    Fact* fact = _vehicle.fact("MPC_XY_VEL_MAX");
    QVERIFY(fact);
    // The range from 0 to 20 is set on the station's fact. The vehicle's value of 12 lies inside
    // it and the 50 typed below lies outside.
    fact->setMin(0.0f);
    fact->setMax(20.0f);
    // Cleared after loading, so that the counts below concern this edit alone.
    _vehicle.server->clearRecords();

    QObject* field = valueField(editor, fact);
    QVERIFY(field);
    field->setProperty("text", QStringLiteral("50"));
    // Save refuses the value and keeps the editor open.
    QObject* dialog = findNamed(editor, QStringLiteral("parameterEditDialog"));
    QVariant saved;
    // The return value of invokeMethod says only that the function was called. Whether the value
    // was accepted is in saved.
    QVERIFY(QMetaObject::invokeMethod(dialog, "save", Q_RETURN_ARG(QVariant, saved)));
    QCOMPARE(saved.toBool(), false);
    QVERIFY(dialog->property("opened").toBool());

    // The expected text comes from the fact's own validation. It must not be empty: a validation
    // without complaint would otherwise match a message without text.
    const QString expected = fact->validate(QStringLiteral("50"), false);
    QVERIFY(!expected.isEmpty());
    QObject* message = findNamed(field, QStringLiteral("factValidationMessage"));
    QVERIFY(message);
    QVERIFY(message->property("visible").toBool());
    QCOMPARE(message->property("text").toString(), expected);

    // That nothing was sent can be shown only by giving a message time to arrive. Afterwards the
    // sets counted, the vehicle's value and the station's fact must all be untouched.
    QTest::qWait(300);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("MPC_XY_VEL_MAX")), 0);
    QCOMPARE(_vehicle.server->value(1, QStringLiteral("MPC_XY_VEL_MAX")).toFloat(), 12.0f);
    QCOMPARE(fact->rawValue().toFloat(), 12.0f);
}

void ParameterEditorTest::validEditReachesVehicle()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    Fact* fact = _vehicle.fact("MPC_XY_VEL_MAX");
    QVERIFY(fact);
    // With the upper limit at 20 the 15.5 typed below is a valid value.
    fact->setMax(20.0f);
    _vehicle.server->clearRecords();

    QObject* field = valueField(editor, fact);
    QVERIFY(field);
    field->setProperty("text", QStringLiteral("15.5"));
    QObject* dialog = findNamed(editor, QStringLiteral("parameterEditDialog"));
    QVariant saved;
    QVERIFY(QMetaObject::invokeMethod(dialog, "save", Q_RETURN_ARG(QVariant, saved)));
    QCOMPARE(saved.toBool(), true);
    QVERIFY(!findNamed(field, QStringLiteral("factValidationMessage"))->property("visible").toBool());
    QTRY_VERIFY(!dialog->property("opened").toBool());

    // The value travels over UDP, so it is polled. The count of 1 that follows shows that the edit
    // went out once and was not repeated.
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle.server->value(1, QStringLiteral("MPC_XY_VEL_MAX")).toFloat(), 15.5f, 5000);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("MPC_XY_VEL_MAX")), 1);
    // Waits until no write is pending before the shown value is compared with the fact.
    QTRY_VERIFY(!_vehicle.parameters()->pendingWrites());
    // The list shows the vehicle's new value.
    QObject* row = findNamed(editor, QStringLiteral("parameterRow_MPC_XY_VEL_MAX"));
    // The row exists only if the view has made it, so its text is compared only then. The first
    // word is taken to leave out a unit: "15.5 m/s" would become "15.5".
    if (row) {
        QCOMPARE(findNamed(row, QStringLiteral("parameterValue"))->property("text").toString().section(' ', 0, 0),
                 fact->enumOrValueString());
    }
    // The counterpart of rebootRequiredEditShowsNotice: an ordinary parameter raises no notice.
    QVERIFY(!editor->property("rebootRequired").toBool());
}

void ParameterEditorTest::rebootRequiredEditShowsNotice()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    Fact* fact = _vehicle.fact("SYS_BOOT_MODE");
    QVERIFY(fact);
    // The flag is set by hand on the fact's metadata before the editor opens, so both the note in
    // the dialog and the notice on the page can depend on it.
    fact->metaData()->setVehicleRebootRequired(true);
    QObject* notice = findNamed(editor, QStringLiteral("rebootNotice"));
    QVERIFY(notice);
    QVERIFY(!notice->property("visible").toBool());

    QObject* field = valueField(editor, fact);
    QVERIFY(field);
    QVERIFY(findNamed(editor, QStringLiteral("parameterRebootNote"))->property("visible").toBool());
    field->setProperty("text", QStringLiteral("1"));
    QVariant written;
    // commit is called on the field and not save on the dialog, so the value is written while the
    // dialog stays open. It is closed separately below.
    QVERIFY(QMetaObject::invokeMethod(field, "commit", Q_RETURN_ARG(QVariant, written)));
    QVERIFY(written.toBool());
    // The notice lies over the page: the lists stay where they are.
    auto* groups = qobject_cast<QQuickItem*>(findNamed(editor, QStringLiteral("categoryList")));
    QVERIFY(groups);
    // Taken while the notice is still hidden. Comparing it again after the notice is up, and after
    // a further frame so that a layout change would have taken effect, shows that the lists were
    // not pushed aside.
    const QRectF groupsAt = groups->mapRectToScene(groups->boundingRect());
    QMetaObject::invokeMethod(findNamed(editor, QStringLiteral("parameterEditDialog")), "close");
    QTRY_VERIFY(notice->property("visible").toBool());
    QVERIFY(waitForNextFrame(_window));
    QCOMPARE(groups->mapRectToScene(groups->boundingRect()), groupsAt);
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle.server->value(1, QStringLiteral("SYS_BOOT_MODE")).toInt(), 1, 5000);
}

void ParameterEditorTest::fileWithRefusedValueShownBeforeSending()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    Fact* velocity = _vehicle.fact("MPC_XY_VEL_MAX");
    QVERIFY(velocity);
    velocity->setMin(0.0f);
    velocity->setMax(20.0f);
    const QString path = writeFile(QStringLiteral("refused.params"), {
        "# Vehicle-Id Component-Id Name Value Type",
        "1\t1\tMPC_XY_VEL_MAX\t50\t9",      // out of range
        "1\t1\tBAT_CAPACITY\tlots\t9",      // no number
        "1\t1\tBAT_N_CELLS\t6\t6",          // a change
        "1\t1\tSYS_AUTOCONFIG\t0\t6",       // as on the vehicle
    });
    QVERIFY(!path.isEmpty());
    _vehicle.server->clearRecords();

    QVariant shown;
    QVERIFY(QMetaObject::invokeMethod(editor, "loadFromFile", Q_RETURN_ARG(QVariant, shown),
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    // True means that reading has begun. The dialog opens later, which is why its state is polled.
    QVERIFY(shown.toBool());
    QObject* dialog = findNamed(editor, QStringLiteral("parameterLoadDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());

    // What would change and what is refused are on screen; nothing went out.
    QCOMPARE(dialog->property("entryCount").toInt(), 3);
    QCOMPARE(dialog->property("sendCount").toInt(), 1);
    QCOMPARE(editor->property("refusedCount").toInt(), 2);
    // Finds the refusal text inside the row of one parameter. The search is done in two steps
    // because each row has an object named diffRefusal.
    auto refusalOf = [&](const char* name) -> QObject* {
        QObject* row = findNamed(dialog, QStringLiteral("diffRow_") + QLatin1String(name));
        return row ? findNamed(row, QStringLiteral("diffRefusal")) : nullptr;
    };
    QVERIFY(refusalOf("MPC_XY_VEL_MAX") && refusalOf("BAT_CAPACITY") && refusalOf("BAT_N_CELLS"));
    QVERIFY(refusalOf("MPC_XY_VEL_MAX")->property("visible").toBool());
    // The row repeats the reason given by the fact's validation, possibly with more text around
    // it.
    QVERIFY(refusalOf("MPC_XY_VEL_MAX")->property("text").toString().contains(velocity->validate(QStringLiteral("50"), false)));
    QVERIFY(refusalOf("BAT_CAPACITY")->property("visible").toBool());
    QVERIFY(!refusalOf("BAT_N_CELLS")->property("visible").toBool());
    QVERIFY(findNamed(dialog, QStringLiteral("loadSummary"))->property("text").toString().contains(QStringLiteral("Refused, never sent: 2")));
    QCOMPARE(findNamed(dialog, QStringLiteral("sendLoadedButton"))->property("text").toString(), QStringLiteral("Send 1 to vehicle"));
    QTest::qWait(300);
    QVERIFY(_vehicle.server->receivedSets().isEmpty());

    // Sending takes only the acceptable change.
    QVERIFY(QMetaObject::invokeMethod(editor, "sendLoadedParameters"));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle.server->value(1, QStringLiteral("BAT_N_CELLS")).toInt(), 6, 5000);
    // The accepted value has arrived. The further wait gives a refused value time to turn up as
    // well before the counts are read as zero.
    QTest::qWait(300);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("MPC_XY_VEL_MAX")), 0);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("BAT_CAPACITY")), 0);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("SYS_AUTOCONFIG")), 0);
    QCOMPARE(velocity->rawValue().toFloat(), 12.0f);
    QTRY_VERIFY(!dialog->property("opened").toBool());
}

void ParameterEditorTest::savedFileLoadsBackUnchanged()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    // The name has no extension on purpose: saving adds ".params", and loading below uses the full
    // name.
    const QString path = _files.filePath(QStringLiteral("saved"));
    QVERIFY(QMetaObject::invokeMethod(editor, "saveToFile", Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(QFile::exists(path + QStringLiteral(".params")));

    QVariant shown;
    QVERIFY(QMetaObject::invokeMethod(editor, "loadFromFile", Q_RETURN_ARG(QVariant, shown),
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path + QStringLiteral(".params")))));
    QVERIFY(shown.toBool());
    QObject* dialog = findNamed(editor, QStringLiteral("parameterLoadDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    // Each saved value equals the vehicle's, so no entry is left. The dialog still opens to say
    // so, but its send button is disabled and cancelLoad closes it.
    QCOMPARE(dialog->property("entryCount").toInt(), 0);
    QVERIFY(!findNamed(dialog, QStringLiteral("sendLoadedButton"))->property("enabled").toBool());
    QVERIFY(QMetaObject::invokeMethod(editor, "cancelLoad"));
    QTRY_VERIFY(!dialog->property("opened").toBool());
}

// A file naming a parameter twice and parameters the vehicle lacks: the page says how many
// lines repeated a name and how many parameters are missing, and sends the last value of
// the repeated one only.
void ParameterEditorTest::fileWithRepeatsAndMissingParametersSaysSo()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    // BAT_N_CELLS appears with 6 and then with 5, which makes one repeated line, and two names are
    // unknown to the vehicle. One parameter is left to send, with the later value 5.
    const QString path = writeFile(QStringLiteral("repeats.params"), {
        "1\t1\tBAT_N_CELLS\t6\t6",
        "1\t1\tNOT_HERE\t1\t6",
        "1\t1\tALSO_NOT_HERE\t1\t6",
        "1\t1\tBAT_N_CELLS\t5\t6",
    });
    _vehicle.server->clearRecords();
    QVariant started;
    QVERIFY(QMetaObject::invokeMethod(editor, "loadFromFile", Q_RETURN_ARG(QVariant, started),
                                      Q_ARG(QVariant, QUrl::fromLocalFile(path))));
    QVERIFY(started.toBool());
    QObject* dialog = findNamed(editor, QStringLiteral("parameterLoadDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());

    QObject* repeated = findNamed(dialog, QStringLiteral("repeatedLinesNote"));
    QObject* missing = findNamed(dialog, QStringLiteral("missingNote"));
    QVERIFY(repeated && missing);
    QVERIFY(repeated->property("visible").toBool());
    // The full stop belongs to the match: without it "again: 1" would also be found in "again:
    // 12". The note on missing parameters is matched the same way.
    QVERIFY2(repeated->property("text").toString().contains(QStringLiteral("again: 1.")), qPrintable(repeated->property("text").toString()));
    QVERIFY(missing->property("visible").toBool());
    QVERIFY2(missing->property("text").toString().contains(QStringLiteral("never sent: 2.")), qPrintable(missing->property("text").toString()));
    QCOMPARE(dialog->property("sendCount").toInt(), 1);
    QCOMPARE(findNamed(dialog, QStringLiteral("sendLoadedButton"))->property("text").toString(), QStringLiteral("Send 1 to vehicle"));

    QVERIFY(QMetaObject::invokeMethod(editor, "sendLoadedParameters"));
    QTRY_COMPARE_WITH_TIMEOUT(_vehicle.server->value(1, QStringLiteral("BAT_N_CELLS")).toInt(), 5, 5000);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("NOT_HERE")), 0);
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("ALSO_NOT_HERE")), 0);
    // One set in all, so the earlier value 6 did not go out before the 5.
    QCOMPARE(_vehicle.server->setCount(QStringLiteral("BAT_N_CELLS")), 1);
}

// The rows of a long list are made as they come into view, each with its height from
// the start: the view never makes a row for every parameter.
void ParameterEditorTest::longListMakesOnlyTheRowsItShows()
{
    // The standard set has 6 parameters, so 994 generated ones make 1000, the count awaited below.
    QVERIFY(_vehicle.start(_screen, FakeParamVehicle::standardSet(), 994) && _vehicle.waitForParameters());
    QCOMPARE(_screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/ParameterEditor.qml"))), QString());
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    // The page has no window here. Its size has to be given, or the list would have no height to
    // fill with rows.
    item->setSize(QSizeF(1000, 700));
    auto* list = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("parameterList")));
    QVERIFY(list);
    // Collects the rows from the view's content item. Children without a fact are other parts of
    // the view and are not counted.
    auto rows = [list]() {
        QList<QQuickItem*> made;
        auto* content = list->property("contentItem").value<QQuickItem*>();
        for (QQuickItem* child : content->childItems()) {
            if (child->property("fact").value<QObject*>()) {
                made << child;
            }
        }
        return made;
    };
    int most = 0;
    // Rows can come and go between turns of the event loop, so the count is taken ten times and
    // the highest kept. The height is checked each time too, because a row that starts out too low
    // would let the view make many more.
    for (int i = 0; i < 10; i++) {
        QTRY_VERIFY(list->property("count").toInt() >= 1000);
        for (QQuickItem* row : rows()) {
            QVERIFY2(row->height() >= 34, qPrintable(QStringLiteral("a row of height %1").arg(row->height())));
        }
        most = qMax(most, rows().count());
        QCoreApplication::processEvents();
    }
    QVERIFY(most > 0);
    // A list at most 700 high shows about 20 rows of height 34. The limit of 60 leaves room for
    // rows kept ready outside the view and is still far from 1000.
    QVERIFY2(most < 60, qPrintable(QStringLiteral("%1 rows made for a list %2 high").arg(most).arg(list->height())));
}

// Searches that shrink, grow and empty a list long enough for prefix headings: no
// binding of a row reads a row that is not there.
void ParameterEditorTest::searchesOfALongListWarnNothing()
{
    QObject* editor = openEditor(100);
    QVERIFY(editor);
    QObject* field = findNamed(editor, QStringLiteral("parameterSearch"));
    QVERIFY(field);
    // The second value is the number of names expected. "PARAM_00" still finds all 100 generated
    // names, and one more digit, as in "PARAM_005", narrows them to 10. A value of -1 stands for a
    // cleared search, where no fixed number is expected.
    const QList<QPair<QString, int>> searches = {
        { "PARAM", 100 }, { "PARAM_00", 100 }, { "PARAM_000", 10 }, { "", -1 }, { "PARAM_0", 100 },
        { "bat", 2 }, { "PARAM_005", 10 }, { "PARAM", 100 }, { "zz", 0 }, { "PARAM_001", 10 }, { "", -1 },
    };
    for (const auto& search : searches) {
        field->setProperty("text", search.first);
        if (search.second >= 0) {
            QTRY_VERIFY2(listedNames().count() == search.second,
                         qPrintable(QStringLiteral("\"%1\": %2").arg(search.first, listedNames().join(QLatin1Char(' ')))));
        } else {
            // Back in browsing the list must have names and must not begin with the "<" marker of
            // listedNames, which would mean that the view still lags behind its model.
            QTRY_VERIFY(!listedNames().isEmpty() && !listedNames().first().startsWith(QLatin1Char('<')));
        }
        // Lets the event loop run, so that a warning from a late binding is recorded before the
        // next search.
        QTest::qWait(20);
    }
    // Checked here as well as in cleanup, so that a failure is reported in this test's own body.
    QCOMPARE(_screen.engine->messages, QStringList());
}

namespace {

// A Qt message handler is a plain function without an object, so what it collects and the handler
// it replaces are kept in variables outside the class.
QStringList delegateWarnings;
QtMessageHandler previousHandler = nullptr;
// Notes the messages that mention the delegate model and passes every message on, so QtTest's own
// handling of warnings continues.
void recordDelegateWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("DelegateModel"))) {
        delegateWarnings << message;
    }
    if (previousHandler) {
        previousHandler(type, context, message);
    }
}

} // namespace

// The page is open while the vehicle's parameters still arrive (the operator opens it
// right after the vehicle connects): its first group holds the first few parameters and
// takes the others as they come. Afterwards every group and every search shows the rows
// of its own list and no others (no row of an earlier list left below the last one),
// and Qt's delegate model is never asked for a row the list does not have.
void ParameterEditorTest::pageOpenWhileLoadingLeavesNoStrayRows()
{
    // openEditor cannot be used here, as it returns only once all parameters are in. The steps are
    // the same, but the page is made while the slowed stream is running.
    QVERIFY(_vehicle.start(_screen, FakeParamVehicle::standardSet(), 300));
    _vehicle.server->setStreamPace(1, 20);
    // The list outlives a single test function, so it is emptied before recording starts.
    delegateWarnings.clear();
    previousHandler = qInstallMessageHandler(recordDelegateWarnings);
    // A failing QVERIFY leaves the function early. The guard puts the old handler back on every
    // way out, so later tests do not run with this one.
    const auto restoreHandler = qScopeGuard([]() { qInstallMessageHandler(previousHandler); });
    QCOMPARE(_screen.create(QUrl(QStringLiteral("qrc:/qml/Setup/ParameterEditor.qml"))), QString());
    _window = new QQuickWindow;
    _window->resize(1000, 700);
    auto* item = qobject_cast<QQuickItem*>(_screen.item);
    item->setParentItem(_window->contentItem());
    item->setSize(QSizeF(1000, 700));
    _window->show();
    auto* controller = _screen.item->property("controller").value<ParameterEditorController*>();
    auto* list = qobject_cast<QQuickItem*>(findNamed(_screen.item, QStringLiteral("parameterList")));
    QObject* field = findNamed(_screen.item, QStringLiteral("parameterSearch"));
    QVERIFY(controller && list && field);
    QVERIFY(!_vehicle.parameters()->parametersReady());
    // The pace chosen above makes loading slow, hence the longer limit.
    QVERIFY(_vehicle.waitForParameters(60000));

    // The rows shown that do not belong where they stand: a fact the list does not hold,
    // a fact shown twice, rows whose order down the view is not the list's order.
    const auto strayRows = [list]() {
        QStringList stray;
        auto* model = list->property("model").value<QmlObjectListModel*>();
        auto* content = list->property("contentItem").value<QQuickItem*>();
        // Keyed by vertical position. The map keeps its keys sorted, so walking through it later
        // goes down the view from top to bottom, whatever order the child items are in.
        QMap<qreal, int> indexByPlace;
        QSet<Fact*> shown;
        for (QQuickItem* row : content->childItems()) {
            auto* fact = row->property("fact").value<Fact*>();
            // Skips children that are not parameter rows and rows that are hidden, since neither
            // is seen by the operator.
            if (!fact || !row->isVisible()) {
                continue;
            }
            // With no model the search is skipped, and the test for a missing model comes first
            // below, so the end of the list is not asked for. In that case each visible row counts
            // as stray.
            const auto found = model ? std::find(model->cbegin(), model->cend(), fact) : nullptr;
            if (!model || found == model->cend()) {
                stray << fact->name() + QStringLiteral(" (not listed)");
            } else if (shown.contains(fact)) {
                stray << fact->name() + QStringLiteral(" (shown twice)");
            } else {
                indexByPlace.insert(row->y(), int(std::distance(model->cbegin(), found)));
            }
            shown.insert(fact);
        }
        // Going down the view, each index must be higher than the one above it. Rows with the
        // indices 4, 5 and 3 give one stray entry, for row 3 below row 5. Gaps are accepted,
        // because not every row has to exist.
        int previous = -1;
        for (auto it = indexByPlace.cbegin(); it != indexByPlace.cend(); ++it) {
            if (it.value() <= previous) {
                stray << QStringLiteral("%1 (row %2 at %3, below row %4)")
                             .arg(model->value<Fact*>(it.value())->name()).arg(it.value()).arg(it.key()).arg(previous);
            }
            previous = it.value();
        }
        return stray;
    };
    // Rows are moved and removed over several turns of the event loop, so only a state that stays
    // wrong until the time runs out is a failure.
    QTRY_VERIFY2(strayRows().isEmpty(), qPrintable(strayRows().join(QLatin1Char(' '))));

    // Every group, then searches that shrink, grow and empty the list.
    for (int i = 0; i < controller->categories()->count(); i++) {
        auto* category = controller->categories()->value<ParameterEditorCategory*>(i);
        for (int j = 0; j < category->groups()->count(); j++) {
            auto* group = category->groups()->value<ParameterEditorGroup*>(j);
            controller->setCurrentCategory(category);
            controller->setCurrentGroup(group);
            // The model is already the group's own list, while the rows on screen may still be
            // those of the group before. The next line waits for them.
            QCOMPARE(controller->parameters(), group->facts());
            QTRY_VERIFY2(strayRows().isEmpty(), qPrintable(group->name() + QStringLiteral(": ") + strayRows().join(QLatin1Char(' '))));
        }
    }
    // Goes from long results to short ones, to none ("zz") and back to browsing, so that rows left
    // over from a longer list would show up below a shorter one.
    for (const QString& search : { "PARAM", "BAT", "PARAM_02", "", "bat", "zz", "PARAM_1", "" }) {
        field->setProperty("text", search);
        QTRY_VERIFY2(listedNames().isEmpty() || !listedNames().first().startsWith(QLatin1Char('<')), qPrintable(search));
        QTRY_VERIFY2(strayRows().isEmpty(), qPrintable(search + QStringLiteral(": ") + strayRows().join(QLatin1Char(' '))));
    }
    // The warnings are compared after all changes, so one raised anywhere on the way counts.
    QCOMPARE(delegateWarnings, QStringList());
}

void ParameterEditorTest::fileDialogsOpenInTheParametersFolder()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    const QString folder = ScreensGlobal::settings->appSettings()->parameterSavePath();
    QVERIFY(!folder.isEmpty());
    // Both functions return the dialog they opened. It is closed again before the next one is
    // opened.
    for (const char* opener : { "openSaveDialog", "openLoadDialog" }) {
        QVariant dialog;
        QVERIFY(QMetaObject::invokeMethod(editor, opener, Q_RETURN_ARG(QVariant, dialog)));
        QObject* fileDialog = dialog.value<QObject*>();
        QVERIFY2(fileDialog, opener);
        QCOMPARE(fileDialog->property("folder").toUrl().toLocalFile(), folder);
        QVERIFY(QMetaObject::invokeMethod(fileDialog, "close"));
    }
}

namespace {

// Keeps every distinct value a property takes, from its notify signal.
class PropertyRecorder : public QObject
{
    Q_OBJECT
public:
    // Starts with the value the property has now, then follows its changes. The property is known
    // only at run time, so signal and slot are connected by index, and record has to stay a
    // declared slot to be found. The list belongs to the caller and has to outlive the recorder.
    PropertyRecorder(QObject* source, const QMetaProperty& property, QList<double>* values)
        : _source(source), _property(property), _values(values)
    {
        record();
        QMetaObject::connect(source, property.notifySignalIndex(), this, metaObject()->indexOfSlot("record()"));
    }

public slots:
    void record()
    {
        const double value = _property.read(_source).toDouble();
        // Only a repeat of the last value is dropped. From 0, 0.1, 0.1, 0.2 the list keeps 0, 0.1,
        // 0.2, but a step back to an earlier value is kept, so a check of the order can find it.
        if (_values->isEmpty() || _values->last() != value) {
            *_values << value;
        }
    }

private:
    QObject*      _source;
    QMetaProperty _property;
    QList<double>* _values;
};

} // namespace

// Refresh reads every parameter again and shows how far it got until it is done.
void ParameterEditorTest::refreshShowsItsProgress()
{
    QObject* editor = openEditor(200);
    QVERIFY(editor);
    // The 200 generated parameters and the 6 of the standard set.
    const int total = 206;
    _vehicle.server->setStreamPace(5, 20);
    _vehicle.server->clearRecords();
    QObject* row = findNamed(editor, QStringLiteral("refreshProgressRow"));
    QObject* bar = findNamed(editor, QStringLiteral("refreshProgress"));
    QObject* button = findNamed(editor, QStringLiteral("refreshButton"));
    QVERIFY(row && bar && button);
    QVERIFY(!row->property("visible").toBool());

    // Every value the bar takes from the click on, as it takes it. Recording starts
    // before the event loop runs again: on a busy machine one turn of it can carry
    // most of the read, or all of it.
    QList<double> seen;
    const QMetaProperty valueProperty = bar->metaObject()->property(bar->metaObject()->indexOfProperty("value"));
    // Without a notify signal there would be no index to connect to, and the list would stay at
    // its first value.
    QVERIFY(valueProperty.hasNotifySignal());
    // Declared after the list it writes to, so it is destroyed first.
    PropertyRecorder recorder(bar, valueProperty, &seen);
    QCOMPARE(seen, QList<double>{ 0.0 });

    // The vehicle pauses once it has sent half of its values: the refresh cannot end
    // meanwhile, and the bar shows the part read so far.
    _vehicle.server->holdAnswersAfter(total / 2);
    // The handler runs within this call, so the row and the disabled button are checked without
    // waiting. The button stays disabled until the refresh is over.
    QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
    QVERIFY(row->property("visible").toBool());
    QVERIFY(!button->property("enabled").toBool());
    QTRY_COMPARE(_vehicle.server->requestListCount(), 1);
    // Both parts are needed: the vehicle has sent its 103 values, and the station has dealt with
    // at least some of them.
    QTRY_VERIFY_WITH_TIMEOUT(_vehicle.server->sentValueCount() == total / 2 && bar->property("value").toDouble() > 0, 10000);
    const double paused = bar->property("value").toDouble();
    // At most 103 of 206 values can be in, so the bar may not be beyond one half.
    QVERIFY2(paused <= 0.5, qPrintable(QStringLiteral("progress while paused: %1").arg(paused)));
    QVERIFY(row->property("visible").toBool());
    QVERIFY(!button->property("enabled").toBool());

    // The rest comes in: the bar goes on step by step, and the row goes once the last
    // value is in. It lay over the page: the lists stay where they were.
    auto* groups = qobject_cast<QQuickItem*>(findNamed(editor, QStringLiteral("categoryList")));
    QVERIFY(groups);
    QVERIFY(waitForNextFrame(_window));
    // Taken while the row is showing and after a frame, then compared once the row has gone.
    const QRectF groupsAt = groups->mapRectToScene(groups->boundingRect());
    _vehicle.server->releaseAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(!row->property("visible").toBool(), 20000);
    QVERIFY(waitForNextFrame(_window));
    QCOMPARE(groups->mapRectToScene(groups->boundingRect()), groupsAt);
    // Sorted values mean that the bar did not step back, not even to zero at the end. Finding the
    // value read during the pause confirms that the recorder follows the same bar.
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    QVERIFY(seen.contains(paused));
    // Two or more values above the paused one show that the second half was also reported in steps
    // and not as a single jump.
    const auto stepsAfterPause = std::count_if(seen.begin(), seen.end(), [paused](double value) { return value > paused; });
    QVERIFY2(stepsAfterPause >= 2, qPrintable(QStringLiteral("steps after the pause: %1").arg(stepsAfterPause)));
    QVERIFY(seen.last() > 0.9);
    QVERIFY(button->property("enabled").toBool());
    // More values than parameters are accepted, since single ones may be sent again, but the whole
    // list must have been asked for only once.
    QVERIFY(_vehicle.server->sentValueCount() >= total);
    QCOMPARE(_vehicle.server->requestListCount(), 1);
}

void ParameterEditorTest::parameterBoundToAnRcChannel()
{
    QObject* editor = openEditor();
    QVERIFY(editor);
    Fact* fact = _vehicle.fact("MPC_XY_VEL_MAX");
    QVERIFY(fact);
    // These limits come back below as the smallest and largest value proposed in the dialog, and
    // the current value 12 as its centre.
    fact->setMin(0.0f);
    fact->setMax(20.0f);
    // Only opens the edit dialog. The field itself is not used in this test.
    QVERIFY(valueField(editor, fact));
    QObject* editDialog = findNamed(editor, QStringLiteral("parameterEditDialog"));

    // The button sits in the editor's advanced part.
    auto* bindButton = qobject_cast<QQuickItem*>(findNamed(editDialog, QStringLiteral("setRcToParamButton")));
    QVERIFY(bindButton);
    QVERIFY(!bindButton->isVisible());
    findNamed(editDialog, QStringLiteral("parameterAdvancedCheck"))->setProperty("checked", true);
    QTRY_VERIFY(bindButton->isVisible());

    // The vehicle is slow to answer: the dialog waits, its values disabled.
    _vehicle.server->component(1).silent = true;
    _vehicle.fake->clearReceived();
    clickItem(_window, bindButton);
    QObject* dialog = findNamed(editor, QStringLiteral("rcToParamDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(findNamed(dialog, QStringLiteral("rcToParamName"))->property("text").toString(), QStringLiteral("MPC_XY_VEL_MAX"));
    // While it waits the dialog already shows its proposals, but neither the grid nor the OK
    // button can be used.
    QVERIFY(findNamed(dialog, QStringLiteral("rcToParamWaiting"))->property("visible").toBool());
    QVERIFY(!findNamed(dialog, QStringLiteral("rcToParamGrid"))->property("enabled").toBool());
    QVERIFY(!findNamed(dialog, QStringLiteral("rcToParamOkButton"))->property("enabled").toBool());
    QCOMPARE(findNamed(dialog, QStringLiteral("rcToParamScale"))->property("text").toString(), QStringLiteral("1.0"));
    QCOMPARE(findNamed(dialog, QStringLiteral("rcToParamCenter"))->property("text").toString(), QStringLiteral("12.0000000"));
    QCOMPARE(findNamed(dialog, QStringLiteral("rcToParamMin"))->property("text").toString(), QStringLiteral("0.0000000"));
    QCOMPARE(findNamed(dialog, QStringLiteral("rcToParamMax"))->property("text").toString(), QStringLiteral("20.0000000"));
    _picture(QStringLiteral("rcToParamDialogWaiting"));

    // The fresh value arrives.
    _vehicle.server->component(1).silent = false;
    // The value is asked for anew, so the test does not rely on a repeat of a request made while
    // the vehicle was silent.
    _vehicle.parameters()->refreshParameter(-1, QStringLiteral("MPC_XY_VEL_MAX"));
    QTRY_VERIFY_WITH_TIMEOUT(findNamed(dialog, QStringLiteral("rcToParamGrid"))->property("enabled").toBool(), 5000);
    QVERIFY(!findNamed(dialog, QStringLiteral("rcToParamWaiting"))->property("visible").toBool());

    // A scale beyond the range is refused on the dialog; nothing is sent.
    findNamed(dialog, QStringLiteral("rcToParamScale"))->setProperty("text", QStringLiteral("2"));
    findNamed(dialog, QStringLiteral("rcToParamTuningId"))->setProperty("currentIndex", 2);
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(dialog, QStringLiteral("rcToParamOkButton"))));
    QObject* refusal = findNamed(dialog, QStringLiteral("rcToParamRefusal"));
    QTRY_VERIFY(refusal->property("visible").toBool());
    // The refusal names the field at fault first, and the dialog stays open so that the value can
    // be corrected.
    QVERIFY(refusal->property("text").toString().startsWith(QStringLiteral("Scale:")));
    QVERIFY(dialog->property("opened").toBool());
    _picture(QStringLiteral("rcToParamDialogRefused"));
    // Gives a message time to arrive before the count of zero is trusted.
    QTest::qWait(200);
    QCOMPARE(_vehicle.fake->messageCount(MAVLINK_MSG_ID_PARAM_MAP_RC), 0);

    // A valid scale goes out with tuning id 3 (index 2) and the dialog closes.
    findNamed(dialog, QStringLiteral("rcToParamScale"))->setProperty("text", QStringLiteral("0.5"));
    clickItem(_window, qobject_cast<QQuickItem*>(findNamed(dialog, QStringLiteral("rcToParamOkButton"))));
    // Once this has passed, one such message is in the list, so the loop below is certain to fill
    // binding before it is read.
    QTRY_COMPARE(_vehicle.fake->messageCount(MAVLINK_MSG_ID_PARAM_MAP_RC), 1);
    mavlink_param_map_rc_t binding;
    for (const mavlink_message_t& message : _vehicle.fake->receivedMessages()) {
        if (message.msgid == MAVLINK_MSG_ID_PARAM_MAP_RC) {
            mavlink_msg_param_map_rc_decode(&message, &binding);
        }
    }
    QCOMPARE(int(binding.parameter_rc_channel_index), 2);
    QCOMPARE(binding.scale, 0.5f);
    QCOMPARE(binding.param_value0, 12.0f);
    QCOMPARE(binding.param_value_min, 0.0f);
    QCOMPARE(binding.param_value_max, 20.0f);
    // The dialog is removed from the page after sending, not just hidden, so looking it up by name
    // finds nothing.
    QTRY_VERIFY(!findNamed(editor, QStringLiteral("rcToParamDialog")));
}

QTEST_MAIN(ParameterEditorTest)
#include "ParameterEditorTest.moc"
