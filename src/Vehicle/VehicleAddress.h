#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class Vehicle;

// The network address of a vehicle: the host of its priority link's target
// endpoint (for a UDP link the address the vehicle sends from), without a
// port. Empty when the vehicle is null, has no priority link or the link has
// no endpoint. Every client of the vehicle's HTTP services takes the address
// from here.
QString vehicleNetworkAddress(const Vehicle* vehicle);

// The addresses the vehicle itself speaks from, one per link of it that has one: on
// a UDP link the address its autopilot's heartbeats come from (not the newest sender
// the link heard), on a link with one peer (TCP) that peer's host. A serial link has
// none. Empty when the vehicle is null.
QStringList vehicleOwnAddresses(const Vehicle* vehicle);

// The host part of an endpoint text: "10.0.0.5", "10.0.0.5:14550",
// "[fe80::1]:8080", "fe80::1" or "vehicle.local:5760". Empty when the text
// names no host.
QString endpointHost(const QString& endpoint);

// Which address of a vehicle a URI wants: its file downloads' or its video stream's.
enum class VehicleUriKind { Download = 0, Streaming = 1 };

// Puts the best address of a vehicle's radio links into a URI of that vehicle, in
// place. The radio connection front end installs it while it exists; without one a URI
// stays as it is. Returns what the front end returns (-1: nothing better known); the
// RTSP jitter buffer and the network interface text are written when given and known.
using VehicleUriRewriter = std::function<int(const QString& vehicleName, QString& uri, VehicleUriKind kind,
                                             int* jitterBuffer, QString* networkInterface)>;
void setVehicleUriRewriter(VehicleUriRewriter rewriter);
int rewriteVehicleUri(const QString& vehicleName, QString& uri, VehicleUriKind kind, int* jitterBuffer = nullptr,
                      QString* networkInterface = nullptr);
