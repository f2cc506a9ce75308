#pragma once

#include "OrvToolbox.h"

class NtripManager;

// The toolbox's manager of RTK corrections: it owns the NTRIP manager and
// passes the toolbox's shut-down on to it.
class GPSManager : public OrvTool
{
    Q_OBJECT

public:
    GPSManager(OrvApplication* app, OrvToolbox* toolbox);
    ~GPSManager() override;

    void setToolbox(OrvToolbox* toolbox) override;
    void shutdown();

    NtripManager* ntripManager() const { return _ntripManager; }

private:
    NtripManager* _ntripManager = nullptr;
};
