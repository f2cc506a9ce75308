/*
 * Works through one terrain request at a time, kept between timer ticks as the decoded message,
 * whose mask has a set bit for each block still owed, and an active flag. The first block is tried
 * as soon as the request arrives; each tick then tries the lowest set bit. A bit is cleared only
 * once its block's 16 heights are known, so the mask drives both progress and retries. Terrain
 * reports only copy two counters into facts.
 */
#include "TerrainProtocolHandler.h"

#include <cmath>
#include <limits>

#include "VehicleFactGroups.h"
#include "LinkInterface.h"
#include "MAVLinkProtocol.h"
#include "TerrainQuery.h"
#include "Vehicle.h"
#include "VehicleHost.h"

ORV_LOGGING_CATEGORY(TerrainProtocolHandlerLog, "TerrainProtocolHandlerLog")

TerrainProtocolHandler::TerrainProtocolHandler(Vehicle* vehicle, TerrainFactGroup* terrainFactGroup, QObject* parent)
    : QObject(parent)
    , _vehicle(vehicle)
    , _terrainFactGroup(terrainFactGroup)
{
    _terrainDataSendTimer.setSingleShot(false);
    _terrainDataSendTimer.setInterval(kSendIntervalMsecs);
    connect(&_terrainDataSendTimer, &QTimer::timeout, this, &TerrainProtocolHandler::_sendNextTerrainData);
}

// Vehicle stops handling a message when this returns false, so terrain messages reach neither its
// _handleMessage nor its mavlinkMessageReceived signal.
bool TerrainProtocolHandler::mavlinkMessageReceived(const mavlink_message_t& message)
{
    switch (message.msgid) {
    case MAVLINK_MSG_ID_TERRAIN_REQUEST:
        _handleTerrainRequest(message);
        return false;
    case MAVLINK_MSG_ID_TERRAIN_REPORT:
        _handleTerrainReport(message);
        return false;
    default:
        return true;
    }
}

void TerrainProtocolHandler::_handleTerrainRequest(const mavlink_message_t& message)
{
    // A new request overwrites the old one: blocks still owed from the earlier mask are dropped.
    _terrainRequestActive = true;
    mavlink_msg_terrain_request_decode(&message, &_currentTerrainRequest);
    _sendNextTerrainData();
}

void TerrainProtocolHandler::_handleTerrainReport(const mavlink_message_t& message)
{
    mavlink_terrain_report_t report;
    mavlink_msg_terrain_report_decode(&message, &report);
    _terrainFactGroup->blocksPending()->setRawValue(report.pending);
    _terrainFactGroup->blocksLoaded()->setRawValue(report.loaded);
}

void TerrainProtocolHandler::_sendNextTerrainData()
{
    if (!_terrainRequestActive) {
        return;
    }
    const QGeoCoordinate corner(_currentTerrainRequest.lat / 1e7, _currentTerrainRequest.lon / 1e7);
    // A block is 4 by 4 points, so neighbouring corners lie four spacings apart. With a spacing of
    // 100 m, bit 10 is row 1, column 2: 800 m east and 400 m north of the request's corner.
    const int blockSpan = 4 * _currentTerrainRequest.grid_spacing;
    for (int row = 0; row < kGridRows; ++row) {
        for (int column = 0; column < kGridColumns; ++column) {
            const int bit = row * kGridColumns + column;
            // Bits run up to 55, so the shifted 1 must be 64 bits wide.
            if (_currentTerrainRequest.mask & (1ULL << bit)) {
                const QGeoCoordinate blockCorner =
                    corner.atDistanceAndAzimuth(column * blockSpan, 90).atDistanceAndAzimuth(row * blockSpan, 0);
                _sendTerrainData(blockCorner, static_cast<uint8_t>(bit));
                // Restarted after each attempt, sent or not: the next one comes a full interval
                // later.
                _terrainDataSendTimer.start();
                return;
            }
        }
    }
    // No bit is left. The timer runs on, but its ticks return at the first check until another
    // request arrives.
    _terrainRequestActive = false;
}

void TerrainProtocolHandler::_sendTerrainData(const QGeoCoordinate& blockCorner, uint8_t gridBit)
{
    QList<QGeoCoordinate> coordinates;
    coordinates.reserve(16);
    // Rows go north and columns east, so index 6 of the 16 is row 1, column 2.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            coordinates.append(blockCorner.atDistanceAndAzimuth(column * _currentTerrainRequest.grid_spacing, 90)
                                   .atDistanceAndAzimuth(row * _currentTerrainRequest.grid_spacing, 0));
        }
    }
    QList<double> altitudes;
    bool error = false;
    if (!TerrainAtCoordinateQuery::getAltitudesForCoordinates(coordinates, altitudes, error, Terrain::DefaultZoom)) {
        // A tile is still being fetched: the next tick tries this block again.
        return;
    }
    if (error) {
        qCWarning(TerrainProtocolHandlerLog) << "_sendTerrainData TerrainAtCoordinateQuery::getAltitudesForCoordinates failed";
        return;
    }
    int16_t heights[16];
    // For example, -3.7 becomes -3 and 40000 becomes 32767.
    for (int i = 0; i < 16; ++i) {
        // A point the cache has no height for is not sent as some height: the block is
        // tried again as after a failed query.
        if (!std::isfinite(altitudes[i])) {
            qCWarning(TerrainProtocolHandlerLog) << "_sendTerrainData no terrain height for grid block" << gridBit;
            return;
        }
        // Truncated toward zero and held to the message's range (the service's heights are
        // outside input).
        heights[i] = static_cast<int16_t>(qBound(double(std::numeric_limits<int16_t>::min()), std::trunc(altitudes[i]),
                                                 double(std::numeric_limits<int16_t>::max())));
    }
    _currentTerrainRequest.mask &= ~(1ULL << gridBit);
    MAVLinkProtocol* protocol = vehicleMavlinkProtocol();
    LinkInterface* link = _vehicle->priorityLink();
    if (!protocol || !link) {
        return;
    }
    mavlink_message_t message;
    // The reply repeats the request's own corner and spacing, not blockCorner; gridBit tells which
    // block it is.
    mavlink_msg_terrain_data_pack_chan(static_cast<uint8_t>(protocol->getSystemId()), MAVLinkProtocol::kGcsComponentId,
                                       link->mavlinkChannel(), &message, _currentTerrainRequest.lat,
                                       _currentTerrainRequest.lon, _currentTerrainRequest.grid_spacing, gridBit, heights);
    protocol->sendMessageOnLink(link, message, static_cast<uint8_t>(_vehicle->id()));
}
