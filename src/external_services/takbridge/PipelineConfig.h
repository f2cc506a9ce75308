#pragma once

#include <QtCore/QJsonObject>
#include <QtCore/QString>

/// One pipeline's network end points as the TAK bridge service reports them.
struct PipelineConfig {
    QString sourceAddress;
    int     sourcePort = 0;
    QString sourceTransport;
    bool    sourceIsServer = false;
    QString destinationAddress;
    int     destinationPort = 0;
    QString destinationTransport;
    bool    destinationIsServer = false;
    QString password;
    // Whether the answer carried a password at all ("crypto" present).
    bool    passwordGiven = false;

    // Every field from a pipeline's "network" object; missing members give empty
    // texts, 0 and false.
    void set(const QJsonObject& network);
};
