#pragma once

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

#include <QtCore/QObject>
#include <QtCore/QTimer>
#include <QtPositioning/QGeoCoordinate>

ORV_DECLARE_LOGGING_CATEGORY(TerrainProtocolHandlerLog)

class TerrainFactGroup;
class Vehicle;

/// Answers the vehicle's TERRAIN_REQUEST with TERRAIN_DATA blocks, one every 83 ms,
/// heights from the station's terrain cache; shows TERRAIN_REPORT progress.
class TerrainProtocolHandler : public QObject
{
    Q_OBJECT

public:
    TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent);

    /// False: the message is a terrain message and consumed here.
    bool mavlinkMessageReceived(const mavlink_message_t& message);

    static constexpr int kSendIntervalMsecs = 83;
    static constexpr int kGridRows = 7;
    static constexpr int kGridColumns = 8;

private slots:
    void _sendNextTerrainData();

private:
    void _handleTerrainRequest(const mavlink_message_t& message);
    void _handleTerrainReport(const mavlink_message_t& message);
    void _sendTerrainData(const QGeoCoordinate& blockCorner, uint8_t gridBit);

    Vehicle* _vehicle;
    TerrainFactGroup* _terrainFactGroup;
    bool _terrainRequestActive = false;
    mavlink_terrain_request_t _currentTerrainRequest {};
    QTimer _terrainDataSendTimer;
};
