#pragma once

#include <QString>
#include <QtGlobal>

// Helpers shared with the offline map cache: sizes shown to the operator.
class OrvMapEngine
{
public:
    // Below 1024 the bare number (locale), else one decimal and kB, MB, GB or TB.
    static QString bigSizeToString(quint64 size);
};
