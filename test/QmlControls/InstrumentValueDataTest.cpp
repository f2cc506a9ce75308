/*
 * Drives InstrumentValueData cells through fake vehicles and checks what they expose: the bound
 * fact, the range lists, the presentation derived from the current value, and the signals sent on
 * the way. A cell finds its facts through the vehicle source that init() installs. Tests then
 * write raw values into a fact of the fake vehicle, or switch the source to another vehicle, and
 * read the cell back. Fixture and cells are rebuilt for each case, so no state carries over. Cells
 * look facts up as "AltitudeRelative", while the fakes are asked for "altitudeRelative".
 */
#include "ValueGridFakes.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

class InstrumentValueDataTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after each test function, and again for each row
    // of a _data table.
    void init();
    void cleanup();

    void colorRangeBoundaries_data();
    void colorRangeBoundaries();
    void opacityAndIconRanges_data();
    void opacityAndIconRanges();
    void rangesFollowRawValueChanges();
    void freshColorRangeIsAllGreen();
    void rangeTypeChangeDiscardsEntries();
    void removeRangeValueMergesUpward();
    void removeRangeValueIgnored_data();
    void removeRangeValueIgnored();
    void addRangeValue();
    void equalListWriteStillEmits();
    void shortEntryListStaysInBounds();
    void setFactLookup_data();
    void setFactLookup();
    void setFactEmitsInOrder();
    void vehicleChangeRebinds();
    void vehicleWithoutGroupUnbindsForGood();
    void clearFactKeepsPresentation();

private:
    // Returns a cell already passed through setFact(). It is still unbound if the names match
    // nothing, which setFactLookup() relies on. Tests do not delete the cell, as it is handed to
    // _owner.
    InstrumentValueData* makeBoundCell(const QString& group = "Vehicle", const QString& fact = "AltitudeRelative");

    // Has no parent, unlike the two vehicles, so cleanup() deletes it separately.
    FakeVehicleSource* _source = nullptr;
    FakeVehicle* _vehicle = nullptr;
    // Stands in when the source has no active vehicle; vehicleChangeRebinds() tells it from
    // _vehicle by comparing fact pointers.
    FakeVehicle* _offline = nullptr;
    QObject* _owner = nullptr;
};

void InstrumentValueDataTest::init()
{
    // Makes the enum known at run time under its unqualified name. Repeating this for each test is
    // harmless, since registering the same type again yields the same id.
    qRegisterMetaType<InstrumentValueData::RangeType>("RangeType");
    _owner = new QObject;
    _vehicle = new FakeVehicle(true, _owner);
    _offline = new FakeVehicle(true, _owner);
    _source = new FakeVehicleSource;
    // Both vehicles are in place before the source is installed, so a cell created later can
    // already resolve its facts.
    _source->active = _vehicle;
    _source->offline = _offline;
    ValueGridVehicleSource::install(_source);
}

void InstrumentValueDataTest::cleanup()
{
    // Uninstalled first, so that nothing can reach the source through the global hook once it is
    // deleted. _owner goes next, while the source object still exists.
    ValueGridVehicleSource::install(nullptr);
    delete _owner;
    delete _source;
}

InstrumentValueData* InstrumentValueDataTest::makeBoundCell(const QString& group, const QString& fact)
{
    auto* cell = new InstrumentValueData(nullptr, _owner);
    cell->setFact(group, fact);
    return cell;
}

// Two boundaries split the values into three ranges, and a value equal to a boundary belongs to
// the range below it: 0.0 is still red and 100.0 still yellow, while 100.5 is green. NaN, which
// compares false with every number, is expected to get the first entry.
void InstrumentValueDataTest::colorRangeBoundaries_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("color");
    QTest::newRow("below first") << -5.0 << "red";
    QTest::newRow("at first boundary") << 0.0 << "red";
    QTest::newRow("just above first") << 0.5 << "yellow";
    QTest::newRow("at second boundary") << 100.0 << "yellow";
    QTest::newRow("above last") << 100.5 << "green";
    QTest::newRow("NaN") << std::nan("") << "red";
}

void InstrumentValueDataTest::colorRangeBoundaries()
{
    QFETCH(double, value);
    QFETCH(QString, color);
    InstrumentValueData* cell = makeBoundCell();
    // The type has to come first: changing it replaces boundaries and entries with defaults. The
    // boundaries used here are those defaults, 0 and 100.
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeColors({QColor("red"), QColor("yellow"), QColor("green")});
    _vehicle->fact("altitudeRelative")->setRawValue(value);
    QCOMPARE(cell->currentColor(), QColor(color));
}

