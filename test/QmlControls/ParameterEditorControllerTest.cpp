/*
 * Runs the parameter page's controller against a real parameter manager that talks to a fake
 * vehicle's server. A test describes parameters as ParamDef entries, _load puts them on the server
 * and loads the manager, and _controller then builds the controller on top. Results are read as
 * plain text through treeText, factNames and diffText, while the server's records show what was
 * really sent and the recorder holds the messages meant for the user. The fixture is new for each
 * test and data row; the recorder and the folder for parameter files last for the whole run.
 */
#include "FactSystem/Parameters/ParameterTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QUrl>

#include "Fact.h"
#include "FactEnvironment.h"
#include "ParameterEditorController.h"

#include <sys/stat.h>

// Lets the enum travel inside a QVariant, as signal spies and queued signals need. It has to stand
// ahead of the code that uses the type that way.
Q_DECLARE_METATYPE(MAV_PARAM_TYPE)

namespace {

// Records what would be shown to the user.
class RecordingEnvironment : public FactEnvironment
{
public:
    // Together these two answers present an ordinary running program instead of a unit test run,
    // and the tests count on messages reaching showAppMessage.
    bool applicationExists() const override { return true; }
    bool runningUnitTests() const override { return false; }
    void showAppMessage(const QString& message, const QString& title) override
    {
        // Both lists grow together, so titles[i] belongs to messages[i]. init() empties them
        // before each test.
        messages.append(message);
        titles.append(title);
    }
    QStringList messages;
    QStringList titles;
};

// One parameter of the fake vehicle: "comp:NAME:type:value" plus metadata.
struct ParamDef {
    // In these tests 1 is the autopilot and 2 another component such as a camera. Several rules
    // depend on the difference; the search, for one, covers the autopilot alone.
    int             componentId;
    QString         name;
    MAV_PARAM_TYPE  type;
    QVariant        value;
    QString         category;       // empty: none given (the default category)
    QString         group;          // empty: none given (the default group)
    QString         shortDescription;
    QString         longDescription;
    QVariant        defaultValue;   // invalid: no default
    // The defaults let most entries stop at defaultValue: aggregate initialisation fills the
    // remaining members. New members belong at the end, or the positional lists in the tests would
    // shift.
    bool            readOnly = false;
    bool            rebootRequired = false;
    QVariant        rawMin;         // invalid: the type's own limit
    QVariant        rawMax;
};

FactMetaData::ValueType_t factType(MAV_PARAM_TYPE type)
{
    // Uses the manager's own mapping, so the metadata type can't drift from the type the manager
    // gives the fact.
    return ParameterManager::mavTypeToFactType(type);
}

// "Category[Group,Group]" for every category in order.
QStringList treeText(ParameterEditorController& controller)
{
    QStringList result;
    QmlObjectListModel* categories = controller.categories();
    for (int i = 0; i < categories->count(); i++) {
        auto* category = categories->value<ParameterEditorCategory*>(i);
        QStringList groups;
        for (int j = 0; j < category->groups()->count(); j++) {
            groups += category->groups()->value<ParameterEditorGroup*>(j)->name();
        }
        result += QStringLiteral("%1[%2]").arg(category->name(), groups.join(','));
    }
    return result;
}

ParameterEditorGroup* findGroup(ParameterEditorController& controller, const QString& category, const QString& group)
{
    // Takes the first category with the given name. An unknown category gives null, so callers
    // that go on to use the group either check it or have compared the tree first.
    QmlObjectListModel* categories = controller.categories();
    for (int i = 0; i < categories->count(); i++) {
        auto* c = categories->value<ParameterEditorCategory*>(i);
        if (c->name() == category) {
            return c->group(group);
        }
    }
    return nullptr;
}

QStringList factNames(QmlObjectListModel* list)
{
    QStringList names;
    // A null list and an empty one both give an empty result. Where the difference matters, as in
    // selectingWhileSearchingShowsGroup, the test compares the pointer itself.
    if (list) {
        for (int i = 0; i < list->count(); i++) {
            names += list->value<Fact*>(i)->name();
        }
    }
    return names;
}

QStringList diffText(ParameterEditorController& controller)
{
    QStringList result;
    QmlObjectListModel* list = controller.diffList();
    for (int i = 0; i < list->count(); i++) {
        auto* d = list->value<ParameterEditorDiff*>(i);
        // An entry reads like "1:NEW_PARAM file=2.50 vehicle= missing refused". The number is
        // filled in first, then the five strings in a single arg() call, so a percent sign inside
        // a file's value isn't taken for another placeholder.
        result += QStringLiteral("%1:%2 file=%3 vehicle=%4%5%6").arg(d->componentId()).arg(d->name(), d->fileValue(), d->vehicleValue(),
                                                                   d->noVehicleValue() ? QStringLiteral(" missing") : QString(),
                                                                   d->refused() ? QStringLiteral(" refused") : QString());
    }
    return result;
}

// Compares a file with the vehicle as the page does: the file is read in the
// background and the differences come with diffBuilt. True once they are in.
bool buildDiff(ParameterEditorController& controller, const QString& path)
{
    // The spy is attached before the call, so a signal sent during the call isn't missed.
    QSignalSpy built(&controller, &ParameterEditorController::diffBuilt);
    // False means that the request was turned down at once; waiting for diffBuilt would then just
    // run into the timeout.
    if (!controller.buildDiffFromFile(QUrl::fromLocalFile(path))) {
        return false;
    }
    // wait() runs the event loop, which is what lets the background result arrive. It is skipped
    // if the signal is already in, because it waits for a further one.
    if (built.isEmpty() && !built.wait(20000)) {
        return false;
    }
    // The signal's first argument says whether the comparison succeeded, so a failure in the
    // background also ends as false.
    return built.first().first().toBool();
}

} // namespace

// The parameter page's controller against a parameter manager loaded from the fake
// vehicle over UDP loopback: the category tree, selection and search, parameter files
// saved and compared with the vehicle, and the differences sent back.
class ParameterEditorControllerTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void categoryTree_data();
    void categoryTree();
    void otherComponentJoinsAutopilotGroup();
    void initialSelection();
    void lateParameterSortedIn_data();
    void lateParameterSortedIn();

    void search_data();
    void search();
    void searchModeSignals();
    void selectingWhileSearchingShowsGroup();
    void searchParameters_data();
    void searchParameters();

    void saveFileName_data();
    void saveFileName();
    void saveFailures();

    void diffFromFile_data();
    void diffFromFile();
    void ownFileGivesNoDiff();
    void diffFlagsAnnouncedAtEnd();
    void loadFailuresKeepEntries();
    void sendDiff();
    void refusedEntriesNeverSent();
    void sendDiffRebootMessageOnce();
    void clearDiffSignalsAlways();
    void repeatedAndMissingLines_data();
    void repeatedAndMissingLines();
    void specialFilesRefused_data();
    void specialFilesRefused();
    void largeFileSentInTurn();
    void lostVehicleToldOnce();

    void refreshRequestsAll();
    void idleForOtherVehicleOrGoneManager();

private:
    void _load(const QList<ParamDef>& params);
    QList<ParamDef> _standardSet() const;
    std::unique_ptr<ParameterEditorController> _controller();
    QString _writeFile(const QString& name, const QStringList& lines);
    int _setsAfterSettle();
    QString _largeFile(int realParams, int lineCount);
    QSet<QString> _sentNames() const;

    // Declared ahead of _f and therefore destroyed after it.
    std::unique_ptr<ParamTestEnvironment> _env = std::make_unique<ParamTestEnvironment>();
    // Made in init() and dropped in cleanup(), so values written to the vehicle in one test or
    // data row never show up in the next.
    std::unique_ptr<ParamFixture> _f;
    // Installed by address in initTestCase, so it is a member that lives through the whole run and
    // not a local.
    RecordingEnvironment _recorder;
    // Shared by all tests. Reusing a file name is fine through _writeFile, which truncates, but
    // paths that a test expects to be absent must not be created elsewhere.
    QTemporaryDir _files;
};

void ParameterEditorControllerTest::initTestCase()
{
    qRegisterMetaType<MAV_PARAM_TYPE>();
    FactEnvironment::install(&_recorder);
    QVERIFY(_files.isValid());
}

void ParameterEditorControllerTest::init()
{
    _recorder.messages.clear();
    _recorder.titles.clear();
    _f = std::make_unique<ParamFixture>();
    // Without a link there is nothing to load from, so the test stops here instead of running into
    // later timeouts.
    QVERIFY(_f->vehicle.link);
    _f->setFirmware(MAV_AUTOPILOT_ARDUPILOTMEGA);
}

void ParameterEditorControllerTest::cleanup()
{
    _f.reset();
}

