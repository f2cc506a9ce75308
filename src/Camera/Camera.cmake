# MAVLink cameras of a vehicle: camera manager, camera control, definition files,
# storage and stream records, the laser. Part of skyloom_vehicle (included from
# src/FirmwarePlugin, where that library is declared).
set(_cam ${CMAKE_SOURCE_DIR}/src/Camera)
target_sources(skyloom_vehicle PRIVATE
  ${_cam}/CameraProjection.cpp ${_cam}/CameraProjection.h
  ${_cam}/CustomCameraControl.cpp ${_cam}/CustomCameraControl.h
  ${_cam}/CustomCameraManager.cpp ${_cam}/CustomCameraManager.h
  ${_cam}/GroupPicturesPerAssetManager.cpp ${_cam}/GroupPicturesPerAssetManager.h
  ${_cam}/Laser.cpp ${_cam}/Laser.h
  ${_cam}/OrvCameraControl.cpp ${_cam}/OrvCameraControl.h
  ${_cam}/OrvCameraControlDefinition.cpp
  ${_cam}/OrvCameraControlPhotos.cpp
  ${_cam}/OrvCameraControlStatus.cpp
  ${_cam}/OrvCameraManager.cpp ${_cam}/OrvCameraManager.h
  ${_cam}/OrvCameraStorageInfo.cpp ${_cam}/OrvCameraStorageInfo.h
  ${_cam}/OrvVideoStreamInfo.cpp ${_cam}/OrvVideoStreamInfo.h
  ${_cam}/VelocityLimits.cpp ${_cam}/VelocityLimits.h
)
target_include_directories(skyloom_vehicle PUBLIC ${_cam})
