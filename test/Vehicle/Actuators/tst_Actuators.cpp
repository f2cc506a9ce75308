#include <QElapsedTimer>
#include "AutoPilotPlugins/SetupTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QScopeGuard>

#include <cmath>
#include <limits>

#include "ActuatorOutputs.h"
#include "Actuators.h"
#include "GeometryImage.h"
#include "PX4AutoPilotPlugin.h"
#include "PX4FirmwarePlugin.h"
#include "QmlObjectListModel.h"

// The actuator configuration from actuator metadata (an authored quadrotor file with
// an X layout, a fixed-wing option and faults of its own) over a fake vehicle's
// parameters: the output groups, the configured geometry and its picture, the
// required-function check, the page condition, and the actuator test's commands.

namespace {

struct RotorParam { float x; float y; float z; float km; };
const RotorParam kQuadX[] = { { 0.25f, 0.25f, -0.05f, 0.05f }, { -0.25f, -0.25f, 0.f, 0.05f }, { 0.25f, -0.25f, 0.f, -0.05f },
                              { -0.25f, 0.25f, 0.f, -0.05f }, { 0.f, 0.35f, -0.1f, 0.05f }, { 0.f, -0.35f, -0.1f, -0.05f } };

QList<SetupParam> quadParameters()
{
    QList<SetupParam> params = {
        { "SYS_CTRL_ALLOC", MAV_PARAM_TYPE_INT32, 1 }, { "PWM_EN", MAV_PARAM_TYPE_INT32, 1 }, { "PWM_RATE", MAV_PARAM_TYPE_INT32, 400 },
        { "PWM_REV", MAV_PARAM_TYPE_INT32, 0 }, { "CA_AIRFRAME", MAV_PARAM_TYPE_INT32, 0 }, { "CA_ROTOR_COUNT", MAV_PARAM_TYPE_INT32, 4 },
        { "CA_R_REV", MAV_PARAM_TYPE_INT32, 0 },
    };
    static QList<QByteArray> names;
    names.clear();
    for (int i = 1; i <= 4; i++) {
        names << "PWM_FUNC" + QByteArray::number(i) << "PWM_DIS" + QByteArray::number(i);
    }
    for (int i = 0; i < 6; i++) {
        const QByteArray r = "CA_ROTOR" + QByteArray::number(i);
        names << r + "_PX" << r + "_PY" << r + "_PZ" << r + "_KM" << "CA_R" + QByteArray::number(i) + "_SLEW";
    }
    int n = 0;
    for (int i = 1; i <= 4; i++) {
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_INT32, 0 });
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_INT32, 900 });
    }
    for (int i = 0; i < 6; i++) {
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_REAL32, kQuadX[i].x });
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_REAL32, kQuadX[i].y });
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_REAL32, kQuadX[i].z });
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_REAL32, kQuadX[i].km });
        params.append({ names[n++].constData(), MAV_PARAM_TYPE_REAL32, 0.f });
    }
    // A tilt setting per rotor, for the geometry's rule.
    static QList<QByteArray> tilts;
    tilts.clear();
    for (int i = 0; i < 6; i++) {
        tilts << "CA_ROTOR" + QByteArray::number(i) + "_TL";
    }
    for (const QByteArray& tilt : std::as_const(tilts)) {
        params.append({ tilt.constData(), MAV_PARAM_TYPE_INT32, 0 });
    }
    // Thrust axes: upwards, except rotor 2's, which is tilted forwards.
    static QList<QByteArray> axes;
    axes.clear();
    for (int i = 0; i < 6; i++) {
        for (const char* c : { "_AX", "_AY", "_AZ" }) {
            axes << "CA_ROTOR" + QByteArray::number(i) + c;
        }
    }
    for (int i = 0; i < axes.count(); i++) {
        const int rotor = i / 3;
        const int component = i % 3;
        float value = component == 2 ? -1.f : 0.f;
        if (rotor == 2) {
            value = component == 0 ? 0.5f : component == 2 ? -0.5f : 0.f;
        }
        params.append({ axes[i].constData(), MAV_PARAM_TYPE_REAL32, value });
    }
    return params;
}

QString writeFile(QTemporaryDir& dir, const QString& name, const QByteArray& contents)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(contents);
    return file.fileName();
}

QByteArray fixture()
{
    QFile file(QStringLiteral(SKYLOOM_TEST_DATA_DIR "/quad_x.json"));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

} // namespace

class ActuatorsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void sections_data();
    void sections();
    void functionsTaggedByTypeRange_data();
    void functionsTaggedByTypeRange();
    void selectingAnOutputGroup_data();
    void selectingAnOutputGroup();
    void outputGroupsFromTheMetadata();
    void geometryFollowsTheParameters();
    void mixerFollowsWhatChanged_data();
    void mixerFollowsWhatChanged();
    void actuatorCountsAreHeldToTheBound_data();
    void actuatorCountsAreHeldToTheBound();
    void requiredFunctionsAndTheActuatorTest();
    void functionChoicesOfTheGeometry_data();
    void functionChoicesOfTheGeometry();
    void everyBoundParameterUpdatesTheModel_data();
    void everyBoundParameterUpdatesTheModel();
    void testValuesFromTheFirstTypeByName();
    void pageConditionChoosesThePage();
    void actuatorTestCommands();
    void actuatorTestRefusals();
    void actuatorTestSendsEachValueOnce();
    void fixedWingOption();
    void mixerGroupsAsTheVehicleHasThem();
    void controlSurfacesNamedByTheirType();
    void sweepWithoutItsActuators();
    void actionsFromTheOutputFunctions();
    void actionCommands();
    void actionsFromALaterSubgroup();
    void motorAssignmentPlan_data();
    void motorAssignmentPlan();
    void motorAssignmentRenumbersTheMotors();
    void motorAssignmentRefusals();
    void geometryRule();
    void thrustAxisDirection();
    void axisDirectionNeedsAllThreeAxes_data();
    void axisDirectionNeedsAllThreeAxes();
    void actuatorTypeMissingFromTheTypes_data();
    void actuatorTypeMissingFromTheTypes();
    void channelGeometry_data();
    void channelGeometry();

private:
    Actuators* _load(const QByteArray& json);
    Fact* _fact(const char* name) { return _sv->fact(name); }
    QList<FakeVehicle::ReceivedCommand> _tests() const;
    QList<FakeVehicle::ReceivedCommand> _commands(int command) const;
    Actuators* _loadWithActions();
    void _setFunctions(const QList<int>& functions);
    // Choices of the output-function parameters as the autopilot's parameter metadata
    // gives them ("value=text" each).
    void _giveFunctionChoices(const QStringList& choices);

    std::unique_ptr<SetupVehicle>   _sv;
    QTemporaryDir                   _dir;
};

void ActuatorsTest::initTestCase()
{
    SetupTestFactory::instance()->plugin = new PX4FirmwarePlugin();
}

void ActuatorsTest::init()
{
    _sv = std::make_unique<SetupVehicle>();
    _sv->add(quadParameters());
    QVERIFY(_sv->connect());
}

void ActuatorsTest::cleanup()
{
    _sv.reset();
}

Actuators* ActuatorsTest::_load(const QByteArray& json)
{
    _sv->vehicle->setActuatorsMetadata(1, writeFile(_dir, QStringLiteral("actuators.json"), json), QString());
    Actuators* actuators = _sv->vehicle->actuators();
    if (actuators) {
        actuators->init();
    }
    return actuators;
}

QList<FakeVehicle::ReceivedCommand> ActuatorsTest::_tests() const
{
    QList<FakeVehicle::ReceivedCommand> tests;
    for (const FakeVehicle::ReceivedCommand& c : _sv->fake.receivedCommands()) {
        if (c.command == MAV_CMD_ACTUATOR_TEST) {
            tests << c;
        }
    }
    return tests;
}

void ActuatorsTest::sections_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("parsed");
    QTest::newRow("empty sections") << QByteArray(R"({"outputs_v1":[],"functions_v1":{},"mixer_v1":{}})") << true;
    QTest::newRow("no mixer") << QByteArray(R"({"outputs_v1":[],"functions_v1":{}})") << false;
    QTest::newRow("null mixer") << QByteArray(R"({"outputs_v1":[],"functions_v1":{},"mixer_v1":null})") << false;
    QTest::newRow("not JSON") << QByteArray("{ outputs") << false;
    QTest::newRow("bytes after a NUL") << QByteArray(R"({"outputs_v1":[],"functions_v1":{},"mixer_v1":{}})") + QByteArray(1, '\0') + "junk" << true;
}

void ActuatorsTest::sections()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, parsed);
    if (!parsed) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Missing json section:")));
    }
    Actuators* actuators = _load(json);
    QVERIFY(actuators);
    QCOMPARE(actuators->isParsed(), parsed);
    QCOMPARE(actuators->showUi(), parsed);      // no condition: always, once parsed
    QCOMPARE(actuators->actuatorOutputs()->count(), 0);
    QCOMPARE(actuators->parent(), _sv->vehicle);
}

void ActuatorsTest::functionsTaggedByTypeRange_data()
{
    QTest::addColumn<QByteArray>("types");
    QTest::addColumn<QStringList>("tagged");   // the types of functions 1, 101, 102, 104, 105, 2147483647
    QTest::newRow("motor 101 to 104") << QByteArray(R"({"motor":{"function-min":101,"function-max":104}})")
                                      << QStringList({ "", "motor", "motor", "motor", "", "" });
    QTest::newRow("DEFAULT tags nothing") << QByteArray(R"({"DEFAULT":{"function-min":0,"function-max":200}})")
                                          << QStringList({ "", "", "", "", "", "" });
    QTest::newRow("later name wins an overlap")
        << QByteArray(R"({"motor":{"function-min":101,"function-max":104},"servo":{"function-min":104,"function-max":105}})")
        << QStringList({ "", "motor", "motor", "servo", "servo", "" });
    QTest::newRow("range over every int")
        << QByteArray(R"({"servo":{"function-min":-2147483648,"function-max":2147483647}})")
        << QStringList({ "servo", "servo", "servo", "servo", "servo", "servo" });
    QTest::newRow("empty range") << QByteArray(R"({"motor":{"function-min":105,"function-max":101}})")
                                 << QStringList({ "", "", "", "", "", "" });
}

