#pragma once

// Shared by the Cursor-on-Target and TAK bridge tests: settings in a private file, a
// settable UTC clock, and a recording stand-in for the AR marker controller.

#include "CoTClock.h"
#include "CoTMarkerHost.h"
#include "FactTestSupport.h"
#include "SettingsManager.h"

#include <memory>

class CoTTestSettings
{
public:
    CoTTestSettings()
    {
        FactEnvironment::install(&env);
        manager = std::make_unique<SettingsManager>(nullptr, nullptr);
        manager->setToolbox(nullptr);
        manager->appSettings()->disableAllPersistence()->setRawValue(true);
    }
    ~CoTTestSettings()
    {
        manager.reset();
        FactEnvironment::install(nullptr);
    }

    TestSettingsFile                 file;
    TestFactEnvironment              env;
    std::unique_ptr<SettingsManager> manager;
};

// A clock the test moves by hand; unset, the system clock runs.
struct CoTTestClock {
    static QDateTime& now()
    {
        static QDateTime value;
        return value;
    }
    static QDateTime source() { return now(); }
    explicit CoTTestClock(const QDateTime& start)
    {
        now() = start;
        CoTClock::setSource(&CoTTestClock::source);
    }
    ~CoTTestClock() { CoTClock::setSource(nullptr); }
    void advanceSecs(int secs) { now() = now().addSecs(secs); }
};

class RecordingMarkers : public CoTMarkerHost
{
public:
    struct Added {
        QString name;
        QString uid;
        OrvaneQmlGlobal::AffiliationType type;
        QString icon;
        QGeoCoordinate location;
    };

    QList<CoTMarker> localMarkers() const override { return local; }
    void addCoTMarker(const QString& name, const QString& uid, OrvaneQmlGlobal::AffiliationType type, const QString& icon,
                      const QGeoCoordinate& location) override
    {
        external.remove(uid);
        external.insert(uid, { name, uid, type, icon, location });
        added++;
    }
    void removeByUid(const QString& uid) override { external.remove(uid); }

    QList<CoTMarker>      local;
    QMap<QString, Added>  external;
    int                   added = 0;
};
