// Boot of the user interface, QML type registration, the event trap, queued-signal
// compression and shut-down of the application object.

#include "OrvApplication.h"

#include "DialogType.h"
#include "OrvCorePlugin.h"
#include "OrvLoggingCategory.h"
#include "OrvToolbox.h"
#include "SafDocumentCreator.h"

#include <QFontDatabase>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml>

#include <QtCore/private/qobject_p.h>
#include <QtCore/private/qthread_p.h>

#include <cxxabi.h>
#include <exception>
#include <typeinfo>

namespace {

const char* kRefOnly = "Reference only";

bool alreadyHandlingException = false;

QByteArray demangledName(const char* mangled)
{
    int status = 0;
    char* name = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QByteArray result = (status == 0 && name) ? QByteArray(name) : QByteArray(mangled);
    free(name);
    return result;
}

void handleException(const QObject* receiver, const QEvent* event, const char* exceptionType, const char* what)
{
    if (alreadyHandlingException) {
        return;
    }
    alreadyHandlingException = true;

    // The application log file is named here once the application log model exists.
    const QString logFile = QStringLiteral("<unknown>");
    const QByteArray eventType = event ? demangledName(typeid(*event).name()) : QByteArray("unknown");
    const QByteArray receiverType = receiver ? demangledName(typeid(*receiver).name()) : QByteArray("unknown");

    qCritical().noquote().nospace() << "Caught an exception of '" << exceptionType << "' while sending event:\n"
                                    << "    what(): " << what << "\n"
                                    << "    Event type: " << eventType << "\n"
                                    << "    Receiver type: " << receiverType;

    QMessageBox box(QMessageBox::Critical, QStringLiteral("Internal Error"),
                    QStringLiteral("SKL has encountered an internal error and will now exit.\n"
                                   "The log file can be found at:\n\"%1\"").arg(logFile),
                    QMessageBox::Ok);
    box.exec();
    qFatal("Terminating program");
}

} // namespace

void OrvApplication::initCommon()
{
    // Each subsystem adds its rows here, in the registration order of the program.
    qmlRegisterUncreatableType<OrvCorePlugin>("Orvane", 1, 0, "OrvCorePlugin", kRefOnly);
    qmlRegisterType<SafDocumentCreator>("Orvane.Controllers", 1, 0, "SafDocumentCreator");
    qmlRegisterUncreatableType<DialogType>("Orvane.DialogType", 1, 0, "DialogType", kRefOnly);
}

bool OrvApplication::initForNormalAppBoot()
{
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans")) < 0) {
        qCWarning(ApplicationLog) << "Could not load /fonts/opensans font";
    }
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/opensans-demibold")) < 0) {
        qCWarning(ApplicationLog) << "Could not load /fonts/opensans-demibold font";
    }

    _networkAccessManager.reset(new QNetworkAccessManager());
    _networkAccessManager->setProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));

    QSettings settings;

    OrvCorePlugin* corePlugin = _toolbox ? _toolbox->corePlugin() : nullptr;
    if (corePlugin) {
        _qmlAppEngine = corePlugin->createQmlApplicationEngine(this);
        corePlugin->createRootWindow(_qmlAppEngine);
    }

    if (mainRootWindow()) {
        qCInfo(ApplicationLog) << "Root window created";
    } else {
        qCWarning(ApplicationLog) << "Root window could not be created";
    }

    // Image providers, video set-up on the root window, lost telemetry logs, saved
    // link configurations, joysticks and keyboard control join the boot with their
    // managers.

    if (_settingsUpgraded) {
        showAppMessage(tr("The format for %1 saved settings has been modified. "
                          "Your saved settings have been reset to defaults.").arg(applicationName()));
    }

    settings.sync();
    return true;
}

void OrvApplication::shutdown()
{
    qCInfo(ApplicationLog) << "Shutting down";
    delete _qmlAppEngine;
    _qmlAppEngine = nullptr;
    _mainRootWindow = nullptr;

    if (_toolbox) {
        _toolbox->shutdown();
        _toolbox->deleteLater();
        _toolbox = nullptr;
    }
}

bool OrvApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleException(receiver, event, demangledName(typeid(e).name()).constData(), e.what());
    } catch (...) {
        handleException(receiver, event, "<unknown>", "unknown");
    }
    return false;
}

void OrvApplication::SignalList::add(const QMetaMethod& signal)
{
    const QMetaObject* metaObject = signal.enclosingMetaObject();
    if (!metaObject || signal.methodType() != QMetaMethod::Signal) {
        return;
    }
    int signalCount = 0;
    for (int i = 0; i <= signal.methodIndex(); i++) {
        if (metaObject->method(i).methodType() == QMetaMethod::Signal) {
            signalCount++;
        }
    }
    _signalMap[metaObject].insert(signalCount - 1);
}

bool OrvApplication::SignalList::contains(const QMetaObject* metaObject, int signalIndex) const
{
    const auto it = _signalMap.constFind(metaObject);
    return it != _signalMap.constEnd() && it->contains(signalIndex);
}

namespace {
// The slot object of a queued delivery to a functor or member-function slot. Qt keeps
// it as the first member behind the abstract meta-call event; every such delivery
// reports the same method id, so the slot object is what tells two slots apart.
const void* slotObjectOf(const QMetaCallEvent* event)
{
    const char* base = reinterpret_cast<const char*>(event) + sizeof(QAbstractMetaCallEvent);
    return *reinterpret_cast<const void* const*>(base);
}
} // namespace

bool OrvApplication::compressEvent(QEvent* event, QObject* receiver, QPostEventList* postedEvents)
{
    if (event->type() != QEvent::MetaCall) {
        return QApplication::compressEvent(event, receiver, postedEvents);
    }

    auto* metaCallEvent = static_cast<QMetaCallEvent*>(event);
    const QObject* sender = metaCallEvent->sender();
    // Only deliveries of registered signals merge. Queued calls without a sender
    // (invokeMethod, zero-time single-shot functors) are separate requests and are
    // never dropped.
    if (!sender || !_compressedSignals.contains(sender->metaObject(), metaCallEvent->signalId())) {
        return false;
    }

    for (QPostEvent& cur : *postedEvents) {
        if (cur.receiver != receiver || !cur.event || cur.event->type() != event->type()) {
            continue;
        }
        auto* pending = static_cast<QMetaCallEvent*>(cur.event);
        if (pending->sender() != sender || pending->signalId() != metaCallEvent->signalId() || pending->id() != metaCallEvent->id()
            || slotObjectOf(pending) != slotObjectOf(metaCallEvent)) {
            continue;
        }
        // The new event takes the place (and the posted state) of the pending one;
        // the pending one leaves the list as an event that is no longer posted.
        QEvent& newEvent = *event;
        newEvent = *static_cast<QEvent*>(pending);
        QEvent& oldEvent = *pending;
        oldEvent = QEvent(QEvent::MetaCall);
        delete pending;
        cur.event = event;
        return true;
    }
    return false;
}
