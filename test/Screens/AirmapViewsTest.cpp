// The airspace panel's QML module (Orvane.Airmap) as the program loads it, from its
// resources through the engine's import path, with the airspace framework's types
// registered by the airspace manager: every view loads without a warning; the panel
// against the build's own manager (no advisory, weather or rule-set service: nothing to
// show, no flight button) and against a manager whose providers have data (advisories in
// their colours, rule sets chosen, the permit's flight button, the flight brief and the
// flight details writing the plan, the rule questions writing their answers).

#include "ScreensTestSupport.h"

#include "AirspaceAdvisoryProvider.h"
#include "AirspaceFlightPlanProvider.h"
#include "AirspaceManager.h"
#include "AirspaceRulesetsProvider.h"
#include "AirspaceWeatherInfoProvider.h"
#include "TarvexonAirspaceManager.h"
#include "UnitsSettings.h"

#include <QScopeGuard>

namespace {

// Getters read the two public fields at call time, so a test sets up a report by writing them.
// Writing a field emits nothing: a view that is already bound learns of it only when the test
// emits weatherChanged() itself. The region of interest is ignored.
class WeatherFixture : public AirspaceWeatherInfoProvider
{
public:
    using AirspaceWeatherInfoProvider::AirspaceWeatherInfoProvider;
    bool valid() override { return isValid; }
    QString condition() override { return QStringLiteral("Clear"); }
    QString icon() override { return QString(); }
    quint32 windHeading() override { return 270; }
    float windSpeed() override { return 3.0f; }
    quint32 windGusting() override { return 5; }
    float temperature() override { return celsius; }
    float humidity() override { return 40.0f; }
    float visibility() override { return 10000.0f; }
    float precipitation() override { return 0.0f; }
    void setROI(const OrvGeoBoundingCube&, bool) override {}

    bool isValid = true;
    float celsius = 20.0f;
};

// One fixed advisory: the name doubles as the id, the place and radius are the same for every
// instance, and nothing can change after construction. The parent given to the constructor owns
// it.
class AdvisoryFixture : public AirspaceAdvisory
{
public:
    AdvisoryFixture(const QString& name, AdvisoryType type, AirspaceAdvisoryProvider::AdvisoryColor colour, QObject* parent)
        : AirspaceAdvisory(parent), _name(name), _type(type), _colour(colour) {}
    QString id() override { return _name; }
    QString name() override { return _name; }
    AdvisoryType type() override { return _type; }
    QGeoCoordinate coordinates() override { return QGeoCoordinate(47.4, 8.55); }
    double radius() override { return 500.0; }
    AirspaceAdvisoryProvider::AdvisoryColor color() override { return _colour; }

private:
    QString _name;
    AdvisoryType _type;
    AirspaceAdvisoryProvider::AdvisoryColor _colour;
};

// The overall colour is a field of its own and is not worked out from the advisories in the list.
// As with the weather, changing isValid or colour is silent, so advisoryChanged() has to be
// emitted by the test afterwards.
class AdvisoriesFixture : public AirspaceAdvisoryProvider
{
public:
    using AirspaceAdvisoryProvider::AirspaceAdvisoryProvider;
    bool valid() override { return isValid; }
    AdvisoryColor airspaceColor() override { return colour; }
    QmlObjectListModel* advisories() override { return &list; }
    void setROI(const OrvGeoBoundingCube&, bool) override {}

    bool isValid = true;
    AdvisoryColor colour = Orange;
    QmlObjectListModel list;
};

// A rule set knows nothing of its neighbours: selecting a Pickone set here does not clear another
// one. Any such exclusion would have to come from the view or from the provider.
class RuleSetFixture : public AirspaceRuleSet
{
public:
    RuleSetFixture(const QString& name, SelectionType type, bool selected, QObject* parent)
        : AirspaceRuleSet(parent), _name(name), _type(type), _selected(selected) {}
    QString id() override { return _name; }
    QString description() override { return QString(); }
    bool isDefault() override { return false; }
    QString name() override { return _name; }
    QString shortName() override { return _name; }
    SelectionType selectionType() override { return _type; }
    bool selected() override { return _selected; }
    // Emits on every call, even when the value stays the same. This signal is what lets the
    // selection text in the panel follow a click, through the relay made in
    // RuleSetsFixture::add().
    void setSelected(bool selected) override
    {
        _selected = selected;
        emit selectedChanged();
    }
    QmlObjectListModel* rules() override { return &_rules; }

private:
    QString _name;
    SelectionType _type;
    bool _selected;
    QmlObjectListModel _rules;
};

class RuleSetsFixture : public AirspaceRulesetsProvider
{
public:
    using AirspaceRulesetsProvider::AirspaceRulesetsProvider;
    // Rule sets must enter through here and not by appending to the list directly. The
    // signal-to-signal connection turns a change of one set into a change of the provider's
    // selectedRuleSets text; without it that text would go stale in the panel.
    void add(RuleSetFixture* set)
    {
        connect(set, &AirspaceRuleSet::selectedChanged, this, &AirspaceRulesetsProvider::selectedRuleSetsChanged);
        list.append(set);
    }
    bool valid() override { return true; }
    QmlObjectListModel* ruleSets() override { return &list; }
    // Built afresh on each call, in list order and not in order of selection: with A and B
    // selected it gives "Rule set A, Rule set B", with nothing selected an empty string. The
    // entries are used without a null check, so the list may hold rule sets only.
    QString selectedRuleSets() override
    {
        QStringList names;
        for (int i = 0; i < list.count(); ++i) {
            auto* set = list.value<AirspaceRuleSet*>(i);
            if (set->selected()) {
                names << set->name();
            }
        }
        return names.join(QStringLiteral(", "));
    }
    void setROI(const OrvGeoBoundingCube&, bool) override {}