void InstrumentValueDataTest::opacityAndIconRanges_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<QString>("icon");
    QTest::newRow("low") << -1.0 << 0.2 << "low.svg";
    QTest::newRow("boundary 10") << 10.0 << 0.2 << "low.svg";
    QTest::newRow("middle") << 15.0 << 0.6 << "mid.svg";
    QTest::newRow("high") << 21.0 << 1.0 << "high.svg";
    QTest::newRow("NaN") << std::nan("") << 0.2 << "low.svg";
}

// Runs the same boundary rule on the two other entry kinds. With boundaries 10 and 20, the value
// 15 lies in the second range and picks 0.6 and mid.svg, while 10 itself still picks 0.2 and
// low.svg.
void InstrumentValueDataTest::opacityAndIconRanges()
{
    QFETCH(double, value);
    QFETCH(double, opacity);
    QFETCH(QString, icon);

    InstrumentValueData* opacityCell = makeBoundCell();
    opacityCell->setRangeType(InstrumentValueData::OpacityRange);
    opacityCell->setRangeValues({10.0, 20.0});
    opacityCell->setRangeOpacities({0.2, 0.6, 1.0});

    InstrumentValueData* iconCell = makeBoundCell();
    iconCell->setRangeType(InstrumentValueData::IconSelectRange);
    iconCell->setRangeValues({10.0, 20.0});
    iconCell->setRangeIcons({"low.svg", "mid.svg", "high.svg"});

    // Both cells are bound to this one fact, so a single write updates both.
    _vehicle->fact("altitudeRelative")->setRawValue(value);
    QCOMPARE(opacityCell->currentOpacity(), opacity);
    QCOMPARE(iconCell->currentIcon(), icon);
    // Each range type drives only its own presentation.
    QVERIFY(!opacityCell->currentColor().isValid());
    QVERIFY(opacityCell->currentIcon().isEmpty());
    QCOMPARE(iconCell->currentOpacity(), 1.0);
}

void InstrumentValueDataTest::rangesFollowRawValueChanges()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeColors({QColor("red"), QColor("yellow"), QColor("green")});
    // Attached after the colours are set, so changes caused by the setup are not counted.
    QSignalSpy spy(cell, &InstrumentValueData::currentColorChanged);
    _vehicle->fact("altitudeRelative")->setRawValue(50.0);
    _vehicle->fact("altitudeRelative")->setRawValue(60.0);  // same range: no change
    _vehicle->fact("altitudeRelative")->setRawValue(150.0);
    QCOMPARE(spy.count(), 2);
    // The signal carries the new colour as its first argument. 50 gives yellow, 60 stays in that
    // range and is silent, and 150 gives green, hence two emissions.
    QCOMPARE(spy.at(0).at(0).value<QColor>(), QColor("yellow"));
    QCOMPARE(spy.at(1).at(0).value<QColor>(), QColor("green"));

    // Another fact of the vehicle does not move this cell.
    _vehicle->fact("groundSpeed")->setRawValue(-20.0);
    QCOMPARE(cell->currentColor(), QColor("green"));
}

// Choosing a range type fills in usable defaults: boundaries 0 and 100 plus one entry more than
// there are boundaries. The lists belonging to the other types stay empty.
void InstrumentValueDataTest::freshColorRangeIsAllGreen()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    QCOMPARE(cell->rangeValues(), QVariantList({0.0, 100.0}));
    QCOMPARE(cell->rangeColors().count(), 3);
    for (const QVariant& color : cell->rangeColors()) {
        // In Qt the name "green" means this #008000, not the brighter Qt::green, so the comparison
        // with QColor("green") below asks for the same colour.
        QCOMPARE(color.value<QColor>(), QColor("#008000"));
    }
    QVERIFY(cell->rangeOpacities().isEmpty());
    QVERIFY(cell->rangeIcons().isEmpty());
    // One value from each of the three ranges.
    for (double value : {-10.0, 50.0, 500.0}) {
        _vehicle->fact("altitudeRelative")->setRawValue(value);
        QCOMPARE(cell->currentColor(), QColor("green"));
    }
}

