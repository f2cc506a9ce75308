/*
 * Creates value grids from QML on stored layouts and checks what they load, show and write back to
 * QSettings. writeLayout prepares a stored layout, createGrid builds a grid on a default group and
 * a user group, and cell and rowFactNames read the rows it loaded. Whether an edit was saved is
 * seen in the settings keys or by creating a second grid on the same groups, as a next start
 * would. init gives a test an empty store and new fakes, and cleanup takes them down with the
 * grids first. The fact environment is installed once for all tests, so init empties its recorded
 * messages.
 */
#include "ValueGridFakes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The names come in pairs. A layout nobody has edited lives in the default group, and the first
// edit moves it to the user group. The default layout depends on the group name: the value page
// and the toolbar get different cells.
const QString valueDefault = QStringLiteral("ValuePageDefaultSettings2");
const QString valueUser = QStringLiteral("ValuePageUserSettings2");
const QString toolbarDefault = QStringLiteral("ToolbarDefaultSettings2");
const QString toolbarUser = QStringLiteral("ToolbarUserSettings2");

// Writes a stored layout by hand: rows of cells given as fact names.
void writeLayout(const QString& group, int version, int columns, const QList<QStringList>& rows,
                 const QVariant& orientation = QVariant())
{
    QSettings settings;
    settings.beginGroup(group);
    // With an empty name, remove() drops all keys of the open group, so nothing of an earlier
    // layout mixes with the new one.
    settings.remove(QString());
    settings.setValue("version", version);
    settings.setValue("fontSize", 2);
    // An invalid variant leaves the key out altogether, which is the "key missing" case of
    // storedOrientationWins.
    if (orientation.isValid()) {
        settings.setValue("orientation", orientation);
    }
    // This is the stored column count, which need not match the lengths of the rows;
    // shortStoredRowGetsFreshCells depends on that. The cells of a row sit in an array of the same
    // name, but one level deeper.
    settings.setValue("columns", columns);
    settings.beginWriteArray("rows");
    for (int r = 0; r < rows.count(); ++r) {
        // The index counts from 0, but QSettings writes it from 1: the first cell is stored under
        // rows/1/columns/1 and has the text "cell 0.0".
        settings.setArrayIndex(r);
        settings.beginWriteArray("columns");
        for (int c = 0; c < rows[r].count(); ++c) {
            settings.setArrayIndex(c);
            // The text is unlike any fact's own label, so a test can tell a stored text from one
            // the grid filled in.
            settings.setValue("text", QStringLiteral("cell %1.%2").arg(r).arg(c));
            settings.setValue("showUnits", false);
            settings.setValue("icon", QString());
            settings.setValue("rangeType", 0);
            // A cell without a fact name gets no group either, so it is stored as unbound.
            settings.setValue("groupName", rows[r][c].isEmpty() ? QString() : QStringLiteral("Vehicle"));
            settings.setValue("factName", rows[r][c]);
        }
        // endArray writes the array's size and returns to the enclosing level. It has to run
        // before the next row's setArrayIndex, which would otherwise act on the inner array.
        settings.endArray();
    }
    settings.endArray();
    settings.endGroup();
}

// The grid holds a list of rows, and a row is itself a list of cells. Both indexes have to name an
// existing cell, because the row found is used straight away.
InstrumentValueData* cell(FactValueGrid* grid, int row, int column)
{
    return grid->rows()->value<QmlObjectListModel*>(row)->value<InstrumentValueData*>(column);
}

// Gives one text per row with its cells joined by commas, such as "GroundSpeed,AltitudeRelative",
// so a single comparison covers the number of rows, their lengths and the order.
QStringList rowFactNames(FactValueGrid* grid)
{
    QStringList names;
    for (int r = 0; r < grid->rows()->count(); ++r) {
        auto* row = grid->rows()->value<QmlObjectListModel*>(r);
        QStringList cells;
        for (int c = 0; c < row->count(); ++c) {
            cells << row->value<InstrumentValueData*>(c)->factName();
        }
        names << cells.join(",");
    }
    return names;
}

} // namespace

class FactValueGridTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void firstStartShowsDefaultsThenEditWritesUserGroup();
    void defaultGroupWinsOverUserGroup();
    void unsupportedVersion_data();
    void unsupportedVersion();
    void unsupportedVersionInDefaultGroupReadsFreshDefaults();
    void resetToDefaults();
    void rowAndColumnLimits();
    void deleteLastRowIsSaved();
    void shortStoredRowGetsFreshCells();
    void cellWithoutFactKeepsStoredText();
    void storedOrientationWins_data();
    void storedOrientationWins();
    void fontSizeSavesOnlyOnChange();
    void savedLayoutKeys();
    void rangeSettingsRoundTrip();
    void emptyGroupNamesTouchNothing();

private:
    // Returns a grid that has already loaded its layout, or null if the QML fails. The test object
    // keeps ownership, so tests must not delete the result.
    FactValueGrid* createGrid(const QString& type, const QString& defaultGroup, const QString& userGroup);

    QTemporaryDir _dir;
    QQmlEngine* _engine = nullptr;
    FakeVehicleSource* _source = nullptr;
    FakeVehicle* _vehicle = nullptr;
    RecordingFactEnvironment _environment;
    QList<FactValueGrid*> _grids;
};

void FactValueGridTest::initTestCase()
{
    QVERIFY(_dir.isValid());
    // Has to come before anything opens QSettings, since init clears the whole store before a
    // test.
    isolateSettings(_dir);
    // The base type is registered for its name and enums only; QML can create just the horizontal
    // and the vertical grid.
    qmlRegisterUncreatableType<FactValueGrid>("Orvane.Templates", 1, 0, "FactValueGrid", "Reference only");
    qmlRegisterType<HorizontalFactValueGrid>("Orvane.Templates", 1, 0, "HorizontalFactValueGrid");
    qmlRegisterType<VerticalFactValueGrid>("Orvane.Templates", 1, 0, "VerticalFactValueGrid");
    // This function supplies the layout when a grid needs defaults. It is set before the first
    // grid exists and stays for all tests.
    FactValueGrid::setDefaultSettingsCreator(writeDefaultGridLayout);
    FactEnvironment::install(&_environment);
}

void FactValueGridTest::init()
{
    // An empty store makes a test begin like a first start, whatever the test before it saved.
    QSettings().clear();
    _environment.messages.clear();
    _vehicle = new FakeVehicle;
    _source = new FakeVehicleSource;
    _source->active = _vehicle;
    // The same vehicle serves as active and as offline one, so a cell finds the same facts
    // whichever it asks for.
    _source->offline = _vehicle;
    // The source has to be in place before a grid is created, because the cells look up their
    // facts while the layout loads.
    ValueGridVehicleSource::install(_source);
    _engine = new QQmlEngine;
}

void FactValueGridTest::cleanup()
{
    // The grids go first, while the engine, the source and the vehicle they refer to still exist.
    // qDeleteAll leaves the pointers in the list, so without clear() the next cleanup would delete
    // them a second time.
    qDeleteAll(_grids);
    _grids.clear();
    delete _engine;
    // Objects handed to deleteLater wait for the event loop. They are deleted here, before the
    // source and the vehicle disappear.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Uninstalled before it is deleted, so that the global pointer doesn't outlive the object.
    ValueGridVehicleSource::install(nullptr);
    delete _source;
    delete _vehicle;
}

FactValueGrid* FactValueGridTest::createGrid(const QString& type, const QString& defaultGroup, const QString& userGroup)
{
    QQmlComponent component(_engine);
    // The three-argument arg() replaces all places at once, so a percent sign in a group name is
    // not taken for a placeholder. The group names are set as properties, and the grid loads once
    // the component is complete.
    component.setData(QStringLiteral("import Orvane.Templates 1.0\n%1 { defaultSettingsGroup: \"%2\"; userSettingsGroup: \"%3\" }")
                          .arg(type, defaultGroup, userGroup)
                          .toUtf8(),
                      QUrl());
    // create() returns after completion, so the rows can be read at once. The object belongs to
    // the caller and outlives the local component.
    QObject* object = component.create();
    if (!object) {
        qWarning() << component.errorString();
        return nullptr;
    }
    auto* grid = qobject_cast<FactValueGrid*>(object);
    // Records the grid for cleanup, also when a test stops early at a failed check.
    _grids.append(grid);
    return grid;
}