void ActuatorsTest::functionsTaggedByTypeRange()
{
    QFETCH(QByteArray, types);
    QFETCH(QStringList, tagged);
    const QList<int> numbers { 1, 101, 102, 104, 105, 2147483647 };
    QByteArray functions = "{";
    for (int n : numbers) {
        functions += QByteArray(functions.size() > 1 ? "," : "") + "\"" + QByteArray::number(n) + "\":{\"label\":\"F"
                     + QByteArray::number(n) + "\"}";
    }
    functions += ",\"103\":{\"label\":\"\"}}";
    QElapsedTimer clock;
    clock.start();
    Actuators* actuators = _load(R"({"outputs_v1":[],"functions_v1":)" + functions + R"(,"mixer_v1":{"actuator-types":)" + types
                                 + "}}");
    QVERIFY(actuators && actuators->isParsed());
    QVERIFY2(clock.elapsed() < 5000, "parsing took as long as the range, not the table");
    const Mixer::Mixers::Functions& table = actuators->mixer()->functions();
    QStringList found;
    for (int n : numbers) {
        QVERIFY(table.contains(n));
        found << table.value(n).actuatorType;
    }
    QCOMPARE(found, tagged);
    // A function without a label is not created by the range.
    QVERIFY(!table.contains(103));
}

void ActuatorsTest::selectingAnOutputGroup_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("selected");
    QTest::newRow("second") << 1 << 1;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("below the list") << -1 << 0;
    QTest::newRow("past the list") << 2 << 0;
}

void ActuatorsTest::selectingAnOutputGroup()
{
    QFETCH(int, index);
    QFETCH(int, selected);
    Actuators* actuators = _load(R"({"outputs_v1":[{"label":"A","parameters":[{"name":"PWM_EN","function":"enable"}]},)"
                                 R"({"label":"B","parameters":[{"name":"PWM_EN","function":"enable"}]}],)"
                                 R"("functions_v1":{},"mixer_v1":{}})");
    QCOMPARE(actuators->actuatorOutputs()->count(), 2);
    actuators->selectActuatorOutput(1);
    QSignalSpy changed(actuators, &Actuators::selectedActuatorOutputChanged);
    actuators->selectActuatorOutput(index);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(actuators->selectedActuatorOutput(), actuators->actuatorOutputs()->get(selected));
}

void ActuatorsTest::outputGroupsFromTheMetadata()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config: 2 , 3")));
    _giveFunctionChoices({ "0=Disabled", "101=Motor 1", "105=Motor 5", "201=Servo 1", "400=Landing Gear" });
    Actuators* actuators = _load(fixture());
    QVERIFY(actuators->isParsed());
    // The bus without parameters is dropped; the PWM group stays with its switch.
    QCOMPARE(actuators->actuatorOutputs()->count(), 1);
    auto* output = qobject_cast<ActuatorOutputs::ActuatorOutput*>(actuators->actuatorOutputs()->get(0));
    QCOMPARE(output->label(), QStringLiteral("PWM Outputs"));
    QVERIFY(output->enableParam());
    QCOMPARE(output->enableParam()->fact(), _fact("PWM_EN"));
    auto* subgroup = qobject_cast<ActuatorOutputs::ActuatorOutputSubgroup*>(output->subgroups()->get(0));
    QCOMPARE(subgroup->primaryParam()->fact(), _fact("PWM_RATE"));
    QCOMPARE(subgroup->channels()->count(), 4);
    QCOMPARE(actuators->selectedActuatorOutput(), output);

    // Channel 2 binds the parameters of index 2; the reverse flag is bit 1 of PWM_REV.
    auto* channel = qobject_cast<ActuatorOutputs::ActuatorOutputChannel*>(subgroup->channels()->get(1));
    QCOMPARE(channel->functionFact(), _fact("PWM_FUNC2"));
    auto* reverse = qobject_cast<ActuatorOutputs::ChannelConfigInstance*>(channel->configInstances()->get(2))->fact();
    QVERIFY(reverse && reverse != _fact("PWM_REV"));
    QCOMPARE(reverse->rawValue().toBool(), false);
    reverse->setRawValue(true);
    QCOMPARE(_fact("PWM_REV")->rawValue().toInt(), 2);

    // The function parameters offer the functions of the geometry (four rotors) by their
    // labels in it, and their own other choices.
    Fact* function = _fact("PWM_FUNC1");
    QCOMPARE(function->enumStrings(), (QStringList { "Disabled", "Motor 1", "Motor 2", "Motor 3", "Motor 4", "Landing Gear" }));
    // The "disarmed" column is shown while PWM_EN is 1.
    auto* disarmed = qobject_cast<ActuatorOutputs::ChannelConfig*>(subgroup->channelConfigs()->get(1));
    QVERIFY(disarmed->visible());
    _fact("PWM_EN")->setRawValue(0);
    QVERIFY(!disarmed->visible());
}

void ActuatorsTest::geometryFollowsTheParameters()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    Mixer::Mixers* mixer = actuators->mixer();
    QVERIFY(actuators->isMultirotor());
    QCOMPARE(mixer->title(), QStringLiteral("Multirotor"));
    QCOMPARE(mixer->groups()->count(), 1);
    auto* group = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0));
    QCOMPARE(group->channels()->count(), 4);
    QCOMPARE(qobject_cast<Mixer::MixerChannel*>(group->channels()->get(0))->label(), QStringLiteral("Motor 1"));

    // Four motors in X: two clockwise, two counter-clockwise, one per quadrant.
    auto* provider = GeometryImage::VehicleGeometryImageProvider::instance();
    const QList<ActuatorGeometry> geometry = provider->actuators();
    QCOMPARE(geometry.count(), 4);
    QCOMPARE(provider->numMotors(), 4);
    int clockwise = 0;
    QSet<QPair<bool, bool>> quadrants;
    for (const ActuatorGeometry& g : geometry) {
        QCOMPARE(g.type, ActuatorGeometry::Type::Motor);
        QCOMPARE(g.labelIndexOffset, 1);
        clockwise += g.spinDirection == ActuatorGeometry::SpinDirection::ClockWise;
        quadrants.insert({ g.position.x > 0, g.position.y > 0 });
    }
    QCOMPARE(clockwise, 2);
    QCOMPARE(quadrants.count(), 4);
    QCOMPARE(geometry[0].spinDirection, ActuatorGeometry::SpinDirection::CounterClockWise);

    // A picture is drawn: something opaque on a transparent ground.
    const QImage image = provider->requestPixmap(QString(), nullptr, QSize(300, 200)).toImage();
    QCOMPARE(image.size(), QSize(300, 200));
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    QVERIFY(qAlpha(image.pixel(150, 100)) > 0);     // the body at the centre

    // Six rotors: the groups are made again and the picture follows.
    QSignalSpy refreshed(actuators, &Actuators::imageRefreshFlagChanged);
    _fact("CA_ROTOR_COUNT")->setRawValue(6);
    QCOMPARE(qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0))->channels()->count(), 6);
    QCOMPARE(provider->actuators().count(), 6);
    QVERIFY(refreshed.count() > 0);
    // A moved rotor moves in the picture.
    _fact("CA_ROTOR0_PX")->setRawValue(0.5f);
    QCOMPARE(provider->actuators().at(0).position.x, 0.5f);
}

void ActuatorsTest::mixerFollowsWhatChanged_data()
{
    QTest::addColumn<QString>("parameter");     // empty: the geometry is asked for again
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("rebuilt");          // the mixer says so and makes its groups again
    QTest::addColumn<bool>("redrawn");          // only the picture is drawn again
    QTest::newRow("the option's parameter") << "CA_AIRFRAME" << QVariant(1) << true << false;
    QTest::newRow("a count") << "CA_ROTOR_COUNT" << QVariant(6) << true << false;
    QTest::newRow("a group parameter") << "CA_R_REV" << QVariant(1) << true << false;
    QTest::newRow("an actuator's type") << "CA_ROTOR1_TL" << QVariant(1) << true << false;
    QTest::newRow("a position") << "CA_ROTOR0_PX" << QVariant(0.5) << false << true;
    QTest::newRow("a spin direction shown as a box") << "CA_ROTOR1_KM" << QVariant(-0.05) << false << true;
    QTest::newRow("a value of the actuator type") << "CA_R2_SLEW" << QVariant(0.3) << false << true;
    QTest::newRow("asked again, nothing changed") << "" << QVariant() << false << false;
}

// What a parameter's change does to the configured geometry: those it is built from
// (the option's, a count, a group's parameter, an actuator's type) make it again, an
// actuator's other values only move it in the picture. Each time it is asked for, the
// geometry is made anew.
void ActuatorsTest::mixerFollowsWhatChanged()
{
    QFETCH(QString, parameter);
    QFETCH(QVariant, value);
    QFETCH(bool, rebuilt);
    QFETCH(bool, redrawn);
    QByteArray json = fixture();
    // A parameter of the rotor group alone (one the outputs show too would make the
    // geometry again through the outputs' update first).
    json.replace(R"("group-label": "Rotors",)", R"("group-label": "Rotors", "parameters": [ { "label": "Bidirectional", "name": "CA_R_REV" } ],)");
    json.replace(R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },)",
                 R"({ "label": "Type", "name": "CA_ROTOR${i}_TL", "function": "type" },
                    { "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },)");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(json);
    Mixer::Mixers* mixer = actuators->mixer();
    QCOMPARE(mixer->groups()->count(), 1);
    QPointer<QObject> before = mixer->groups()->get(0);
    QSignalSpy structural(mixer, SIGNAL(paramChanged()));
    QVERIFY(structural.isValid());
    QSignalSpy geometry(mixer, &Mixer::Mixers::geometryParamChanged);
    QSignalSpy groups(mixer, &Mixer::Mixers::groupsChanged);

    if (parameter.isEmpty()) {
        QMetaObject::invokeMethod(mixer, "update");
        QCOMPARE(groups.count(), 1);
        QVERIFY(mixer->groups()->get(0) != before.data());
        // The old groups go once the event loop has run.
        QTRY_VERIFY(!before);
    } else {
        if (parameter == QLatin1String("CA_AIRFRAME")) {
            // The fixed wing's second surface has no label in the function table.
            QTest::ignoreMessage(QtWarningMsg, "No label for output function 202");
        }
        _fact(qPrintable(parameter))->setRawValue(value);
        QCOMPARE(structural.count() > 0, rebuilt);
        QCOMPARE(geometry.count() > 0, redrawn);
        QCOMPARE(groups.count() > 0, rebuilt);
        QVERIFY(mixer->groups()->count() > 0);
        QCOMPARE(mixer->groups()->get(0) != before.data(), rebuilt);
    }
}

