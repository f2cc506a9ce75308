/*
 * Presents the system modes of a camera as a list that QML can show and choose from, and overrides
 * the base control's capture, thermal, region-of-interest and action calls. SystemMode is a plain
 * value, so entries are copied freely between the list, a QVariant and the optional that holds the
 * reported mode. Two indexes point into that one list: the user's is writable, while the camera's
 * can only be read from outside. The list and the values drawn from it share one change signal,
 * and both indexes depend on the list's current order and length.
 */
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <QVariantList>

#include <optional>

#include "OrvCameraControl.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(CustomCameraLog)
ORV_DECLARE_LOGGING_CATEGORY(CustomCameraVerboseLog)

class Fact;

// One system mode of a gimbal camera, as its SYS_MODE enumeration names it.
class SystemMode
{
    // A gadget has properties QML can read without being a QObject, which keeps the type copyable;
    // the price is that its properties have no change signals.
    Q_GADGET
    Q_PROPERTY(QString  name        MEMBER name)
    Q_PROPERTY(Type     type        MEMBER type)
    Q_PROPERTY(bool     userMode    MEMBER userMode)

public:
    enum Type { Track = 0, Poi = 1, Neutral = 2, Initializing = 3, Other = 4, Unknown = 5 };
    Q_ENUM(Type)

    // The mode a SYS_MODE entry of this name stands for.
    static SystemMode fromName(const QString& name);
    static QString typeName(Type type);

    // All three fields count: two entries with the same name and type but a different userMode are
    // unequal.
    bool operator==(const SystemMode& other) const
    {
        return name == other.name && type == other.type && userMode == other.userMode;
    }
    bool operator!=(const SystemMode& other) const { return !(*this == other); }

    QString name;
    Type    type        = Unknown;
    bool    userMode    = false;
};
// Needed for a QVariant to carry a SystemMode, as the QVariantList handed to QML requires; it has
// to follow the complete class definition.
Q_DECLARE_METATYPE(SystemMode)

// The camera control of this build: the base control plus the system modes of gimbal
// cameras (SYS_MODE / CAM_NEUTRAL), the neutral modes as assignable actions, typed access
// to a few camera parameters, capture sounds and the discrete zoom of Trillium cameras.
class CustomCameraControl : public OrvCameraControl
{
    Q_OBJECT
    Q_PROPERTY(Fact*        cameraSystemModeFact    READ cameraSystemModeFact   NOTIFY parametersReady)
    Q_PROPERTY(QString      cameraStatusText        READ cameraStatusText       NOTIFY cameraStatusTextChanged)
    Q_PROPERTY(int          userSystemModeIndex     READ userSystemModeIndex    WRITE setUserSystemModeIndex NOTIFY userSystemModeChanged)
    Q_PROPERTY(int          cameraSystemModeIndex   READ cameraSystemModeIndex  NOTIFY cameraSystemModeChanged)
    Q_PROPERTY(QVariantList systemModeList          READ systemModeVariantList  NOTIFY systemModeListChanged)
    Q_PROPERTY(bool         hasSystemModes          READ hasSystemModes         NOTIFY systemModeListChanged)
    Q_PROPERTY(bool         hasTrackSystemMode      READ hasTrackSystemMode     NOTIFY systemModeListChanged)

public:
    CustomCameraControl(const mavlink_camera_information_t* info, Vehicle* vehicle, int compID, QObject* parent = nullptr);
    ~CustomCameraControl() override;

    Q_INVOKABLE bool requiresUserInput(int systemModeIndex);
    Q_INVOKABLE void cancelUserMode(int systemModeIndex);

    Fact*       cameraSystemModeFact() const    { return _sysModeFact; }
    QString     cameraStatusText() const        { return _cameraStatusText; }
    int         userSystemModeIndex() const     { return _userSystemModeIndex; }
    int         cameraSystemModeIndex() const   { return _cameraSystemModeIndex; }
    // Returns a reference to the live list, so copy it before doing anything that may rebuild the
    // list while iterating.
    const QList<SystemMode>& systemModeList() const { return _systemModeList; }
    QVariantList systemModeVariantList() const;
    bool        hasSystemModes() const          { return !_systemModeList.isEmpty(); }
    bool        hasTrackSystemMode() const      { return _hasTrackSystemMode; }
    // A copy of the list entry the camera last reported; none while the camera reports
    // no mode of the list.
    std::optional<SystemMode> cameraSystemMode() const { return _cameraSystemMode; }

    void        setUserSystemModeIndex(int index);

    // This and the three custom action getters can return null, so callers test the pointer before
    // use, as CustomCameraManager does.
    Fact*       irPalette();
    Fact*       camCustomAction1();
    Fact*       camCustomAction2();
    Fact*       camCustomAction3();

    bool        takePhoto() override;
    bool        stopTakePhoto() override;
    bool        startVideo() override;
    bool        stopVideo() override;
    void        setThermalMode(ThermalViewMode mode) override;
    void        handleCaptureStatus(const mavlink_camera_capture_status_t& capStatus) override;
    void        setRoiLocation(const QGeoCoordinate& coordinate) override;
    void        setRoiNone() override;
    QStringList assignableActions() override;
    void        cameraAction(QString action) override;

signals:
    void cameraStatusTextChanged();
    void userSystemModeChanged();
    void cameraSystemModeChanged();
    void systemModeListChanged();

protected slots:
    void _initSystemModes(uint8_t compID);
    void _onCameraSystemModeChanged();
    void _updateSystemModeList();
    void _updateCameraStatusText();

protected:
    void _setVideoStatus(VideoStatus status) override;
    void _photoTaken() override;
    void _failed() override;

private:
    Fact*   _getParameter(const QString& name);
    void    _setCameraNeutralMode(const QString& mode);
    // With three entries, 0 to 2 are valid while -1 and 3 are not; with an empty list no index is
    // valid.
    bool    _validIndex(int index) const { return index >= 0 && index < _systemModeList.count(); }
    int     _firstOfType(SystemMode::Type type) const;

    bool                        _timeLapseCapture       = false;
    QStringList                 _assignableActions;
    Fact*                       _camNeutralFact         = nullptr;
    Fact*                       _sysModeFact            = nullptr;
    // Both indexes start at -1, which _validIndex rejects, so it can stand for no mode without a
    // separate flag.
    int                         _userSystemModeIndex    = -1;
    int                         _cameraSystemModeIndex  = -1;
    QString                     _cameraStatusText;
    QList<SystemMode>           _systemModeList;
    // Announced by systemModeListChanged together with the list, so it must be up to date before
    // that signal is emitted, or QML reads the old value.
    bool                        _hasTrackSystemMode     = false;
    // Holds a value and not a pointer into _systemModeList, so it stays readable when the list is
    // rebuilt.
    std::optional<SystemMode>   _cameraSystemMode;
};
