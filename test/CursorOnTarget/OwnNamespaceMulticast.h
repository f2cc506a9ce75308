#pragma once

#include <QtCore/QProcess>
#include <QtNetwork/QNetworkInterface>

#include <unistd.h>

// Routes multicast over the loopback interface, but only as root inside a network
// namespace of the test's own (the loopback interface alone), never on the machine's
// own network; false where that is not the case.
inline bool multicastOverOwnLoopback()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    if (geteuid() != 0 || interfaces.size() != 1 || !interfaces.first().flags().testFlag(QNetworkInterface::IsLoopBack)) {
        return false;
    }
    return QProcess::execute("ip", { "link", "set", "lo", "multicast", "on" }) == 0
        && QProcess::execute("ip", { "route", "replace", "224.0.0.0/4", "dev", "lo" }) == 0;
}