// A group's count comes from the vehicle, its parameter's value or a number of its
// metadata: any number is held to the bound, rather than building (and freezing on) a
// channel for each of two billion actuators.
void ActuatorsTest::actuatorCountsAreHeldToTheBound_data()
{
    QTest::addColumn<bool>("fixed");         // the count in the metadata, not a parameter
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("channels");

    const int bound = Mixer::Mixers::maxGroupActuators;
    QTest::newRow("parameter at the bound") << false << bound << bound;
    QTest::newRow("parameter one past it") << false << bound + 1 << bound;
    QTest::newRow("parameter at the largest int") << false << std::numeric_limits<int>::max() << bound;
    QTest::newRow("parameter below zero") << false << -5 << 0;
    QTest::newRow("metadata past the bound") << true << 1216749 << bound;
    QTest::newRow("metadata at the largest int") << true << std::numeric_limits<int>::max() << bound;
}

void ActuatorsTest::actuatorCountsAreHeldToTheBound()
{
    QFETCH(bool, fixed);
    QFETCH(int, count);
    QFETCH(int, channels);

    // The functions past the table's have no label: each would be told.
    QLoggingCategory::setFilterRules(QStringLiteral("ActuatorsConfigLog.warning=false"));
    auto restore = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    QByteArray json = fixture();
    if (fixed) {
        json.replace("\"count\": \"CA_ROTOR_COUNT\"", "\"count\": " + QByteArray::number(count));
        QVERIFY(!json.contains("CA_ROTOR_COUNT"));
    }
    Actuators* actuators = _load(json);
    Mixer::Mixers* mixer = actuators->mixer();
    if (!fixed) {
        _fact("CA_ROTOR_COUNT")->setRawValue(count);
        QCOMPARE(_fact("CA_ROTOR_COUNT")->rawValue().toInt(), count);
    }
    QCOMPARE(mixer->groups()->count(), 1);
    QCOMPARE(qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0))->channels()->count(), channels);
}

void ActuatorsTest::requiredFunctionsAndTheActuatorTest()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    QVERIFY(actuators->hasUnsetRequiredFunctions());
    QCOMPARE(actuators->actuatorTest()->actuators()->count(), 0);
    QVERIFY(!actuators->actuatorTest()->allMotorsActuator());

    QSignalSpy unset(actuators, &Actuators::hasUnsetRequiredFunctionsChanged);
    for (int i = 1; i <= 3; i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData())->setRawValue(100 + i);
    }
    QVERIFY(actuators->hasUnsetRequiredFunctions());
    _fact("PWM_FUNC4")->setRawValue(400);        // landing gear: not tested, motor 4 still unset
    QVERIFY(actuators->hasUnsetRequiredFunctions());
    _fact("PWM_FUNC4")->setRawValue(104);
    QVERIFY(!actuators->hasUnsetRequiredFunctions());
    // Told after each of the five updates, whether it changed or not.
    QCOMPARE(unset.count(), 5);

    // The test offers the four motors, in function order, resting at NaN, and "All Motors".
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    QCOMPARE(test->actuators()->count(), 4);
    auto* first = qobject_cast<ActuatorTesting::Actuator*>(test->actuators()->get(0));
    QCOMPARE(first->label(), QStringLiteral("Motor 1"));
    QCOMPARE(first->function(), 101);
    QVERIFY(first->isMotor());
    QVERIFY(std::isnan(first->defaultValue()));
    QCOMPARE(first->max(), 1.f);
    QVERIFY(test->allMotorsActuator());
    QCOMPARE(test->allMotorsActuator()->function(), 104);
    QCOMPARE(test->allMotorsActuator()->label(), QStringLiteral("All Motors"));
}

void ActuatorsTest::_giveFunctionChoices(const QStringList& choices)
{
    QStringList texts;
    QVariantList values;
    for (const QString& choice : choices) {
        values << choice.section(QLatin1Char('='), 0, 0).toInt();
        texts << choice.section(QLatin1Char('='), 1);
    }
    for (int i = 1; i <= 4; i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData())->metaData()->setEnumInfo(texts, values);
    }
}

void ActuatorsTest::functionChoicesOfTheGeometry_data()
{
    QTest::addColumn<QStringList>("own");        // the parameter's own choices
    QTest::addColumn<int>("airframe");
    QTest::addColumn<int>("rotors");
    QTest::addColumn<QStringList>("offered");
    // As PX4 describes its output functions: more motors and servos than any one airframe has.
    const QStringList px4 = { "0=Disabled", "1=Constant Min", "101=Motor 1", "102=Motor 2", "103=Motor 3", "104=Motor 4", "105=Motor 5",
                              "106=Motor 6", "107=Motor 7", "108=Motor 8", "201=Servo 1", "202=Servo 2", "400=Landing Gear",
                              "402=RC Roll" };
    QTest::newRow("four rotors") << px4 << 0 << 4
                                 << QStringList { "Disabled", "Constant Min", "Motor 1", "Motor 2", "Motor 3", "Motor 4", "Landing Gear",
                                                  "RC Roll" };
    QTest::newRow("six rotors") << px4 << 0 << 6
                                << QStringList { "Disabled", "Constant Min", "Motor 1", "Motor 2", "Motor 3", "Motor 4", "Motor 5",
                                                 "Motor 6", "Landing Gear", "RC Roll" };
    QTest::newRow("fixed wing") << px4 << 1 << 4
                                << QStringList { "Disabled", "Constant Min", "Pusher (Motor 1)", "Surface 1 (Servo 1)", "Surface 2 ()",
                                                 "Landing Gear", "RC Roll" };
    // Functions of the geometry the parameter does not list come in by their number;
    // a listed one takes the geometry's label.
    QTest::newRow("choices missing a motor") << QStringList { "0=Disabled", "101=First motor", "201=Servo 1", "400=Landing Gear" } << 0 << 4
                                             << QStringList { "Disabled", "Motor 1", "Motor 2", "Motor 3", "Motor 4", "Landing Gear" };
    QTest::newRow("choices past every motor") << QStringList { "0=Disabled", "1=Constant Min" } << 0 << 4
                                              << QStringList { "Disabled", "Constant Min", "Motor 1", "Motor 2", "Motor 3", "Motor 4" };
    QTest::newRow("no choices of its own") << QStringList() << 0 << 6 << QStringList();
}

// The output-function parameters offer the functions the configured geometry uses, by
// their labels in it, with the parameter's own choices that are no actuator of another
// count; after a change of the geometry as well.
void ActuatorsTest::functionChoicesOfTheGeometry()
{
    QFETCH(QStringList, own);
    QFETCH(int, airframe);
    QFETCH(int, rotors);
    QFETCH(QStringList, offered);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    if (airframe == 1) {
        QTest::ignoreMessage(QtWarningMsg, "No label for output function 202");
    }
    _giveFunctionChoices(own);
    Actuators* actuators = _load(fixture());
    QVERIFY(actuators && actuators->isParsed());
    _fact("CA_ROTOR_COUNT")->setRawValue(rotors);
    _fact("CA_AIRFRAME")->setRawValue(airframe);
    for (int i = 1; i <= 4; i++) {
        Fact* function = _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData());
        QCOMPARE(function->enumStrings(), offered);
        QCOMPARE(function->enumValues().count(), offered.count());
    }
    // Each choice writes its own function number.
    Fact* first = _fact("PWM_FUNC1");
    const int motor = int(first->enumStrings().indexOf(QRegularExpression(QStringLiteral(".*Motor 1\\)?$"))));
    if (!offered.isEmpty()) {
        QVERIFY(motor >= 0);
        first->setEnumIndex(motor);
        QCOMPARE(first->rawValue().toInt(), 101);
    }
}

void ActuatorsTest::everyBoundParameterUpdatesTheModel_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("subgroup parameter") << QStringLiteral("PWM_RATE") << QVariant(50);
    QTest::newRow("output group switch") << QStringLiteral("PWM_EN") << QVariant(0);
    QTest::newRow("channel parameter") << QStringLiteral("PWM_DIS2") << QVariant(1000);
    QTest::newRow("channel bit") << QStringLiteral("PWM_REV") << QVariant(4);
    QTest::newRow("function, still a motor unset") << QStringLiteral("PWM_FUNC1") << QVariant(400);
}

// A change of any parameter the outputs show runs the model's update, which tells the
// required-function state each time, changed or not.
void ActuatorsTest::everyBoundParameterUpdatesTheModel()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    QVERIFY(actuators->hasUnsetRequiredFunctions());
    QSignalSpy unset(actuators, &Actuators::hasUnsetRequiredFunctionsChanged);
    Fact* fact = _fact(name.toLatin1().constData());
    QVERIFY(fact->rawValue() != value);
    fact->setRawValue(value);
    QCOMPARE(unset.count(), 1);
    QVERIFY(actuators->hasUnsetRequiredFunctions());
}

// The test takes an actuator's values from the first type by name whose range holds
// its function; "DEFAULT" sorts first and counts when it gives a range.
void ActuatorsTest::testValuesFromTheFirstTypeByName()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    QByteArray json = fixture();
    const QByteArray plainDefault = R"("DEFAULT": { "values": { "min": -1, "max": 1, "default": 0 } })";
    QVERIFY(json.contains(plainDefault));
    json.replace(plainDefault, R"("DEFAULT": { "function-min": 101, "function-max": 101, "values": { "min": -1, "max": 1, "default": 0 } })");
    Actuators* actuators = _load(json);
    QVERIFY(actuators->isParsed());
    for (int i = 1; i <= 4; i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData())->setRawValue(100 + i);
    }
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    QCOMPARE(test->actuators()->count(), 4);
    auto* first = qobject_cast<ActuatorTesting::Actuator*>(test->actuators()->get(0));
    QCOMPARE(first->function(), 101);
    QVERIFY(!first->isMotor());
    QCOMPARE(first->min(), -1.f);
    QCOMPARE(first->defaultValue(), 0.f);
    auto* second = qobject_cast<ActuatorTesting::Actuator*>(test->actuators()->get(1));
    QCOMPARE(second->function(), 102);
    QVERIFY(second->isMotor());
    QVERIFY(std::isnan(second->defaultValue()));
}

