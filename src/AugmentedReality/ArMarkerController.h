#pragma once

#include "ArMarkerModel.h"
#include "CoTMarkerHost.h"
#include "OrvLoggingCategory.h"
#include "OrvaneQmlGlobal.h"
#include "PixelToLlaRequest.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QGeoCoordinate>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRecursiveMutex>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVector>

#include <Eigen/Geometry>

#include <functional>
#include <memory>
#include <optional>

ORV_DECLARE_LOGGING_CATEGORY(ArMarkerControllerLog)

class Fact;
class MultiVehicleManager;
class OrvCameraControl;
class TerrainIntersection;
class Vehicle;

/// The one way markers are placed, edited, imported, exported and removed, and the
/// way markers of the tactical network enter the list. Every 30 ms it takes a picture
/// of the camera's position, attitude and field of view and has the markers' places in
/// the video worked out on the global thread pool; the results are applied to the model
/// on the main thread.
class ArMarkerController : public QObject, public CoTMarkerHost
{
    Q_OBJECT
    Q_PROPERTY(OrvaneQmlGlobal::AffiliationType affiliationType READ getAffiliationType WRITE setAffiliationType NOTIFY affiliationTypeChanged)
    Q_PROPERTY(ArMarkerModel* model READ getModel CONSTANT)
    Q_PROPERTY(ArMarkerModel* buffer READ getBuffer CONSTANT)
    Q_PROPERTY(bool showPopup READ showPopup WRITE setShowPopup NOTIFY showPopupChanged)
    Q_PROPERTY(QString popupMessage READ popupMessage NOTIFY showPopupChanged)
    Q_PROPERTY(bool showIoConflict READ showIoConflict NOTIFY showIoConflictChanged)
    Q_PROPERTY(QString conflictMessage READ conflictMessage NOTIFY conflictMessageChanged)
    Q_PROPERTY(bool supportsVisualSolution READ supportsVisualSolution NOTIFY supportsVisualSolutionChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY importingChanged)

public:
    static constexpr int kProjectionIntervalMsecs = 30;
    static constexpr int kRequestTimeoutMsecs = 3000;
    // The rows of a marker file an opened import puts in the list in one turn of the
    // event loop: each row is a marker the views make an item for.
    static constexpr int kImportSliceRows = 100;
    // ... and no more rows once this much of a turn has gone.
    static constexpr int kImportSliceMsecs = 10;

    /// Where the controller finds the rest of the program; the plain constructor takes
    /// everything from the toolbox.
    struct Environment {
        MultiVehicleManager* vehicles = nullptr;
        Fact* showMarkersInVideo = nullptr;     // none: markers are shown in the video
        Fact* markerFilterTime = nullptr;       // none: no smoothing
        // The timestamp of the video frame on screen; empty: there is no video manager.
        std::function<quint64()> frameTimestamp;
        // A short message to the operator (severity as OrvApplication::MessageSeverity).
        std::function<void(const QString&, int)> showMessage;
    };

    explicit ArMarkerController(MultiVehicleManager* vehicles, QObject* parent = nullptr);
    ArMarkerController(const Environment& environment, QObject* parent = nullptr);
    ~ArMarkerController() override;

    OrvaneQmlGlobal::AffiliationType getAffiliationType() const { return _affiliationType; }
    void setAffiliationType(OrvaneQmlGlobal::AffiliationType type);
    ArMarkerModel* getModel();
    ArMarkerModel* getBuffer() const { return _buffer.get(); }
    bool showPopup() const { return _showPopup; }
    void setShowPopup(bool show);
    QString popupMessage() const { return _popupMessage; }
    bool showIoConflict() const { return _showIoConflict; }
    QString conflictMessage() const { return _conflictMessage; }
    bool supportsVisualSolution() const { return _supportsVisualSolution; }

    Q_INVOKABLE void addArMarkerMap(QGeoCoordinate coordinate);
    Q_INVOKABLE void addArMarkerVideo(QPointF relativeVideoPoint);
    Q_INVOKABLE void remove(ArMarker* arMarker);
    Q_INVOKABLE void removeSelected();
    Q_INVOKABLE void removeAllArMarker();
    Q_INVOKABLE void bufferRemoveSelected();
    Q_INVOKABLE void exportMarkers(QUrl filePath);
    Q_INVOKABLE void importMarkers(QUrl filePath);
    /// importMarkers with the file read and split on a worker thread and its rows put in
    /// the list a slice at a time across turns of the event loop, the question about a
    /// duplicate uid and the messages as importMarkers gives them; importing is true
    /// meanwhile (not while the question waits for its answer, which goes on the same
    /// way). A marker file asked for while one is imported is refused, and said so.
    Q_INVOKABLE void openMarkerFile(QUrl filePath);
    bool importing() const { return _importing; }
    Q_INVOKABLE void resetBuffer();
    Q_INVOKABLE void saveChanges();
    Q_INVOKABLE void ioConflictResponse(OrvaneQmlGlobal::IoConflictAction action, bool applyToAll);
    Q_INVOKABLE void toggleSelectAllMarkers(bool selectAll);
    Q_INVOKABLE void toggleSelectAllBufferMarkers(bool selectAll);
    Q_INVOKABLE void triggerTerrainQuery(QString uid);

