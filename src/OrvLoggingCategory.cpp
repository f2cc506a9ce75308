#include "OrvLoggingCategory.h"

#include <QDebug>
#include <QSettings>

#include <algorithm>

// The categories of the application shell; registered in this order.
ORV_LOGGING_CATEGORY(ApplicationLog, "ApplicationLog")
ORV_LOGGING_CATEGORY(WarrantyLog, "WarrantyLog")
ORV_LOGGING_CATEGORY(FirmwareUpgradeLog, "FirmwareUpgradeLog")
ORV_LOGGING_CATEGORY(FirmwareUpgradeVerboseLog, "FirmwareUpgradeVerboseLog")
ORV_LOGGING_CATEGORY(MissionCommandsLog, "MissionCommandsLog")
ORV_LOGGING_CATEGORY(MissionItemLog, "MissionItemLog")
ORV_LOGGING_CATEGORY(ParameterManagerLog, "ParameterManagerLog")
ORV_LOGGING_CATEGORY(GeotaggingLog, "GeotaggingLog")
ORV_LOGGING_CATEGORY(RTKGPSLog, "RTKGPSLog")
ORV_LOGGING_CATEGORY(ADSBVehicleManagerLog, "ADSBVehicleManagerLog")
ORV_LOGGING_CATEGORY(OnlineServicesLog, "OnlineServicesLog")
ORV_LOGGING_CATEGORY(LocalizationLog, "LocalizationLog")

OrvLoggingCategoryRegister* OrvLoggingCategoryRegister::instance()
{
    // Created on first use (during static initialisation) and kept for the whole
    // process: categories may log while other statics are being destroyed.
    static OrvLoggingCategoryRegister* const registry = new OrvLoggingCategoryRegister();
    return registry;
}

void OrvLoggingCategoryRegister::registerCategory(const char* name)
{
    _registeredCategories.append(QString::fromLatin1(name));
}

QStringList OrvLoggingCategoryRegister::registeredCategories()
{
    std::sort(_registeredCategories.begin(), _registeredCategories.end());
    return _registeredCategories;
}

void OrvLoggingCategoryRegister::setCategoryLoggingOn(const QString& category, bool enable)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(filterRulesSettingsGroup));
    settings.setValue(category, enable);
}

bool OrvLoggingCategoryRegister::categoryLoggingOn(const QString& category)
{
    QSettings settings;
    settings.beginGroup(QLatin1String(filterRulesSettingsGroup));
    // Debug output is opt-in: with every category on, a busy link writes
    // megabytes of log a minute.
    return settings.value(category, false).toBool();
}

void OrvLoggingCategoryRegister::setFilterRulesFromSettings(const QString& commandLineLoggingOptions)
{
    if (!commandLineLoggingOptions.isEmpty()) {
        _commandLineLoggingOptions = commandLineLoggingOptions;
    }

    QString filterRules = QStringLiteral("*Log.debug=false\n");

    for (const QString& category : qAsConst(_registeredCategories)) {
        if (categoryLoggingOn(category)) {
            filterRules += category;
            filterRules += QStringLiteral(".debug=true\n");
        }
    }

    if (!_commandLineLoggingOptions.isEmpty()) {
        const QStringList logList = _commandLineLoggingOptions.split(QLatin1Char(','));
        if (logList.first() == QLatin1String("full")) {
            filterRules += QStringLiteral("*Log.debug=true\n");
            for (int i = 1; i < logList.count(); i++) {
                filterRules += logList[i];
                filterRules += QStringLiteral(".debug=false\n");
            }
        } else {
            for (const QString& category : logList) {
                filterRules += category;
                filterRules += QStringLiteral(".debug=true\n");
            }
        }
    }

    qDebug().noquote() << "Filter rules" << filterRules;
    QLoggingCategory::setFilterRules(filterRules);
}
