#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>

// Declares the category function `name()` in a header.
#define ORV_DECLARE_LOGGING_CATEGORY(name) Q_DECLARE_LOGGING_CATEGORY(name)

// Defines the category function `name()` (lazily constructed, thread-safe) and
// registers the category's text with OrvLoggingCategoryRegister before main runs.
#define ORV_LOGGING_CATEGORY(name, ...)                                             \
    static OrvLoggingCategory orvCategoryRegistration_##name(__VA_ARGS__);          \
    Q_LOGGING_CATEGORY(name, __VA_ARGS__)

// Registry of every logging category of the program and of their debug flags in
// the settings group "LoggingFilters".
class OrvLoggingCategoryRegister : public QObject
{
    Q_OBJECT

public:
    static OrvLoggingCategoryRegister* instance();

    static constexpr const char* filterRulesSettingsGroup = "LoggingFilters";

    void registerCategory(const char* name);

    // Sorts the registry's own list (case-sensitive) and returns it.
    Q_INVOKABLE QStringList registeredCategories();

    // Stores the flag; the rules are rebuilt only by setFilterRulesFromSettings.
    Q_INVOKABLE void setCategoryLoggingOn(const QString& category, bool enable);
    Q_INVOKABLE bool categoryLoggingOn(const QString& category);

    // Builds the filter rules from the stored flags and the command-line list and
    // installs them. An empty list keeps the one given earlier.
    void setFilterRulesFromSettings(const QString& commandLineLoggingOptions);

private:
    OrvLoggingCategoryRegister() = default;

    QStringList _registeredCategories;
    QString _commandLineLoggingOptions;
};

// Helper object of ORV_LOGGING_CATEGORY: its constructor registers the name.
class OrvLoggingCategory
{
public:
    explicit OrvLoggingCategory(const char* name)
    {
        OrvLoggingCategoryRegister::instance()->registerCategory(name);
    }
    OrvLoggingCategory(const char* name, QtMsgType /*enableForLevel*/)
        : OrvLoggingCategory(name)
    {
    }
};

ORV_DECLARE_LOGGING_CATEGORY(ApplicationLog)
ORV_DECLARE_LOGGING_CATEGORY(WarrantyLog)
ORV_DECLARE_LOGGING_CATEGORY(FirmwareUpgradeLog)
ORV_DECLARE_LOGGING_CATEGORY(FirmwareUpgradeVerboseLog)
ORV_DECLARE_LOGGING_CATEGORY(MissionCommandsLog)
ORV_DECLARE_LOGGING_CATEGORY(MissionItemLog)
ORV_DECLARE_LOGGING_CATEGORY(ParameterManagerLog)
ORV_DECLARE_LOGGING_CATEGORY(GeotaggingLog)
ORV_DECLARE_LOGGING_CATEGORY(RTKGPSLog)
ORV_DECLARE_LOGGING_CATEGORY(ADSBVehicleManagerLog)
ORV_DECLARE_LOGGING_CATEGORY(OnlineServicesLog)
ORV_DECLARE_LOGGING_CATEGORY(LocalizationLog)