    QmlObjectListModel list;
};

// The status is Conflicting for every rule, also for one placed in the list of followed rules. The
// group a rule is shown under therefore comes from the plan's list that holds it, not from its
// status. The text may be empty, which is a case the brief has to handle.
class RuleFixture : public AirspaceRule
{
public:
    RuleFixture(const QString& text, QObject* parent) : AirspaceRule(parent), _text(text) {}
    Status status() override { return Conflicting; }
    QString shortText() override { return _text; }
    QString description() override { return _text; }
    QmlObjectListModel* features() override { return &_features; }

private:
    QString _text;
    QmlObjectListModel _features;
};

// Stands for one question of a rule. Its value starts as an invalid QVariant, meaning no answer
// yet, and type and unit are fixed at construction because the view chooses its input control and
// unit label from them.
class FeatureFixture : public AirspaceRuleFeature
{
public:
    FeatureFixture(Type type, Unit unit, QObject* parent) : AirspaceRuleFeature(parent), _type(type), _unit(unit) {}
    quint32 id() override { return 7; }
    Type type() override { return _type; }
    Unit unit() override { return _unit; }
    Measurement measurement() override { return UnknownMeasurement; }
    QString name() override { return QStringLiteral("question"); }
    QString description() override { return QStringLiteral("How much?"); }
    QVariant value() override { return _value; }
    // Counts each call without comparing old and new value, so a test can tell one write from a
    // write per keystroke.
    void setValue(const QVariant value) override
    {
        _value = value;
        ++writes;
        emit valueChanged();
    }

    int writes = 0;

private:
    Type _type;
    Unit _unit;
    QVariant _value;
};

// The status is set once at construction and has no setter, so a test picks it before the view is
// made.
class AuthorizationFixture : public AirspaceFlightAuthorization
{
public:
    AuthorizationFixture(AuthorizationStatus status, QObject* parent) : AirspaceFlightAuthorization(parent), _status(status) {}
    QString name() override { return QStringLiteral("Tower"); }
    QString id() override { return QStringLiteral("a1"); }
    AuthorizationStatus status() override { return _status; }
    QString message() override { return QString(); }

private:
    AuthorizationStatus _status;
};

// A flight plan held in plain fields. Actions only raise a counter, setters store the value and
// emit the matching change signal, and the lists are members handed out by address, so views must
// be gone before the plan is destroyed.
class FlightPlanFixture : public AirspaceFlightPlanProvider
{
public:
    using AirspaceFlightPlanProvider::AirspaceFlightPlanProvider;
    void submitFlightPlan() override { ++submits; }
    void updateFlightPlan() override { ++updates; }
    void loadFlightList(QDateTime, QDateTime) override {}
    void endFlight(QString) override {}
    PermitStatus flightPermitStatus() const override { return permit; }
    QDateTime flightStartTime() const override { return start; }
    int flightDuration() const override { return duration; }
    bool flightStartsNow() const override { return startsNow; }
    OrvGeoBoundingCube* missionArea() override { return &area; }
    bool valid() override { return true; }
    QmlObjectListModel* advisories() override { return &empty; }
    QmlObjectListModel* ruleSets() override { return &empty; }
    AirspaceAdvisoryProvider::AdvisoryColor airspaceColor() override { return AirspaceAdvisoryProvider::Green; }
    QmlObjectListModel* rulesViolation() override { return &violation; }
    QmlObjectListModel* rulesInfo() override { return &empty; }
    QmlObjectListModel* rulesReview() override { return &empty; }
    QmlObjectListModel* rulesFollowing() override { return &following; }
    QmlObjectListModel* briefFeatures() override { return &features; }
    QmlObjectListModel* authorizations() override { return &authorizationList; }
    AirspaceFlightModel* flightList() override { return &flights; }
    bool loadingFlightList() override { return false; }
    void setFlightStartTime(QDateTime value) override
    {
        start = value;
        emit flightStartTimeChanged();
    }
    void setFlightDuration(int seconds) override
    {
        duration = seconds;
        emit flightDurationChanged();
    }
    // Leaves the start time as it is; "now" is a separate flag beside it and does not overwrite
    // the planned date.
    void setFlightStartsNow(bool now) override
    {
        startsNow = now;
        emit flightStartsNowChanged();
    }
    void startFlightPlanning(PlanMasterController*) override {}
    // Belongs to the fixture alone and overrides nothing. It emits the change signal, so a flight
    // button bound to the permit appears or goes without reloading the panel.
    void setPermit(PermitStatus status)
    {
        permit = status;
        emit flightPermitStatusChanged();
    }

    PermitStatus permit = PermitNone;
    // The date is one from which the details test can step: 10:15 plus an hour stays on the same
    // day, and December has a 31st to move to before the month is changed to February.
    QDateTime start = QDateTime(QDate(2026, 12, 30), QTime(10, 15));
    // Seconds, as setFlightDuration() takes them; the view shows minutes, so 600 reads as 10.
    int duration = 600;
    bool startsNow = false;
    int submits = 0;
    int updates = 0;
    OrvGeoBoundingCube area;
    // Shared by advisories(), ruleSets(), rulesInfo() and rulesReview(). Nothing may be appended
    // to it, since an entry would turn up in all four at once; a test needing data in one of them
    // should give it a list of its own.
    QmlObjectListModel empty;
    QmlObjectListModel violation;
    QmlObjectListModel following;
    QmlObjectListModel features;
    QmlObjectListModel authorizationList;
    AirspaceFlightModel flights;
};

// A manager whose service has every provider, with data.
class ManagerFixture : public AirspaceManager
{
public:
    ManagerFixture() : AirspaceManager(nullptr, nullptr) {}
    QString providerName() const override { return QStringLiteral("Fixture"); }
    bool connected() const override { return isConnected; }
    AirspaceVehicleManager* instantiateVehicle(Vehicle&) override { return nullptr; }
    // The providers and their data stay in place when the connection drops, so a test can see that
    // the panel reacts to the connection and not to missing data.
    void setConnected(bool connected)
    {
        isConnected = connected;
        emit connectedChanged();
    }
    // These four accessors cast without a runtime check. They hold only as long as the
    // _instantiate and _instatiate overrides below return exactly these fixture types, so change
    // an override and its accessor together.
    WeatherFixture* weather() { return static_cast<WeatherFixture*>(weatherInfo()); }
    AdvisoriesFixture* advisoryList() { return static_cast<AdvisoriesFixture*>(advisories()); }
    RuleSetsFixture* ruleSetList() { return static_cast<RuleSetsFixture*>(ruleSets()); }
    FlightPlanFixture* plan() { return static_cast<FlightPlanFixture*>(flightPlan()); }

