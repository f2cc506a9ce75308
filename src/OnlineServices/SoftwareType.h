#pragma once

#include <QtCore/QObject>

// The kinds of software the station can update. Update checkers and updaters are
// made for one kind; the station creates update components only for the vehicle's
// operating system.
class SoftwareType : public QObject
{
    Q_OBJECT

public:
    enum class Type {
        TarvexonOs = 0, // the vehicle's operating system
        Skl        = 1, // the ground-station application
        Other      = 2,
    };
    Q_ENUM(Type)

    // Registers the type with the meta-object system (for queued signals and QML).
    static void registerMetaType();
};
