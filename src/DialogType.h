#pragma once

#include <QObject>

/// The kind of an application dialog; decides the icon the root window shows.
class DialogType
{
    Q_GADGET
public:
    enum Type {
        InfoDialog = 0,
        WarningDialog,
        ErrorDialog,
    };
    Q_ENUM(Type)
};