void ActuatorsTest::pageConditionChoosesThePage()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    _sv->vehicle->setActuatorsMetadata(1, writeFile(_dir, QStringLiteral("quad.json"), fixture()), QString());
    auto* plugin = qobject_cast<PX4AutoPilotPlugin*>(_sv->vehicle->autopilotPlugin());
    plugin->resetVehicleComponents();
    QCOMPARE(componentNames(plugin).at(3), QStringLiteral("Actuators"));
    auto* page = qobject_cast<VehicleComponent*>(plugin->vehicleComponents().at(3).value<QObject*>());
    QVERIFY(page->requiresSetup());
    QVERIFY(!page->setupComplete());                // no motor is on an output yet
    QSignalSpy changed(page, &VehicleComponent::setupCompleteChanged);
    for (int i = 1; i <= 4; i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData())->setRawValue(100 + i);
    }
    QVERIFY(page->setupComplete());
    QVERIFY(changed.count() > 0);

    // The metadata's condition off: the motor test page instead.
    _fact("SYS_CTRL_ALLOC")->setRawValue(0);
    plugin->resetVehicleComponents();
    QCOMPARE(componentNames(plugin).at(3), QStringLiteral("Motors"));
}

void ActuatorsTest::actuatorTestCommands()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    for (int i = 1; i <= 4; i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData())->setRawValue(100 + i);
    }
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    _sv->fake.clearReceived();

    // Not armed: nothing goes out.
    test->setChannelTo(0, 0.2f);
    QTest::qWait(300);
    QCOMPARE(_tests().count(), 0);

    // Two sliders held: their commands alternate, each after the answer to the last.
    test->setActive(true);
    // The sliders are held (set again every 40 ms, as the page does) until six commands
    // are out, however slowly the machine answers.
    QElapsedTimer held;
    held.start();
    while (_tests().count() < 6 && held.elapsed() < 30000) {
        test->setChannelTo(0, 0.2f);
        test->setChannelTo(2, 0.4f);
        QTest::qWait(40);
    }
    QList<FakeVehicle::ReceivedCommand> sent = _tests();
    QVERIFY2(sent.count() >= 6, qPrintable(QString::number(sent.count())));
    for (int i = 0; i < sent.count(); i++) {
        const bool first = (i % 2) == 0;
        QCOMPARE(sent[i].param5, first ? 1101.0 : 1103.0);
        QCOMPARE(sent[i].param1, first ? 0.2f : 0.4f);
        QCOMPARE(sent[i].param2, 1.f);
    }

    // Let go: the sliders keep going until the watchdog finds them stale (100 ms), then
    // each gets one stop, NaN with no time-out, and nothing follows.
    _sv->fake.clearReceived();
    auto stopsSent = [this]() {
        int stops = 0;
        for (const FakeVehicle::ReceivedCommand& c : _tests()) {
            stops += std::isnan(c.param1) ? 1 : 0;
        }
        return stops;
    };
    QTRY_VERIFY_WITH_TIMEOUT(stopsSent() >= 2, 30000);
    sent = _tests();
    QStringList seen;
    for (const FakeVehicle::ReceivedCommand& c : sent) {
        seen << QStringLiteral("%1:%2:%3").arg(c.param5).arg(c.param1).arg(c.param2);
    }
    QVERIFY2(sent.count() >= 2, qPrintable(seen.join(' ')));
    const int stops = sent.count() - 2;
    for (int i = 0; i < sent.count(); i++) {
        QVERIFY2(std::isnan(sent[i].param1) == (i >= stops), qPrintable(seen.join(' ')));
        QCOMPARE(sent[i].param2, i >= stops ? 0.f : 1.f);
    }
    QCOMPARE(QSet<double>({ sent[stops].param5, sent[stops + 1].param5 }), QSet<double>({ 1101.0, 1103.0 }));
    QTest::qWait(300);
    QCOMPARE(_tests().count(), sent.count());
    QVERIFY(!test->hadFailure());
}

void ActuatorsTest::actuatorTestRefusals()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    _fact("PWM_FUNC1")->setRawValue(101);
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    FakeVehicle::CommandRule denied;
    denied.result = MAV_RESULT_DENIED;
    _sv->fake.setCommandRule(MAV_CMD_ACTUATOR_TEST, denied);

    QSignalSpy failure(test, &ActuatorTesting::ActuatorTest::hadFailureChanged);
    test->setActive(true);
    test->setChannelTo(0, 0.3f);
    QTRY_VERIFY(test->hadFailure());
    QCOMPARE(_sv->host.appMessages.count(QStringLiteral("Actuator test command denied")), 1);
    // Still refused: no second message in this run.
    test->setChannelTo(0, 0.3f);
    QTest::qWait(300);
    QCOMPARE(_sv->host.appMessages.count(QStringLiteral("Actuator test command denied")), 1);

    // The page disarms on the failure; a new run starts clean and is told again.
    test->setActive(false);
    test->setActive(true);
    QVERIFY(!test->hadFailure());
    test->setChannelTo(0, 0.3f);
    QTRY_VERIFY(test->hadFailure());
    QCOMPARE(_sv->host.appMessages.count(QStringLiteral("Actuator test command denied")), 2);
}

// A held slider's refresh paces the commands: each value set goes out once, the newest
// of those set while a command was outstanding goes out after its answer, and nothing is
// sent again only because the vehicle answered.
void ActuatorsTest::actuatorTestSendsEachValueOnce()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    for (int i = 1; i <= 4; i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i)).constData())->setRawValue(100 + i);
    }
    ActuatorTesting::ActuatorTest* test = actuators->actuatorTest();
    _sv->fake.clearReceived();
    test->setActive(true);
    auto driving = [this]() {
        QList<float> values;
        for (const FakeVehicle::ReceivedCommand& c : _tests()) {
            if (!std::isnan(c.param1)) {
                values << c.param1;
            }
        }
        return values;
    };
    auto stopped = [this]() {
        const QList<FakeVehicle::ReceivedCommand> sent = _tests();
        return !sent.isEmpty() && std::isnan(sent.last().param1);
    };

    // Three values at once: the first goes out, the last follows its answer, the middle
    // one never; then only the watchdog's stop.
    test->setChannelTo(0, 0.2f);
    test->setChannelTo(0, 0.3f);
    test->setChannelTo(0, 0.4f);
    QTRY_VERIFY_WITH_TIMEOUT(stopped(), 5000);
    QCOMPARE(driving(), (QList<float>{ 0.2f, 0.4f }));
    QCOMPARE(_tests().count(), 3);

    // Held for a while with a new value every 20 ms: never more commands than values,
    // each value at most once, in the order set.
    _sv->fake.clearReceived();
    QList<float> set;
    for (int i = 0; i < 15; i++) {
        set << 0.1f + 0.05f * i;
        test->setChannelTo(0, set.last());
        QTest::qWait(20);
    }
    QTRY_VERIFY_WITH_TIMEOUT(stopped(), 5000);
    const QList<float> sent = driving();
    QVERIFY2(!sent.isEmpty() && sent.count() <= set.count(), qPrintable(QString::number(sent.count())));
    int at = -1;
    for (float value : sent) {
        const int next = int(set.indexOf(value));
        QVERIFY2(next > at, qPrintable(QString::number(value)));
        at = next;
    }
    QCOMPARE(sent.last(), set.last());
}

void ActuatorsTest::fixedWingOption()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config: 2 , 3")));
    Actuators* actuators = _load(fixture());
    // The second surface's function has no label in the table.
    QTest::ignoreMessage(QtWarningMsg, "No label for output function 202");
    _fact("CA_AIRFRAME")->setRawValue(1);
    Mixer::Mixers* mixer = actuators->mixer();
    QVERIFY(!actuators->isMultirotor());
    QCOMPARE(mixer->title(), QStringLiteral("Fixed Wing"));
    QCOMPARE(mixer->groups()->count(), 2);
    auto label = [mixer](int group, int channel) {
        return qobject_cast<Mixer::MixerChannel*>(qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(group))->channels()->get(channel))->label();
    };
    QCOMPARE(label(0, 0), QStringLiteral("Pusher (Motor 1)"));
    QCOMPARE(label(1, 0), QStringLiteral("Surface 1 (Servo 1)"));
    QCOMPARE(label(1, 1), QStringLiteral("Surface 2 ()"));
    // The surface servo's note shows under the outputs once it is on one.
    _fact("PWM_FUNC1")->setRawValue(201);
    auto* output = qobject_cast<ActuatorOutputs::ActuatorOutput*>(actuators->actuatorOutputs()->get(0));
    QCOMPARE(output->notes(), QStringList { QStringLiteral("Servo 1 is on an output") });
    // A second output on the same servo shows the note once more; one actuator to test.
    _fact("PWM_FUNC3")->setRawValue(201);
    QCOMPARE(output->notes(), QStringList({ QStringLiteral("Servo 1 is on an output"), QStringLiteral("Servo 1 is on an output") }));
    QCOMPARE(actuators->actuatorTest()->actuators()->count(), 1);
    _fact("PWM_FUNC3")->setRawValue(0);
    QCOMPARE(output->notes(), QStringList { QStringLiteral("Servo 1 is on an output") });
    auto* servo = qobject_cast<ActuatorTesting::Actuator*>(actuators->actuatorTest()->actuators()->get(0));
    QCOMPARE(servo->label(), QStringLiteral("Surface 1 (Servo 1)"));
    QVERIFY(!servo->isMotor());
    QCOMPARE(servo->defaultValue(), 0.f);
}

