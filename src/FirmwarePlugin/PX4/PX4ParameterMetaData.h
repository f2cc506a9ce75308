#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "FactMetaData.h"
#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(PX4ParameterMetaDataLog)

class Fact;

// PX4's parameter descriptions, read from its metadata XML: one FactMetaData per
// parameter, owned by this object and handed out by name.
class PX4ParameterMetaData : public QObject
{
    Q_OBJECT

public:
    PX4ParameterMetaData() = default;

    void loadParameterFactMetaDataFile(const QString& metaDataFile);
    // The entry for a name; a bare entry of the type for an unknown name. Never null.
    FactMetaData* getMetaDataForFact(const QString& name, MAV_TYPE vehicleType, FactMetaData::ValueType_t type);
    void addMetaDataToFact(Fact* fact, MAV_TYPE vehicleType);
    int count() const { return _mapParameterName2FactMetaData.count(); }

    static void getParameterMetaDataVersionInfo(const QString& metaDataFile, int& majorVersion, int& minorVersion);

private:
    enum {
        XmlStateNone,
        XmlStateFoundParameters,
        XmlStateFoundVersion,
        XmlStateFoundGroup,
        XmlStateFoundParameter,
        XmlStateDone
    };

    bool                            _parameterMetaDataLoaded = false;
    QMap<QString, FactMetaData*>    _mapParameterName2FactMetaData;
};
