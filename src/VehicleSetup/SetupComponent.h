#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// One page of the vehicle setup view: what the view shows on the page's button
// (name, icon, whether it needs setting up and whether that is done), the QML
// documents of the page and of its summary, and whether the page may be used while
// the vehicle is armed or flying. An empty setupSource means the page has no page
// of its own; an empty summaryQmlSource, no summary.
class SetupComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString  name                    READ name                   CONSTANT)
    Q_PROPERTY(QString  description             READ description            CONSTANT)
    Q_PROPERTY(bool     requiresSetup           READ requiresSetup          CONSTANT)
    Q_PROPERTY(bool     setupComplete           READ setupComplete          NOTIFY setupCompleteChanged)
    Q_PROPERTY(QString  iconResource            READ iconResource           CONSTANT)
    Q_PROPERTY(QUrl     setupSource             READ setupSource            NOTIFY setupSourceChanged)
    Q_PROPERTY(QUrl     summaryQmlSource        READ summaryQmlSource       CONSTANT)
    Q_PROPERTY(bool     allowSetupWhileArmed    READ allowSetupWhileArmed   NOTIFY allowSetupWhileArmedChanged)
    Q_PROPERTY(bool     allowSetupWhileFlying   READ allowSetupWhileFlying  NOTIFY allowSetupWhileFlyingChanged)
    Q_PROPERTY(bool     enabled                 READ enabled                NOTIFY enabledChanged)

public:
    explicit SetupComponent(QObject* parent = nullptr) : QObject(parent) {}

    virtual QString name() const = 0;
    virtual QString description() const = 0;
    virtual QString iconResource() const = 0;
    virtual bool    requiresSetup() const = 0;
    virtual bool    setupComplete() const = 0;
    virtual QUrl    setupSource() const = 0;
    virtual QUrl    summaryQmlSource() const = 0;
    virtual bool    enabled() const                 { return true; }
    virtual bool    allowSetupWhileArmed() const    { return false; }
    virtual bool    allowSetupWhileFlying() const   { return false; }

signals:
    void setupCompleteChanged(bool setupComplete);
    void setupSourceChanged();
    void enabledChanged();
    void allowSetupWhileArmedChanged();
    void allowSetupWhileFlyingChanged();
};