void ParameterEditorControllerTest::_load(const QList<ParamDef>& params)
{
    // Registers the parameters on the server and their metadata on the vehicle, then loads, then
    // waits for each one. The metadata comes before load() so that category, group, default and
    // limits are already known when the facts arrive. A failing check in here returns from this
    // helper, not from the calling test.
    QSet<int> components;
    for (const ParamDef& p : params) {
        _f->server.addParameter(p.componentId, p.name, p.type, p.value);
        components.insert(p.componentId);
        auto m = std::make_shared<FactMetaData>(factType(p.type), p.name);
        // Nothing is set for an empty text, so the metadata's own default stays: such parameters
        // appear under the category Other and the group Misc.
        if (!p.category.isEmpty()) {
            m->setCategory(p.category);
        }
        if (!p.group.isEmpty()) {
            m->setGroup(p.group);
        }
        m->setShortDescription(p.shortDescription);
        m->setLongDescription(p.longDescription);
        // Without a default there is nothing to differ from: COM_ARM_WO_GPS never turns up in the
        // modified-only searches.
        if (p.defaultValue.isValid()) {
            m->setRawDefaultValue(p.defaultValue);
        }
        m->setReadOnly(p.readOnly);
        m->setVehicleRebootRequired(p.rebootRequired);
        if (p.rawMin.isValid()) {
            m->setRawMin(p.rawMin);
        }
        if (p.rawMax.isValid()) {
            m->setRawMax(p.rawMax);
        }
        // The key is the name alone. Two components with a parameter of the same name would share
        // the metadata of the later entry.
        _f->vehicle.metaData[p.name] = m;
    }
    QVERIFY(_f->load());
    for (const ParamDef& p : params) {
        // Each parameter is waited for on its own, those of a second component included, and the
        // check that follows names the one that didn't come.
        PARAM_WAIT_UNTIL(_f->manager->parameterExists(p.componentId, p.name), 5000);
        QVERIFY2(_f->manager->parameterExists(p.componentId, p.name), qPrintable(p.name));
    }
}

QList<ParamDef> ParameterEditorControllerTest::_standardSet() const
{
    // Many expected lists rest on these values. Three autopilot parameters differ from their
    // default: BAT_N_CELLS (4, default 3), MPC_Z_VEL_MAX (2.5, default 3) and SYS_HW_REV (3,
    // default 0). MPC_XY_VEL_MAX alone has a range, 0 to 20; SYS_HW_REV is read-only and
    // SYS_BOOT_MODE needs a reboot. CAM_BAT_MODE differs from its default as well, but belongs to
    // component 2.
    return {
        {1, "BAT_N_CELLS", MAV_PARAM_TYPE_INT32, 4, "Battery", "Cells", "Number of cells",
         "Defines the number of cells the attached battery consists of.", 3},
        {1, "BAT_CAPACITY", MAV_PARAM_TYPE_REAL32, 5000.0f, "Battery", "Capacity", "Battery capacity", "Capacity in mAh", 5000.0f},
        {1, "COM_ARM_WO_GPS", MAV_PARAM_TYPE_INT8, 1, "Commander", "", "Allow arming without GPS", "", QVariant()},
        {1, "MPC_XY_VEL_MAX", MAV_PARAM_TYPE_REAL32, 12.0f, "Multicopter", "Position", "Maximum horizontal velocity",
         "Limit for horizontal speed in position mode", 12.0f, false, false, 0.0f, 20.0f},
        {1, "MPC_Z_VEL_MAX", MAV_PARAM_TYPE_REAL32, 2.5f, "Multicopter", "Position", "Maximum vertical ascent velocity", "", 3.0f},
        {1, "SYS_AUTOCONFIG", MAV_PARAM_TYPE_INT32, 0, "System", "", "Autoconfig", "", 0},
        {1, "SYS_HW_REV", MAV_PARAM_TYPE_INT32, 3, "System", "", "Hardware revision", "", 0, true},
        {1, "SYS_BOOT_MODE", MAV_PARAM_TYPE_INT32, 0, "System", "", "Boot mode", "", 0, false, true},
        {2, "CAM_BAT_MODE", MAV_PARAM_TYPE_INT16, 2, "Camera", "Mode", "Camera battery mode", "", 0},
    };
}

std::unique_ptr<ParameterEditorController> ParameterEditorControllerTest::_controller()
{
    // Call after _load, so that the tree is built from the loaded parameters. The controller gets
    // plain pointers into the fixture; callers keep it in a local variable, which ends before
    // cleanup() drops the fixture.
    return std::make_unique<ParameterEditorController>(&_f->vehicle, _f->manager.get());
}

QString ParameterEditorControllerTest::_writeFile(const QString& name, const QStringList& lines)
{
    const QString path = _files.filePath(name);
    QFile file(path);
    // An empty path reports the failure to the caller. On success the file is flushed and closed
    // when the QFile goes out of scope, before the caller uses the path.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QString();
    }
    file.write(lines.join('\n').toUtf8());
    file.write("\n");
    return path;
}

int ParameterEditorControllerTest::_setsAfterSettle()
{
    // Gives writes time to reach the server before counting them. Used to show that nothing was
    // sent, where there is no event to wait for.
    QTest::qWait(100);
    return _f->server.receivedSets().count();
}

// ---------------------------------------------------------------------------
// The category tree

void ParameterEditorControllerTest::categoryTree_data()
{
    // Parameters as "comp:NAME:Category:Group" (empty category/group: none given).
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("tree");

    // Categories and groups keep the order in which the sorted parameters first name them: Rate
    // (A_ONE) stays ahead of Angle (E_ONE), although Angle comes first in the alphabet. Standard
    // is then moved to the front, and Other and the group Misc to the end.
    QTest::newRow("standard first, other last, misc last")
        << QStringList{"1:A_ONE:Attitude:Rate", "1:B_ONE::", "1:C_ONE:Standard:", "1:D_ONE:Standard:Basic", "1:E_ONE:Attitude:Angle"}
        << QStringList{"Standard[Basic,Misc]", "Attitude[Rate,Angle]", "Other[Misc]"};
    QTest::newRow("already in place")
        << QStringList{"1:A_ONE:Standard:Basic", "1:B_ONE:Mixer:Main", "1:C_ONE::"}
        << QStringList{"Standard[Basic]", "Mixer[Main]", "Other[Misc]"};
    // Other is last among the autopilot's categories, not in the whole tree. Component 2 comes
    // afterwards: its group joins the existing Battery category, while its new category Camera is
    // added behind Other.
    QTest::newRow("second component's category after other")
        << QStringList{"1:A_ONE:Battery:Cells", "1:B_ONE::", "2:AA_CAM:Camera:Mode", "2:ZZ_CAM:Battery:Camera"}
        << QStringList{"Battery[Cells,Camera]", "Other[Misc]", "Camera[Mode]"};
    QTest::newRow("misc group moved last in every category")
        << QStringList{"1:A_ONE:Power:", "1:B_ONE:Power:Zeta", "2:A_TWO:Gimbal:", "2:B_TWO:Gimbal:Axis"}
        << QStringList{"Power[Zeta,Misc]", "Gimbal[Axis,Misc]"};
    // The moves belong to the autopilot's parameters. With component 2 alone, Other stays ahead of
    // Standard, in the order of B_TWO and C_TWO.
    QTest::newRow("no autopilot parameters")
        << QStringList{"2:B_TWO:Other:", "2:C_TWO:Standard:Basic"}
        << QStringList{"Other[Misc]", "Standard[Basic]"};
}

void ParameterEditorControllerTest::categoryTree()
{
    QFETCH(QStringList, params);
    QFETCH(QStringList, tree);

    QList<ParamDef> defs;
    for (const QString& p : params) {
        // split() keeps empty parts, so "1:B_ONE::" still gives four fields, the last two empty.
        const QStringList f = p.split(':');
        ParamDef def{f[0].toInt(), f[1], MAV_PARAM_TYPE_INT32, 1, f[2], f[3], QString(), QString(), QVariant()};
        defs.append(def);
    }
    // Without autopilot parameters the vehicle's own component is another one.
    if (std::none_of(defs.begin(), defs.end(), [](const ParamDef& s) { return s.componentId == 1; })) {
        // Has to be set before _load, which starts the loading.
        _f->vehicle.defaultComponent = 2;
    }
    _load(defs);
    auto controller = _controller();
    QCOMPARE(treeText(*controller), tree);
}

