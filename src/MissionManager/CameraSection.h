/*
 * Keeps its settings as facts inside the object, and uses two flags, both off at first, for
 * whether the gimbal and the camera mode take part. The same section works in both directions:
 * scanForSection takes a list of visual items and an index to read settings from, and
 * appendSectionItems takes a list of mission items to add to. The static functions need no section
 * object, so they receive all they work on as arguments. Editors reach the facts through constant
 * properties and follow the flags through their change signals.
 */
#pragma once

#include <QLoggingCategory>
#include <QMap>

#include "Fact.h"
#include "Section.h"

// A forward declaration is enough here, since the class is only used through pointers below.
class FactMetaData;

Q_DECLARE_LOGGING_CATEGORY(CameraSectionLog)

// The section that commands the payload: points the gimbal, switches the camera mode
// and starts or stops photo or video capture, each part only when asked for.
class CameraSection : public Section
{
    Q_OBJECT
    Q_PROPERTY(bool  specifyGimbal               READ specifyGimbal      WRITE setSpecifyGimbal     NOTIFY specifyGimbalChanged)
    Q_PROPERTY(Fact* gimbalPitch                 READ gimbalPitch        CONSTANT)
    Q_PROPERTY(Fact* gimbalYaw                   READ gimbalYaw          CONSTANT)
    Q_PROPERTY(Fact* cameraAction                READ cameraAction       CONSTANT)
    Q_PROPERTY(Fact* cameraPhotoIntervalTime     READ cameraPhotoIntervalTime     CONSTANT)
    Q_PROPERTY(Fact* cameraPhotoIntervalDistance READ cameraPhotoIntervalDistance CONSTANT)
    Q_PROPERTY(bool  cameraModeSupported         READ cameraModeSupported CONSTANT)
    Q_PROPERTY(bool  specifyCameraMode           READ specifyCameraMode  WRITE setSpecifyCameraMode NOTIFY specifyCameraModeChanged)
    Q_PROPERTY(Fact* cameraMode                  READ cameraMode         CONSTANT)

public:
    // The numbers are written out, so the position of an entry does not decide its value:
    // TakePhoto is 6 although it is a single shot, and 0 means no action. Renumbering would change
    // what QML code sees under each name.
    enum CameraAction {
        CameraActionNone = 0,
        TakePhotosIntervalTime = 1,
        TakePhotoIntervalDistance = 2,
        StopTakingPhotos = 3,
        TakeVideo = 4,
        StopTakingVideo = 5,
        TakePhoto = 6,
    };
    Q_ENUM(CameraAction)

    CameraSection(PlanMasterController* masterController, QObject* parent = nullptr);

    bool specifyGimbal() const      { return _specifyGimbal; }
    void setSpecifyGimbal(bool specifyGimbal);
    bool specifyCameraMode() const  { return _specifyCameraMode; }
    void setSpecifyCameraMode(bool specifyCameraMode);
    // The property is declared CONSTANT and has no change signal, so a QML binding does not
    // evaluate again if the answer changes later.
    bool cameraModeSupported() const;

    // These return addresses of members, so a pointer is valid only as long as the section and
    // must not be deleted by the caller. The address stays the same for the whole life of the
    // section, which is why the properties can be CONSTANT while the values inside the facts
    // change.
    Fact* gimbalYaw()                   { return &_gimbalYawFact; }
    Fact* gimbalPitch()                 { return &_gimbalPitchFact; }
    Fact* cameraAction()                { return &_cameraActionFact; }
    Fact* cameraPhotoIntervalTime()     { return &_cameraPhotoIntervalTimeFact; }
    Fact* cameraPhotoIntervalDistance() { return &_cameraPhotoIntervalDistanceFact; }
    Fact* cameraMode()                  { return &_cameraModeFact; }

    // The angles the section points the gimbal to; NaN while the gimbal is not specified.
    double specifiedGimbalYaw() const;
    // Test the result with qIsNaN. NaN compares unequal even to itself, so an == between two
    // unspecified angles is false.
    double specifiedGimbalPitch() const;

    // The flag read here is inherited from Section, while the one behind settingsSpecified is
    // declared in this class.
    bool available() const override         { return _available; }
    bool settingsSpecified() const override { return _settingsSpecified; }
    void setAvailable(bool available) override;
    bool scanForSection(QmlObjectListModel* visualItems, int scanIndex) override;
    // The list and the sequence number are references, so changes to both reach the caller.
    void appendSectionItems(QList<MissionItem*>& items, QObject* missionItemParent, int& seqNum) override;
    int  itemCount() const override;

    // The stop patterns, shared with the landing patterns.
    static void appendStopTakingPhotos(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent);
    static void appendStopTakingVideo(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent);
    // Pitch comes before yaw and both are floats, so swapped arguments compile without an error.
    // The specified angles above are doubles and lose precision when passed here.
    static void appendAcquireGimbalAndSetPitchYaw(QList<MissionItem*>& items, int& seqNum, QObject* missionItemParent, float pitch, float yaw);
    static bool scanStopTakingPhotos(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems);
    static bool scanStopTakingVideo(QmlObjectListModel* visualItems, int scanIndex, bool removeScannedItems);

    static constexpr const char* _gimbalPitchName                 = "GimbalPitch";
    static constexpr const char* _gimbalYawName                   = "GimbalYaw";
    static constexpr const char* _cameraActionName                = "CameraAction";
    static constexpr const char* _cameraPhotoIntervalDistanceName = "CameraPhotoIntervalDistance";
    static constexpr const char* _cameraPhotoIntervalTimeName     = "CameraPhotoIntervalTime";
    static constexpr const char* _cameraModeName                  = "CameraMode";

signals:
    // Declared with a result, as the editors' bindings know them: what the last connected
    // receiver returns, false without one.
    bool specifyGimbalChanged(bool specifyGimbal);
    bool specifyCameraModeChanged(bool specifyCameraMode);
    void specifiedGimbalYawChanged(double gimbalYaw);
    void specifiedGimbalPitchChanged(double gimbalPitch);

private slots:
    void _setDirty();
    void _setDirtyAndUpdateItemCount();
    void _updateSpecifiedGimbalYaw();
    void _updateSpecifiedGimbalPitch();
    void _specifyChanged();
    void _updateSettingsSpecified();
    void _cameraActionChanged();
    void _dirtyIfSpecified();

private:
    // The index is passed by value, so a scan cannot move the caller's position, but the list
    // comes as a pointer and can be changed.
    bool _scanGimbal(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTakePhoto(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTakePhotosIntervalTime(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTriggerStartDistance(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTriggerStopDistance(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanTakeVideo(QmlObjectListModel* visualItems, int scanIndex);
    bool _scanSetCameraMode(QmlObjectListModel* visualItems, int scanIndex);

    bool _settingsSpecified = false;
    bool _specifyGimbal = false;
    bool _specifyCameraMode = false;
    Fact _gimbalYawFact;
    Fact _gimbalPitchFact;
    Fact _cameraActionFact;
    Fact _cameraPhotoIntervalDistanceFact;
    Fact _cameraPhotoIntervalTimeFact;
    Fact _cameraModeFact;

    // One map serves all sections. It holds plain pointers, so clearing it or removing an entry
    // frees no metadata.
    static QMap<QString, FactMetaData*> _metaDataMap;
};