    bool isConnected = true;

protected:
    // One set of each selection type, with only A selected, so the panel starts with the text
    // "Rule set A". C is of type Required yet not selected, which keeps it out of that text. The
    // sets are children of the provider and go with it.
    AirspaceRulesetsProvider* _instantiateRulesetsProvider() override
    {
        auto* sets = new RuleSetsFixture;
        sets->add(new RuleSetFixture(QStringLiteral("Rule set A"), AirspaceRuleSet::Pickone, true, sets));
        sets->add(new RuleSetFixture(QStringLiteral("Rule set B"), AirspaceRuleSet::Optional, false, sets));
        sets->add(new RuleSetFixture(QStringLiteral("Rule set C"), AirspaceRuleSet::Required, false, sets));
        return sets;
    }
    AirspaceWeatherInfoProvider* _instatiateAirspaceWeatherInfoProvider() override { return new WeatherFixture; }
    // The order of appending matters: the first becomes airspaceRegulation_0 in the panel and the
    // second airspaceRegulation_1. Their colours differ so that a test can tell an entry's own
    // colour from the provider's overall one.
    AirspaceAdvisoryProvider* _instatiateAirspaceAdvisoryProvider() override
    {
        auto* advisories = new AdvisoriesFixture;
        advisories->list.append(new AdvisoryFixture(QStringLiteral("Field airport"), AirspaceAdvisory::Airport,
                                                    AirspaceAdvisoryProvider::Orange, advisories));
        advisories->list.append(new AdvisoryFixture(QStringLiteral("Village school"), AirspaceAdvisory::School,
                                                    AirspaceAdvisoryProvider::Yellow, advisories));
        return advisories;
    }
    AirspaceRestrictionProvider* _instantiateAirspaceRestrictionProvider() override { return nullptr; }
    // Two violated rules, one of them without text, and one followed rule: these give the counts
    // (2) and (1) in the brief's headers, while the group needing more information stays at (0).
    // The authorizations and questions are left for each test to add.
    AirspaceFlightPlanProvider* _instantiateAirspaceFlightPlanProvider() override
    {
        auto* plan = new FlightPlanFixture;
        plan->violation.append(new RuleFixture(QStringLiteral("Keep 5 km from airports"), plan));
        plan->violation.append(new RuleFixture(QString(), plan));
        plan->following.append(new RuleFixture(QStringLiteral("Below 120 m"), plan));
        return plan;
    }
};

} // namespace

// Qt Test calls init() and cleanup() around every test function and every data row, so managers,
// engine and window are new each time and a plan changed in one row does not leak into the next.
// Only the environment and the settings last for the whole run. A test shows one view through
// _show(), then finds its parts by object name.
class AirmapViewsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void everyViewLoads_data();
    void everyViewLoads();
    void panelAgainstTheBuildsManager();
    void panelWithServiceData();
    void weatherInTheUsersUnit_data();
    void weatherInTheUsersUnit();
    void ruleQuestionWritesItsAnswer_data();
    void ruleQuestionWritesItsAnswer();
    void flightBrief_data();
    void flightBrief();
    void flightDetailsWriteThePlan();

private:
    QQuickItem* _show(const QString& qml);
    // Searches from the window's content item and gives null when nothing has the name or the
    // match is not an item. Null therefore means "not created", which the tests keep apart from an
    // item that exists but is hidden.
    QQuickItem* _named(const QString& name) const { return qobject_cast<QQuickItem*>(findNamed(_window->contentItem(), name)); }
    QString _text(const QString& name) const;

    ScreensEnvironment* _env = nullptr;
    std::unique_ptr<TarvexonAirspaceManager> _buildManager;
    std::unique_ptr<ManagerFixture> _fixture;
    std::unique_ptr<RecordingEngine> _engine;
    std::unique_ptr<QQuickWindow> _window;
    // Set by _show() and owned by the test, since the visual parent does not own it. It holds one
    // object, so a test must not call _show() twice without deleting the first view and setting
    // this back to null.
    QObject* _root = nullptr;
};

void AirmapViewsTest::initTestCase()
{
    // Made before the settings and deleted after them.
    _env = new ScreensEnvironment(QStringLiteral("AirmapViewsTest"));
    ScreensGlobal::settings = makeSettingsManager();
    // The module is the program's, in its resources.
    QVERIFY(QFile::exists(QStringLiteral(":/qml/Orvane/Airmap/qmldir")));
}

void AirmapViewsTest::cleanupTestCase()
{
    // The reverse of the order in initTestCase(): settings first, then the environment they were
    // made in.
    delete ScreensGlobal::settings;
    ScreensGlobal::settings = nullptr;
    delete _env;
}

void AirmapViewsTest::init()
{
    // As the toolbox makes it; its constructor registers the framework's QML types.
    _buildManager = std::make_unique<TarvexonAirspaceManager>(nullptr, nullptr);
    _buildManager->setToolbox(nullptr);
    _fixture = std::make_unique<ManagerFixture>();
    // Both managers are set up for every test, but only the one in ScreensGlobal::airspace is seen
    // by a panel.
    _fixture->setToolbox(nullptr);
    // The build's manager is the default. A test that wants the fixture has to replace this
    // pointer before it calls _show(), because the panel takes its manager from the global.
    ScreensGlobal::airspace = _buildManager.get();
    // The settings live on between tests and the weather rows change this unit, so without the
    // reset a Fahrenheit row would alter what a later test reads from the panel.
    ScreensGlobal::settings->unitsSettings()->temperatureUnits()->setRawValue(UnitsSettings::TemperatureUnitsCelsius);
    _engine = std::make_unique<RecordingEngine>();
    _window = std::make_unique<QQuickWindow>();
    _window->resize(900, 900);
    _window->show();
    // Simulated clicks and visibility checks need a window that is really on show, so a test does
    // not go on before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
}