void ParameterEditorControllerTest::otherComponentJoinsAutopilotGroup()
{
    _load({{1, "STD_B", MAV_PARAM_TYPE_INT32, 1, "Standard", "", "", "", QVariant()},
           {1, "STD_D", MAV_PARAM_TYPE_INT32, 1, "Standard", "", "", "", QVariant()},
           {2, "STD_C", MAV_PARAM_TYPE_INT32, 1, "Standard", "", "", "", QVariant()},
           {2, "STD_A", MAV_PARAM_TYPE_INT32, 1, "Standard", "", "", "", QVariant()}});
    auto controller = _controller();
    QCOMPARE(treeText(*controller), QStringList{"Standard[Misc]"});
    ParameterEditorGroup* misc = findGroup(*controller, "Standard", "Misc");
    QVERIFY(misc);
    // The group keeps the autopilot's component id even though it now also holds facts of
    // component 2.
    QCOMPARE(misc->componentId(), 1);
    // The autopilot's facts first in name order, then the other component's.
    QCOMPARE(factNames(misc->facts()), QStringList({"STD_B", "STD_D", "STD_A", "STD_C"}));
    // Index 2 is STD_A. It would be first if the names of both components were sorted together.
    QCOMPARE(misc->facts()->value<Fact*>(2)->componentId(), 2);
}

void ParameterEditorControllerTest::initialSelection()
{
    _load(_standardSet());
    auto controller = _controller();
    // Capacity comes before Cells because BAT_CAPACITY sorts ahead of BAT_N_CELLS; the order in
    // which the set lists them doesn't matter.
    QCOMPARE(treeText(*controller), QStringList({"Battery[Capacity,Cells]", "Commander[Misc]", "Multicopter[Position]",
                                                 "System[Misc]", "Camera[Mode]"}));
    auto* first = controller->categories()->value<ParameterEditorCategory*>(0);
    QCOMPARE(controller->currentCategory(), first);
    // Compares objects, not names: the selection has to be the very group held by the tree, and
    // the shown list that group's own list of facts.
    QCOMPARE(controller->currentGroup(), (*first->groups())[0]);
    QCOMPARE(controller->parameters(), first->groups()->value<ParameterEditorGroup*>(0)->facts());
    QCOMPARE(factNames(controller->parameters()), QStringList{"BAT_CAPACITY"});
}

void ParameterEditorControllerTest::lateParameterSortedIn_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("groupFacts");

    // Loaded: Standard[Basic], Mixer[Main], Other[Misc].
    QTest::newRow("category before standard goes first")
        << "NEW_P" << "Aaa" << "Grp"
        << QStringList{"Aaa[Grp]", "Standard[Basic]", "Mixer[Main]", "Other[Misc]"} << QStringList{"NEW_P"};
    // A late parameter goes in by name and nothing already there is moved. Zulu therefore ends up
    // behind Other, although Other is put last when the tree is first built.
    QTest::newRow("category after other")
        << "NEW_P" << "Zulu" << "Grp"
        << QStringList{"Standard[Basic]", "Mixer[Main]", "Other[Misc]", "Zulu[Grp]"} << QStringList{"NEW_P"};
    // Aux sorts before Main, so it goes ahead of the existing group.
    QTest::newRow("group sorted into a category")
        << "NEW_P" << "Mixer" << "Aux"
        << QStringList{"Standard[Basic]", "Mixer[Aux,Main]", "Other[Misc]"} << QStringList{"NEW_P"};
    // The facts of a group are kept in name order too: MIX_B goes between MIX_A and MIX_C.
    QTest::newRow("fact sorted into a group")
        << "MIX_B" << "Mixer" << "Main"
        << QStringList{"Standard[Basic]", "Mixer[Main]", "Other[Misc]"} << QStringList{"MIX_A", "MIX_B", "MIX_C"};
    QTest::newRow("fact appended to a group")
        << "MIX_Z" << "Mixer" << "Main"
        << QStringList{"Standard[Basic]", "Mixer[Main]", "Other[Misc]"} << QStringList{"MIX_A", "MIX_C", "MIX_Z"};
}

void ParameterEditorControllerTest::lateParameterSortedIn()
{
    QFETCH(QString, name);
    QFETCH(QString, category);
    QFETCH(QString, group);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, groupFacts);

    _load({{1, "STD_A", MAV_PARAM_TYPE_INT32, 1, "Standard", "Basic", "", "", QVariant()},
           {1, "MIX_A", MAV_PARAM_TYPE_INT32, 1, "Mixer", "Main", "", "", QVariant()},
           {1, "MIX_C", MAV_PARAM_TYPE_INT32, 1, "Mixer", "Main", "", "", QVariant()},
           {1, "OTHER_A", MAV_PARAM_TYPE_INT32, 1, "", "", "", "", QVariant()}});
    auto controller = _controller();
    // The selection and the shown list are remembered as pointers, because an insertion in front
    // of them may shift their index but must not replace them.
    QObject* selectedCategory = controller->currentCategory();
    QObject* selectedGroup = controller->currentGroup();
    QmlObjectListModel* shown = controller->parameters();
    QSignalSpy parametersSpy(controller.get(), &ParameterEditorController::parametersChanged);
    QSignalSpy categorySpy(controller.get(), &ParameterEditorController::currentCategoryChanged);
    QSignalSpy groupSpy(controller.get(), &ParameterEditorController::currentGroupChanged);

    // The fact is made by hand and doesn't come from the vehicle, so metaData has to stay alive as
    // long as the fact that points to it.
    FactMetaData metaData(FactMetaData::Int32);
    metaData.setCategory(category);
    metaData.setGroup(group);
    Fact fact(1, name, FactMetaData::Int32);
    fact.setMetaData(&metaData, false);
    // Emits the manager's signal directly. The checks follow without running the event loop, so
    // the controller has to insert the fact before emit returns.
    emit _f->manager->factAdded(1, &fact);

    QCOMPARE(treeText(*controller), tree);
    QCOMPARE(factNames(findGroup(*controller, category, group)->facts()), groupFacts);
    QCOMPARE(controller->currentCategory(), selectedCategory);
    QCOMPARE(controller->currentGroup(), selectedGroup);
    QCOMPARE(controller->parameters(), shown);
    // The page's selection and list are the same objects as before, so a late parameter must not
    // make the page reload or jump.
    QCOMPARE(parametersSpy.count(), 0);
    QCOMPARE(categorySpy.count(), 0);
    QCOMPARE(groupSpy.count(), 0);

    // The test's fact goes before the controller does: take it out of the lists again.
    findGroup(*controller, category, group)->facts()->removeIfPresent(&fact);
}

// ---------------------------------------------------------------------------
// Search

void ParameterEditorControllerTest::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("modifiedOnly");
    QTest::addColumn<QStringList>("expected");

    // Case doesn't matter, and each word may match in a different text: mpc in the name,
    // horizontal in the short description. MPC_Z_VEL_MAX has the first word but not the second.
    QTest::newRow("word in name and word in short description") << "mpc HORIZONTAL" << false << QStringList{"MPC_XY_VEL_MAX"};
    // BAT_CAPACITY contains bat but not cells, so it is left out.
    QTest::newRow("both words required") << "bat cells" << false << QStringList{"BAT_N_CELLS"};
    QTest::newRow("word in long description") << "Battery consists" << false << QStringList{"BAT_N_CELLS"};
    QTest::newRow("two words in any order") << "velocity MPC" << false << QStringList{"MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX"};
    QTest::newRow("one word matches nothing") << "velocity gimbal" << false << QStringList{};
    QTest::newRow("extra spaces between words") << "  gps   arming " << false << QStringList{"COM_ARM_WO_GPS"};
    // CAM_BAT_MODE would match by its description, but it belongs to component 2.
    QTest::newRow("other component never searched") << "camera" << false << QStringList{};
    QTest::newRow("modified only without text")
        << "" << true << QStringList{"BAT_N_CELLS", "MPC_Z_VEL_MAX", "SYS_HW_REV"};
    // BAT_CAPACITY matches the text too, but its value of 5000 equals its default.
    QTest::newRow("modified only with text") << "bat" << true << QStringList{"BAT_N_CELLS"};
    // Spaces alone count as no text, so the result is the same as for the empty text above.
    QTest::newRow("modified only, spaces only") << "   " << true << QStringList{"BAT_N_CELLS", "MPC_Z_VEL_MAX", "SYS_HW_REV"};
}

void ParameterEditorControllerTest::search()
{
    QFETCH(QString, text);
    QFETCH(bool, modifiedOnly);
    QFETCH(QStringList, expected);

    _load(_standardSet());
    auto controller = _controller();
    // Set ahead of the text, so the final list has to respect both conditions.
    controller->setShowModifiedOnly(modifiedOnly);
    controller->setSearchText(text);
    QCOMPARE(factNames(controller->parameters()), expected);
    // A result list belongs to no category or group, so neither is selected while it is shown.
    QCOMPARE(controller->currentCategory(), nullptr);
    QCOMPARE(controller->currentGroup(), nullptr);
}