// The geometry's groups: the columns of the actuator type come before the group's own,
// a counted group carries its count parameter, a group parameter says whether it is
// advanced, and a vehicle whose airframe no option names has no geometry at all.
void ActuatorsTest::mixerGroupsAsTheVehicleHasThem()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    QByteArray json = fixture();
    json.replace(R"("group-label": "Rotors",)",
                 R"("group-label": "Rotors", "parameters": [ { "label": "Rate", "name": "PWM_RATE", "advanced": true },
                                                             { "label": "Enable", "name": "PWM_EN" } ],)");
    Actuators* actuators = _load(json);
    Mixer::Mixers* mixer = actuators->mixer();
    QCOMPARE(mixer->groups()->count(), 1);
    auto* rotors = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0));
    QStringList columns;
    for (int i = 0; i < rotors->channelConfigs()->count(); i++) {
        columns << qobject_cast<Mixer::ChannelConfig*>(rotors->channelConfigs()->get(i))->label();
    }
    QCOMPARE(columns, (QStringList { "Slew", "Position X", "Position Y", "Position Z", "Direction CCW" }));
    // The cells line up with the columns.
    auto* first = qobject_cast<Mixer::MixerChannel*>(rotors->channels()->get(0));
    QCOMPARE(qobject_cast<Mixer::ChannelConfigInstance*>(first->configInstances()->get(0))->fact(), _fact("CA_R0_SLEW"));
    QCOMPARE(qobject_cast<Mixer::ChannelConfigInstance*>(first->configInstances()->get(1))->fact(), _fact("CA_ROTOR0_PX"));

    QVERIFY(rotors->countParam());
    QCOMPARE(rotors->countParam()->fact(), _fact("CA_ROTOR_COUNT"));
    QCOMPARE(rotors->property("countParam").value<QObject*>(), rotors->countParam());
    QCOMPARE(rotors->configParams()->count(), 2);
    auto* rate = qobject_cast<ActuatorOutputs::ConfigParameter*>(rotors->configParams()->get(0));
    auto* enable = qobject_cast<ActuatorOutputs::ConfigParameter*>(rotors->configParams()->get(1));
    QCOMPARE(rate->fact(), _fact("PWM_RATE"));
    QVERIFY(rate->property("advanced").toBool());
    QVERIFY(!enable->property("advanced").toBool());

    // Fixed counts: no count parameter.
    QTest::ignoreMessage(QtWarningMsg, "No label for output function 202");
    _fact("CA_AIRFRAME")->setRawValue(1);
    QCOMPARE(mixer->groups()->count(), 2);
    QVERIFY(!qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0))->countParam());

    // An airframe no option names: nothing to configure, not the first option.
    QSignalSpy rebuilt(mixer, &Mixer::Mixers::groupsChanged);
    _fact("CA_AIRFRAME")->setRawValue(7);
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(mixer->groups()->count(), 0);
    QCOMPARE(mixer->title(), QString());
    QVERIFY(!actuators->isMultirotor());
    QVERIFY(GeometryImage::VehicleGeometryImageProvider::instance()->actuators().isEmpty());
}

// Control surfaces with a type parameter are named by their type (as the outputs offer
// them and the actuator test shows them); two of the same type are told apart by their
// functions.
void ActuatorsTest::controlSurfacesNamedByTheirType()
{
    QByteArray json = fixture();
    json.replace(R"({ "label": "Bad", "function": "posx", "value": [ 1, 2, 3 ] })",
                 R"({ "label": "Type", "name": "CA_ROTOR${i}_TL", "function": "type" })");
    json.replace(R"("201": { "label": "Servo 1",)", R"("202": { "label": "Servo 2" }, "201": { "label": "Servo 1",)");
    _giveFunctionChoices({ "0=Disabled", "101=Motor 1", "201=Servo 1", "202=Servo 2" });
    Actuators* actuators = _load(json);
    for (const char* name : { "CA_ROTOR0_TL", "CA_ROTOR1_TL" }) {
        _fact(name)->metaData()->setEnumInfo({ QStringLiteral("Left Aileron"), QStringLiteral("Right Aileron") }, { 1, 2 });
        _fact(name)->setRawValue(1);
    }
    _fact("CA_ROTOR1_TL")->setRawValue(2);
    _fact("CA_AIRFRAME")->setRawValue(1);
    Mixer::Mixers* mixer = actuators->mixer();
    QCOMPARE(mixer->groups()->count(), 2);
    QCOMPARE(mixer->getSpecificLabelForFunction(201), QStringLiteral("Left Aileron"));
    QCOMPARE(mixer->getSpecificLabelForFunction(202), QStringLiteral("Right Aileron"));
    // The motor has no type: its own label.
    QCOMPARE(mixer->getSpecificLabelForFunction(101), QStringLiteral("Pusher (Motor 1)"));

    // The outputs offer them so, and the test shows them so.
    _fact("PWM_FUNC1")->setRawValue(201);
    QVERIFY(_fact("PWM_FUNC1")->enumStrings().contains(QStringLiteral("Left Aileron")));
    auto* servo = qobject_cast<ActuatorTesting::Actuator*>(actuators->actuatorTest()->actuators()->get(0));
    QCOMPARE(servo->label(), QStringLiteral("Left Aileron"));

    // Both left ailerons.
    _fact("CA_ROTOR1_TL")->setRawValue(1);
    QCOMPARE(mixer->getSpecificLabelForFunction(201), QStringLiteral("Left Aileron (Servo 1)"));
    QCOMPARE(mixer->getSpecificLabelForFunction(202), QStringLiteral("Left Aileron (Servo 2)"));
    QTRY_VERIFY(_fact("PWM_FUNC1")->enumStrings().contains(QStringLiteral("Left Aileron (Servo 2)")));
    // The test's slider of the same output follows the new name.
    auto testLabel = [actuators]() {
        auto* actuator = qobject_cast<ActuatorTesting::Actuator*>(actuators->actuatorTest()->actuators()->get(0));
        return actuator ? actuator->label() : QString();
    };
    QTRY_COMPARE(testLabel(), QStringLiteral("Left Aileron (Servo 1)"));
}

// The control-surface sweep of a vehicle without surfaces in that sweep: it runs its
// steps, sends nothing and ends disarmed.
void ActuatorsTest::sweepWithoutItsActuators()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    _fact("PWM_FUNC1")->setRawValue(101);
    _sv->fake.clearReceived();
    _sv->vehicle->actuatorTest(false);
    QTest::qWait(6600);
    QCOMPARE(_tests().count(), 0);
    // Disarmed at the end: a slider does nothing.
    actuators->actuatorTest()->setChannelTo(0, 0.2f);
    QTest::qWait(200);
    QCOMPARE(_tests().count(), 0);
}

QList<FakeVehicle::ReceivedCommand> ActuatorsTest::_commands(int command) const
{
    QList<FakeVehicle::ReceivedCommand> found;
    for (const FakeVehicle::ReceivedCommand& c : _sv->fake.receivedCommands()) {
        if (c.command == command) {
            found << c;
        }
    }
    return found;
}

// The quadrotor with more actions on its PWM outputs: beep for motors, 3D mode for every
// function, a spin direction only while the outputs are off, and one kind this station
// does not know.
Actuators* ActuatorsTest::_loadWithActions()
{
    QByteArray json = fixture();
    json.replace(R"("supported-actions": { "beep": { "actuator-types": ["motor"] } })",
                 R"("supported-actions": { "beep": { "actuator-types": ["motor"] }, "3d-mode-on": {},
                    "set-spin-direction1": { "supported-if": "PWM_EN==0" }, "spin-faster": {} })");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Unknown 'supported-actions': \"spin-faster\"")));
    return _load(json);
}

void ActuatorsTest::_setFunctions(const QList<int>& functions)
{
    for (int i = 0; i < functions.count(); i++) {
        _fact(QByteArray("PWM_FUNC" + QByteArray::number(i + 1)).constData())->setRawValue(functions[i]);
    }
}

namespace {
QStringList actionTable(Actuators* actuators)
{
    QStringList table;
    for (int g = 0; g < actuators->actuatorActions()->count(); g++) {
        auto* group = qobject_cast<ActuatorActions::ActionGroup*>(actuators->actuatorActions()->get(g));
        QStringList labels;
        for (int a = 0; a < group->actions()->count(); a++) {
            labels << qobject_cast<ActuatorActions::Action*>(group->actions()->get(a))->label();
        }
        table << group->label() + ": " + labels.join(", ");
    }
    return table;
}

ActuatorActions::Action* actionOf(Actuators* actuators, int group, int index)
{
    auto* g = qobject_cast<ActuatorActions::ActionGroup*>(actuators->actuatorActions()->get(group));
    return qobject_cast<ActuatorActions::Action*>(g->actions()->get(index));
}
} // namespace

void ActuatorsTest::actionsFromTheOutputFunctions()
{
    Actuators* actuators = _loadWithActions();
    // Two channels on motor 1, one on motor 2, one on a servo.
    _setFunctions({ 101, 102, 101, 201 });
    QCOMPARE(actionTable(actuators), QStringList({ "3D mode: On: Motor 1, Motor 2, Servo 1", "Beep: Motor 1, Motor 2" }));

    // A condition that comes to hold brings its group; a function the table does not
    // label gets nothing.
    _fact("PWM_EN")->setRawValue(0);
    _fact("PWM_FUNC4")->setRawValue(300);
    QCOMPARE(actionTable(actuators),
             QStringList({ "3D mode: On: Motor 1, Motor 2", "Beep: Motor 1, Motor 2", "Set Spin Direction 1: Motor 1, Motor 2" }));

    // Rebuilds replace the actions instead of piling them up (an output's function
    // brings one, here one without actions; a rotor's position only moves it in the
    // picture).
    QSignalSpy rebuilt(actuators, &Actuators::actuatorActionsChanged);
    for (int i = 0; i < 20; i++) {
        _fact("PWM_FUNC4")->setRawValue(i % 2 ? 300 : 0);
    }
    QCOMPARE(rebuilt.count(), 20);
    QCOMPARE(actuators->findChildren<ActuatorActions::Action*>().count(), 6);
}

