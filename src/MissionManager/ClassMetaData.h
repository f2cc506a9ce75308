#pragma once

#include <QObject>

// The parent of the fact metadata an item class loads once for all its objects: it
// lives as long as the program and frees the metadata when the program ends.
inline QObject* classMetaDataOwner()
{
    static QObject owner;
    return &owner;
}