// Tears down from the views outwards: view, window, engine, then the managers whose objects the
// views were bound to. Turning this round would leave live bindings pointing at destroyed
// providers.
void AirmapViewsTest::cleanup()
{
    // No view said a word of warning.
    const QStringList messages = _engine->messages;
    delete _root;
    _root = nullptr;
    _window.reset();
    _engine.reset();
    // Cleared before the managers go, so that the global does not point to a deleted one until the
    // next init().
    ScreensGlobal::airspace = nullptr;
    _fixture.reset();
    _buildManager.reset();
    // Objects given to deleteLater() would otherwise wait for an event loop and could outlive this
    // test into the next one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Kept to the end on purpose of order: a failing QCOMPARE returns from the function at once
    // and would skip whatever teardown followed it.
    QCOMPARE(messages, QStringList());
}

// Wraps the snippet in the two imports, creates it and puts it into the window. It returns null if
// the QML does not compile, with the errors written as a warning, or if the root is not an item;
// callers check the result with QVERIFY.
QQuickItem* AirmapViewsTest::_show(const QString& qml)
{
    QQmlComponent component(_engine.get());
    component.setData(QStringLiteral("import QtQuick 2.15\nimport Orvane.Airmap 1.0\n%1\n").arg(qml).toUtf8(),
                      QUrl(QStringLiteral("qrc:/AirmapViewsTestHost.qml")));
    // The object outlives the local component, and create() leaves its ownership with the caller,
    // hence the delete in cleanup().
    _root = component.create();
    if (!_root) {
        qWarning() << component.errorString();
        return nullptr;
    }
    auto* item = qobject_cast<QQuickItem*>(_root);
    if (item) {
        // Only the visual parent is set. It brings the view into the window's scene, without which
        // neither clicks nor _named() would reach it.
        item->setParentItem(_window->contentItem());
    }
    // Runs the event loop for a moment, so that layout and anything the view has queued are done
    // before the caller looks at sizes, clicks or reads texts.
    QTest::qWait(50);
    return item;
}

// A missing item yields a text naming it, such as "<no advisoryCount>", so a failed comparison
// says which item was absent and no null is dereferenced.
QString AirmapViewsTest::_text(const QString& name) const
{
    QQuickItem* item = _named(name);
    return item ? item->property("text").toString() : QStringLiteral("<no %1>").arg(name);
}

void AirmapViewsTest::everyViewLoads_data()
{
    QTest::addColumn<QString>("view");
    for (const char* view : { "AirspaceControl", "AirspaceWeather", "AirspaceRegulation", "RuleSelector", "FlightFeature",
                              "ComplianceRules", "FlightBrief", "FlightDetails" }) {
        QTest::newRow(view) << QString::fromLatin1(view);
    }
}

void AirmapViewsTest::everyViewLoads()
{
    QFETCH(QString, view);
    // Each view alone, with nothing bound: the module's own defaults.
    QQuickItem* item = _show(view + QStringLiteral(" {}"));
    QVERIFY(item);
    // The module's own type, below the host's.
    bool ofTheView = false;
    // QML gives a type loaded from a file a class name such as "FlightBrief_QMLTYPE_5", and the
    // host document may add a class of its own on top, so the chain of base classes is walked
    // until one fits. The underscore in the prefix keeps a longer type name that merely begins the
    // same from matching.
    for (const QMetaObject* meta = item->metaObject(); meta && !ofTheView; meta = meta->superClass()) {
        ofTheView = QString::fromUtf8(meta->className()).startsWith(view + QLatin1Char('_'));
    }
    QVERIFY2(ofTheView, item->metaObject()->className());
}

void AirmapViewsTest::panelAgainstTheBuildsManager()
{
    QQuickItem* panel = _show(QStringLiteral("AirspaceControl { objectName: \"panel\" }"));
    QVERIFY(panel);
    // The panel finds the program's manager through the QML global.
    QCOMPARE(panel->property("manager").value<QObject*>(), _buildManager.get());
    // The build's service has neither advisories nor weather nor rule sets.
    QVERIFY(!_buildManager->advisories() && !_buildManager->weatherInfo() && !_buildManager->ruleSets());
    QCOMPARE(_text(QStringLiteral("airspaceTitle")), QStringLiteral("Airspace"));
    // With no advisory provider at all the count still has to read as zero, and the grey below is
    // the colour for "nothing known".
    QCOMPARE(_text(QStringLiteral("advisoryCount")), QStringLiteral("0 Advisories"));
    QCOMPARE(panel->property("airspaceColour").value<QColor>(), QColor(QStringLiteral("#808080")));
    QVERIFY(!_named(QStringLiteral("airspaceWeather"))->isVisible());

    // Opened: airspace on the map; nothing to choose, no permit so no flight button; the
    // build's service is connected.
    _buildManager->setAirspaceVisible(false);
    // The spy is made after visibility was forced to false, so it counts the two clicks only: 1
    // after opening, 2 after closing.
    QSignalSpy visibleChanged(_buildManager.get(), &AirspaceManager::airspaceVisibleChanged);
    clickItem(_window.get(), _named(QStringLiteral("airspaceToggleButton")));
    QTRY_VERIFY(_named(QStringLiteral("airspaceDetails"))->isVisible());
    QVERIFY(_buildManager->airspaceVisible());
    QCOMPARE(visibleChanged.count(), 1);
    QVERIFY(!_named(QStringLiteral("airspaceNotConnected"))->isVisible());
    QCOMPARE(_text(QStringLiteral("selectedRuleSets")), QStringLiteral("None"));
    QVERIFY(!_named(QStringLiteral("ruleSetChooserButton"))->isEnabled());
    // Unlike the other three providers the flight plan does exist here, so the button is hidden
    // because of the permit and not because the plan is missing.
    QVERIFY(_buildManager->flightPlan());
    QCOMPARE(_buildManager->flightPlan()->flightPermitStatus(), AirspaceFlightPlanProvider::PermitNone);
    QVERIFY(!_named(QStringLiteral("flightPlanButton"))->isVisible());
    // Checks for null and not for hidden: without advisories no entry is created in the first
    // place.
    QVERIFY(!_named(QStringLiteral("airspaceRegulation_0")));

    // Closed: hidden from the map again.
    clickItem(_window.get(), _named(QStringLiteral("airspaceToggleButton")));
    QTRY_VERIFY(!_named(QStringLiteral("airspaceDetails"))->isVisible());
    QVERIFY(!_buildManager->airspaceVisible());
    QCOMPARE(visibleChanged.count(), 2);
}