// Entries do not survive a change of type, not even on the way back: the four custom colours set
// here are gone when ColorRange is chosen again, and three default greens replace them. Boundaries
// go back to 0 and 100 as well.
void InstrumentValueDataTest::rangeTypeChangeDiscardsEntries()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeValues({5.0, 7.0, 9.0});
    cell->setRangeColors({QColor("red"), QColor("blue"), QColor("yellow"), QColor("black")});

    cell->setRangeType(InstrumentValueData::OpacityRange);
    QCOMPARE(cell->rangeValues(), QVariantList({0.0, 100.0}));
    QCOMPARE(cell->rangeOpacities(), QVariantList({1.0, 1.0, 1.0}));
    QVERIFY(cell->rangeColors().isEmpty());

    cell->setRangeType(InstrumentValueData::ColorRange);
    QCOMPARE(cell->rangeColors(), QVariantList({QColor("green"), QColor("green"), QColor("green")}));
    QVERIFY(cell->rangeOpacities().isEmpty());

    // Without a range type there are neither boundaries nor entries, and the current colour turns
    // invalid instead of keeping its last value.
    cell->setRangeType(InstrumentValueData::NoRangeInfo);
    QVERIFY(cell->rangeValues().isEmpty());
    QVERIFY(cell->rangeColors().isEmpty());
    QVERIFY(!cell->currentColor().isValid());
}

// Removing boundary i also drops entry i + 1, so the range below the boundary grows upward. Taking
// 0 out of {0, 100} drops yellow: red now reaches up to 100 and blue still applies above it.
void InstrumentValueDataTest::removeRangeValueMergesUpward()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeColors({QColor("red"), QColor("yellow"), QColor("blue")});
    QSignalSpy valuesSpy(cell, &InstrumentValueData::rangeValuesChanged);
    cell->removeRangeValue(0);
    QCOMPARE(cell->rangeValues(), QVariantList({100.0}));
    QCOMPARE(cell->rangeColors(), QVariantList({QColor("red"), QColor("blue")}));
    QCOMPARE(valuesSpy.count(), 1);
}

// The last remaining boundary cannot be removed, and an index must lie between 0 and count - 1.
// Other calls must leave the lists alone and send no signal.
void InstrumentValueDataTest::removeRangeValueIgnored_data()
{
    QTest::addColumn<QVariantList>("boundaries");
    QTest::addColumn<int>("index");
    QTest::newRow("single boundary") << QVariantList({100.0}) << 0;
    QTest::newRow("index at count") << QVariantList({0.0, 100.0}) << 2;
    QTest::newRow("index above count") << QVariantList({0.0, 100.0}) << 5;
    QTest::newRow("negative index") << QVariantList({0.0, 100.0}) << -1;
}

void InstrumentValueDataTest::removeRangeValueIgnored()
{
    QFETCH(QVariantList, boundaries);
    QFETCH(int, index);
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeValues(boundaries);
    // Read after the boundaries are written, so the comparison at the end covers the effect of
    // removeRangeValue() alone.
    const QVariantList colors = cell->rangeColors();

    QSignalSpy valuesSpy(cell, &InstrumentValueData::rangeValuesChanged);
    QSignalSpy colorsSpy(cell, &InstrumentValueData::rangeColorsChanged);
    cell->removeRangeValue(index);
    QCOMPARE(valuesSpy.count(), 0);
    QCOMPARE(colorsSpy.count(), 0);
    QCOMPARE(cell->rangeValues(), boundaries);
    QCOMPARE(cell->rangeColors(), colors);
}

// The new boundary is the last one plus 1, here 100 + 1 = 101, and it brings one more default
// entry, keeping entries one ahead of boundaries. Signals for all four lists are sent in a fixed
// order, including those for the colours and icons that this type does not use.
void InstrumentValueDataTest::addRangeValue()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::OpacityRange);
    QStringList order;
    connect(cell, &InstrumentValueData::rangeValuesChanged, this, [&] { order << "values"; });
    connect(cell, &InstrumentValueData::rangeColorsChanged, this, [&] { order << "colors"; });
    connect(cell, &InstrumentValueData::rangeOpacitiesChanged, this, [&] { order << "opacities"; });
    connect(cell, &InstrumentValueData::rangeIconsChanged, this, [&] { order << "icons"; });
    cell->addRangeValue();
    QCOMPARE(cell->rangeValues(), QVariantList({0.0, 100.0, 101.0}));
    QCOMPARE(cell->rangeOpacities(), QVariantList({1.0, 1.0, 1.0, 1.0}));
    QCOMPARE(order, QStringList({"values", "colors", "opacities", "icons"}));

    // Without boundaries nothing is added.
    cell->setRangeValues({});
    cell->addRangeValue();
    QVERIFY(cell->rangeValues().isEmpty());
}