void ParameterEditorControllerTest::searchModeSignals()
{
    _load(_standardSet());
    auto controller = _controller();
    QmlObjectListModel* browsing = controller->parameters();
    QSignalSpy parametersSpy(controller.get(), &ParameterEditorController::parametersChanged);
    QSignalSpy categorySpy(controller.get(), &ParameterEditorController::currentCategoryChanged);
    QSignalSpy groupSpy(controller.get(), &ParameterEditorController::currentGroupChanged);

    controller->setSearchText("m");
    // Entering search mode swaps the shown list for another object, which takes one
    // parametersChanged.
    QCOMPARE(parametersSpy.count(), 1);
    // Category and group do become null here, but this step gives no signal for them; the values
    // are read directly below.
    QCOMPARE(categorySpy.count(), 0);
    QCOMPARE(groupSpy.count(), 0);
    QCOMPARE(controller->currentCategory(), nullptr);
    QCOMPARE(controller->currentGroup(), nullptr);
    QmlObjectListModel* results = controller->parameters();
    QVERIFY(results != browsing);

    // A second keystroke rebuilds the same list with a single reset.
    QSignalSpy resetSpy(results, &QAbstractItemModel::modelReset);
    controller->setSearchText("mpc");
    // The property still holds the same list object, so it doesn't signal. Views learn of the new
    // contents from the model reset, and a single one keeps them from redrawing for each row.
    QCOMPARE(parametersSpy.count(), 1);
    QCOMPARE(resetSpy.count(), 1);
    QCOMPARE(controller->parameters(), results);
    QCOMPARE(factNames(results), QStringList({"MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX"}));

    // Only spaces: back to the first category and its first group.
    controller->setSearchText("   ");
    // Leaving search mode sets category and group again, and this time each change is signalled
    // once.
    QCOMPARE(categorySpy.count(), 1);
    QCOMPARE(groupSpy.count(), 1);
    QCOMPARE(parametersSpy.count(), 2);
    QCOMPARE(controller->currentCategory(), (*controller->categories())[0]);
    QCOMPARE(controller->parameters(), browsing);
    // The result list is emptied too, so it doesn't hold on to facts while it isn't shown.
    QCOMPARE(results->count(), 0);
}

void ParameterEditorControllerTest::selectingWhileSearchingShowsGroup()
{
    _load(_standardSet());
    auto controller = _controller();
    controller->setSearchText("mpc");
    // Index 2 in the tree that initialSelection spells out; the next check guards against a change
    // in that order.
    auto* multicopter = controller->categories()->value<ParameterEditorCategory*>(2);
    QCOMPARE(multicopter->name(), QString("Multicopter"));
    controller->setCurrentCategory(multicopter);
    // Choosing a category also chooses its first group and shows that group's facts in place of
    // the results. The search text stays as typed.
    QCOMPARE(controller->currentGroup(), (*multicopter->groups())[0]);
    QCOMPARE(controller->parameters(), multicopter->groups()->value<ParameterEditorGroup*>(0)->facts());
    QCOMPARE(controller->searchText(), QString("mpc"));

    // An object of another class counts as null.
    controller->setCurrentGroup(controller.get());
    // With no group there is no list either: parameters() is null, not an empty list.
    QCOMPARE(controller->currentGroup(), nullptr);
    QCOMPARE(controller->parameters(), nullptr);
}

void ParameterEditorControllerTest::searchParameters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("inName");
    QTest::addColumn<bool>("inDescriptions");
    QTest::addColumn<QStringList>("expected");

    const QStringList all{"BAT_CAPACITY", "BAT_N_CELLS", "COM_ARM_WO_GPS", "MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX",
                          "SYS_AUTOCONFIG", "SYS_BOOT_MODE", "SYS_HW_REV"};
    // With an empty text the two flags don't matter: both are false here and still every autopilot
    // parameter comes back.
    QTest::newRow("empty text: every name, sorted") << "" << false << false << all;
    QTest::newRow("name only") << "vel" << true << false << QStringList{"MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX"};
    QTest::newRow("descriptions only") << "capacity" << false << true << QStringList{"BAT_CAPACITY"};
    // Unlike the page's search, this one uses the text as it is, without trimming or splitting. No
    // name contains a space, so nothing matches; the next row finds the same text inside the
    // descriptions.
    QTest::newRow("leading space is searched for") << " velocity" << true << false << QStringList{};
    QTest::newRow("leading space in a description") << " velocity" << true << true << QStringList{"MPC_XY_VEL_MAX", "MPC_Z_VEL_MAX"};
    // Both words do occur in the texts of BAT_N_CELLS, but never next to each other in this form.
    QTest::newRow("whole text, not words") << "bat cells" << true << true << QStringList{};
    QTest::newRow("other component not searched") << "cam" << true << true << QStringList{};
}

void ParameterEditorControllerTest::searchParameters()
{
    QFETCH(QString, text);
    QFETCH(bool, inName);
    QFETCH(bool, inDescriptions);
    QFETCH(QStringList, expected);

    _load(_standardSet());
    auto controller = _controller();
    QmlObjectListModel* shown = controller->parameters();
    controller->setShowModifiedOnly(false);
    QCOMPARE(controller->searchParameters(text, inName, inDescriptions), expected);
    // The call just returns names and must leave the page's own list alone.
    QCOMPARE(controller->parameters(), shown);
}

// ---------------------------------------------------------------------------
// Saving

void ParameterEditorControllerTest::saveFileName_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");

    // The extension is added when the last part of the path has no dot. A dot anywhere in the file
    // name prevents it, as in my.vehicle_set, while one in a folder name doesn't count.
    QTest::newRow("no dot: extension appended") << "saved" << "saved.params";
    QTest::newRow("own extension kept") << "saved.params" << "saved.params";
    QTest::newRow("other extension kept") << "saved.txt" << "saved.txt";
    QTest::newRow("dot inside the name") << "my.vehicle_set" << "my.vehicle_set";
    QTest::newRow("dot only in a folder name") << "folder.d/saved" << "folder.d/saved.params";
}

void ParameterEditorControllerTest::saveFileName()
{
    QFETCH(QString, given);
    QFETCH(QString, written);

    _load(_standardSet());
    auto controller = _controller();
    // Has a folder of its own instead of _files, so the file count at the end sees nothing written
    // by other tests.
    QTemporaryDir dir;
    // The folder has to exist beforehand; saving into a missing folder fails, as saveFailures
    // shows.
    QVERIFY(QDir(dir.path()).mkpath("folder.d"));
    controller->saveToFile(QUrl::fromLocalFile(dir.filePath(given)));
    QVERIFY(_recorder.messages.isEmpty());

    QFile file(dir.filePath(written));
    QVERIFY2(file.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(written));
    QString expected;
    QTextStream stream(&expected);
    // The expected text comes from the manager's own writer, so the comparison alone wouldn't
    // notice a change of format. The two literal checks below pin the header and the tab-separated
    // fields: vehicle, component, name, value, type.
    _f->manager->writeParametersToStream(stream);
    QCOMPARE(QString::fromUtf8(file.readAll()), expected);
    QVERIFY(expected.startsWith("# Onboard parameters for Vehicle 1\n"));
    QVERIFY(expected.contains("1\t2\tCAM_BAT_MODE\t2\t4\n"));
    // Only the one file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).count() + QDir(dir.filePath("folder.d")).entryList(QDir::Files).count(), 1);
}

void ParameterEditorControllerTest::saveFailures()
{
    _load(_standardSet());
    auto controller = _controller();

    // An empty URL is ignored without a message.
    controller->saveToFile(QUrl());
    QVERIFY(_recorder.messages.isEmpty());

    // The parent folder doesn't exist, so the file can't be created. The user gets one message
    // with the full path and an empty title.
    const QString path = _files.filePath("missing-folder/set.params");
    controller->saveToFile(QUrl::fromLocalFile(path));
    QCOMPARE(_recorder.messages, QStringList{QString("Unable to create file: %1").arg(path)});
    QCOMPARE(_recorder.titles, QStringList{QString()});
    QVERIFY(!QFile::exists(path));
}

// ---------------------------------------------------------------------------
// Comparing a file with the vehicle