void ActuatorsTest::actionCommands()
{
    Actuators* actuators = _loadWithActions();
    _setFunctions({ 101, 102, 0, 0 });
    _sv->fake.clearReceived();

    // Beep motor 1, asked twice before the answer: one command.
    ActuatorActions::Action* beep1 = actionOf(actuators, 1, 0);
    ActuatorActions::Action* beep2 = actionOf(actuators, 1, 1);
    beep1->trigger();
    beep1->trigger();
    // Another action of the same vehicle waits while the first is unanswered.
    beep2->trigger();
    QTRY_COMPARE(_commands(MAV_CMD_CONFIGURE_ACTUATOR).count(), 1);
    const FakeVehicle::ReceivedCommand sent = _commands(MAV_CMD_CONFIGURE_ACTUATOR).first();
    QCOMPARE(sent.param1, 1.f);
    QCOMPARE(sent.param5, 1101.0);
    QTRY_VERIFY(!beep1->commandInProgress());
    beep2->trigger();
    QTRY_COMPARE(_commands(MAV_CMD_CONFIGURE_ACTUATOR).count(), 2);
    QCOMPARE(_commands(MAV_CMD_CONFIGURE_ACTUATOR).last().param5, 1102.0);
    QTRY_VERIFY(!beep2->commandInProgress());
    QCOMPARE(_sv->host.appMessages.count(QStringLiteral("Actuator action command failed")), 0);

    // A refusal is told, also when the list was rebuilt while the answer was on its way.
    FakeVehicle::CommandRule denied;
    denied.result = MAV_RESULT_DENIED;
    _sv->fake.setCommandRule(MAV_CMD_CONFIGURE_ACTUATOR, denied);
    QPointer<ActuatorActions::Action> mode = actionOf(actuators, 0, 1);
    mode->trigger();
    QSignalSpy rebuilt(actuators, &Actuators::actuatorActionsChanged);
    _fact("PWM_FUNC4")->setRawValue(300);
    QCOMPARE(rebuilt.count(), 1);
    QVERIFY(mode);
    QTRY_COMPARE(_sv->host.appMessages.count(QStringLiteral("Actuator action command failed")), 1);
    QCOMPARE(_commands(MAV_CMD_CONFIGURE_ACTUATOR).last().param1, 2.f);
    QTRY_VERIFY(!mode);
    // After the refusal a new trigger goes out again.
    actionOf(actuators, 0, 1)->trigger();
    QTRY_COMPARE(_sv->host.appMessages.count(QStringLiteral("Actuator action command failed")), 2);

    // A vehicle that never answers: once the queue gives up the action is free again,
    // and nothing is told.
    FakeVehicle::CommandRule silent;
    silent.neverAnswer = true;
    _sv->fake.setCommandRule(MAV_CMD_CONFIGURE_ACTUATOR, silent);
    ActuatorActions::Action* unanswered = actionOf(actuators, 1, 0);
    const int messages = _sv->host.appMessages.count();
    const int sentBefore = _commands(MAV_CMD_CONFIGURE_ACTUATOR).count();
    unanswered->trigger();
    QVERIFY(unanswered->commandInProgress());
    QTRY_VERIFY_WITH_TIMEOUT(!unanswered->commandInProgress(), 30000);
    QVERIFY(_commands(MAV_CMD_CONFIGURE_ACTUATOR).count() > sentBefore);
    QCOMPARE(_sv->host.appMessages.count(), messages);
    const int afterGivingUp = _commands(MAV_CMD_CONFIGURE_ACTUATOR).count();
    unanswered->trigger();
    QTRY_VERIFY(_commands(MAV_CMD_CONFIGURE_ACTUATOR).count() > afterGivingUp);
}

void ActuatorsTest::actionsFromALaterSubgroup()
{
    // The PWM outputs split in two: outputs 1 and 2 offer no actions, 3 and 4 offer beep.
    QJsonObject root = QJsonDocument::fromJson(fixture()).object();
    QJsonArray outputs = root.value(QStringLiteral("outputs_v1")).toArray();
    QJsonObject pwm = outputs.at(0).toObject();
    QJsonObject withActions = pwm.value(QStringLiteral("subgroups")).toArray().at(0).toObject();
    const QJsonArray channels = withActions.value(QStringLiteral("channels")).toArray();
    QVERIFY(channels.count() == 4 && withActions.contains(QStringLiteral("supported-actions")));
    QJsonObject without = withActions;
    without.remove(QStringLiteral("supported-actions"));
    without.insert(QStringLiteral("channels"), QJsonArray({ channels.at(0), channels.at(1) }));
    withActions.insert(QStringLiteral("label"), QStringLiteral("Tail"));
    withActions.insert(QStringLiteral("channels"), QJsonArray({ channels.at(2), channels.at(3) }));
    pwm.insert(QStringLiteral("subgroups"), QJsonArray({ without, withActions }));
    outputs.replace(0, pwm);
    root.insert(QStringLiteral("outputs_v1"), outputs);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(QJsonDocument(root).toJson());
    QVERIFY(actuators);

    // Motor 1 is first met on output 1, which offers nothing, and gets its beep from
    // output 3; motor 2 is only on output 2 and gets none.
    _setFunctions({ 101, 102, 101, 0 });
    QCOMPARE(actionTable(actuators), QStringList({ "Beep: Motor 1" }));
}

void ActuatorsTest::motorAssignmentPlan_data()
{
    QTest::addColumn<QList<int>>("functions");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    QTest::newRow("none assigned") << QList<int>({ 0, 0, 0, 0 }) << true
                                   << "all motors will be assigned to the first 4 channels of the selected output (PWM Outputs)";
    QTest::newRow("all assigned") << QList<int>({ 104, 103, 102, 101 }) << true << "Do you wish to proceed?";
    QTest::newRow("some assigned") << QList<int>({ 101, 0, 103, 0 }) << false << "Not all motors are assigned yet.";
}

void ActuatorsTest::motorAssignmentPlan()
{
    QFETCH(QList<int>, functions);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    _setFunctions(functions);
    QVERIFY(actuators->motorAssignmentEnabled());
    QSignalSpy message(actuators, &Actuators::motorAssignmentMessageChanged);
    QCOMPARE(actuators->initMotorAssignment(), accepted);
    QCOMPARE(message.count(), 1);
    QVERIFY2(actuators->motorAssignmentMessage().contains(text), qPrintable(actuators->motorAssignmentMessage()));
    QCOMPARE(actuators->motorAssignmentMessage().contains(QStringLiteral("No motors are assigned yet")), functions.count(0) == 4);
    QVERIFY(!actuators->motorAssignmentActive());
}

void ActuatorsTest::motorAssignmentRenumbersTheMotors()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    _setFunctions({ 101, 102, 103, 104 });
    _sv->fake.clearReceived();
    QVERIFY(actuators->initMotorAssignment());
    actuators->startMotorAssignment();
    QVERIFY(actuators->motorAssignmentActive());
    // Every motor of the picture is highlighted until it is picked.
    for (const ActuatorGeometry& g : GeometryImage::VehicleGeometryImageProvider::instance()->actuators()) {
        QVERIFY(g.type != ActuatorGeometry::Type::Motor || g.highlight);
    }

    // The user sees motors 2, 0, 3 and 1 of the geometry turn, one after the other.
    const QList<int> clicked = { 2, 0, 3, 1 };
    for (int k = 0; k < clicked.count(); k++) {
        QTRY_COMPARE_WITH_TIMEOUT(_tests().count(), k + 1, 3000);
        const FakeVehicle::ReceivedCommand spin = _tests().last();
        QCOMPARE(spin.param5, 1101.0 + k);
        QCOMPARE(spin.param1, 0.15f);
        QCOMPARE(spin.param2, 0.5f);
        QTRY_VERIFY(!actuators->motorAssignment()->commandInProgress());
        actuators->motorAssignment()->selectMotor(clicked[k]);
    }
    QVERIFY(!actuators->motorAssignmentActive());
    QCOMPARE(_fact("PWM_FUNC1")->rawValue().toInt(), 103);
    QCOMPARE(_fact("PWM_FUNC2")->rawValue().toInt(), 101);
    QCOMPARE(_fact("PWM_FUNC3")->rawValue().toInt(), 104);
    QCOMPARE(_fact("PWM_FUNC4")->rawValue().toInt(), 102);
}

void ActuatorsTest::motorAssignmentRefusals()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(fixture());
    _setFunctions({ 101, 102, 103, 104 });

    QTest::ignoreMessage(QtWarningMsg, "Invalid state");
    actuators->startMotorAssignment();
    QVERIFY(!actuators->motorAssignmentActive());
    actuators->imageClicked(10, 10);   // not running: only traced
    actuators->motorAssignment()->selectMotor(0);
    QCOMPARE(_fact("PWM_FUNC1")->rawValue().toInt(), 101);

    QVERIFY(actuators->initMotorAssignment());
    actuators->startMotorAssignment();
    // While the motors are being identified, a new plan is refused.
    QTest::ignoreMessage(QtWarningMsg, "Already init/running");
    QVERIFY(!actuators->initMotorAssignment());
    QVERIFY(actuators->motorAssignmentActive());

    // The vehicle refuses the spin: the identification stops and the highlighting goes.
    FakeVehicle::CommandRule denied;
    denied.result = MAV_RESULT_DENIED;
    _sv->fake.setCommandRule(MAV_CMD_ACTUATOR_TEST, denied);
    QTRY_COMPARE_WITH_TIMEOUT(_sv->host.appMessages.count(QStringLiteral("Actuator test command failed")), 1, 3000);
    QVERIFY(!actuators->motorAssignmentActive());
    for (const ActuatorGeometry& g : GeometryImage::VehicleGeometryImageProvider::instance()->actuators()) {
        QVERIFY(!g.highlight);
    }
    QCOMPARE(_fact("PWM_FUNC1")->rawValue().toInt(), 101);
}

namespace {
Mixer::ChannelConfigInstance* mixerValue(Actuators* actuators, int channel, const QString& label)
{
    auto* group = qobject_cast<Mixer::MixerConfigGroup*>(actuators->mixer()->groups()->get(0));
    auto* c = qobject_cast<Mixer::MixerChannel*>(group->channels()->get(channel));
    for (int i = 0; i < c->configInstances()->count(); i++) {
        auto* instance = qobject_cast<Mixer::ChannelConfigInstance*>(c->configInstances()->get(i));
        if (instance->label() == label) {
            return instance;
        }
    }
    return nullptr;
}
} // namespace

