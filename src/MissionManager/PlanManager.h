#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(PlanManagerLog)

class LinkInterface;
class MissionItem;
class MAVLinkProtocol;
class Vehicle;

// The MAVLink mission protocol between this station and one vehicle for one plan
// type (mission, geofence or rally points): download, upload and clear-all, one
// transaction at a time, each step guarded by an acknowledgement timer and sent at
// most seven times. It also watches the plan identity the vehicle reports in
// MISSION_CURRENT and tells when the plan on the vehicle changed under it.
class PlanManager : public QObject
{
    Q_OBJECT

public:
    PlanManager(Vehicle* vehicle, MAV_MISSION_TYPE planType);
    ~PlanManager() override;

    enum ErrorCode_t {
        InternalError,
        AckTimeoutError,
        ErrProtocol,
        ErrRequestOutOfRange,
        VehicleAckError,
        ErrVehicleRejected,
        MissingRequestsError,
        ErrRetriesExhausted,
        ErrVehicleRemoved,
        ErrSenderChanged,
    };

    enum AckType_t {
        AckNone,
        AckCount,
        AckItem,
        AckRequest,
        AckClearAll,
    };

    enum TransactionType_t {
        NoTransaction,
        ReadTransaction,
        WriteTransaction,
        RemoveAllTransaction,
    };

    virtual void loadFromVehicle();
    // Takes over the items it sends (all but a skipped planned-home item), also
    // when it refuses to start the upload, and deletes those at once then.
    virtual void writeMissionItems(const QList<MissionItem*>& missionItems);
    void removeAll();
    // The vehicle is being removed: a transfer in flight ends here with an error. A cut
    // upload or clear-all ends failed; a cut download announces no items.
    void vehicleRemoved();

    bool inProgress() const { return _transactionInProgress != NoTransaction; }
    const QList<MissionItem*>& vehicleItems() const { return _vehicleItems; }
    MAV_MISSION_TYPE planType() const { return _planType; }
    uint32_t opaqueId() const { return _opaqueId; }
    int currentIndex() const { return _currentIndex; }
    int lastCurrentIndex() const { return _lastCurrentIndex; }

    // Timeouts in milliseconds of each awaited reply; tests shorten them.
    static int ackTimeoutMsecs(AckType_t ack);
    static void setAckTimeoutScale(double scale);
    static constexpr int kMaxRetries = 5;   // a step is sent at most seven times
    // A transfer starts again from its first step when the vehicle's messages move to
    // another sender meanwhile, at most this many times; then it ends failed.
    static constexpr int kMaxSenderRestarts = 3;

signals:
    void newMissionItemsAvailable();
    void inProgressChanged(bool inProgress);
    void error(int errorCode, const QString& errorMsg);
    void currentIndexChanged(int currentIndex);
    void lastCurrentIndexChanged(int lastCurrentIndex);
    void progressPct(double progressPercentPct);
    void removeAllComplete(bool error);
    void sendComplete(bool error);
    void resumeMissionReady();
    void resumeMissionUploadFail();
    void opaqueIdChanged();

protected slots:
    virtual void _mavlinkMessageReceived(const mavlink_message_t& message);
    virtual void _handleMissionCurrent(const mavlink_message_t& message);

private slots:
    void _ackTimeout();

protected:
    void _handleTransactionInProgressMessage(const mavlink_message_t& message);
    void _requestUpdateOnIdChange(uint32_t id);
    void _clearAndDeleteWriteMissionItems();
    void _writeMissionItemsWorker();
    QString _planTypeString() const;

    Vehicle*            _vehicle;
    QList<MissionItem*> _vehicleItems;
    QList<MissionItem*> _writeItems;
    bool                _resumePending = false;
    int                 _currentIndex = -1;
    int                 _lastCurrentIndex = -1;

private:
    void _startAckTimeout(AckType_t ack);
    bool _checkForExpectedAck(AckType_t receivedAck);
    void _setTransactionInProgress(TransactionType_t type);
    void _finishTransaction(bool success);
    void _sendError(ErrorCode_t errorCode, const QString& errorMsg);
    void _retryOrFail(const QString& exhaustedText, const char* stepName, void (PlanManager::*step)());
    bool _addressedToUs(uint8_t targetSystem, uint8_t targetComponent, uint8_t missionType) const;
    void _takeTransactionLink();
    void _vehicleSenderChanged(LinkInterface* link, quint64 current);
    void _requestList();
    void _requestNextMissionItem();
    void _readTransactionComplete();
    void _writeMissionCount();
    void _removeAllWorker();
    void _handleMissionCount(const mavlink_message_t& message);
    void _handleMissionItem(const mavlink_message_t& message, bool missionItemInt);
    void _handleMissionRequest(const mavlink_message_t& message, bool requestWasInt);
    void _handleMissionAck(const mavlink_message_t& message);
    void _markVisibleRallyPoints();
    void _clearAndDeleteVehicleItems();
    void _deleteStaleItems(int count);
    void _sendMessage(const mavlink_message_t& message);
    bool _sendHomePositionToVehicle() const;
    QString _ackTypeToString(AckType_t ack) const;
    QString _missionResultToString(MAV_MISSION_RESULT result) const;
    QString _lastMissionReqestString(MAV_MISSION_RESULT result) const;
    uint8_t _channel() const;

    MAVLinkProtocol*        _mavlinkProtocol;
    QPointer<LinkInterface> _transactionLink;
    // The vehicle's sender on _transactionLink when the transaction's first message went
    // out there: the aircraft the transaction is with.
    quint64                 _transactionSource = 0;
    int                     _senderRestarts = 0;
    MAV_MISSION_TYPE        _planType;
    QTimer*                 _ackTimer;
    AckType_t               _expectedAck = AckNone;
    int                     _retryCount = 0;
    TransactionType_t       _transactionInProgress = NoTransaction;
    QList<int>              _indicesToWrite;
    QList<int>              _indicesToRead;
    int                     _lastRequestedIndex = -1;
    int                     _readCount = -1;
    uint32_t                _opaqueId = 0;
    bool                    _opaqueIdArmed = false;
    // A reported plan change holds back further reports of this manager until one
    // of its transactions ends (the controller's reload).
    bool                    _changeReportPending = false;
    // A download's previous list, freed a few items at a time while the vehicle answers
    // the download's requests (the rest when the download ends); no longer in
    // _vehicleItems from the moment the download starts.
    QList<MissionItem*>     _staleItems;
    static constexpr int    kStaleItemsPerReply = 4;

    static double           _ackTimeoutScale;
};