    /// The local markers as the tactical exchange sends them.
    QList<Marker> getMarkers();

    // The tactical exchange's view of the markers.
    QList<CoTMarker> localMarkers() const override;

    // What the tests look at.
    bool projectionRunning() const { return _projectionTimer.isActive(); }
    int pendingRemovalCount() const { return _pendingRemovals.count(); }
    int visualSolutionWaitCount() const { return _requestMarkers.count(); }
    PixelToLlaRequestHandler* requestHandler() const { return _requestHandler.get(); }

public slots:
    void addCoTMarker(const QString& name, const QString& uid, OrvaneQmlGlobal::AffiliationType type,
                      const QString& icon, const QGeoCoordinate& position) override;
    void removeByUid(const QString& uid) override;

signals:
    void affiliationTypeChanged();
    void showPopupChanged();
    void showIoConflictChanged();
    void conflictMessageChanged();
    void supportsVisualSolutionChanged();
    void importingChanged();

private slots:
    void _startSymbolCalculation();
    void _setupSymbolCalculation(bool activeVehicleAvailable);
    void _onTerrainIntersectionResult();
    void _onPixelToLlaResultAvailable(mavlink_pixel_to_lla_result_t result);
    void _onShowMarkersInVideoChanged(QVariant value);

private:
    struct Snapshot {
        OrvCameraControl* camera = nullptr;
        QGeoCoordinate position;
        Eigen::Quaterniond attitude{1, 0, 0, 0};
        double horizontalFov = 0;
        double verticalFov = 0;
        bool cameraChanged = false;
    };
    struct Projected {
        int row;        // the marker's row when the cycle started
        QString uid;
        QPointF position;
    };
    struct Placed {
        int row;
        QString uid;
        QGeoCoordinate coordinate;
    };

    void _init();
    Vehicle* _activeVehicle() const;
    bool _updateCameraAndGimbalData();
    void _applyProjection();
    void _setSupportsVisualSolution(bool supports);
    void _parseContent(const QString& content, int line, OrvaneQmlGlobal::IoConflictAction action, bool applyToAll);
    // A marker file as read apart from the model (any thread).
    struct MarkerFileRead;
    static MarkerFileRead _readMarkerFile(const QString& path, bool split);
    // The checks of an import's file name (told when refused), and of a read file; the
    // read's content for the passes, or false when refused (told).
    bool _importNameAccepted(const QUrl& filePath);
    bool _takeMarkerFile(const MarkerFileRead& read);
    bool _refusedWhileImporting(const QUrl& filePath);
    // The end of one pass, told as the status says.
    void _passEnded(const MarkerImportStatus& status);
    void _startSlicedPass(int line, OrvaneQmlGlobal::IoConflictAction action, bool applyToAll);
    void _scheduleImportSlice();
    void _continueSlicedPass();
    void _setImporting(bool importing);
    void _popup(const QString& message);
    void _showMessage(const QString& text, int severity);

    Environment _env;
    QSet<QString> _rejectedLines;
    int _resumeLine = 0;
    QString _importContent;
    QList<QStringList> _importRecords;      // the records of an opened import
    bool _slicedImport = false;             // the import in hand was opened: its passes go in slices
    bool _importing = false;
    ArMarkerModel::CsvImportPass _importPass;
    quint64 _importTicket = 0;              // the read or slice still to come counts only when current
    bool _showIoConflict = false;
    QString _conflictMessage;
    bool _showPopup = false;
    QString _popupMessage;
    QList<QString> _pendingRemovals;
    QTimer _projectionTimer;
    OrvaneQmlGlobal::AffiliationType _affiliationType = OrvaneQmlGlobal::None;
    std::shared_ptr<ArMarkerModel> _model;
    std::shared_ptr<ArMarkerModel> _buffer;
    QPointer<MultiVehicleManager> _vehicleManager;
    QFile _file;
    QFutureWatcher<QVector<Projected>> _projection;
    bool _projectionCameraChanged = false;
    QRecursiveMutex _markerLock;
    Snapshot _snapshot;
    QPointer<OrvCameraControl> _lastCamera;
    std::unique_ptr<TerrainIntersection> _terrainIntersection;
    QElapsedTimer _intersectionStopwatch;
    bool _supportsVisualSolution = false;
    std::unique_ptr<PixelToLlaRequestHandler> _requestHandler;
    std::shared_ptr<PixelToLlaRequest> _pendingRequest;
    QMap<uint64_t, QString> _requestMarkers;
    bool _showMarkersInVideo = true;
};