// The two setters differ: the list setter notifies even when the contents are equal, whereas
// setting the current range type again is silent. Callers that write a list back from its own
// change signal would therefore trigger it again.
void InstrumentValueDataTest::equalListWriteStillEmits()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    const QVariantList colors = cell->rangeColors();
    QSignalSpy spy(cell, &InstrumentValueData::rangeColorsChanged);
    cell->setRangeColors(colors);
    QCOMPARE(spy.count(), 1);

    QSignalSpy typeSpy(cell, &InstrumentValueData::rangeTypeChanged);
    cell->setRangeType(InstrumentValueData::ColorRange);
    QCOMPARE(typeSpy.count(), 0);
}

// A list may hold fewer entries than there are ranges. With one colour, 500 falls into the third
// range, which has no entry, and the colour becomes invalid; -500 falls into the first and finds
// red.
void InstrumentValueDataTest::shortEntryListStaysInBounds()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeColors({QColor("red")});
    _vehicle->fact("altitudeRelative")->setRawValue(500.0);
    QVERIFY(!cell->currentColor().isValid());
    _vehicle->fact("altitudeRelative")->setRawValue(-500.0);
    QCOMPARE(cell->currentColor(), QColor("red"));

    cell->setRangeType(InstrumentValueData::OpacityRange);
    cell->setRangeOpacities({});
    // A missing opacity falls back to fully opaque, where a missing colour gives an invalid one.
    QCOMPARE(cell->currentOpacity(), 1.0);
}

// An empty fact name selects the first fact of the group. Group names are matched by case, so
// "vehicle" finds nothing.
void InstrumentValueDataTest::setFactLookup_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("boundName");
    QTest::addColumn<QStringList>("valueNames");
    const QStringList vehicleNames({"AltitudeRelative", "GroundSpeed", "DistanceToHome", "FlightDistance", "FlightTime"});
    QTest::newRow("vehicle, first fact") << "Vehicle" << "" << true << "AltitudeRelative" << vehicleNames;
    QTest::newRow("vehicle, named fact") << "Vehicle" << "GroundSpeed" << true << "GroundSpeed" << vehicleNames;
    QTest::newRow("child group") << "Battery" << "Voltage" << true << "Voltage"
                                 << QStringList({"Voltage", "PercentRemaining"});
    QTest::newRow("lower-case vehicle is not the vehicle") << "vehicle" << "" << false << "" << QStringList();
    QTest::newRow("empty group") << "" << "AltitudeRelative" << false << "" << QStringList();
    // The group is found and its value names are listed, although no fact gets bound.
    QTest::newRow("unknown fact") << "Vehicle" << "NoSuchFact" << false << "" << vehicleNames;
}

void InstrumentValueDataTest::setFactLookup()
{
    QFETCH(QString, group);
    QFETCH(QString, fact);
    QFETCH(bool, bound);
    QFETCH(QString, boundName);
    QFETCH(QStringList, valueNames);

    InstrumentValueData* cell = makeBoundCell(group, fact);
    QCOMPARE(cell->fact() != nullptr, bound);
    QCOMPARE(cell->factName(), boundName);
    // A failed lookup leaves both names empty, even where the requested group exists.
    QCOMPARE(cell->factGroupName(), bound ? group : QString());
    QCOMPARE(cell->factValueNames(), valueNames);
    // The group list does not depend on the lookup's outcome: the vehicle itself comes first, then
    // its child groups.
    QCOMPARE(cell->factGroupNames(), QStringList({"Vehicle", "Battery", "Gps"}));
}

// setFact() does not skip a repeated request: the second identical call sends the same four
// signals again. Text is not touched by binding.
void InstrumentValueDataTest::setFactEmitsInOrder()
{
    // Created unbound instead of through makeBoundCell(), so that the connections exist before the
    // first setFact().
    auto* cell = new InstrumentValueData(nullptr, _owner);
    QStringList order;
    connect(cell, &InstrumentValueData::factValueNamesChanged, this, [&] { order << "valueNames"; });
    connect(cell, &InstrumentValueData::factChanged, this, [&] { order << "fact"; });
    connect(cell, &InstrumentValueData::factNameChanged, this, [&] { order << "name"; });
    connect(cell, &InstrumentValueData::factGroupNameChanged, this, [&] { order << "group"; });
    connect(cell, &InstrumentValueData::textChanged, this, [&] { order << "text"; });
    cell->setFact("Vehicle", "GroundSpeed");
    cell->setFact("Vehicle", "GroundSpeed");
    QCOMPARE(order, QStringList({"valueNames", "fact", "name", "group", "valueNames", "fact", "name", "group"}));
    QVERIFY(cell->text().isEmpty());
}

