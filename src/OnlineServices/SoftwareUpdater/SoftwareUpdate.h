#pragma once

#include <QtCore/QObject>

// Holder of the status of a software update component, for C++ and QML.
class SoftwareUpdate : public QObject
{
    Q_OBJECT

public:
    enum class Status {
        Idle = 0,
        CheckingUpdate = 1,
        NoUpdateAvailable = 2,
        UpdateAvailable = 3,
        Downloading = 4,
        Downloaded = 5,
        Updating = 6,
        Updated = 7,
        Error = 8,
        Unknown = 9,
    };
    Q_ENUM(Status)
};