void AirmapViewsTest::panelWithServiceData()
{
    // Has to come before _show(), since the panel picks up its manager from this global.
    ScreensGlobal::airspace = _fixture.get();
    QQuickItem* panel = _show(QStringLiteral("AirspaceControl { objectName: \"panel\" }"));
    QVERIFY(panel);
    QCOMPARE(_text(QStringLiteral("advisoryCount")), QStringLiteral("2 Advisories"));
    QCOMPARE(panel->property("airspaceColour").value<QColor>(), QColor(QStringLiteral("#f08a24")));
    QVERIFY(_named(QStringLiteral("airspaceWeather"))->isVisible());
    QCOMPARE(_text(QStringLiteral("weatherTemperature")), QStringLiteral("20\u00B0C"));

    clickItem(_window.get(), _named(QStringLiteral("airspaceToggleButton")));
    QTRY_VERIFY(_named(QStringLiteral("airspaceDetails"))->isVisible());
    QVERIFY(_fixture->airspaceVisible());
    // The advisories, each titled by its type in its own colour.
    QQuickItem* first = _named(QStringLiteral("airspaceRegulation_0"));
    QQuickItem* second = _named(QStringLiteral("airspaceRegulation_1"));
    QVERIFY(first && second);
    QCOMPARE(first->property("regulationTitle").toString(), QStringLiteral("Airport"));
    QCOMPARE(first->property("regulationText").toString(), QStringLiteral("Field airport"));
    QCOMPARE(first->property("contentColor").value<QColor>(), QColor(QStringLiteral("#f08a24")));
    QCOMPARE(second->property("regulationTitle").toString(), QStringLiteral("School"));
    QCOMPARE(second->property("contentColor").value<QColor>(), QColor(QStringLiteral("#e6c619")));

    // The chosen rule sets, and the chooser's groups; checking one selects it.
    QCOMPARE(_text(QStringLiteral("selectedRuleSets")), QStringLiteral("Rule set A"));
    clickItem(_window.get(), _named(QStringLiteral("ruleSetChooserButton")));
    // A popup is a QObject but not an item, so _named() would return null for it; the search goes
    // through the panel's objects instead.
    QObject* chooser = findNamed(panel, QStringLiteral("ruleSetChooser"));
    QVERIFY(chooser);
    QTRY_VERIFY(chooser->property("opened").toBool());
    auto* chooserContent = chooser->property("contentItem").value<QQuickItem*>();
    QList<QQuickItem*> selectors;
    QStringList labels;
    QList<QQuickItem*> pending { chooserContent };
    // Walks the popup's item tree breadth first and sorts what it meets into rule selectors and
    // labels. The children of a selector are queued too. Class names are compared as text because
    // a selector's class exists only in QML.
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (QString::fromUtf8(next->metaObject()->className()).startsWith(QLatin1String("RuleSelector"))) {
            selectors << next;
        } else if (next->inherits("QQuickLabel")) {
            labels << next->property("text").toString();
        }
        pending << next->childItems();
    }
    for (const char* group : { "Airspace Regulation Options", "PICK ONE REGULATION", "OPTIONAL", "REQUIRED" }) {
        QVERIFY2(labels.contains(QString::fromLatin1(group)), qPrintable(labels.join('|')));
    }
    // One selector for each rule set of the fixture, whatever its type.
    QCOMPARE(selectors.count(), 3);
    QQuickItem* optional = nullptr;
    for (QQuickItem* selector : selectors) {
        if (selector->property("text").toString() == QLatin1String("Rule set B")) {
            optional = selector;
        }
    }
    QVERIFY(optional);
    QVERIFY(!optional->property("checked").toBool());
    // The click runs through the whole chain: setSelected(true) on B, its selectedChanged, the
    // provider's selectedRuleSetsChanged, then the new text. A stays selected, as B is optional.
    clickItem(_window.get(), optional);
    QTRY_COMPARE(_text(QStringLiteral("selectedRuleSets")), QStringLiteral("Rule set A, Rule set B"));
    QVERIFY(optional->property("checked").toBool());
    QMetaObject::invokeMethod(chooser, "close");
    // Waits until the popup is really gone, so that it cannot take the clicks meant for the panel
    // below it.
    QTRY_VERIFY(!chooser->property("visible").toBool());

    // No permit, no flight button; one pending: the fly view's brief.
    QVERIFY(!_named(QStringLiteral("flightPlanButton"))->isVisible());
    _fixture->plan()->setPermit(AirspaceFlightPlanProvider::PermitPending);
    QTRY_VERIFY(_named(QStringLiteral("flightPlanButton"))->isVisible());
    QCOMPARE(_text(QStringLiteral("flightPlanButton")), QStringLiteral("Flight Brief"));
    clickItem(_window.get(), _named(QStringLiteral("flightPlanButton")));
    QObject* popup = findNamed(panel, QStringLiteral("flightPlanPopup"));
    QTRY_VERIFY(popup->property("opened").toBool());
    // The same popup and content item are used again after reopening, so this pointer serves both
    // the fly view and the plan view checks.
    auto* popupContent = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(qobject_cast<QQuickItem*>(findNamed(popupContent, QStringLiteral("flightBrief")))->isVisible());
    QVERIFY(!qobject_cast<QQuickItem*>(findNamed(popupContent, QStringLiteral("flightDetails")))->isVisible());
    // The brief's Close closes it.
    clickItem(_window.get(), qobject_cast<QQuickItem*>(findNamed(popupContent, QStringLiteral("closeBriefButton"))));
    QTRY_VERIFY(!popup->property("visible").toBool());
    // In the plan view the plan is filed, with its details beside the brief.
    panel->setProperty("planView", true);
    QCOMPARE(_text(QStringLiteral("flightPlanButton")), QStringLiteral("File Flight Plan"));
    clickItem(_window.get(), _named(QStringLiteral("flightPlanButton")));
    QTRY_VERIFY(popup->property("opened").toBool());
    QVERIFY(qobject_cast<QQuickItem*>(findNamed(popupContent, QStringLiteral("flightDetails")))->isVisible());
    QMetaObject::invokeMethod(popup, "close");

    // The service gone: said so, and the colour is grey.
    _fixture->setConnected(false);
    QTRY_VERIFY(_named(QStringLiteral("airspaceNotConnected"))->isVisible());
    QCOMPARE(_text(QStringLiteral("airspaceNotConnected")), QStringLiteral("Not Connected"));
    // The provider still answers Orange at this point, so the grey can only come from the lost
    // connection.
    QCOMPARE(panel->property("airspaceColour").value<QColor>(), QColor(QStringLiteral("#808080")));
    // Invalid advisories: none counted.
    _fixture->advisoryList()->isValid = false;
    // Changing the field told nobody, so the signal is sent by hand. The list still holds its two
    // entries; the zero comes from valid() being false.
    emit _fixture->advisoryList()->advisoryChanged();
    QTRY_COMPARE(_text(QStringLiteral("advisoryCount")), QStringLiteral("0 Advisories"));
}

