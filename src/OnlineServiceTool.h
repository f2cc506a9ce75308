#pragma once

#include "GPS/CloudSession.h"
#include "OrvToolbox.h"

class OrvApplication;

/// The cloud-services hub as the shell sees it. The hub lives in the online
/// services library above the shell; that library installs the factory below at
/// start, and the toolbox creates the hub through it (last of its managers) and
/// wires it in its second phase. Besides the cloud session that NTRIP and the
/// log uploader read, the shell asks it for the connectivity flag.
class OnlineServiceTool : public CloudSession
{
    Q_OBJECT

public:
    OnlineServiceTool(OrvApplication* app, OrvToolbox* toolbox) : CloudSession(toolbox), _app(app), _toolbox(toolbox) {}

    virtual void setToolbox(OrvToolbox* toolbox) { _toolbox = toolbox; }
    virtual bool internetConnection() const = 0;
    // The cloud log uploader (null: none), whether it knows the vehicle's identity,
    // and a station file handed to it for upload (false: not taken).
    virtual QObject* cloudLogUploader() const { return nullptr; }
    virtual bool uploaderHasVehicleInfo() const { return false; }
    virtual bool offerSideLog(const QString& path)
    {
        Q_UNUSED(path)
        return false;
    }

    OrvApplication* app() const { return _app; }
    OrvToolbox* toolbox() const { return _toolbox; }

    using Factory = OnlineServiceTool* (*)(OrvApplication* app, OrvToolbox* toolbox);
    static void setFactory(Factory factory) { _factory() = factory; }
    static Factory factory() { return _factory(); }

protected:
    OrvApplication* _app;
    OrvToolbox* _toolbox;

private:
    static Factory& _factory()
    {
        static Factory factory = nullptr;
        return factory;
    }
};
