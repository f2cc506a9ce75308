#pragma once

#include <QGeoCoordinate>
#include <QObject>
#include <QString>
#include <QTimer>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(FocusPointLog)

class GimbalManager;

// The ground point the operator shares with a tactical network: followed continuously
// from the camera's field-of-view centre or region of interest (lock on point), or taken
// once together with a still image (place on point). One per gimbal manager.
class FocusPoint : public QObject
{
    Q_OBJECT

    Q_PROPERTY(FocusPointMode   focusPointMode              READ getFocusPointMode          NOTIFY focusPointModeChanged)
    Q_PROPERTY(QGeoCoordinate   focusPointModeCoordinate    READ focusPointModeCoordinate   NOTIFY focusPointModeCoordinateChanged)

public:
    enum class FocusPointMode {
        FocusPointModeNone          = 0,
        FocusPointModeLockOnPoint   = 1,
        FocusPointModePlaceOnPoint  = 2,
    };
    Q_ENUM(FocusPointMode)

    static constexpr int kRefreshMsecs = 1000;
    static constexpr const char* kImageFileName = "CFOVImage.png";

    explicit FocusPoint(QObject* parent = nullptr);

    void            setGimbalManager(GimbalManager* gimbalManager) { _gimbalManager = gimbalManager; }
    FocusPointMode  getFocusPointMode() const               { return _mode; }
    QGeoCoordinate  focusPointModeCoordinate() const        { return _coordinate; }
    // The mode for one tactical send: a placed point is handed out once, after which
    // the mode reads none (without a signal; the point stays on the map).
    FocusPointMode  fetchSetFocusPointModeType();
    // The field-of-view centre when valid, else the region of interest, else invalid.
    QGeoCoordinate  getValidFocusPointCoordinate() const;
    // The image a placed point is sent with; fixed at its first use.
    QString         getTAKImagePath() const;

    Q_INVOKABLE void setFocusPointMode(FocusPoint::FocusPointMode mode);

signals:
    void focusPointModeChanged();
    void focusPointModeCoordinateChanged();

private slots:
    void _updateFocusPointCoordinate();

private:
    FocusPointMode      _mode = FocusPointMode::FocusPointModeNone;
    QGeoCoordinate      _coordinate;
    QTimer              _refreshTimer;
    GimbalManager*      _gimbalManager = nullptr;
    mutable QString     _takImagePath;
};