// Expected texts follow F = C * 9 / 5 + 32: 20 gives 68, 0 gives 32 and -40 stays -40. The zero
// row also shows that a temperature of 0 is not taken for a missing one, and the last row that the
// sign survives.
void AirmapViewsTest::weatherInTheUsersUnit_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("expected");
    QTest::newRow("celsius") << 20.0 << int(UnitsSettings::TemperatureUnitsCelsius) << QStringLiteral("20\u00B0C");
    QTest::newRow("fahrenheit") << 20.0 << int(UnitsSettings::TemperatureUnitsFarenheit) << QStringLiteral("68\u00B0F");
    QTest::newRow("freezing fahrenheit") << 0.0 << int(UnitsSettings::TemperatureUnitsFarenheit) << QStringLiteral("32\u00B0F");
    QTest::newRow("same in both") << -40.0 << int(UnitsSettings::TemperatureUnitsFarenheit) << QStringLiteral("-40\u00B0F");
}

void AirmapViewsTest::weatherInTheUsersUnit()
{
    QFETCH(double, celsius);
    QFETCH(int, unit);
    QFETCH(QString, expected);
    ScreensGlobal::settings->unitsSettings()->temperatureUnits()->setRawValue(unit);
    _fixture->weather()->celsius = float(celsius);
    // Set before the view is created: its binding names testWeather, and an unknown name at that
    // moment would give a warning, which cleanup() counts as a failure.
    _engine->rootContext()->setContextProperty(QStringLiteral("testWeather"), _fixture->weather());
    QQuickItem* weather = _show(QStringLiteral("AirspaceWeather { weatherInfo: testWeather }"));
    QVERIFY(weather);
    QVERIFY(weather->isVisible());
    QCOMPARE(weather->property("temperatureText").toString(), expected);
    // No valid report: nothing shown.
    _fixture->weather()->isValid = false;
    emit _fixture->weather()->weatherChanged();
    QTRY_VERIFY(!weather->isVisible());
}

// The expected column carries a type as well as a value: numeric questions expect a double, the
// text question a string, the yes-or-no question a bool. In that last row nothing is typed, as the
// answer comes from a click.
void AirmapViewsTest::ruleQuestionWritesItsAnswer_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("unitShown");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("metres") << int(AirspaceRuleFeature::Float) << int(AirspaceRuleFeature::Meters) << "12.5" << "m" << QVariant(12.5);
    QTest::newRow("kilograms") << int(AirspaceRuleFeature::Float) << int(AirspaceRuleFeature::Kilogram) << "2" << "kg" << QVariant(2.0);
    QTest::newRow("speed") << int(AirspaceRuleFeature::Float) << int(AirspaceRuleFeature::MetersPerSecond) << "8.25" << "m/s" << QVariant(8.25);
    QTest::newRow("number without unit") << int(AirspaceRuleFeature::Float) << int(AirspaceRuleFeature::UnknownUnit) << "3" << "" << QVariant(3.0);
    QTest::newRow("text") << int(AirspaceRuleFeature::String) << int(AirspaceRuleFeature::UnknownUnit) << "Survey flight" << "" << QVariant(QStringLiteral("Survey flight"));
    QTest::newRow("yes or no") << int(AirspaceRuleFeature::Boolean) << int(AirspaceRuleFeature::UnknownUnit) << "" << "" << QVariant(true);
}