void FactValueGridTest::firstStartShowsDefaultsThenEditWritesUserGroup()
{
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QVERIFY(grid);
    QCOMPARE(rowFactNames(grid), QStringList({"DistanceToHome", "FlightDistance", "FlightTime"}));
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(grid->fontSize(), FactValueGrid::LargeFontSize);
    QCOMPARE(cell(grid, 0, 0)->text(), QStringLiteral("Distance to Home"));
    QVERIFY(cell(grid, 0, 0)->showUnits());
    QVERIFY(!cell(grid, 2, 0)->showUnits());
    // Showing the defaults stores them in the default group and leaves the user group absent.
    QVERIFY(QSettings().childGroups().contains(valueDefault));
    QVERIFY(!QSettings().childGroups().contains(valueUser));

    // Any edit would do here; this one saves the whole layout to the user group and removes the
    // default group. The added column gives each of the three rows a cell with the relative
    // altitude.
    grid->appendColumn();
    QVERIFY(!QSettings().childGroups().contains(valueDefault));
    QVERIFY(QSettings().childGroups().contains(valueUser));
    QCOMPARE(QSettings().value(valueUser + "/columns").toInt(), 2);

    // Next start: the user's layout.
    FactValueGrid* next = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(next->columnCount(), 2);
    QCOMPARE(rowFactNames(next), QStringList({"DistanceToHome,AltitudeRelative", "FlightDistance,AltitudeRelative",
                                              "FlightTime,AltitudeRelative"}));
    QVERIFY(!QSettings().childGroups().contains(valueDefault));
    QVERIFY(_environment.messages.isEmpty());
}

