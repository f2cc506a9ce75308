#pragma once

#include <functional>
#include <memory>

#include <QtCore/QString>

class OrvToolbox;
class QObject;

// The shell's seam to the login into the vehicle's protected advanced mode, which
// lives in the online services above the shell. That library fills the factory at
// start; the build's QML interface object creates one login through it, initialises
// it with the toolbox and hands it the active vehicle's address.
class AdvancedModeAccess
{
public:
    virtual ~AdvancedModeAccess() = default;

    virtual void init(OrvToolbox* toolbox) = 0;
    virtual void setIpAddress(const QString& ipAddress) = 0;
    // The object QML works on.
    virtual QObject* qmlObject() = 0;

    using Factory = std::function<std::unique_ptr<AdvancedModeAccess>()>;
    static void setFactory(Factory factory) { _factory() = std::move(factory); }
    // A new login, or null while no library filled the factory.
    static std::unique_ptr<AdvancedModeAccess> create() { return _factory() ? _factory()() : nullptr; }

private:
    static Factory& _factory()
    {
        static Factory factory;
        return factory;
    }
};