void AirmapViewsTest::ruleQuestionWritesItsAnswer()
{
    QFETCH(int, type);
    QFETCH(int, unit);
    QFETCH(QString, typed);
    QFETCH(QString, unitShown);
    QFETCH(QVariant, expected);
    // Lives on the stack of this function, so the view bound to it has to be destroyed first; see
    // the delete at the end.
    FeatureFixture feature(AirspaceRuleFeature::Type(type), AirspaceRuleFeature::Unit(unit), nullptr);
    _engine->rootContext()->setContextProperty(QStringLiteral("testFeature"), &feature);
    QQuickItem* view = _show(QStringLiteral("FlightFeature { width: 300; feature: testFeature }"));
    QVERIFY(view);
    QQuickItem* field = _named(QStringLiteral("featureTextField"));
    QQuickItem* check = _named(QStringLiteral("featureCheckBox"));
    // Both controls exist for every type of question; only their visibility tells which one
    // applies.
    QVERIFY(field && check);
    QCOMPARE(view->property("unitText").toString(), unitShown);
    QCOMPARE(_named(QStringLiteral("featureUnit"))->isVisible(), !unitShown.isEmpty());
    if (type == AirspaceRuleFeature::Boolean) {
        QVERIFY(!field->isVisible());
        QVERIFY(check->isVisible());
        clickItem(_window.get(), check);
    } else {
        QVERIFY(!check->isVisible());
        typeIntoField(_window.get(), field, typed);
    }
    // Exactly one write is expected, even for "12.5" with its four characters: the answer is
    // written when the entry is complete and not on each key.
    QTRY_COMPARE(feature.writes, 1);
    // Numbers as numbers, texts as texts.
    QCOMPARE(feature.value(), expected);
    // Compares the kind of value as well. A string of digits can also be converted to a double, so
    // the stored type is looked at too: for 12.5 and for true both sides are true, for "Survey
    // flight" both are false.
    QCOMPARE(feature.value().canConvert<double>() && feature.value().userType() != QMetaType::QString,
             expected.userType() != QMetaType::QString);
    // Done here and not left to cleanup(), which runs after the feature has left scope. The
    // pointer is set to null so that cleanup() does not delete the view twice.
    delete _root;
    _root = nullptr;
}

void AirmapViewsTest::flightBrief_data()
{
    QTest::addColumn<int>("permit");
    QTest::addColumn<int>("authorization");
    QTest::addColumn<bool>("dirty");
    QTest::addColumn<QString>("statusShown");
    QTest::addColumn<bool>("updateEnabled");
    using P = AirspaceFlightPlanProvider;
    using A = AirspaceFlightAuthorization;
    QTest::newRow("pending") << int(P::PermitPending) << int(A::Pending) << true << "Authorization Pending" << true;
    QTest::newRow("accepted") << int(P::PermitAccepted) << int(A::Accepted) << false << "Authorization Accepted" << false;
    QTest::newRow("accepted on submission") << int(P::PermitAccepted) << int(A::AcceptedOnSubmission) << true << "Authorization Accepted" << true;
    QTest::newRow("rejected") << int(P::PermitRejected) << int(A::Rejected) << true << "Authorization Rejected" << true;
    QTest::newRow("rejected on submission") << int(P::PermitRejected) << int(A::RejectedOnSubmission) << false << "Authorization Rejected" << false;
    QTest::newRow("unknown") << int(P::PermitPending) << int(A::Unknown) << true << "Authorization Unknown" << true;
    // The plan has changes, yet Update stays off: without a permit there is nothing to update.
    QTest::newRow("no permit, changed") << int(P::PermitNone) << int(A::Pending) << true << "Authorization Pending" << false;
    // An empty status stands for "no entry expected". The plan still gets a pending authorization
    // in this row, so the test shows that the permit decides and the list is then left out.
    QTest::newRow("not required") << int(P::PermitNotRequired) << int(A::Pending) << true << "" << true;
}

void AirmapViewsTest::flightBrief()
{
    QFETCH(int, permit);
    QFETCH(int, authorization);
    QFETCH(bool, dirty);
    QFETCH(QString, statusShown);
    QFETCH(bool, updateEnabled);
    FlightPlanFixture* plan = _fixture->plan();
    plan->setPermit(AirspaceFlightPlanProvider::PermitStatus(permit));
    // Set before the view is made, together with the permit: the Update button depends on both.
    plan->setDirty(dirty);
    // The plan is new for each data row, so this is its only authorization and appears as
    // authorization_0.
    plan->authorizationList.append(new AuthorizationFixture(AirspaceFlightAuthorization::AuthorizationStatus(authorization), plan));
    _engine->rootContext()->setContextProperty(QStringLiteral("testPlan"), plan);
    QQuickItem* brief = _show(QStringLiteral("FlightBrief { width: 360; flightPlan: testPlan }"));
    QVERIFY(brief);
    QCOMPARE(_text(QStringLiteral("flightBriefTitle")), QStringLiteral("Flight Brief"));
    if (statusShown.isEmpty()) {
        QVERIFY(_named(QStringLiteral("authorizationNotRequired"))->isVisible());
        QCOMPARE(_text(QStringLiteral("authorizationNotRequired")), QStringLiteral("Authorization Not Required"));
        QVERIFY(!_named(QStringLiteral("authorization_0")));
    } else {
        QVERIFY(!_named(QStringLiteral("authorizationNotRequired"))->isVisible());
        QQuickItem* entry = _named(QStringLiteral("authorization_0"));
        QVERIFY(entry);
        QCOMPARE(qobject_cast<QQuickItem*>(findNamed(entry, QStringLiteral("authorizationStatus")))->property("text").toString(),
                 statusShown);
    }

    // The rule groups: the first open, with a rule without text as "Rule".
    QCOMPARE(qobject_cast<QQuickItem*>(findNamed(_named(QStringLiteral("rulesViolation")), QStringLiteral("complianceHeader")))
                 ->property("text").toString(),
             QStringLiteral("Rules you may be violating (2)"));
    // Searching the whole window is enough here, because the entries of a closed group do not
    // exist yet and only the first group is open.
    QCOMPARE(_text(QStringLiteral("complianceRule_0")), QStringLiteral("Keep 5 km from airports"));
    QCOMPARE(_text(QStringLiteral("complianceRule_1")), QStringLiteral("Rule"));
    QQuickItem* following = _named(QStringLiteral("rulesFollowing"));
    QQuickItem* header = qobject_cast<QQuickItem*>(findNamed(following, QStringLiteral("complianceHeader")));
    QCOMPARE(header->property("text").toString(), QStringLiteral("Rules you are following (1)"));
    QVERIFY(!findNamed(following, QStringLiteral("complianceRule_0")));
    clickItem(_window.get(), header);
    // From now on two items are named complianceRule_0, one per open group, so the search is
    // limited to the group of followed rules.
    QTRY_VERIFY(findNamed(following, QStringLiteral("complianceRule_0")));
    QCOMPARE(findNamed(following, QStringLiteral("complianceRule_0"))->property("text").toString(), QStringLiteral("Below 120 m"));
    QCOMPARE(qobject_cast<QQuickItem*>(findNamed(_named(QStringLiteral("rulesInfo")), QStringLiteral("complianceHeader")))
                 ->property("text").toString(),
             QStringLiteral("Rules needing more information (0)"));

    // Update only for a permit with changes; submit always.
    QQuickItem* update = _named(QStringLiteral("updatePlanButton"));
    QCOMPARE(update->isEnabled(), updateEnabled);
    if (updateEnabled) {
        clickItem(_window.get(), update);
        QCOMPARE(plan->updates, 1);
    }
    clickItem(_window.get(), _named(QStringLiteral("submitPlanButton")));
    QCOMPARE(plan->submits, 1);
    // The signal is declared in QML and has no C++ member to point to, hence the text form. The
    // brief only asks to be closed; whoever hosts it, such as the panel's popup, does the closing.
    QSignalSpy closed(brief, SIGNAL(closeRequested()));
    clickItem(_window.get(), _named(QStringLiteral("closeBriefButton")));
    QCOMPARE(closed.count(), 1);
}

