/*
 * Turns an advisory's type into a translated name for display, by exact match on one enumerator.
 */
#include "AirspaceAdvisoryProvider.h"

#include <QCoreApplication>

QString AirspaceAdvisory::typeStr()
{
    // There is no default label, so a compiler that checks switches over enums can point out a
    // type added without a name. A new type needs its case here.
    switch (type()) {
    // The zero value, with no type bit set, has its own name and does not end up as "Unknown".
    case Invalid:              return QCoreApplication::translate("AirspaceAdvisory", "Custom");
    case Airport:              return QCoreApplication::translate("AirspaceAdvisory", "Airport");
    case Controlled_airspace:  return QCoreApplication::translate("AirspaceAdvisory", "Controlled Airspace");
    case Special_use_airspace: return QCoreApplication::translate("AirspaceAdvisory", "Special Use Airspace");
    case Tfr:                  return QCoreApplication::translate("AirspaceAdvisory", "TFR");
    case Wildfire:             return QCoreApplication::translate("AirspaceAdvisory", "Wild Fire");
    case Park:                 return QCoreApplication::translate("AirspaceAdvisory", "Park");
    case Power_plant:          return QCoreApplication::translate("AirspaceAdvisory", "Power Plant");
    case Heliport:             return QCoreApplication::translate("AirspaceAdvisory", "Heliport");
    case Prison:               return QCoreApplication::translate("AirspaceAdvisory", "Prison");
    case School:               return QCoreApplication::translate("AirspaceAdvisory", "School");
    case Hospital:             return QCoreApplication::translate("AirspaceAdvisory", "Hospital");
    case Fire:                 return QCoreApplication::translate("AirspaceAdvisory", "Fire");
    case Emergency:            return QCoreApplication::translate("AirspaceAdvisory", "Emergency");
    }
    // Reached by values that equal no single enumerator: Airport and Heliport together are 1 + 128
    // = 129 and match no case.
    return QCoreApplication::translate("AirspaceAdvisory", "Unknown");
}