void ParameterEditorControllerTest::diffFromFile_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("otherVehicle");
    QTest::addColumn<bool>("multipleComponents");

    const QStringList header{"# Onboard parameters for Vehicle 1", "#", "# Stack: ArduPilot", "# Vehicle: Multi-Rotor",
                             "# Version: 4.5.1 ", "# Git Revision: abc123", "#", "# Vehicle-Id Component-Id Name Value Type"};

    // Values are compared as numbers of the parameter's type, not as text: 5000.000000, 04 and
    // 2.50 equal the vehicle's 5000, 4 and 2.5.
    QTest::newRow("same values, other text form")
        << header + QStringList{"1\t1\tBAT_CAPACITY\t5000.000000\t9", "1\t1\tBAT_N_CELLS\t04\t6", "1\t1\tMPC_Z_VEL_MAX\t2.50\t9"}
        << QStringList{} << false << false;
    QTest::newRow("changed values")
        << header + QStringList{"1\t1\tBAT_N_CELLS\t6\t6", "1\t1\tMPC_Z_VEL_MAX\t1.75\t9"}
        << QStringList{"1:BAT_N_CELLS file=6 vehicle=4", "1:MPC_Z_VEL_MAX file=1.75 vehicle=2.5"} << false << false;
    // A line counts only with exactly five tab-separated fields and without # as its first
    // character. The second line here has four fields and the third has six, so the last line
    // alone gives an entry.
    QTest::newRow("comments, wrong field counts and empty lines ignored")
        << QStringList{"#\t1\t1\tBAT_N_CELLS\t6\t6", "1\t1\tBAT_N_CELLS\t6", "1\t1\tBAT_N_CELLS\t6\t6\t1", "", " # not a comment",
                       "1\t1\tMPC_Z_VEL_MAX\t1\t9"}
        << QStringList{"1:MPC_Z_VEL_MAX file=1 vehicle=2.5"} << false << false;
    // The line has five fields and starts with a space, so it is read as a parameter. Its vehicle
    // field is no number and counts as 0, which sets the other-vehicle flag.
    QTest::newRow("space before # is no comment")
        << QStringList{" #\t1\tBAT_N_CELLS\t6\t6"}
        << QStringList{"1:BAT_N_CELLS file=6 vehicle=4"} << true << false;
    // The file's value is shown as written, 2.50, and not reformatted. A parameter missing on the
    // vehicle is refused from the start.
    QTest::newRow("parameter the vehicle lacks")
        << QStringList{"1\t1\tNEW_PARAM\t2.50\t9"}
        << QStringList{"1:NEW_PARAM file=2.50 vehicle= missing refused"} << false << false;
    // A foreign vehicle id sets the flag but filters nothing: the lines are still compared by
    // component and name.
    QTest::newRow("other vehicle still listed")
        << QStringList{"7\t1\tBAT_N_CELLS\t6\t6", "7\t1\tNEW_PARAM\t3\t6"}
        << QStringList{"1:BAT_N_CELLS file=6 vehicle=4", "1:NEW_PARAM file=3 vehicle= missing refused"} << true << false;
    // BAT_N_CELLS equals the vehicle's value and gives no entry, but its line still counts towards
    // the flag for several components.
    QTest::newRow("multiple components")
        << QStringList{"1\t1\tBAT_N_CELLS\t4\t6", "1\t2\tCAM_BAT_MODE\t3\t4"}
        << QStringList{"2:CAM_BAT_MODE file=3 vehicle=2"} << false << true;
    // The flag is about more than one component in the file; a single one that isn't the autopilot
    // doesn't set it.
    QTest::newRow("one component, not the autopilot")
        << QStringList{"1\t2\tCAM_BAT_MODE\t3\t4", "1\t2\tCAM_OTHER\t3\t4"}
        << QStringList{"2:CAM_BAT_MODE file=3 vehicle=2", "2:CAM_OTHER file=3 vehicle= missing refused"} << false << false;
    // The file's 9 differs from the vehicle's 3, but a read-only value couldn't be sent anyway.
    QTest::newRow("read-only parameter never listed")
        << QStringList{"1\t1\tSYS_HW_REV\t9\t6"} << QStringList{} << false << false;
    // The first line's vehicle reads as 0, which sets the other-vehicle flag. The second line's
    // component reads as 0, which finds no parameter and, next to component 1, makes two
    // components.
    QTest::newRow("unparsable number fields read as zero")
        << QStringList{"x\t1\tBAT_N_CELLS\t6\t6", "1\tone\tBAT_N_CELLS\t6\t6"}
        << QStringList{"1:BAT_N_CELLS file=6 vehicle=4", "0:BAT_N_CELLS file=6 vehicle= missing refused"} << true << true;
    // Refused values are listed, with the text as the file gives it, and never ticked.
    QTest::newRow("value that is no number of the type is refused")
        << QStringList{"1\t1\tBAT_N_CELLS\tfour\t6", "1\t1\tNEW_PARAM\tabc\t6", "1\t1\tMPC_Z_VEL_MAX\t1\t9"}
        << QStringList{"1:BAT_N_CELLS file=four vehicle=4 refused", "1:NEW_PARAM file=abc vehicle= missing refused",
                       "1:MPC_Z_VEL_MAX file=1 vehicle=2.5"} << false << false;
    // 50 lies outside 0 to 20. The -1 is accepted because MPC_Z_VEL_MAX has no limits of its own,
    // just those of its type.
    QTest::newRow("value outside the parameter's range is refused")
        << QStringList{"1\t1\tMPC_XY_VEL_MAX\t50\t9", "1\t1\tMPC_Z_VEL_MAX\t-1\t9"}
        << QStringList{"1:MPC_XY_VEL_MAX file=50 vehicle=12 refused", "1:MPC_Z_VEL_MAX file=-1 vehicle=2.5"} << false << false;
    // The limits themselves belong to the range.
    QTest::newRow("value at the range's edge is accepted")
        << QStringList{"1\t1\tMPC_XY_VEL_MAX\t20\t9"}
        << QStringList{"1:MPC_XY_VEL_MAX file=20 vehicle=12"} << false << false;
}

void ParameterEditorControllerTest::diffFromFile()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, entries);
    QFETCH(bool, otherVehicle);
    QFETCH(bool, multipleComponents);

    _load(_standardSet());
    auto controller = _controller();
    const QString path = _writeFile("diff.params", lines);
    QVERIFY(!path.isEmpty());
    // Taken before the comparison, to show afterwards that reading a file leaves the facts alone.
    const QVariant vehicleValue = _f->manager->getParameter(1, "BAT_N_CELLS")->rawValue();

    QVERIFY(buildDiff(*controller, path));
    QCOMPARE(diffText(*controller), entries);
    QCOMPARE(controller->diffOtherVehicle(), otherVehicle);
    QCOMPARE(controller->diffMultipleComponents(), multipleComponents);
    for (int i = 0; i < controller->diffList()->count(); i++) {
        auto* entry = controller->diffList()->value<ParameterEditorDiff*>(i);
        // Entries that can be sent start ticked, refused ones unticked, and a reason is given
        // exactly for the refused ones.
        QCOMPARE(entry->load(), !entry->refused());
        QCOMPARE(entry->refused(), !entry->refusedReason().isEmpty());
    }
    // Comparing changes nothing on the vehicle.
    QCOMPARE(_f->manager->getParameter(1, "BAT_N_CELLS")->rawValue(), vehicleValue);
    QCOMPARE(_setsAfterSettle(), 0);
    QVERIFY(_recorder.messages.isEmpty());
}

void ParameterEditorControllerTest::ownFileGivesNoDiff()
{
    QList<ParamDef> set = _standardSet();
    // NaN is unequal even to itself, so a plain comparison of the values would report a difference
    // in a file just saved from this vehicle.
    set.append({1, "NAN_VALUE", MAV_PARAM_TYPE_REAL32, std::numeric_limits<float>::quiet_NaN(), "", "", "", "", QVariant()});
    _load(set);
    auto controller = _controller();
    // No dot in the name, so saving adds the extension and the file is own.params.
    const QString path = _files.filePath("own");
    controller->saveToFile(QUrl::fromLocalFile(path));
    QVERIFY(QFile::exists(path + ".params"));
    // The NaN value is written as "--.--", which holds no value to compare or send.
    QFile saved(path + ".params");
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("\t1\tNAN_VALUE\t--.--\t9\n"));
    QVERIFY(buildDiff(*controller, path + ".params"));
    QCOMPARE(diffText(*controller), QStringList{});
    // Two components in the file.
    QCOMPARE(controller->diffMultipleComponents(), true);
    QCOMPARE(controller->diffOtherVehicle(), false);
}

void ParameterEditorControllerTest::diffFlagsAnnouncedAtEnd()
{
    _load(_standardSet());
    auto controller = _controller();
    // Both lines belong to vehicle 7 and name two components, so both flags end up true.
    const QString path = _writeFile("flags.params", {"7\t1\tBAT_N_CELLS\t6\t6", "7\t2\tCAM_BAT_MODE\t3\t4"});
    QSignalSpy otherSpy(controller.get(), &ParameterEditorController::diffOtherVehicleChanged);
    QSignalSpy multipleSpy(controller.get(), &ParameterEditorController::diffMultipleComponentsChanged);
    QVERIFY(buildDiff(*controller, path));
    // Once by the clearing at the start, once with the final value.
    QCOMPARE(otherSpy.count(), 2);
    QCOMPARE(otherSpy.at(0).at(0).toBool(), false);
    QCOMPARE(otherSpy.at(1).at(0).toBool(), true);
    QCOMPARE(multipleSpy.count(), 2);
    QCOMPARE(multipleSpy.at(1).at(0).toBool(), true);
}