void AirmapViewsTest::flightDetailsWriteThePlan()
{
    FlightPlanFixture* plan = _fixture->plan();
    // Added to the plan before the view is made, and a child of the plan, so it lives as long as
    // the view needs it.
    auto* height = new FeatureFixture(AirspaceRuleFeature::Float, AirspaceRuleFeature::Meters, plan);
    plan->features.append(height);
    _engine->rootContext()->setContextProperty(QStringLiteral("testPlan"), plan);
    QQuickItem* details = _show(QStringLiteral("FlightDetails { width: 400; flightPlan: testPlan }"));
    QVERIFY(details);
    QCOMPARE(_text(QStringLiteral("flightDetailsTitle")), QStringLiteral("Flight Details"));
    // The plan's start and duration as the fields show them.
    QCOMPARE(_named(QStringLiteral("startDay"))->property("value").toInt(), 30);
    QCOMPARE(_named(QStringLiteral("startMonth"))->property("value").toInt(), 12);
    QCOMPARE(_named(QStringLiteral("startYear"))->property("value").toInt(), 2026);
    QCOMPARE(_named(QStringLiteral("startHour"))->property("value").toInt(), 10);
    QCOMPARE(_named(QStringLiteral("startMinute"))->property("value").toInt(), 15);
    QCOMPARE(_named(QStringLiteral("durationMinutes"))->property("value").toInt(), 10);

    // A later hour and a longer flight, in seconds in the plan.
    QQuickItem* hour = _named(QStringLiteral("startHour"));
    // A spin box emits valueModified only when the user changes it, not when code does, so the
    // test sends that signal itself after each change. The view writes to the plan in answer to
    // it.
    QVERIFY(QMetaObject::invokeMethod(hour, "increase"));
    QVERIFY(QMetaObject::invokeMethod(hour, "valueModified"));
    QTRY_COMPARE(plan->start, QDateTime(QDate(2026, 12, 30), QTime(11, 15)));
    // The 31st of a month of 28 days: that month's last day.
    QQuickItem* day = _named(QStringLiteral("startDay"));
    day->setProperty("value", 31);
    QVERIFY(QMetaObject::invokeMethod(day, "valueModified"));
    // December has 31 days, so the day is taken as it is. This step leaves 31 in the day field for
    // the change of month that follows.
    QTRY_COMPARE(plan->start, QDateTime(QDate(2026, 12, 31), QTime(11, 15)));
    QQuickItem* month = _named(QStringLiteral("startMonth"));
    month->setProperty("value", 2);
    QVERIFY(QMetaObject::invokeMethod(month, "valueModified"));
    // The fields now ask for 31 February 2026, which does not exist, so the day is brought down to
    // 28, and the time of day is kept. Without the limit the date would be invalid.
    QTRY_COMPARE(plan->start, QDateTime(QDate(2026, 2, 28), QTime(11, 15)));
    QQuickItem* duration = _named(QStringLiteral("durationMinutes"));
    QVERIFY(QMetaObject::invokeMethod(duration, "increase"));
    QVERIFY(QMetaObject::invokeMethod(duration, "valueModified"));
    // The field went from 10 to 11 minutes, and the plan has to receive 660 seconds.
    QTRY_COMPARE(plan->duration, 11 * 60);

    // Now: the date and time fields have nothing to say.
    QVERIFY(_named(QStringLiteral("startDate"))->isEnabled());
    clickItem(_window.get(), _named(QStringLiteral("startsNowCheck")));
    QTRY_VERIFY(plan->startsNow);
    QTRY_VERIFY(!_named(QStringLiteral("startDate"))->isEnabled());
    QVERIFY(!_named(QStringLiteral("startTime"))->isEnabled());

    // The rules' questions.
    QQuickItem* question = _named(QStringLiteral("briefFeature_0"));
    QVERIFY(question);
    // Searched inside this question, since each question has a field of the same name. "40" has to
    // arrive in the plan's own feature object as the number 40.0.
    typeIntoField(_window.get(), qobject_cast<QQuickItem*>(findNamed(question, QStringLiteral("featureTextField"))), QStringLiteral("40"));
    QTRY_COMPARE(height->value(), QVariant(40.0));
}

// Unlike a test without a user interface, this one opens windows and so needs the full GUI
// application that this macro creates.
QTEST_MAIN(AirmapViewsTest)
#include "AirmapViewsTest.moc"
