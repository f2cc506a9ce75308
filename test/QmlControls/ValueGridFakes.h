/*
 * Supplies what a value grid needs to run without the program around it: a vehicle with facts, a
 * source that hands it out, an environment that records messages, default layouts and private
 * settings. A test calls isolateSettings first, then installs a FakeVehicleSource pointing at a
 * FakeVehicle and passes writeDefaultGridLayout to the grid as its settings creator. The layouts
 * name facts of that vehicle, so the fact names in both places have to match.
 */
#pragma once

#include "Fact.h"
#include "FactEnvironment.h"
#include "FactGroup.h"
#include "FactValueGrid.h"
#include "InstrumentValueData.h"
#include "ValueGridVehicleSource.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

// SKYLOOM_TEST_DATA_DIR must be defined by the build as a string literal, since it is joined to
// the file name at compile time.
inline QString fakeMetaDataFile()
{
    return QStringLiteral(SKYLOOM_TEST_DATA_DIR "/FakeVehicle.FactMetaData.json");
}

// A vehicle-like fact group: its own facts plus two child groups.
class FakeVehicle : public FactGroup
{
    Q_OBJECT
public:
    // With withBattery false the battery group is not created at all, which gives a vehicle
    // lacking facts that a grid may ask for.
    explicit FakeVehicle(bool withBattery = true, QObject* parent = nullptr)
        : FactGroup(0, fakeMetaDataFile(), parent)
    {
        addFact(this, "altitudeRelative", "Alt (Rel)");
        addFact(this, "groundSpeed", "Ground Speed");
        addFact(this, "distanceToHome", "Distance to Home");
        addFact(this, "flightDistance", "Flight Distance");
        addFact(this, "flightTime", "Flight Time");

        auto* gps = new ChildGroup(this);
        addFact(gps, "count", "Sat Count");
        _addFactGroup(gps, QStringLiteral("gps"));
        if (withBattery) {
            auto* battery = new ChildGroup(this);
            addFact(battery, "voltage", "Voltage");
            addFact(battery, "percentRemaining", "Percent");
            _addFactGroup(battery, QStringLiteral("battery"));
        }
    }

    Fact* fact(const QString& name) { return getFact(name); }

private:
    // The using-declaration makes _addFact public here, so that FakeVehicle can fill a group that
    // is not its own base object.
    class ChildGroup : public FactGroup
    {
    public:
        explicit ChildGroup(QObject* parent)
            : FactGroup(0, fakeMetaDataFile(), parent)
        {
        }
        using FactGroup::_addFact;
    };

    // The group is both the parent of the new fact and the argument that selects the callAddFact
    // overload.
    template<class Group>
    void addFact(Group* group, const char* name, const char* shortDescription)
    {
        auto* fact = new Fact(0, QString::fromLatin1(name), FactMetaData::Double, group);
        fact->metaData()->setShortDescription(QString::fromLatin1(shortDescription));
        callAddFact(group, fact, QString::fromLatin1(name));
    }
    // Two overloads are needed because the vehicle reaches _addFact through its own type, and a
    // child group through the using-declaration.
    static void callAddFact(FakeVehicle* self, Fact* fact, const QString& name) { self->_addFact(fact, name); }
    static void callAddFact(ChildGroup* group, Fact* fact, const QString& name) { group->_addFact(fact, name); }
};

class FakeVehicleSource : public ValueGridVehicleSource
{
    Q_OBJECT
public:
    // Neither pointer is owned. Assigning one directly sends no signal, which suits the setup
    // before the source is installed.
    FactGroup* active = nullptr;
    FactGroup* offline = nullptr;

    FactGroup* activeVehicle() const override { return active; }
    FactGroup* offlineEditingVehicle() const override { return offline; }

    void setActive(FactGroup* vehicle)
    {
        // Stored before the signal goes out, so a slot that calls activeVehicle() already gets the
        // new vehicle.
        active = vehicle;
        emit activeVehicleChanged(vehicle);
    }
};

// Records the messages the grid shows the user.
class RecordingFactEnvironment : public FactEnvironment
{
public:
    struct Message {
        QString text;
        QString title;
    };
    QList<Message> messages;
    void showAppMessage(const QString& message, const QString& title) override { messages.append({message, title}); }
};

// The default layouts the core plugin writes, built the way it builds them.
inline void writeDefaultGridLayout(const QString& group)
{
    struct Cell {
        const char* fact;
        const char* icon;
        bool units;
    };
    QList<Cell> cells;
    FactValueGrid* grid = nullptr;
    if (group == QLatin1String(VerticalFactValueGrid::valuePageDefaultSettingsGroup)) {
        grid = new VerticalFactValueGrid(group);
        cells = {{"DistanceToHome", "", true}, {"FlightDistance", "", true}, {"FlightTime", "", false}};
    } else if (group == QLatin1String(HorizontalFactValueGrid::toolbarDefaultSettingsGroup)) {
        grid = new HorizontalFactValueGrid(group);
        cells = {{"AltitudeRelative", "arrow-thick-up.svg", true}, {"GroundSpeed", "arrow-thick-right.svg", true}};
    } else {
        // Any other group is left without a default layout.
        return;
    }
    grid->setFontSize(FactValueGrid::LargeFontSize);
    for (const Cell& cell : cells) {
        QmlObjectListModel* row = grid->appendRow();
        auto* value = row->value<InstrumentValueData*>(0);
        value->setFact(QStringLiteral("Vehicle"), QString::fromLatin1(cell.fact));
        // Must follow setFact(), as the label comes from the fact: DistanceToHome gives "Distance
        // to Home", which gridControlsLoad looks for. A fact that was not found gives an empty
        // label.
        value->setText(value->fact() ? value->fact()->shortDescription() : QString());
        value->setIcon(QString::fromLatin1(cell.icon));
        value->setShowUnits(cell.units);
    }
    // The grid served only to produce the layout; what it stored under the group name is what
    // later grids can load.
    delete grid;
}

// Points the program's settings file at a temporary folder.
inline void isolateSettings(const QTemporaryDir& dir)
{
    // Set before any settings are opened, for code that derives its folders from the environment.
    qputenv("HOME", dir.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
    QCoreApplication::setOrganizationName(QStringLiteral("SkyloomTest"));
    QCoreApplication::setApplicationName(QStringLiteral("ValueGridTest"));
    // setPath() below applies to the INI format only, so that format has to be the default for a
    // plain QSettings to land in the folder. Objects that already exist keep their old path, and
    // dir must outlive the use of the settings.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path() + "/settings");
}
