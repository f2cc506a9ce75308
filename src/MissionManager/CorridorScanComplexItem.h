#pragma once

#include <QLoggingCategory>

#include "OrvMapPolyline.h"
#include "SettingsFact.h"
#include "TransectStyleComplexItem.h"

Q_DECLARE_LOGGING_CATEGORY(CorridorScanComplexItemLog)

// The corridor scan: a strip of ground along a drawn centre line (a road, a river, a
// power line) photographed in passes along copies of the line moved sideways, spaced by
// the camera's side footprint, flown back and forth with optional turnaround legs, and
// started at one of the four ends.
class CorridorScanComplexItem : public TransectStyleComplexItem
{
    Q_OBJECT
    Q_PROPERTY(OrvMapPolyline*  corridorPolyline    READ corridorPolyline   CONSTANT)
    Q_PROPERTY(Fact*            corridorWidth       READ corridorWidth      CONSTANT)
    Q_PROPERTY(double           maxCorridorWidth    MEMBER _maxCorridorWidth CONSTANT)

public:
    // kmlFile: a KML file whose first line becomes the centre line, or empty.
    CorridorScanComplexItem(PlanMasterController* masterController, bool flyView, const QString& kmlFile, QObject* parent = nullptr);
    ~CorridorScanComplexItem() override;

    OrvMapPolyline* corridorPolyline()  { return &_corridorPolyline; }
    Fact*           corridorWidth()     { return _corridorWidthFact; }
    int             entryPoint() const  { return _entryPoint; }

    // The next of the four starting ends: 0, 1, 2, 3, then 0 again.
    Q_INVOKABLE void rotateEntryPoint();

    // TransectStyleComplexItem
    double  timeBetweenShots() override;

    // ComplexMissionItem
    bool    load(const QJsonObject& complexObject, int sequenceNumber, QString& errorString) override;
    QString patternName() const override        { return name; }
    QString mapVisualQML() const override       { return QStringLiteral("CorridorScanMapVisual.qml"); }

    // VisualMissionItem
    bool    specifiesCoordinate() const override    { return _corridorPolyline.count() > 1; }
    QString commandDescription() const override     { return tr("Corridor Scan"); }
    QString commandName() const override            { return tr("Corridor Scan"); }
    QString abbreviation() const override           { return tr("C"); }
    void    save(QJsonArray& missionItems) override;
    double  additionalTimeDelay() const override    { return 0; }

    static const QString name;
    static constexpr const char* settingsGroup              = "CorridorScan";
    static constexpr const char* corridorWidthName          = "CorridorWidth";
    static constexpr const char* jsonComplexItemTypeValue   = "CorridorScan";
    static constexpr const char* _jsonEntryPointKey         = "EntryPoint";
    static constexpr const char* _jsonCorridorWidthKey      = "CorridorWidth";
    static constexpr int         jsonVersion                = 2;
    // Below this side footprint the passes are so close that only one is flown.
    static constexpr double      minimumTransectSpacing     = 0.5;

private slots:
    void _polylineDirtyChanged(bool dirty);
    void _rebuildCorridorPolygon();
    void _updateWizardMode();
    void _rebuildTransectsPhase1() override;
    void _recalcCameraShots() override;

private:
    double _calcTransectSpacing() const;
    int    _calcTransectCount() const;

    double          _maxCorridorWidth = 500.0;
    OrvMapPolyline  _corridorPolyline;
    int             _entryPoint = 0;
    QMap<QString, FactMetaData*> _corridorMetaDataMap;
    SettingsFact*   _corridorWidthFact = nullptr;
};
