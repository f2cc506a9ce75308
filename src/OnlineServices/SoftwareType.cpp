/*
 * Registers the enum under its qualified name for lookups by name.
 */
#include "SoftwareType.h"

void SoftwareType::registerMetaType()
{
    qRegisterMetaType<SoftwareType::Type>("SoftwareType::Type");
}