void ParameterEditorControllerTest::loadFailuresKeepEntries()
{
    _load(_standardSet());
    auto controller = _controller();
    // Sets both flags and gives two entries, so that a failed load clearing any of them would be
    // noticed.
    const QString first = _writeFile("first.params", {"7\t1\tBAT_N_CELLS\t6\t6", "7\t2\tCAM_BAT_MODE\t3\t4"});
    QVERIFY(buildDiff(*controller, first));
    const QStringList entries = diffText(*controller);
    QCOMPARE(entries.count(), 2);

    const QString missing = _files.filePath("no-such-file.params");
    // The old entries may be dropped only once the new file is known to be readable; a failed load
    // leaves the list and both flags as they were.
    QVERIFY(!buildDiff(*controller, missing));
    QCOMPARE(_recorder.messages, QStringList{QString("Unable to open file: %1").arg(missing)});
    QCOMPARE(diffText(*controller), entries);
    QVERIFY(controller->diffOtherVehicle());
    QVERIFY(controller->diffMultipleComponents());

    // Without a vehicle there is nothing to compare with, so even a readable file is turned down
    // and the old entries stay.
    controller->setVehicle(nullptr);
    const QString second = _writeFile("second.params", {"1\t1\tMPC_Z_VEL_MAX\t1\t9"});
    QVERIFY(!buildDiff(*controller, second));
    QCOMPARE(diffText(*controller), entries);

    controller->setVehicle(&_f->vehicle);
    // A successful load replaces the entries instead of adding to them, and both flags go back to
    // false.
    QVERIFY(buildDiff(*controller, second));
    QCOMPARE(diffText(*controller), QStringList{"1:MPC_Z_VEL_MAX file=1 vehicle=2.5"});
    QVERIFY(!controller->diffOtherVehicle());
    QVERIFY(!controller->diffMultipleComponents());
}

void ParameterEditorControllerTest::sendDiff()
{
    _load(_standardSet());
    auto controller = _controller();
    // Entries follow the order of the file: two that can be sent, one of which is unticked below,
    // one the vehicle lacks and one of the second component.
    const QString path = _writeFile("send.params", {"1\t1\tMPC_Z_VEL_MAX\t1.5\t9", "1\t1\tBAT_N_CELLS\t6\t6",
                                                    "1\t1\tNEW_PARAM\t7\t6", "1\t2\tCAM_BAT_MODE\t3\t4"});
    QVERIFY(buildDiff(*controller, path));
    QCOMPARE(controller->diffList()->count(), 4);
    controller->diffList()->value<ParameterEditorDiff*>(1)->setLoad(false);
    // Drops the records of earlier traffic, so the sets counted below come from sendDiff alone.
    _f->server.clearRecords();

    controller->sendDiff();
    PARAM_WAIT_UNTIL(_f->server.receivedSets().count() >= 2, 5000);
    // Two sets are expected; the extra wait gives an unwanted third one time to show up.
    QTest::qWait(50);
    QStringList sent;
    for (const auto& set : _f->server.receivedSets()) {
        sent += QStringLiteral("%1:%2:%3").arg(set.targetComponent).arg(set.name).arg(set.type);
    }
    // A write may be sent again before it is confirmed, so repeats don't count as further
    // parameters.
    sent.removeDuplicates();
    // A parameter the vehicle does not have is never sent.
    QCOMPARE(sent, QStringList({"1:MPC_Z_VEL_MAX:9", "2:CAM_BAT_MODE:4"}));
    QCOMPARE(_f->server.setCount("NEW_PARAM"), 0);
    QCOMPARE(_f->server.setCount("BAT_N_CELLS"), 0);
    QCOMPARE(_f->server.value(1, "MPC_Z_VEL_MAX").toFloat(), 1.5f);
    QCOMPARE(_f->server.value(2, "CAM_BAT_MODE").toInt(), 3);
    // The server can hold the value before its confirmation has reached the manager, so the fact
    // is waited for separately.
    PARAM_WAIT_UNTIL(_f->manager->getParameter(2, "CAM_BAT_MODE")->rawValue().toInt() == 3, 5000);
    QCOMPARE(_f->manager->getParameter(1, "BAT_N_CELLS")->rawValue().toInt(), 4);
    // Entries and flags stay.
    QCOMPARE(controller->diffList()->count(), 4);
    QVERIFY(controller->diffMultipleComponents());
    QVERIFY(_recorder.messages.isEmpty());
}

void ParameterEditorControllerTest::refusedEntriesNeverSent()
{
    _load(_standardSet());
    auto controller = _controller();
    // Three kinds of refusal in one file: outside the range, no number, and not on the vehicle.
    // The last line is the only one that may be sent.
    const QString path = _writeFile("refused.params", {"1\t1\tMPC_XY_VEL_MAX\t50\t9", "1\t1\tBAT_N_CELLS\tsix\t6",
                                                       "1\t1\tNEW_PARAM\tabc\t6", "1\t1\tMPC_Z_VEL_MAX\t1.5\t9"});
    QVERIFY(buildDiff(*controller, path));
    QCOMPARE(controller->diffList()->count(), 4);
    auto* outOfRange = controller->diffList()->value<ParameterEditorDiff*>(0);
    QVERIFY(outOfRange->refused());
    // The reason has to name the limit that was broken, here the maximum of 20.
    QVERIFY2(outOfRange->refusedReason().contains("20"), qPrintable(outOfRange->refusedReason()));
    // Ticking a refused entry has no effect.
    QSignalSpy loadSpy(outOfRange, &ParameterEditorDiff::loadChanged);
    outOfRange->setLoad(true);
    // The tick is refused in the entry itself, so sendDiff can't be made to send it by way of the
    // page.
    QVERIFY(!outOfRange->load());
    QCOMPARE(loadSpy.count(), 0);
    _f->server.clearRecords();

    controller->sendDiff();
    // The accepted value acts as a marker: once it has arrived, sending is under way, and the
    // short wait after it covers anything that might follow.
    PARAM_WAIT_UNTIL(_f->server.setCount("MPC_Z_VEL_MAX") >= 1, 5000);
    QTest::qWait(100);
    QCOMPARE(_f->server.setCount("MPC_Z_VEL_MAX"), 1);
    QCOMPARE(_f->server.setCount("MPC_XY_VEL_MAX"), 0);
    QCOMPARE(_f->server.setCount("BAT_N_CELLS"), 0);
    QCOMPARE(_f->server.setCount("NEW_PARAM"), 0);
    QCOMPARE(_f->manager->getParameter(1, "MPC_XY_VEL_MAX")->rawValue().toFloat(), 12.0f);
}

void ParameterEditorControllerTest::sendDiffRebootMessageOnce()
{
    QList<ParamDef> set = _standardSet();
    // A second parameter that needs a reboot, so that one message for the whole send can be told
    // from one message per parameter.
    set.append({1, "SYS_REBOOT_TOO", MAV_PARAM_TYPE_INT32, 0, "System", "", "", "", QVariant(), false, true});
    _load(set);
    auto controller = _controller();
    const QString path = _writeFile("reboot.params", {"1\t1\tSYS_BOOT_MODE\t1\t6", "1\t1\tSYS_REBOOT_TOO\t1\t6",
                                                      "1\t1\tBAT_N_CELLS\t6\t6"});
    QVERIFY(buildDiff(*controller, path));
    QCOMPARE(controller->diffList()->count(), 3);
    controller->sendDiff();
    // Checked directly after sendDiff without running the event loop, so the message comes before
    // the call returns.
    QCOMPARE(_recorder.messages, QStringList{"Some of the loaded parameters require a Vehicle reboot to take effect."});
    // The fact takes the new value at once, ahead of the vehicle's confirmation.
    QCOMPARE(_f->manager->getParameter(1, "SYS_BOOT_MODE")->rawValue().toInt(), 1);
    // The facts report their reboot need again afterwards.
    QVERIFY(_f->manager->getParameter(1, "SYS_BOOT_MODE")->vehicleRebootRequired());

    // Nothing that needs a reboot: no message.
    _recorder.messages.clear();
    // BAT_N_CELLS was set to 6 above, so 5 is a difference again and there is something to send.
    const QString plain = _writeFile("plain.params", {"1\t1\tBAT_N_CELLS\t5\t6"});
    QVERIFY(buildDiff(*controller, plain));
    controller->sendDiff();
    QVERIFY(_recorder.messages.isEmpty());
}