void InstrumentValueDataTest::vehicleChangeRebinds()
{
    InstrumentValueData* cell = makeBoundCell("Battery", "Voltage");
    QCOMPARE(cell->fact(), _vehicle->getFactGroup("battery")->getFact("voltage"));
    // Facts are replaced but the names stay the same, so rebinding must not announce a name
    // change.
    QSignalSpy nameSpy(cell, &InstrumentValueData::factNameChanged);

    // The vehicle goes away: the offline-editing vehicle's fact of the same names.
    _source->setActive(nullptr);
    QCOMPARE(cell->fact(), _offline->getFactGroup("battery")->getFact("voltage"));
    QCOMPARE(nameSpy.count(), 0);

    // The new fact drives the ranges; the old one no longer does.
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeColors({QColor("red"), QColor("yellow"), QColor("blue")});
    // 200 lies above the default upper boundary of 100, which selects the third colour.
    _offline->getFactGroup("battery")->getFact("voltage")->setRawValue(200.0);
    QCOMPARE(cell->currentColor(), QColor("blue"));
    // Would turn the cell red if it were still listening to the fact of the previous vehicle.
    _vehicle->getFactGroup("battery")->getFact("voltage")->setRawValue(-1.0);
    QCOMPARE(cell->currentColor(), QColor("blue"));
}

// When a new vehicle lacks the group, the cell loses its fact but keeps both names, unlike after a
// failed setFact(). The kept names do not lead to a new binding: going back to a vehicle that has
// the group leaves the cell unbound.
void InstrumentValueDataTest::vehicleWithoutGroupUnbindsForGood()
{
    InstrumentValueData* cell = makeBoundCell("Battery", "Voltage");
    // Built without the battery group, as the shorter group list below confirms.
    FakeVehicle noBattery(false);
    _source->setActive(&noBattery);
    QCOMPARE(cell->fact(), nullptr);
    QCOMPARE(cell->factGroupName(), QStringLiteral("Battery"));
    QCOMPARE(cell->factName(), QStringLiteral("Voltage"));
    QCOMPARE(cell->factGroupNames(), QStringList({"Vehicle", "Gps"}));

    _source->setActive(_vehicle);
    QCOMPARE(cell->fact(), nullptr);
    _source->setActive(nullptr);
}

// clearFact() resets text, icon and unit display to their defaults, with a signal for each, but
// leaves the colour and opacity last in effect.
void InstrumentValueDataTest::clearFactKeepsPresentation()
{
    InstrumentValueData* cell = makeBoundCell();
    cell->setText("Alt");
    cell->setIcon("arrow.svg");
    cell->setShowUnits(false);
    cell->setRangeType(InstrumentValueData::ColorRange);
    cell->setRangeColors({QColor("red"), QColor("yellow"), QColor("blue")});
    _vehicle->fact("altitudeRelative")->setRawValue(50.0);
    // Set by hand; a colour range does not drive opacity, so this value is not overwritten.
    cell->setCurrentOpacity(0.3);
    QCOMPARE(cell->currentColor(), QColor("yellow"));

    QStringList order;
    connect(cell, &InstrumentValueData::textChanged, this, [&] { order << "text"; });
    connect(cell, &InstrumentValueData::iconChanged, this, [&] { order << "icon"; });
    connect(cell, &InstrumentValueData::showUnitsChanged, this, [&] { order << "units"; });
    cell->clearFact();
    QCOMPARE(order, QStringList({"text", "icon", "units"}));
    QCOMPARE(cell->fact(), nullptr);
    QVERIFY(cell->text().isEmpty());
    QVERIFY(cell->icon().isEmpty());
    QVERIFY(cell->showUnits());
    QCOMPARE(cell->currentColor(), QColor("yellow"));
    QCOMPARE(cell->currentOpacity(), 0.3);
}

// No GUI application is needed, since QColor is a plain value type. The moc include has to follow
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(InstrumentValueDataTest)
#include "InstrumentValueDataTest.moc"