// The rotors' tilt setting rules their X position: tilt 1 bounds it to 0..0.2 with 0.1 as
// its default and locks it, tilt 2 hides it, any other tilt leaves it alone.
void ActuatorsTest::geometryRule()
{
    QByteArray json = fixture();
    json.replace(R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },)",
                 R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx", "identifier": "px" },
                    { "label": "Tilt", "name": "CA_ROTOR${i}_TL", "identifier": "tilt" },)");
    json.replace(R"("config": [)", R"("rules": [ { "select-identifier": "tilt", "apply-identifiers": ["px"],
                     "items": { "1": [ { "min": 0, "max": 0.2, "default": 0.1, "disabled": true } ], "2": [ { "hidden": true } ] } } ],
                   "config": [)");
    _fact("CA_ROTOR0_TL")->setRawValue(1);  // set before the model: shown as it is, not written
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(json);
    QVERIFY(actuators->mixer()->groups()->count() > 0);
    QVERIFY(mixerValue(actuators, 0, QStringLiteral("Tilt")));
    QCOMPARE(_fact("CA_ROTOR0_PX")->rawValue().toFloat(), 0.25f);
    QVERIFY(!mixerValue(actuators, 0, QStringLiteral("Position X"))->enabled());
    QVERIFY(mixerValue(actuators, 1, QStringLiteral("Position X"))->enabled());

    // A change of the tilt brings its default and its bounds; others' rotors stay.
    _fact("CA_ROTOR1_TL")->setRawValue(1);
    QCOMPARE(_fact("CA_ROTOR1_PX")->rawValue().toFloat(), 0.1f);
    QCOMPARE(_fact("CA_ROTOR2_PX")->rawValue().toFloat(), 0.25f);
    QVERIFY(!mixerValue(actuators, 1, QStringLiteral("Position X"))->enabled());
    _fact("CA_ROTOR1_PX")->setRawValue(0.5);
    QCOMPARE(_fact("CA_ROTOR1_PX")->rawValue().toFloat(), 0.2f);
    _fact("CA_ROTOR0_PX")->setRawValue(-1.0);
    QCOMPARE(_fact("CA_ROTOR0_PX")->rawValue().toFloat(), 0.0f);

    _fact("CA_ROTOR1_TL")->setRawValue(2);
    QVERIFY(!mixerValue(actuators, 1, QStringLiteral("Position X"))->visible());
    QCOMPARE(_fact("CA_ROTOR1_PX")->rawValue().toFloat(), 0.2f);
    _fact("CA_ROTOR1_TL")->setRawValue(0);
    QVERIFY(mixerValue(actuators, 1, QStringLiteral("Position X"))->visible());
    QVERIFY(mixerValue(actuators, 1, QStringLiteral("Position X"))->enabled());
    _fact("CA_ROTOR1_PX")->setRawValue(0.5);
    QCOMPARE(_fact("CA_ROTOR1_PX")->rawValue().toFloat(), 0.5f);
}

namespace {
// The metadata with the rotors' thrust axes (and, when asked, a tilt setting that hides
// the X component at tilt 2).
QByteArray withAxes(QByteArray json, const QByteArray& axes, bool tiltRule)
{
    json.replace(R"({ "label": "Direction CCW",)", axes + R"({ "label": "Direction CCW",)");
    if (tiltRule) {
        json.replace(R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },)",
                     R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },
                        { "label": "Tilt", "name": "CA_ROTOR${i}_TL", "identifier": "tilt" },)");
        json.replace(R"("config": [)", R"("rules": [ { "select-identifier": "tilt", "apply-identifiers": ["ax"],
                         "items": { "2": [ { "hidden": true, "disabled": true } ] } } ],
                       "config": [)");
    }
    return json;
}

const QByteArray kAllAxes = R"({ "label": "Axis X", "name": "CA_ROTOR${i}_AX", "function": "axisx", "identifier": "ax" },
                                { "label": "Axis Y", "name": "CA_ROTOR${i}_AY", "function": "axisy" },
                                { "label": "Axis Z", "name": "CA_ROTOR${i}_AZ", "function": "axisz" },)";

QStringList columnLabels(Mixer::MixerConfigGroup* group)
{
    QStringList labels;
    for (int i = 0; i < group->channelConfigs()->count(); i++) {
        labels << qobject_cast<Mixer::ChannelConfig*>(group->channelConfigs()->get(i))->label();
    }
    return labels;
}

Mixer::ChannelConfig* column(Mixer::MixerConfigGroup* group, const QString& label)
{
    for (int i = 0; i < group->channelConfigs()->count(); i++) {
        auto* config = qobject_cast<Mixer::ChannelConfig*>(group->channelConfigs()->get(i));
        if (config->label() == label) {
            return config;
        }
    }
    return nullptr;
}
} // namespace

// The direction column in front of the three axis columns: it names the direction the
// axis values form, writes a chosen direction's unit vector, and the axis cells (and
// their columns) are shown only where the direction is "Custom".
void ActuatorsTest::thrustAxisDirection()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(withAxes(fixture(), kAllAxes, true));
    QVERIFY(actuators && actuators->mixer()->groups()->count() > 0);
    auto* group = qobject_cast<Mixer::MixerConfigGroup*>(actuators->mixer()->groups()->get(0));
    const QStringList labels = columnLabels(group);
    QCOMPARE(labels.indexOf(QStringLiteral("Axis")) + 1, labels.indexOf(QStringLiteral("Axis X")));
    QCOMPARE(group->columnLabels(), labels);
    // Every channel has one cell per column.
    for (int c = 0; c < group->channels()->count(); c++) {
        QCOMPARE(qobject_cast<Mixer::MixerChannel*>(group->channels()->get(c))->configInstances()->count(), labels.count());
    }

    auto direction = [actuators](int rotor) { return mixerValue(actuators, rotor, QStringLiteral("Axis"))->fact(); };
    auto axisCell = [actuators](int rotor, const char* label) { return mixerValue(actuators, rotor, QString::fromLatin1(label)); };
    QVERIFY(direction(0));
    QCOMPARE(direction(0)->enumStringValue(), QStringLiteral("Upwards"));
    QVERIFY(!axisCell(0, "Axis X")->visible() && !axisCell(0, "Axis Z")->visible());
    QCOMPARE(direction(2)->enumStringValue(), QStringLiteral("Custom"));
    QVERIFY(axisCell(2, "Axis X")->visible() && axisCell(2, "Axis Y")->visible());
    Mixer::ChannelConfig* axisX = column(group, QStringLiteral("Axis X"));
    QVERIFY(axisX->visible());

    // Rightwards for rotor 2: its unit vector goes to the vehicle, the cells go, and with
    // every rotor's direction known the axis columns go as well.
    _sv->server.clearRecords();
    QSignalSpy columnChanged(axisX, &Mixer::ChannelConfig::visibleChanged);
    direction(2)->setEnumStringValue(QStringLiteral("Rightwards"));
    QCOMPARE(_fact("CA_ROTOR2_AX")->rawValue().toFloat(), 0.f);
    QCOMPARE(_fact("CA_ROTOR2_AY")->rawValue().toFloat(), 1.f);
    QCOMPARE(_fact("CA_ROTOR2_AZ")->rawValue().toFloat(), 0.f);
    QTRY_COMPARE(_sv->server.value(1, QStringLiteral("CA_ROTOR2_AY")).toFloat(), 1.f);
    QTRY_COMPARE(_sv->server.value(1, QStringLiteral("CA_ROTOR2_AZ")).toFloat(), 0.f);
    QVERIFY(!axisCell(2, "Axis X")->visible());
    QVERIFY(!axisX->visible());
    QCOMPARE(columnChanged.count(), 1);
    QVERIFY(column(group, QStringLiteral("Axis"))->visible());

    // Custom again: nothing written, the cells show the last values.
    _sv->server.clearRecords();
    direction(2)->setRawValue(0u);
    QVERIFY(axisCell(2, "Axis Y")->visible());
    QVERIFY(axisX->visible());
    QTest::qWait(300);
    QCOMPARE(_sv->server.setCount(QStringLiteral("CA_ROTOR2_AY")), 0);
    QCOMPARE(_fact("CA_ROTOR2_AY")->rawValue().toFloat(), 1.f);

    // Editing a Custom rotor's axis into a principal direction names it, and the cells
    // being edited stay in view.
    _fact("CA_ROTOR2_AY")->setRawValue(0.f);
    QCOMPARE(direction(2)->enumStringValue(), QStringLiteral("Custom"));
    _fact("CA_ROTOR2_AX")->setRawValue(1.f);
    QCOMPARE(direction(2)->enumStringValue(), QStringLiteral("Forwards"));
    QVERIFY(axisCell(2, "Axis X")->visible() && axisCell(2, "Axis Z")->visible());

    // A direction beyond the table stands for no axis at all.
    direction(1)->setRawValue(9u);
    QCOMPARE(_fact("CA_ROTOR1_AX")->rawValue().toFloat(), 0.f);
    QCOMPARE(_fact("CA_ROTOR1_AY")->rawValue().toFloat(), 0.f);
    QCOMPARE(_fact("CA_ROTOR1_AZ")->rawValue().toFloat(), 0.f);

    // The tilt rule that hides and locks the X component does so to the direction too.
    Mixer::ChannelConfigInstance* selector = mixerValue(actuators, 3, QStringLiteral("Axis"));
    QVERIFY(selector->visible() && selector->enabled());
    _fact("CA_ROTOR3_TL")->setRawValue(2);
    QVERIFY(!selector->visible());
    QVERIFY(!selector->enabled());
    _fact("CA_ROTOR3_TL")->setRawValue(0);
    QVERIFY(selector->visible() && selector->enabled());
}

void ActuatorsTest::axisDirectionNeedsAllThreeAxes_data()
{
    QTest::addColumn<QByteArray>("axes");
    QTest::addColumn<bool>("directionColumn");
    QTest::addColumn<bool>("directionFact");

    QTest::newRow("three axes") << kAllAxes << true << true;
    QTest::newRow("two axes")   << QByteArray(R"({ "label": "Axis X", "name": "CA_ROTOR${i}_AX", "function": "axisx" },
                                                 { "label": "Axis Y", "name": "CA_ROTOR${i}_AY", "function": "axisy" },)")
                                << false << false;
    // The vehicle lacks the Z parameter: the direction cell has nothing to stand for,
    // and the axis cells keep their place and visibility.
    QTest::newRow("one axis parameter missing")
        << QByteArray(R"({ "label": "Axis X", "name": "CA_ROTOR${i}_AX", "function": "axisx" },
                         { "label": "Axis Y", "name": "CA_ROTOR${i}_AY", "function": "axisy" },
                         { "label": "Axis Z", "name": "CA_ROTOR${i}_AZZ", "function": "axisz" },)")
        << true << false;
}