void ParameterEditorControllerTest::clearDiffSignalsAlways()
{
    _load(_standardSet());
    auto controller = _controller();
    const QString path = _writeFile("clear.params", {"1\t1\tBAT_N_CELLS\t6\t6"});
    QVERIFY(buildDiff(*controller, path));
    // A QPointer becomes null when its object is deleted, which shows whether clearing frees the
    // entries.
    QPointer<QObject> entry = (*controller->diffList())[0];

    QSignalSpy otherSpy(controller.get(), &ParameterEditorController::diffOtherVehicleChanged);
    QSignalSpy multipleSpy(controller.get(), &ParameterEditorController::diffMultipleComponentsChanged);
    controller->clearDiff();
    QCOMPARE(controller->diffList()->count(), 0);
    // Both flags were false already; clearing signals them all the same, exactly once each.
    QCOMPARE(otherSpy.count(), 1);
    QCOMPARE(otherSpy.at(0).at(0).toBool(), false);
    QCOMPARE(multipleSpy.count(), 1);
    // Runs the event loop while it waits, so deletion that is deferred counts as well.
    QTRY_VERIFY(entry.isNull());
}

void ParameterEditorControllerTest::repeatedAndMissingLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("repeated");
    QTest::addColumn<int>("missing");
    QTest::addColumn<int>("notListed");

    // The entry keeps the place of the first line but takes the value of the last: BAT_N_CELLS
    // stays first, with 5 instead of 6. The one further line counts as repeated.
    QTest::newRow("a parameter named again: its last line is used")
        << QStringList{"1\t1\tBAT_N_CELLS\t6\t6", "1\t1\tMPC_Z_VEL_MAX\t1\t9", "1\t1\tBAT_N_CELLS\t5\t6"}
        << QStringList{"1:BAT_N_CELLS file=5 vehicle=4", "1:MPC_Z_VEL_MAX file=1 vehicle=2.5"} << 1 << 0 << 0;
    // Three lines for one parameter make two repeats. The last value, 4, is what the vehicle has,
    // so the differences of the earlier lines are dropped.
    QTest::newRow("named again with the vehicle's value: no difference")
        << QStringList{"1\t1\tBAT_N_CELLS\t6\t6", "1\t1\tBAT_N_CELLS\t7\t6", "1\t1\tBAT_N_CELLS\t4\t6"}
        << QStringList{} << 2 << 0 << 0;
    // Component and name together identify a parameter, so neither line repeats the other, and the
    // second is missing on component 2.
    QTest::newRow("the same name of another component is another parameter")
        << QStringList{"1\t1\tBAT_N_CELLS\t6\t6", "1\t2\tBAT_N_CELLS\t6\t6"}
        << QStringList{"1:BAT_N_CELLS file=6 vehicle=4", "2:BAT_N_CELLS file=6 vehicle= missing refused"} << 0 << 1 << 0;
    // A missing parameter follows the same rule: it counts once as missing and once as repeated,
    // and shows the last value, 2.
    QTest::newRow("a missing parameter named again is one parameter")
        << QStringList{"1\t1\tNOPE\t1\t6", "1\t1\tNOPE\t2\t6"}
        << QStringList{"1:NOPE file=2 vehicle= missing refused"} << 1 << 1 << 0;

    // More missing parameters than are listed: the rest are counted.
    const int missing = ParameterEditorController::kMaxListedMissing + 5;
    QStringList lines{"1\t1\tBAT_N_CELLS\t6\t6"};
    QStringList entries{"1:BAT_N_CELLS file=6 vehicle=4"};
    for (int i = 0; i < missing; i++) {
        lines += QStringLiteral("1\t1\tNOPE_%1\t%2\t6").arg(i).arg(i);
        // Missing parameters are listed up to the limit in file order. The five beyond it appear
        // just in the counts, which keeps a file for quite another vehicle from flooding the list.
        if (i < ParameterEditorController::kMaxListedMissing) {
            entries += QStringLiteral("1:NOPE_%1 file=%2 vehicle= missing refused").arg(i).arg(i);
        }
    }
    // Names an already listed missing parameter again with the same value: the repeated count goes
    // up by one, the missing count doesn't.
    lines += QStringLiteral("1\t1\tNOPE_0\t0\t6");
    QTest::newRow("many missing parameters") << lines << entries << 1 << missing << 5;
}

void ParameterEditorControllerTest::repeatedAndMissingLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, entries);
    QFETCH(int, repeated);
    QFETCH(int, missing);
    QFETCH(int, notListed);

    _load(_standardSet());
    auto controller = _controller();
    QSignalSpy counts(controller.get(), &ParameterEditorController::diffCountsChanged);
    QVERIFY(buildDiff(*controller, _writeFile("repeated.params", lines)));
    QCOMPARE(diffText(*controller), entries);
    QCOMPARE(controller->diffRepeatedLines(), repeated);
    QCOMPARE(controller->diffMissingCount(), missing);
    QCOMPARE(controller->diffMissingNotListed(), notListed);
    QVERIFY(counts.count() >= 1);
    // Missing parameters can not be ticked.
    for (int i = 0; i < controller->diffList()->count(); i++) {
        auto* entry = controller->diffList()->value<ParameterEditorDiff*>(i);
        if (entry->noVehicleValue()) {
            // Ticking has to have no effect here as well, since the vehicle has no parameter that
            // could take the value.
            entry->setLoad(true);
            QVERIFY(!entry->load());
        }
    }

    // Clearing resets the counts together with the entries.
    controller->clearDiff();
    QCOMPARE(controller->diffRepeatedLines(), 0);
    QCOMPARE(controller->diffMissingCount(), 0);
    QCOMPARE(controller->diffMissingNotListed(), 0);
}

void ParameterEditorControllerTest::specialFilesRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("named pipe") << "fifo";
    QTest::newRow("folder") << "folder";
}

// A named pipe would hold the page's thread in open() until something writes to it.
void ParameterEditorControllerTest::specialFilesRefused()
{
    QFETCH(QString, kind);
    _load(_standardSet());
    auto controller = _controller();
    // A good comparison first, so there are entries that the refused file must leave in place.
    QVERIFY(buildDiff(*controller, _writeFile("before.params", {"1\t1\tBAT_N_CELLS\t6\t6"})));
    const QStringList before = diffText(*controller);

    const QString path = _files.filePath(QStringLiteral("special-") + kind);
    if (kind == QLatin1String("fifo")) {
        // Nothing ever opens the other end, so an attempt to open the pipe for reading would
        // block. The controller has to look at the kind of file first.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else {
        QVERIFY(QDir().mkpath(path));
    }
    QSignalSpy built(controller.get(), &ParameterEditorController::diffBuilt);
    // Called directly and not through buildDiff, because the refusal itself is checked: it returns
    // false at once, loading never starts and diffBuilt isn't sent.
    QVERIFY(!controller->buildDiffFromFile(QUrl::fromLocalFile(path)));
    QCOMPARE(_recorder.messages, QStringList{QStringLiteral("Unable to open file: %1: it is not a regular file").arg(path)});
    QCOMPARE(diffText(*controller), before);
    QVERIFY(!controller->diffLoading());
    QCOMPARE(built.count(), 0);
}

// A file of lineCount parameter lines: every tenth names one of the parameters
// "PARAM_%04d" (0 to realParams - 1, in turn) with the value 101, every other line a
// parameter the vehicle does not have, each once.
QString ParameterEditorControllerTest::_largeFile(int realParams, int lineCount)
{
    QStringList lines{"# Onboard parameters for Vehicle 1", "# Vehicle-Id Component-Id Name Value Type"};
    for (int i = 0; i < lineCount; i++) {
        if (i % 10 == 0) {
            lines += QStringLiteral("1\t1\tPARAM_%1\t101\t6").arg((i / 10) % realParams, 4, 10, QLatin1Char('0'));
        } else {
            // The line number is part of the name, so these never repeat.
            lines += QStringLiteral("1\t1\tNOT_ON_VEHICLE_%1\t3\t6").arg(i);
        }
    }
    return _writeFile(QStringLiteral("large.params"), lines);
}

QSet<QString> ParameterEditorControllerTest::_sentNames() const
{
    QSet<QString> names;
    // Covers the sets since the last clearRecords(). A set of names hides resends, so its size is
    // the number of different parameters sent.
    for (const auto& set : _f->server.receivedSets()) {
        names.insert(set.name);
    }
    return names;
}

