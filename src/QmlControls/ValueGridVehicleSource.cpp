/*
 * Keeps the installed source in a guarded pointer, so instance() returns null once that source is
 * destroyed.
 */
#include "ValueGridVehicleSource.h"

#include <QPointer>

namespace {
QPointer<ValueGridVehicleSource> installedSource;
}

ValueGridVehicleSource::~ValueGridVehicleSource() = default;

void ValueGridVehicleSource::install(ValueGridVehicleSource* source)
{
    installedSource = source;
}

ValueGridVehicleSource* ValueGridVehicleSource::instance()
{
    return installedSource.data();
}