void FactValueGridTest::defaultGroupWinsOverUserGroup()
{
    writeLayout(valueUser, 1, 1, {{"GroundSpeed"}});
    // The two layouts differ in names and in number of rows, so the result shows which group was
    // read. With both present it is the default one.
    writeLayout(valueDefault, 1, 1, {{"FlightTime"}, {"FlightDistance"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(rowFactNames(grid), QStringList({"FlightTime", "FlightDistance"}));
}

void FactValueGridTest::unsupportedVersion_data()
{
    QTest::addColumn<int>("version");
    // The supported version is 1. One number above and one below show that the check is for
    // equality and not for a minimum.
    QTest::newRow("version 2") << 2;
    QTest::newRow("version 0") << 0;
}

void FactValueGridTest::unsupportedVersion()
{
    QFETCH(int, version);
    writeLayout(toolbarUser, version, 1, {{"GroundSpeed"}});

    FactValueGrid* grid = createGrid("HorizontalFactValueGrid", toolbarDefault, toolbarUser);
    // The user is told once, with the found version and the group name in the text.
    QCOMPARE(_environment.messages.count(), 1);
    QCOMPARE(_environment.messages.first().title, QStringLiteral("Load Settings"));
    QCOMPARE(_environment.messages.first().text,
             QStringLiteral("Settings version %1 for ToolbarUserSettings2 is not supported. Setup will be reset to defaults.")
                 .arg(version));
    // This load reads the emptied user group.
    QCOMPARE(grid->rows()->count(), 0);
    // The old user group is gone and the defaults are already written, which is what the next load
    // picks up.
    QVERIFY(QSettings().childGroups().contains(toolbarDefault));
    QVERIFY(!QSettings().childGroups().contains(toolbarUser));

    // The next load shows the defaults.
    FactValueGrid* next = createGrid("HorizontalFactValueGrid", toolbarDefault, toolbarUser);
    QCOMPARE(rowFactNames(next), QStringList({"AltitudeRelative", "GroundSpeed"}));
    QCOMPARE(cell(next, 0, 0)->icon(), QStringLiteral("arrow-thick-up.svg"));
    // Still one message, since the second load meets no unsupported version.
    QCOMPARE(_environment.messages.count(), 1);
}

void FactValueGridTest::unsupportedVersionInDefaultGroupReadsFreshDefaults()
{
    writeLayout(valueUser, 1, 1, {{"GroundSpeed"}});
    // Here the outdated group is the one being read. It is rewritten with defaults before its rows
    // are loaded, so this same grid shows them, unlike in unsupportedVersion. The valid user
    // layout is not used as a fallback.
    writeLayout(valueDefault, 3, 1, {{"GroundSpeed"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(_environment.messages.count(), 1);
    QCOMPARE(rowFactNames(grid), QStringList({"DistanceToHome", "FlightDistance", "FlightTime"}));
}

void FactValueGridTest::resetToDefaults()
{
    writeLayout(valueUser, 1, 3, {{"GroundSpeed", "FlightTime", "AltitudeRelative"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(grid->columnCount(), 3);
    // Attached after loading, so that only the reset is counted.
    QSignalSpy rowsSpy(grid, &FactValueGrid::rowsChanged);
    grid->resetToDefaults();
    // Going from one row of three cells to three rows of one is announced once, not row by row.
    QCOMPARE(rowsSpy.count(), 1);
    QCOMPARE(grid->columnCount(), 1);
    QCOMPARE(rowFactNames(grid), QStringList({"DistanceToHome", "FlightDistance", "FlightTime"}));
    QVERIFY(!QSettings().childGroups().contains(valueUser));
}

void FactValueGridTest::rowAndColumnLimits()
{
    writeLayout(valueUser, 1, 1, {{"GroundSpeed"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", "NoSuchDefaults", valueUser);
    QCOMPARE(grid->rows()->count(), 1);
    // The grid has one row and one column, and both deletions have to leave it at that.
    grid->deleteLastRow();
    grid->deleteLastColumn();
    QCOMPARE(grid->rows()->count(), 1);
    QCOMPARE(grid->columnCount(), 1);

    // A grid without rows: appendColumn only raises the count.
    VerticalFactValueGrid empty(QStringLiteral("ScratchDefaults"));
    QSignalSpy countSpy(&empty, &FactValueGrid::columnCountChanged);
    empty.appendColumn();
    QCOMPARE(empty.columnCount(), 1);
    QCOMPARE(empty.rows()->count(), 0);

    // A fresh grid: appendRow gives one cell bound to the relative altitude.
    VerticalFactValueGrid fresh(QStringLiteral("ScratchDefaults2"));
    // On a grid without columns appendRow first raises the count from 0 to 1, so the new row isn't
    // empty.
    QmlObjectListModel* row = fresh.appendRow();
    QCOMPARE(row->count(), 1);
    QCOMPARE(fresh.columnCount(), 1);
    QCOMPARE(row->value<InstrumentValueData*>(0)->factName(), QStringLiteral("AltitudeRelative"));
    QCOMPARE(row->value<InstrumentValueData*>(0)->text(), QStringLiteral("Alt (Rel)"));
    // The row was saved at once, under the group name given to the constructor.
    QCOMPARE(QSettings().value("ScratchDefaults2/columns").toInt(), 1);
}

void FactValueGridTest::deleteLastRowIsSaved()
{
    writeLayout(valueUser, 1, 1, {{"GroundSpeed"}, {"FlightTime"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(grid->rows()->count(), 2);
    grid->deleteLastRow();
    QCOMPARE(grid->rows()->count(), 1);

    // The first grid still exists at this point, so the deletion was saved when it happened and
    // not when the grid was destroyed.
    FactValueGrid* next = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(rowFactNames(next), QStringList({"GroundSpeed"}));
}

void FactValueGridTest::shortStoredRowGetsFreshCells()
{
    // The count says three columns, but the first row stores one cell. The missing two are filled
    // with new cells, and the full second row stays as it is.
    writeLayout(valueUser, 1, 3, {{"GroundSpeed"}, {"FlightTime", "FlightDistance", "GroundSpeed"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(grid->columnCount(), 3);
    QCOMPARE(rowFactNames(grid), QStringList({"GroundSpeed,AltitudeRelative,AltitudeRelative",
                                              "FlightTime,FlightDistance,GroundSpeed"}));
    // A filled-in cell takes its fact's label, while the stored cell beside it keeps its stored
    // text.
    QCOMPARE(cell(grid, 0, 1)->text(), QStringLiteral("Alt (Rel)"));
    QCOMPARE(cell(grid, 0, 0)->text(), QStringLiteral("cell 0.0"));
}

void FactValueGridTest::cellWithoutFactKeepsStoredText()
{
    writeLayout(valueUser, 1, 1, {{QString()}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    // A cell stored without a fact falls back to the relative altitude, but the stored text and
    // units flag still apply on top of it.
    QCOMPARE(cell(grid, 0, 0)->factName(), QStringLiteral("AltitudeRelative"));
    QCOMPARE(cell(grid, 0, 0)->text(), QStringLiteral("cell 0.0"));
    QVERIFY(!cell(grid, 0, 0)->showUnits());
}

void FactValueGridTest::storedOrientationWins_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("expected");
    // The stored number decides, not the type of the grid: 1 is vertical and 0 is horizontal.
    QTest::newRow("horizontal grid, stored vertical") << "HorizontalFactValueGrid" << QVariant(1)
                                                      << int(FactValueGrid::VerticalOrientation);
    // Without the key the result is vertical even for the horizontal grid, so the type doesn't
    // supply the default.
    QTest::newRow("horizontal grid, key missing") << "HorizontalFactValueGrid" << QVariant()
                                                  << int(FactValueGrid::VerticalOrientation);
    QTest::newRow("vertical grid, stored horizontal") << "VerticalFactValueGrid" << QVariant(0)
                                                      << int(FactValueGrid::HorizontalOrientation);
    // A text that is not a number converts to 0, the value for horizontal.
    QTest::newRow("not a number reads as horizontal") << "VerticalFactValueGrid" << QVariant("sideways")
                                                      << int(FactValueGrid::HorizontalOrientation);
}

void FactValueGridTest::storedOrientationWins()
{
    QFETCH(QString, type);
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    writeLayout("MyGrid", 1, 1, {{"GroundSpeed"}}, stored);
    FactValueGrid* grid = createGrid(type, "NoSuchDefaults", "MyGrid");
    QCOMPARE(int(grid->orientation()), expected);
}

void FactValueGridTest::fontSizeSavesOnlyOnChange()
{
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    QCOMPARE(grid->fontSize(), FactValueGrid::LargeFontSize);
    // Setting the size the grid already has must not save; the missing user group in the next
    // check shows it.
    grid->setFontSize(FactValueGrid::LargeFontSize);
    QVERIFY(!QSettings().childGroups().contains(valueUser));
    grid->setFontSize(FactValueGrid::SmallFontSize);
    QVERIFY(QSettings().childGroups().contains(valueUser));
    QCOMPARE(QSettings().value(valueUser + "/fontSize").toInt(), int(FactValueGrid::SmallFontSize));
    // A change of font size writes the whole layout, including the three default rows, and not
    // just its own key.
    QCOMPARE(QSettings().value(valueUser + "/rows/size").toInt(), 3);
}

void FactValueGridTest::savedLayoutKeys()
{
    writeLayout(valueUser, 1, 1, {{"GroundSpeed"}});
    FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    InstrumentValueData* value = cell(grid, 0, 0);
    // A colour range makes the first cell store rangeColors and rangeValues as well. The second
    // cell has no range, so those two keys are missing from its list below.
    value->setRangeType(InstrumentValueData::ColorRange);
    grid->appendColumn();
    // Clearing the fact is an edit that saves itself. The two name keys stay in the store, with
    // empty values.
    cell(grid, 0, 1)->clearFact();

    QSettings settings;
    settings.beginGroup(valueUser);
    QStringList keys = settings.allKeys();
    // The order of allKeys is not part of the check, so both lists are compared sorted.
    keys.sort();
    // orientation is listed although writeLayout left it out: saving writes the grid's full state.
    // Array entries are numbered from 1.
    QCOMPARE(keys, QStringList({"columns", "fontSize", "orientation",
                                "rows/1/columns/1/factName", "rows/1/columns/1/groupName", "rows/1/columns/1/icon",
                                "rows/1/columns/1/rangeColors", "rows/1/columns/1/rangeType",
                                "rows/1/columns/1/rangeValues", "rows/1/columns/1/showUnits", "rows/1/columns/1/text",
                                "rows/1/columns/2/factName", "rows/1/columns/2/groupName", "rows/1/columns/2/icon",
                                "rows/1/columns/2/rangeType", "rows/1/columns/2/showUnits", "rows/1/columns/2/text",
                                "rows/1/columns/size", "rows/size", "version"}));
    QCOMPARE(settings.value("version").toInt(), 1);
    QCOMPARE(settings.value("orientation").toInt(), 1);
    QCOMPARE(settings.value("rows/1/columns/1/factName").toString(), QStringLiteral("GroundSpeed"));
    QCOMPARE(settings.value("rows/1/columns/1/groupName").toString(), QStringLiteral("Vehicle"));
    QVERIFY(settings.value("rows/1/columns/2/factName").toString().isEmpty());
    QVERIFY(settings.value("rows/1/columns/2/groupName").toString().isEmpty());
}

void FactValueGridTest::rangeSettingsRoundTrip()
{
    writeLayout(valueUser, 1, 1, {{"GroundSpeed"}});
    {
        FactValueGrid* grid = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
        InstrumentValueData* value = cell(grid, 0, 0);
        value->setFact("Battery", "Voltage");
        value->setRangeType(InstrumentValueData::OpacityRange);
        // Two limits divide the scale into three ranges, so three opacities belong to them: below
        // 3.0, between 3.0 and 7.5, and above.
        value->setRangeValues({3.0, 7.5});
        value->setRangeOpacities({0.1, 0.5, 0.9});
        value->setIcon("battery.svg");
    }
    FactValueGrid* next = createGrid("VerticalFactValueGrid", valueDefault, valueUser);
    InstrumentValueData* value = cell(next, 0, 0);
    QCOMPARE(value->factGroupName(), QStringLiteral("Battery"));
    QCOMPARE(value->factName(), QStringLiteral("Voltage"));
    QCOMPARE(value->rangeType(), InstrumentValueData::OpacityRange);
    QCOMPARE(value->rangeValues(), QVariantList({3.0, 7.5}));
    QCOMPARE(value->rangeOpacities(), QVariantList({0.1, 0.5, 0.9}));
    QCOMPARE(value->icon(), QStringLiteral("battery.svg"));
    // The cell uses capitalised names and the vehicle lower-case ones, and both have to reach the
    // same fact. A voltage of 5.0 lies between 3.0 and 7.5, so the middle opacity, 0.5, applies.
    _vehicle->getFactGroup("battery")->getFact("voltage")->setRawValue(5.0);
    QCOMPARE(value->currentOpacity(), 0.5);
}

void FactValueGridTest::emptyGroupNamesTouchNothing()
{
    // These two keys lie outside any grid's group. An empty group name would make QSettings work
    // on the whole store, where clearing the group would wipe them out.
    QSettings().setValue("SettingsVersion", 9);
    QSettings().setValue("SomeGroup/key", "value");

    FactValueGrid* grid = createGrid("VerticalFactValueGrid", QString(), QString());
    QVERIFY(grid);
    QCOMPARE(grid->rows()->count(), 0);
    // Three edits that would each save in a grid with group names; the checks below find no layout
    // keys at the top level.
    grid->appendRow();
    grid->appendColumn();
    grid->setFontSize(FactValueGrid::MediumFontSize);

    QSettings settings;
    QCOMPARE(settings.value("SettingsVersion").toInt(), 9);
    QCOMPARE(settings.value("SomeGroup/key").toString(), QStringLiteral("value"));
    QVERIFY(!settings.contains("version"));
    QVERIFY(!settings.contains("columns"));
}

// Generates main() with the application object and runs the class. The moc file has to be included
// below it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(FactValueGridTest)
#include "FactValueGridTest.moc"
