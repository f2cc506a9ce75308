/*
 * Numbers the failures that guided-actions code reports and makes their names available at run
 * time. A function such as Altitude::create() hands one of the values to fail(), which wraps it in
 * a util::Error and returns it as the failed side of a Result. Since the key names are exposed as
 * strings, renaming an enumerator alters text as well as code.
 */
#pragma once

#include <QObject>

namespace guided_actions {

// Holder of the guided-actions error codes. It is never instantiated: it exists so
// that the meta-object knows the enumerator "Code" and each code's key name, from
// which the code's text is made.
class Error : public QObject
{
    Q_OBJECT

public:
    // The numbering is part of the contract: append only, never reorder.
    enum class Code : int {
        // Zero is a failure like the others, so a value-initialised Code does not mean success;
        // success is expressed by a Result that holds no error.
        ImplementationError = 0,
        ValueIsNan = 1,
        ValueIsNull = 2,
        ValueOutOfRange = 3,
        VehicleIsNull = 4,
        ControlIsNull = 5,
        CoordinateInvalid = 6,
        CoordinateIsNull = 7,
        NotImplemented = 8,
        TimerCurrentlyActive = 9,
        InvalidArgument = 10,
        InvalidData = 11,
        InvalidActionData = 12,
        FailedToConnect = 13,
        CastFailed = 14,
        NullArgument = 15,
        // Altitude::transform() answers with this for a source whose frame needs a reference
        // height but has none.
        AltitudeInvalid = 16,
        AltitudeFrameInvalid = 17,
        AltitudeAlreadyInFrame = 18,
        // This code and the next are the two sides of one rule in Altitude::create(): the first
        // reports a missing reference height, the second one that was given for Msl.
        AltitudeFrameRequiresReferenceHeight = 19,
        AltitudeFrameDoesNotRequireReferenceHeight = 20,
        AltitudeReferenceHeigtIsNan = 21,
        AltitudeUnavailable = 22,
        SliderInvalidSettings = 23,
        TerrainFetchFailed = 24,
        TerrainResolutionIsInvalid = 25,
        TerrainError = 26,
        TerrainCollisionModelPathIsEmpty = 27,
        AppSettingsUnavailable = 28,
        AppSettingsIsNull = 29,
        VehicleDataUnavailable = 30,
        VehicleDataIsNull = 31,
        VehicleHomePositionUnavailable = 32,
        VehicleHomeLandApproachesUnavailable = 33,
        VehiclePositionUnavailable = 34,
        VehicleSupportedFramesUnavailable = 35,
        VehicleAltitudeFrameUnsupported = 36,
        VehicleMinTakeoffAltitudeUnavailable = 37,
        VehicleDefaultLoiterRadiusUnavailable = 38,
        VehicleHeadingUnavailable = 39,
        VehicleParametersUnavailable = 40,
        VehicleRtlAltitudeUnavailable = 41,
        VehicleDefaultTakeoffAltitudeUnavailable = 42,
        VehicleCommandsIsNull = 43,
        NoActionInitialized = 44,
        ActionNotSupported = 45,
        ActionNotReady = 46,
        ActionIsNull = 47,
        ActionDataIsInvalid = 48,
        ActionInvalid = 49,
        ActionIsNotGeoAction = 50,
        ActionIsNotOrbit = 51,
        ActionIsNotFigureEight = 52,
        ActionsControllerBusy = 53,
        GeoActionDistanceToFar = 54,
        GeoActionSliderUpdateFailed = 55,
        GeoActionTerrainUnavailable = 56,
        GeoActionSliderNotSet = 57,
        GeoActionInErrorState = 58,
        DefaultRadiusNotAvailable = 59,
        GeoActionCoordinateUnavailable = 60,
        OrbitDefaultRadiusNotAvailable = 61,
        GimbalManagerUnavailable = 62,
        ActionsControllerIsNull = 63,
        CopilotIsNull = 64,
        GimbalManagerIsNull = 65,
        FlightTaskInvalid = 66,
        CfovCoordinateInvalid = 67,
        CameraManagerIsNull = 68,
        GimbalIsNull = 69,
        FollowControllerIsNull = 70,
        FollowControllerDisabled = 71,
        FollowControllerLocked = 72,
        FollowAltitudeUnavailable = 73,
        FollowDistanceUnavailable = 74,
        RealignFigureEightControllerIsNull = 75,
        PoiAndCfovUnavailable = 76,
        ForbiddenGimbalMode = 77,
        GimbalModeUnavailable = 78,
        CascadeControllerIsNull = 79,
        CascadeIsNull = 80,
        ControllerIsNull = 81,
        UserIsNotPilot = 82,
        HomeLandApproachesUnavailable = 83,
        NoHomeLandApproachesSet = 84,
        VehicleBatteryError = 85,
        InvalidApproachSector = 86,
        // The last number in use; the next code appended takes 88.
        EmergencyActionInProgress = 87,
    };
    // Has to follow the enum's definition inside the class; without it the meta-object would not
    // know the keys.
    Q_ENUM(Code)

    Error() = delete;
};

} // namespace guided_actions