void ActuatorsTest::axisDirectionNeedsAllThreeAxes()
{
    QFETCH(QByteArray, axes);
    QFETCH(bool, directionColumn);
    QFETCH(bool, directionFact);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(withAxes(fixture(), axes, false));
    QVERIFY(actuators && actuators->mixer()->groups()->count() > 0);
    auto* group = qobject_cast<Mixer::MixerConfigGroup*>(actuators->mixer()->groups()->get(0));
    QCOMPARE(columnLabels(group).contains(QStringLiteral("Axis")), directionColumn);
    if (directionColumn) {
        Mixer::ChannelConfigInstance* selector = mixerValue(actuators, 0, QStringLiteral("Axis"));
        QCOMPARE(selector->fact() != nullptr, directionFact);
        QCOMPARE(mixerValue(actuators, 0, QStringLiteral("Axis X"))->visible(), !directionFact);
    }
    // Rotor 0's axis cells are in their columns, with or without a parameter behind them.
    const int xColumn = columnLabels(group).indexOf(QStringLiteral("Axis X"));
    auto* rotor = qobject_cast<Mixer::MixerChannel*>(group->channels()->get(0));
    QCOMPARE(qobject_cast<Mixer::ChannelConfigInstance*>(rotor->configInstances()->get(xColumn))->label(), QStringLiteral("Axis X"));
    QCOMPARE(rotor->configInstances()->count(), columnLabels(group).count());
}

namespace {
// The fixture with the rotor group's position values replaced by `positions` and its
// actuator type by `type`.
QByteArray withRotorPositions(QByteArray json, const QByteArray& positions, const QByteArray& type = "motor")
{
    const int from = json.indexOf(R"({ "label": "Position X")");
    const int to = json.indexOf(R"({ "label": "Direction CCW")");
    json.replace(from, to - from, positions);
    json.replace(R"("actuator-type": "motor",
            "group-label": "Rotors",)", R"("actuator-type": ")" + type + R"(",
            "group-label": "Rotors",)");
    return json;
}

Mixer::MixerChannel* mixerChannel(Mixer::Mixers* mixer, int group, int channel)
{
    auto* g = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(group));
    return g ? qobject_cast<Mixer::MixerChannel*>(g->channels()->get(channel)) : nullptr;
}
} // namespace

void ActuatorsTest::actuatorTypeMissingFromTheTypes_data()
{
    QTest::addColumn<QByteArray>("itemLabels");     // the rotor group's item labels, if any
    QTest::newRow("no item labels") << QByteArray();
    QTest::newRow("item labels") << QByteArray(R"("item-label-prefix": "Rotor ${i}",)");
}

// A group whose actuator type the metadata does not describe: its actuators have no
// output function (0) and no label, take no columns of a type and have no place in the
// picture, and they need no output; a later group of a known type counts from the
// start of its own type.
void ActuatorsTest::actuatorTypeMissingFromTheTypes()
{
    QFETCH(QByteArray, itemLabels);

    QByteArray json = withRotorPositions(fixture(), R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },
        { "label": "Position Y", "name": "CA_ROTOR${i}_PY", "function": "posy" },
        { "label": "Position Z", "name": "CA_ROTOR${i}_PZ", "function": "posz" },)", "rotor");
    json.replace(R"("group-label": "Rotors",)", R"("group-label": "Rotors", )" + itemLabels);
    // A pusher motor after the rotors, required too.
    json.replace(R"("show-as": "true-if-positive" }
            ]
          })", R"("show-as": "true-if-positive" }
            ]
          },
          { "actuator-type": "motor", "count": 1, "required": true, "item-label-prefix": ["Pusher"],
            "per-item-parameters": [ { "label": "X", "function": "posx", "value": [ -0.5 ] }, { "label": "Y", "function": "posy", "value": [ 0 ] },
                                     { "label": "Z", "function": "posz", "value": [ 0.1 ] } ] })");
    QVERIFY(json.contains(R"("actuator-type": "rotor")"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(json);
    Mixer::Mixers* mixer = actuators->mixer();
    QCOMPARE(mixer->groups()->count(), 2);
    auto* rotors = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0));
    QCOMPARE(rotors->channels()->count(), 4);
    for (int i = 0; i < 4; i++) {
        Mixer::MixerChannel* rotor = mixerChannel(mixer, 0, i);
        QCOMPARE(rotor->actuatorFunction(), 0);
        QCOMPARE(rotor->label(), QString());
        ActuatorGeometry geometry;
        QVERIFY(!rotor->getGeometry(mixer->actuatorTypes(), rotors->group(), geometry));
    }
    // No columns of a type: the group's own only.
    QCOMPARE(rotors->columnLabels(), (QStringList { "Position X", "Position Y", "Position Z", "Direction CCW" }));
    // The pusher is the first motor.
    Mixer::MixerChannel* pusher = mixerChannel(mixer, 1, 0);
    QCOMPARE(pusher->actuatorFunction(), 101);
    QCOMPARE(pusher->label(), QStringLiteral("Pusher (Motor 1)"));
    QCOMPARE(pusher->actuatorTypeIndex(), 0);
    const QList<ActuatorGeometry> geometry = GeometryImage::VehicleGeometryImageProvider::instance()->actuators();
    QCOMPARE(geometry.count(), 1);
    QCOMPARE(geometry[0].index, 0);
    QCOMPARE(geometry[0].position.x, -0.5f);

    // Only the pusher needs an output: once it has one, nothing is left to assign.
    QCOMPARE(mixer->getFunctions(true), QSet<int> { 101 });
    QCOMPARE(mixer->getFunctions(false), QSet<int> { 101 });
    QVERIFY(actuators->hasUnsetRequiredFunctions());
    _fact("PWM_FUNC1")->setRawValue(101);
    QVERIFY(!actuators->hasUnsetRequiredFunctions());
    // The outputs offer no label taken from the functions 1, 2, 3 ...
    QCOMPARE(mixer->getSpecificLabelForFunction(1), QString());
    QCOMPARE(mixer->getSpecificLabelForFunction(0), QStringLiteral("Disabled"));
    QCOMPARE(mixer->getActuatorTestTypeForFunction(0), ActuatorTesting::ActuatorTestType::NoTest);
}

void ActuatorsTest::channelGeometry_data()
{
    QTest::addColumn<QByteArray>("positions");  // the rotor group's position values
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("placed");
    QTest::addColumn<float>("x");               // rotor 0's position when placed
    QTest::addColumn<float>("y");
    QTest::addColumn<float>("z");

    const QByteArray px = R"({ "label": "Position X", "name": "CA_ROTOR${i}_PX", "function": "posx" },)";
    const QByteArray py = R"({ "label": "Position Y", "name": "CA_ROTOR${i}_PY", "function": "posy" },)";
    const QByteArray pz = R"({ "label": "Position Z", "name": "CA_ROTOR${i}_PZ", "function": "posz" },)";
    QTest::newRow("three parameters") << px + py + pz << QByteArray("motor") << true << 0.25f << 0.25f << -0.05f;
    QTest::newRow("x and y alone") << px + py << QByteArray("motor") << false << 0.f << 0.f << 0.f;
    QTest::newRow("z parameter the vehicle lacks")
        << px + py + R"({ "label": "Position Z", "name": "CA_ROTOR${i}_HZ", "function": "posz" },)" << QByteArray("motor")
        << false << 0.f << 0.f << 0.f;
    QTest::newRow("fixed values") << QByteArray(R"({ "label": "X", "function": "posx", "value": [ 0.1 ] },
                                                   { "label": "Y", "function": "posy", "value": [ 0.2 ] },
                                                   { "label": "Z", "function": "posz", "value": [ 0.3 ] },)")
                                  << QByteArray("motor") << true << 0.1f << 0.2f << 0.3f;
    QTest::newRow("parameters and a fixed z")
        << px + py + R"({ "label": "Z", "function": "posz", "value": [ -0.2 ] },)" << QByteArray("motor") << true << 0.25f << 0.25f
        << -0.2f;
    QTest::newRow("a position given twice") << px + py + pz + pz << QByteArray("motor") << false << 0.f << 0.f << 0.f;
    QTest::newRow("no positions") << QByteArray() << QByteArray("motor") << false << 0.f << 0.f << 0.f;
    QTest::newRow("actuator type not described") << px + py + pz << QByteArray("rotor") << false << 0.f << 0.f << 0.f;
}

// An actuator has a place in the picture when its type is described and exactly three
// position values are read from values it has: parameters of the vehicle or fixed values.
void ActuatorsTest::channelGeometry()
{
    QFETCH(QByteArray, positions);
    QFETCH(QByteArray, type);
    QFETCH(bool, placed);
    QFETCH(float, x);
    QFETCH(float, y);
    QFETCH(float, z);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Invalid mixer param config")));
    Actuators* actuators = _load(withRotorPositions(fixture(), positions, type));
    Mixer::Mixers* mixer = actuators->mixer();
    QVERIFY(mixer->groups()->count() > 0);
    auto* rotors = qobject_cast<Mixer::MixerConfigGroup*>(mixer->groups()->get(0));
    QCOMPARE(rotors->group().actuatorType, QString::fromLatin1(type));
    QCOMPARE(rotors->channels()->count(), 4);
    ActuatorGeometry geometry;
    QCOMPARE(mixerChannel(mixer, 0, 0)->getGeometry(mixer->actuatorTypes(), rotors->group(), geometry), placed);
    QCOMPARE(GeometryImage::VehicleGeometryImageProvider::instance()->actuators().count(), placed ? 4 : 0);
    if (placed) {
        QCOMPARE(geometry.type, ActuatorGeometry::Type::Motor);
        QCOMPARE(geometry.index, 0);
        QCOMPARE(geometry.labelIndexOffset, 1);
        QCOMPARE(geometry.position.x, x);
        QCOMPARE(geometry.position.y, y);
        QCOMPARE(geometry.position.z, z);
        QCOMPARE(geometry.spinDirection, ActuatorGeometry::SpinDirection::CounterClockWise);
        ActuatorGeometry third;
        QVERIFY(mixerChannel(mixer, 0, 2)->getGeometry(mixer->actuatorTypes(), rotors->group(), third));
        QCOMPARE(third.index, 2);
        QCOMPARE(third.spinDirection, ActuatorGeometry::SpinDirection::ClockWise);
    }
}

QTEST_MAIN(ActuatorsTest)
#include "tst_Actuators.moc"
