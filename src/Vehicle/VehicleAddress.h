#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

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
