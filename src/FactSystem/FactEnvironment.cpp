/*
 * Answers the questions of the fact and settings layers when no other environment has been
 * installed. instance() returns the pointer set by install(), or else a built-in object whose
 * virtual methods give fixed, harmless replies such as false, null or a log line. Units are the
 * exception: unitsSettingValue() goes through the virtual settingsManager() to the live units
 * settings. An installed subclass can therefore override one method and change what the methods
 * built on it return.
 */
#include "FactEnvironment.h"

#include "CredentialStore.h"
#include "Fact.h"
#include "FactMetaData.h"
#include "SettingsManager.h"
#include "UnitsSettings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDebug>

namespace {

FactEnvironment* s_installed = nullptr;

FactEnvironment* defaultEnvironment()
{
    // Built on the first call rather than at program start, so static objects in other source
    // files can use it whatever the order of initialisation.
    static FactEnvironment environment;
    return &environment;
}

} // namespace

FactEnvironment::~FactEnvironment() = default;

FactEnvironment* FactEnvironment::instance()
{
    return s_installed ? s_installed : defaultEnvironment();
}

void FactEnvironment::install(FactEnvironment* environment)
{
    // Only the pointer is kept. Whoever installs an environment must install nullptr or another
    // one before destroying it, or instance() would hand out a dangling pointer.
    s_installed = environment;
}

bool FactEnvironment::applicationExists() const
{
    return false;
}

bool FactEnvironment::runningUnitTests() const
{
    return false;
}

void FactEnvironment::showAppMessage(const QString& message, const QString& title)
{
    // An empty title is replaced by the application name, so each logged message has a prefix.
    qInfo().noquote() << (title.isEmpty() ? applicationName() : title) << message;
}

void FactEnvironment::withdrawAppMessage(const QString& message)
{
    Q_UNUSED(message)
}

QString FactEnvironment::applicationName() const
{
    return QCoreApplication::applicationName();
}

void FactEnvironment::setLanguage()
{
}

bool FactEnvironment::adjustSettingMetaData(const QString& settingsGroup, FactMetaData& metaData)
{
    // The build's core plugin on a ground station that is not a Herelink controller.
    if (settingsGroup.isEmpty()) {
        // The default is replaced in the metadata itself, so this has to run before the fact takes
        // its value from there.
        if (metaData.name() == QLatin1String("appFontPointSize")) {
            metaData.setRawDefaultValue(11);
        } else if (metaData.name() == QLatin1String("indoorPalette")) {
            metaData.setRawDefaultValue(1);
        }
        return true;
    }
    if (settingsGroup == QLatin1String("LinkManager")) {
        if (metaData.name() == QLatin1String("autoConnectLibrePilot") || metaData.name() == QLatin1String("autoConnectSiKRadio")
            || metaData.name() == QLatin1String("autoConnectPX4Flow")) {
            // False hides the setting; its metadata is left as it was.
            return false;
        }
    }
    return true;
}

bool FactEnvironment::overrideSettingsGroupVisibility(const QString& name)
{
    return name != QLatin1String("BrandImage");
}

SettingsManager* FactEnvironment::settingsManager() const
{
    return SettingsManager::_lastSetUp();
}

bool FactEnvironment::unitsSettingValue(int unitType, uint& value) const
{
    SettingsManager* manager = settingsManager();
    // Both steps may yield null, for instance before the settings are set up. The false returned
    // then makes FactMetaData fall back to metric units.
    UnitsSettings* units = manager ? manager->unitsSettings() : nullptr;
    if (!units) {
        return false;
    }
    Fact* fact = nullptr;
    switch (unitType) {
    case FactMetaData::UnitHorizontalDistance: fact = units->horizontalDistanceUnits(); break;
    case FactMetaData::UnitVerticalDistance:   fact = units->verticalDistanceUnits(); break;
    case FactMetaData::UnitArea:               fact = units->areaUnits(); break;
    case FactMetaData::UnitSpeed:              fact = units->speedUnits(); break;
    case FactMetaData::UnitTemperature:        fact = units->temperatureUnits(); break;
    case FactMetaData::UnitWeight:             fact = units->weightUnits(); break;
    case FactMetaData::UnitCoordinate:         fact = units->coordinateUnits(); break;
    // An unknown unit type leaves value untouched, so callers must look at the return value first.
    default:                                   return false;
    }
    value = fact->rawValue().toUInt();
    return true;
}

void FactEnvironment::setGlobalTheme(int theme)
{
    Q_UNUSED(theme)
}

bool FactEnvironment::videoAutoStreamConfigured() const
{
    return false;
}

bool FactEnvironment::isElevationProvider(const QString& tileSource) const
{
    // The online providers come from the virtual list, so an override of that list also widens
    // this test. The two local sources count as elevation providers here and as offline providers
    // in isOfflineProvider().
    return onlineElevationProviderList().contains(tileSource) || tileSource == QLatin1String("SlippyRGB Elevation")
           || tileSource == QLatin1String("DTED Elevation");
}

bool FactEnvironment::isOfflineProvider(const QString& tileSource) const
{
    return tileSource == QLatin1String("SlippyRGB Elevation") || tileSource == QLatin1String("DTED Elevation");
}

QStringList FactEnvironment::onlineElevationProviderList() const
{
    return { QStringLiteral("Copernicus Elevation") };
}

OfflineTileSetSeam* FactEnvironment::createOfflineTileSet(int datasetType, QObject* parent)
{
    Q_UNUSED(datasetType)
    Q_UNUSED(parent)
    return nullptr;
}

QObject* FactEnvironment::startGeoPdfImport(const QString& inputFile, const QString& outputFolder, int minZoom, int maxZoom,
                                            std::function<void(double)> progress)
{
    Q_UNUSED(inputFile)
    Q_UNUSED(outputFolder)
    Q_UNUSED(minZoom)
    Q_UNUSED(maxZoom)
    Q_UNUSED(progress)
    qWarning() << "GeoPDF import is not available";
    return nullptr;
}

CredentialStore* FactEnvironment::credentialStore()
{
    // Created on first use and kept until the program ends. The application name is read at that
    // moment, so it must be set before the first call; a later change does not reach the store.
    static CredentialStore* store = nullptr;
    if (!store) {
        store = new KeychainCredentialStore(applicationName());
    }
    return store;
}
