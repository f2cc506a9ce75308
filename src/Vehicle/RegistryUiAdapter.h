/*
 * Declares a read-only bridge from a vehicle's registry to QML. The properties have no setters and
 * share one change signal, so a single emission refreshes every binding and the adapter need not
 * know which value changed. It keeps plain pointers to the vehicle and its registry and no copies
 * of values.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(RegistryUiAdapterLog)

class Registry;
// A forward declaration is enough, since the header only holds pointers; the .cpp includes the
// full types.
class Vehicle;

// The feature flags of one vehicle's registry as QML properties. Every read looks the
// value up at that moment; updateProperties tells QML to read them all again after the
// vehicle refilled its registry. A value the registry cannot give reads as false, an
// empty text or an empty map.
class RegistryUiAdapter : public QObject
{
    Q_OBJECT

    Q_PROPERTY(bool         hasOverrideMode         READ hasOverrideMode        NOTIFY updateProperties)
    Q_PROPERTY(bool         hasTargetLanding        READ hasTargetLanding       NOTIFY updateProperties)
    Q_PROPERTY(bool         hasGpsDenied            READ hasGpsDenied           NOTIFY updateProperties)
    Q_PROPERTY(bool         hasMobileOperations     READ hasMobileOperations    NOTIFY updateProperties)
    Q_PROPERTY(bool         hasCombatControls       READ hasCombatControls      NOTIFY updateProperties)
    Q_PROPERTY(bool         hasPrecisionPlotting    READ hasPrecisionPlotting   NOTIFY updateProperties)
    Q_PROPERTY(bool         enforceSetWindEstimate  READ enforceSetWindEstimate NOTIFY updateProperties)
    Q_PROPERTY(bool         hasKeyboardControls     READ hasKeyboardControls    NOTIFY updateProperties)
    Q_PROPERTY(bool         hasAtakUI               READ hasAtakUI              NOTIFY updateProperties)
    Q_PROPERTY(bool         hasTarvexonTopBar       READ hasTarvexonTopBar      NOTIFY updateProperties)
    Q_PROPERTY(bool         hasAnalyzeMenuUI        READ hasAnalyzeMenuUI       NOTIFY updateProperties)
    Q_PROPERTY(bool         hasHandrailUI           READ hasHandrailUI          NOTIFY updateProperties)
    Q_PROPERTY(QVariantMap  navigationModes         READ navigationModes        NOTIFY updateProperties)
    Q_PROPERTY(QString      model                   READ model                  NOTIFY updateProperties)
    Q_PROPERTY(bool         hasDubinsPath           READ hasDubinsPath          NOTIFY updateProperties)
    Q_PROPERTY(bool         storeMediaOnBoard       READ storeMediaOnBoard      NOTIFY updateProperties)

public:
    // The vehicle supplies the data and the parent governs the adapter's lifetime; they are
    // separate arguments and may be different objects.
    RegistryUiAdapter(Vehicle* vehicle, QObject* parent);

    // Unlike the flags below, this is state of the registry object and not a value looked up by
    // key.
    bool        hasOverrideMode() const;
    bool        hasTargetLanding() const;
    bool        hasGpsDenied() const;
    bool        hasMobileOperations() const;
    bool        hasCombatControls() const;
    bool        hasPrecisionPlotting() const;
    bool        enforceSetWindEstimate() const;
    bool        hasKeyboardControls() const;
    bool        hasAtakUI() const;
    bool        hasTarvexonTopBar() const;
    bool        hasAnalyzeMenuUI() const;
    bool        hasHandrailUI() const;
    // Mode names mapped to their numbers, built anew on each call; a caller that needs several
    // entries should keep the result.
    QVariantMap navigationModes() const;
    QString     model() const;
    bool        hasDubinsPath() const;
    bool        storeMediaOnBoard() const;

signals:
    // Has no arguments, as it serves as the notifier of the whole property set. A new property
    // that depends on the registry should name it too.
    void updateProperties();

private:
    // Not owned. It is used to connect to registryChanged and may be null.
    Vehicle*    _vehicle = nullptr;
    // Points into the vehicle and is not owned, so it must not be used after the vehicle is gone.
    // Null exactly when no vehicle was given.
    Registry*   _registry = nullptr;
};