// A file of 100,000 lines: each parameter is listed once, those the vehicle lacks are
// never sent, and the values go a few at a time, the next as one is confirmed.
void ParameterEditorControllerTest::largeFileSentInTurn()
{
    constexpr int kParams = 60;
    _f->server.addGeneratedParameters(1, kParams);
    QVERIFY(_f->load());
    auto controller = _controller();
    constexpr int kLines = 100000;
    const QString path = _largeFile(kParams, kLines);
    QVERIFY(!path.isEmpty());

    QVERIFY(buildDiff(*controller, path));
    // Nine lines in ten name a parameter the vehicle lacks: 100000 - 10000 = 90000.
    const int missing = kLines - kLines / 10;
    // All 60 real parameters are listed, since none has the value 101 yet, and the missing ones
    // fill the list just up to their limit.
    QCOMPARE(controller->diffList()->count(), kParams + ParameterEditorController::kMaxListedMissing);
    QCOMPARE(controller->diffMissingCount(), missing);
    QCOMPARE(controller->diffMissingNotListed(), missing - ParameterEditorController::kMaxListedMissing);
    // The 10000 lines for real parameters cover 60 names, so 9940 of them are repeats.
    QCOMPARE(controller->diffRepeatedLines(), kLines / 10 - kParams);

    // Unconfirmed, the values sent are resent and no others follow them.
    _f->server.component(1).confirmWrites = false;
    _f->server.clearRecords();
    controller->sendDiff();
    QVERIFY(_f->manager->pendingWrites());
    // Waits for more sets than the limit allows in flight. At least one is then a resend, and the
    // number of different names still has to equal the limit.
    PARAM_WAIT_UNTIL(_f->server.receivedSets().count() > ParameterManager::kMaxAwaitedQueuedWrites, 10000);
    QCOMPARE(_sentNames().count(), ParameterManager::kMaxAwaitedQueuedWrites);
    // The remaining parameters wait in the queue and haven't been sent at all.
    QCOMPARE(_f->manager->queuedWriteCount(), kParams - ParameterManager::kMaxAwaitedQueuedWrites);
    for (const QString& name : _sentNames()) {
        QVERIFY2(name.startsWith(QStringLiteral("PARAM_")), qPrintable(name));
    }

    // Confirmed, all of them arrive.
    _f->server.component(1).confirmWrites = true;
    PARAM_WAIT_UNTIL(!_f->manager->pendingWrites(), 30000);
    QVERIFY(!_f->manager->pendingWrites());
    for (int i = 0; i < kParams; i++) {
        const QString name = QStringLiteral("PARAM_%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(_f->server.value(1, name).toInt(), 101);
        // Server and manager are both compared: the first shows that the value arrived, the second
        // that its confirmation was taken over.
        QCOMPARE(_f->manager->getParameter(1, name)->rawValue().toInt(), 101);
    }
    for (const QString& name : _sentNames()) {
        QVERIFY2(name.startsWith(QStringLiteral("PARAM_")), qPrintable(name));
    }
    // A late confirmation is not a failure, so the vehicle was told nothing.
    QVERIFY(_f->vehicle.messages.isEmpty());
}

// The vehicle goes away with values unconfirmed and more waiting: one message says so.
void ParameterEditorControllerTest::lostVehicleToldOnce()
{
    constexpr int kParams = 60;
    _f->server.addGeneratedParameters(1, kParams);
    QVERIFY(_f->load());
    auto controller = _controller();
    // 2000 lines hold 200 for real parameters, so each of the 60 is named at least three times and
    // is still sent as one value.
    QVERIFY(buildDiff(*controller, _largeFile(kParams, 2000)));
    // The value the vehicle last reported, kept because sendDiff puts 101 into the fact ahead of
    // any confirmation.
    const QVariant before = _f->manager->getParameter(1, QStringLiteral("PARAM_0000"))->rawValue();
    _f->server.component(1).confirmWrites = false;
    _f->server.clearRecords();
    controller->sendDiff();
    // Waits until the limit of unconfirmed writes is reached, so the loss hits both kinds: values
    // in flight and values still queued.
    PARAM_WAIT_UNTIL(_f->server.receivedSets().count() >= ParameterManager::kMaxAwaitedQueuedWrites, 10000);

    _f->manager->vehicleRemoved();
    // One message for all 60 parameters, whether sent or queued, instead of one for each.
    QCOMPARE(_f->vehicle.messages.count(), 1);
    const QString message = _f->vehicle.messages.first();
    QVERIFY2(message.startsWith(QStringLiteral("Parameter write failed for %1 parameters: veh:1 comp:1 param:PARAM_0000, ").arg(kParams)),
             qPrintable(message));
    // Five parameters are named and the rest are counted: 60 - 5 gives "and 55 more".
    QVERIFY2(message.endsWith(QStringLiteral(" and %1 more (the vehicle was lost before it confirmed the value)").arg(kParams - 5)),
             qPrintable(message));
    // Nothing may stay pending for a vehicle that is gone.
    QVERIFY(!_f->manager->pendingWrites());
    QCOMPARE(_f->manager->queuedWriteCount(), 0);
    // The facts show what the vehicle last reported.
    QCOMPARE(_f->manager->getParameter(1, QStringLiteral("PARAM_0000"))->rawValue(), before);
}

// ---------------------------------------------------------------------------
// Actions and vehicle changes

void ParameterEditorControllerTest::refreshRequestsAll()
{
    _load(_standardSet());
    auto controller = _controller();
    // Loading has already made requests of its own, so the counts below are relative to this one.
    const int before = _f->server.requestListCount();
    controller->refresh();
    PARAM_WAIT_UNTIL(_f->server.requestListCount() > before, 5000);
    // The macro waits for the first further request; this checks that refresh made exactly one.
    QCOMPARE(_f->server.requestListCount(), before + 1);

    // Resetting writes 1 to SYS_AUTOCONFIG and then requests the whole list once more, because the
    // vehicle may change other values in response.
    controller->resetAllToVehicleConfiguration();
    PARAM_WAIT_UNTIL(_f->server.value(1, "SYS_AUTOCONFIG").toInt() == 1, 5000);
    QCOMPARE(_f->server.value(1, "SYS_AUTOCONFIG").toInt(), 1);
    PARAM_WAIT_UNTIL(_f->server.requestListCount() > before + 1, 5000);
    QCOMPARE(_f->server.requestListCount(), before + 2);
}

void ParameterEditorControllerTest::idleForOtherVehicleOrGoneManager()
{
    _load(_standardSet());
    auto controller = _controller();

    // Another vehicle became the page's vehicle: nothing of the first one is used.
    TestVehicle other;
    other.vehicleId = 2;
    // The manager belongs to the first vehicle. With another one set, the controller has to behave
    // as if it had no vehicle at all, and not search or refresh the old one's parameters.
    controller->setVehicle(&other);
    // Has to come before the call that logs the warning. Qt Test also fails the test if the
    // announced message never appears, so this checks the early return too.
    QTest::ignoreMessage(QtWarningMsg, "searchParameters vehicle nullptr");
    QCOMPARE(controller->searchParameters(""), QStringList{});
    const int before = _f->server.requestListCount();
    controller->refresh();
    QTest::qWait(50);
    // After the short wait the first vehicle's server must have seen no further request.
    QCOMPARE(_f->server.requestListCount(), before);

    // The vehicle is back, then its manager goes: the lists drop its facts.
    controller->setVehicle(&_f->vehicle);
    // Setting the first vehicle again makes its eight autopilot parameters available without a new
    // load. It also takes the controller off the local vehicle before that one goes out of scope.
    QCOMPARE(controller->searchParameters("").count(), 8);
    controller->setSearchText("bat");
    QCOMPARE(controller->parameters()->count(), 2);
    // Destroys the manager while the controller still lives. The facts go with it, so a list that
    // kept its pointers would be left with dangling ones; here the search results have to be empty
    // at once.
    _f->manager.reset();
    QCOMPARE(controller->parameters()->count(), 0);
    QTest::ignoreMessage(QtWarningMsg, "_searchTextChanged vehicle nullptr");
    controller->setSearchText("mpc");
    QTest::ignoreMessage(QtWarningMsg, "buildDiffFromFile vehicle nullptr");
    // Turned down without a manager, although the file itself is readable.
    QVERIFY(!buildDiff(*controller, _writeFile("gone.params", {"1\t1\tBAT_N_CELLS\t6\t6"})));
    // Saving does nothing either: no file is created, not even an empty one.
    controller->saveToFile(QUrl::fromLocalFile(_files.filePath("gone-save")));
    QVERIFY(!QFile::exists(_files.filePath("gone-save.params")));
    for (int i = 0; i < controller->categories()->count(); i++) {
        auto* category = controller->categories()->value<ParameterEditorCategory*>(i);
        for (int j = 0; j < category->groups()->count(); j++) {
            // Categories and groups may stay in the tree, but none of them may still hold a fact.
            QCOMPARE(category->groups()->value<ParameterEditorGroup*>(j)->facts()->count(), 0);
        }
    }
}

QTEST_GUILESS_MAIN(ParameterEditorControllerTest)
#include "ParameterEditorControllerTest.moc"
