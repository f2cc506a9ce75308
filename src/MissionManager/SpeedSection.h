#pragma once

#include <QMap>

#include "Fact.h"
#include "Section.h"

class FactMetaData;

// The section that changes the flight speed: one DO_CHANGE_SPEED item when the speed
// is specified. Offered only for multi-rotors and boats.
class SpeedSection : public Section
{
    Q_OBJECT
    Q_PROPERTY(bool  specifyFlightSpeed READ specifyFlightSpeed WRITE setSpecifyFlightSpeed NOTIFY specifyFlightSpeedChanged)
    Q_PROPERTY(Fact* flightSpeed        READ flightSpeed        CONSTANT)

public:
    SpeedSection(PlanMasterController* masterController, QObject* parent = nullptr);

    bool  specifyFlightSpeed() const { return _specifyFlightSpeed; }
    void  setSpecifyFlightSpeed(bool specifyFlightSpeed);
    Fact* flightSpeed() { return &_flightSpeedFact; }
    // The speed the section sets; NaN while none is specified.
    double specifiedFlightSpeed() const;

    bool available() const override { return _available; }
    bool settingsSpecified() const override { return _specifyFlightSpeed; }
    void setAvailable(bool available) override;
    bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) override;
    void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) override;
    int  itemCount() const override { return _specifyFlightSpeed ? 1 : 0; }

    static constexpr const char* _flightSpeedName = "Flight Speed";

signals:
    void specifyFlightSpeedChanged(bool specifyFlightSpeed);
    void specifiedFlightSpeedChanged(double flightSpeed);

private slots:
    void _updateSpecifiedFlightSpeed();

private:
    // Multi-rotors and boats command a ground speed.
    bool _groundSpeedVehicle() const;

    bool _specifyFlightSpeed = false;
    Fact _flightSpeedFact;
    // The speed's default and maximum come from this section's vehicle, so each
    // section has its own copy of the file's metadata.
    FactMetaData* _flightSpeedMetaData = nullptr;

    static QMap<QString, FactMetaData*> _metaDataMap;
};
