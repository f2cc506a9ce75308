#pragma once

// A link of a link manager to a fake vehicle, over loopback UDP: the fake listens on a
// transport of its own and the link, on a free local port, sends to it there.

#include <QSharedPointer>
#include <QString>

#include "FakeVehicle.h"
#include "LinkManager.h"
#include "UDPLink.h"

// A new link to a transport the fake has (a link opened again to where it was).
inline LinkInterface* linkToFakeTransport(LinkManager* links, FakeVehicle& fake, int transport, const QString& name)
{
    auto* config = new UDPConfiguration(name);
    config->setLocalPort(0);
    config->setDynamic(true);
    config->addHost(QStringLiteral("127.0.0.1"), fake.udpLocalPort(transport));
    QSharedPointer<LinkConfiguration> shared = links->addConfiguration(config);
    return links->createConnectedLink(shared);
}

// The connected link, or nullptr when the fake has no transport to offer. The fake's
// transport comes back in `transport` where one is asked for (-1 without a link).
inline LinkInterface* linkToFakeVehicle(LinkManager* links, FakeVehicle& fake, const QString& name,
                                        int* transport = nullptr)
{
    const int fakeTransport = fake.addUdpTransport(0);
    if (transport) {
        *transport = fakeTransport;
    }
    if (fakeTransport < 0) {
        return nullptr;
    }
    return linkToFakeTransport(links, fake, fakeTransport, name);
}
