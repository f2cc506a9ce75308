#pragma once

#include <QLoggingCategory>
#include <QVariantList>

#include "CameraSpec.h"

class CameraMetaData;
class PlanMasterController;

Q_DECLARE_LOGGING_CATEGORY(CameraCalcLog)

// Turns a camera and the operator's wishes into what grid patterns fly by: the line
// spacing (side adjusted footprint), the trigger distance (frontal adjusted footprint)
// and the distance to the surface or, equivalently, the image density.
//
// The manual and custom entries are stored under fixed, language-neutral names so a
// plan or a settings file reads the same in every language; the interface shows them
// translated through cameraDisplayName().
class CameraCalc : public CameraSpec
{
    Q_OBJECT
    Q_PROPERTY(QString  customCameraName            READ customCameraName       CONSTANT)
    Q_PROPERTY(QString  manualCameraName            READ manualCameraName       CONSTANT)
    Q_PROPERTY(bool     isManualCamera              READ isManualCamera         NOTIFY isManualCameraChanged)
    Q_PROPERTY(bool     isCustomCamera              READ isCustomCamera         NOTIFY isCustomCameraChanged)
    Q_PROPERTY(bool     isQuillonVireoLidar         READ isQuillonVireoLidar    NOTIFY isQuillonVireoLidarChanged)
    Q_PROPERTY(Fact*    cameraName                  READ cameraName             CONSTANT)
    Q_PROPERTY(Fact*    valueSetIsDistance          READ valueSetIsDistance     CONSTANT)
    Q_PROPERTY(Fact*    distanceToSurface           READ distanceToSurface      CONSTANT)
    Q_PROPERTY(Fact*    imageDensity                READ imageDensity           CONSTANT)
    Q_PROPERTY(Fact*    frontalOverlap              READ frontalOverlap         CONSTANT)
    Q_PROPERTY(Fact*    sideOverlap                 READ sideOverlap            CONSTANT)
    Q_PROPERTY(Fact*    adjustedFootprintSide       READ adjustedFootprintSide  CONSTANT)
    Q_PROPERTY(Fact*    adjustedFootprintFrontal    READ adjustedFootprintFrontal CONSTANT)
    Q_PROPERTY(bool     distanceToSurfaceRelative   READ distanceToSurfaceRelative WRITE setDistanceToSurfaceRelative NOTIFY distanceToSurfaceRelativeChanged)
    Q_PROPERTY(double   imageFootprintSide          READ imageFootprintSide     NOTIFY imageFootprintSideChanged)
    Q_PROPERTY(double   imageFootprintFrontal       READ imageFootprintFrontal  NOTIFY imageFootprintFrontalChanged)

public:
    CameraCalc(PlanMasterController* masterController, const QString& settingsGroup, QObject* parent = nullptr);
    ~CameraCalc() override;

    static QString manualCameraName();
    static QString customCameraName();
    // The text the interface shows for a stored camera name.
    Q_INVOKABLE static QString cameraDisplayName(const QString& name);

    bool isManualCamera() const;
    bool isCustomCamera() const;
    bool isQuillonVireoLidar() const;

    Fact* cameraName()                  { return _cameraNameFact; }
    Fact* valueSetIsDistance()          { return _valueSetIsDistanceFact; }
    Fact* distanceToSurface()           { return _distanceToSurfaceFact; }
    Fact* imageDensity()                { return _imageDensityFact; }
    Fact* frontalOverlap()              { return _frontalOverlapFact; }
    Fact* sideOverlap()                 { return _sideOverlapFact; }
    Fact* adjustedFootprintSide()       { return _adjustedFootprintSideFact; }
    Fact* adjustedFootprintFrontal()    { return _adjustedFootprintFrontalFact; }

    bool   distanceToSurfaceRelative() const { return _distanceToSurfaceRelative; }
    void   setDistanceToSurfaceRelative(bool relative);
    double imageFootprintSide() const    { return _imageFootprintSide; }
    double imageFootprintFrontal() const { return _imageFootprintFrontal; }

    void save(QJsonObject& json) const;
    // The whole object is checked before any fact changes: the facts are remembered
    // settings, and a file that fails to load must not overwrite them.
    bool load(const QJsonObject& json, QString& errorString);

    static constexpr const char* cameraNameName                  = "CameraName";
    static constexpr const char* valueSetIsDistanceName          = "ValueSetIsDistance";
    static constexpr const char* distanceToSurfaceName           = "DistanceToSurface";
    static constexpr const char* imageDensityName                = "ImageDensity";
    static constexpr const char* frontalOverlapName              = "FrontalOverlap";
    static constexpr const char* sideOverlapName                 = "SideOverlap";
    static constexpr const char* adjustedFootprintSideName       = "AdjustedFootprintSide";
    static constexpr const char* adjustedFootprintFrontalName    = "AdjustedFootprintFrontal";
    static constexpr const char* distanceToSurfaceRelativeName   = "DistanceToSurfaceRelative";

signals:
    void imageFootprintSideChanged(double imageFootprintSide);
    void imageFootprintFrontalChanged(double imageFootprintFrontal);
    void distanceToSurfaceRelativeChanged(bool distanceToSurfaceRelative);
    void isManualCameraChanged();
    void isCustomCameraChanged();
    void isQuillonVireoLidarChanged();

private slots:
    void _recalcTriggerDistance();
    void _adjustDistanceToSurfaceRelative();
    void _setDirty();
    void _cameraNameChanged();
    void _vireoAdjustFootprintSideChanged();
    void _vireoAdjustDistanceToSurfaceChanged();

private:
    QString _findCamera(const QString& name) const;
    CameraMetaData* _knownCamera(const QString& name) const;
    void _updateCameraParameters(CameraMetaData* camera);
    // Old plans and settings may hold the translated texts of the two special entries.
    static QString _neutralName(const QString& name);
    static bool _isVireo(const QString& name);

    bool    _disableRecalc = false;
    bool    _vireoGuard = false;
    bool    _distanceToSurfaceRelative = true;
    QMap<QString, FactMetaData*> _metaDataMap;
    SettingsFact* _cameraNameFact = nullptr;
    SettingsFact* _valueSetIsDistanceFact = nullptr;
    SettingsFact* _distanceToSurfaceFact = nullptr;
    SettingsFact* _imageDensityFact = nullptr;
    SettingsFact* _frontalOverlapFact = nullptr;
    SettingsFact* _sideOverlapFact = nullptr;
    SettingsFact* _adjustedFootprintSideFact = nullptr;
    SettingsFact* _adjustedFootprintFrontalFact = nullptr;
    double _imageFootprintSide = 0;
    double _imageFootprintFrontal = 0;
    QVariantList _knownCameraList;
};
