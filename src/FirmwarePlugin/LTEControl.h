/*
 * Offers QML the modem's settings, the discovery state and the state of the parameter transaction
 * as properties, with invokable methods to act on them. The Fact properties share parametersReady
 * as their signal, because their getters return null before it. What is derived from the status,
 * such as the text and the PUK flag, has signals of its own that the implementation must emit.
 * Command results are passed in through the two handler methods, and two timers bound the search
 * for a modem and the wait for a commit.
 */
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"
#include "ParameterExt.h"

ORV_DECLARE_LOGGING_CATEGORY(LTEControlLog)

class Fact;
class FactMetaData;
class Vehicle;

// The cellular modem on a vehicle's companion component: its settings are extended
// parameters of that component, changed inside a parameter transaction (open, write,
// commit), and its status parameter tells whether a modem is there at all.
class LTEControl : public ParameterExtContainer
{
    Q_OBJECT

    Q_PROPERTY(bool         paramComplete           READ paramComplete          NOTIFY parametersReady)
    Q_PROPERTY(bool         inTransaction           READ inTransaction          NOTIFY inTransactionChanged)
    Q_PROPERTY(bool         committingTransaction   READ committingTransaction  NOTIFY committingTransactionChanged)
    Q_PROPERTY(Fact*        pin                     READ pin                    NOTIFY parametersReady)
    Q_PROPERTY(bool         pinVisible              READ pinVisible             NOTIFY pinVisibleChanged)
    Q_PROPERTY(Fact*        apn                     READ apn                    NOTIFY parametersReady)
    Q_PROPERTY(Fact*        puk                     READ puk                    NOTIFY parametersReady)
    Q_PROPERTY(Fact*        pinEnabled              READ pinEnabled             NOTIFY parametersReady)
    Q_PROPERTY(Fact*        roaming                 READ roaming                NOTIFY parametersReady)
    Q_PROPERTY(Fact*        pinAttempts             READ pinAttempts            NOTIFY parametersReady)
    Q_PROPERTY(Fact*        pukAttempts             READ pukAttempts            NOTIFY parametersReady)
    Q_PROPERTY(Fact*        modemStatus             READ modemStatus            NOTIFY parametersReady)
    Q_PROPERTY(QString      modemStatusText         READ modemStatusText        NOTIFY modemStatusTextChanged)
    Q_PROPERTY(Fact*        modemEnabled            READ modemEnabled           NOTIFY parametersReady)
    Q_PROPERTY(ModemState   modemDiscoveryState     READ modemDiscoveryState    NOTIFY modemDiscoveryStateChanged)
    Q_PROPERTY(bool         pukCodeRequired         READ pukCodeRequired        NOTIFY pukCodeRequiredChanged)

public:
    // Searching is the start value and is not entered again; the discovery step moves between the
    // other three. QML sees the names and numbers through Q_ENUM.
    enum ModemState {
        Searching       = 0,
        ModemFound      = 1,
        NoModemFound    = 2,
        ModemDisabled   = 3,
    };
    Q_ENUM(ModemState)

    // The transaction id of the modem's transactions; results of other ids are not its.
    static constexpr unsigned short kTransactionId = 123;

    // The same constant creates a parameter and looks its fact up, so the two cannot drift apart.
    // LTE_PIN_ATTEMPTS has 16 characters, the most a MAVLink parameter id can hold.
    static constexpr const char* kLTE_PIN           = "LTE_PIN";
    static constexpr const char* kLTE_APN           = "LTE_APN";
    static constexpr const char* kLTE_PUK           = "LTE_PUK";
    static constexpr const char* kLTE_PIN_ENABLED   = "LTE_PIN_ENABLED";
    static constexpr const char* kLTE_ROAMING       = "LTE_ROAMING";
    static constexpr const char* kLTE_PIN_ATTEMPTS  = "LTE_PIN_ATTEMPTS";
    static constexpr const char* kLTE_PUK_ATTEMPTS  = "LTE_PUK_ATTEMPTS";
    static constexpr const char* kLTE_STATUS        = "LTE_STATUS";
    static constexpr const char* kLTE_ENABLED       = "LTE_ENABLED";

    // The vehicle is used at once to set up the base class and must not be null. compId is cut to
    // 8 bits, the size of a MAVLink component id.
    LTEControl(Vehicle* vehicle, int compId, QObject* parent);
    ~LTEControl() override;

    bool        paramComplete() const           { return _paramComplete; }
    bool        inTransaction() const           { return _inTransaction; }
    bool        committingTransaction() const   { return _committingTransaction; }
    bool        pinVisible() const              { return _pinVisible; }
    ModemState  modemDiscoveryState() const     { return _modemDiscoveryState; }
    // This getter and the other Fact getters look the fact up on each call and return null until
    // paramComplete() is true.
    Fact*       pin() const                     { return _fact(kLTE_PIN); }
    Fact*       apn() const                     { return _fact(kLTE_APN); }
    Fact*       puk() const                     { return _fact(kLTE_PUK); }
    Fact*       pinEnabled() const              { return _fact(kLTE_PIN_ENABLED); }
    Fact*       roaming() const                 { return _fact(kLTE_ROAMING); }
    Fact*       pinAttempts() const             { return _fact(kLTE_PIN_ATTEMPTS); }
    Fact*       pukAttempts() const             { return _fact(kLTE_PUK_ATTEMPTS); }
    Fact*       modemStatus() const             { return _fact(kLTE_STATUS); }
    Fact*       modemEnabled() const            { return _fact(kLTE_ENABLED); }
    QString     modemStatusText() const;
    bool        pukCodeRequired() const;

    // The order for a change is to wait for inTransaction, write the facts and then commit.
    // Without an open transaction, commit and cancel only write a log line.
    Q_INVOKABLE void startTransaction();
    Q_INVOKABLE void commitTransaction();
    Q_INVOKABLE void cancelTransaction();
    Q_INVOKABLE void requestAllParamsAgain();
    // Pass true only when the user wants to toggle the field; with false the result depends on the
    // modem's state alone.
    Q_INVOKABLE void determinePinVisible(bool userChange);

    // Results of this control's transaction commands, handed over by the owner. The
    // action is the one of the command that was answered (start or commit).
    void transactionCmdResultHandler(MAV_RESULT result, bool noResponse, int action);
    void transactionCancelHandler(MAV_RESULT result, bool noResponse);

    // The text of a modem status code.
    static QString statusText(int code);

    // Discovery spacing and budget, and the time a commit may stay unanswered.
    void setDiscoveryTiming(int intervalMsecs, int limitMsecs);
    // A commit that is already waiting gets the full new time from this moment, because QTimer
    // starts over when the interval of an active timer is set.
    void setCommitTimeout(int msecs) { _commitTimer.setInterval(msecs); }
    static constexpr int kDefaultCommitTimeoutMsecs = 15000;

signals:
    void inTransactionChanged();
    void committingTransactionChanged();
    void parametersReady();
    void pinVisibleChanged();
    void modemDiscoveryStateChanged();
    void modemStatusTextChanged();
    void pukCodeRequiredChanged();

private slots:
    void _parametersDone(uint8_t compID) override;
    void _modemDiscoveryHandler();
    void _commitTimedOut();

private:
    Fact*   _fact(const char* name) const;
    void    _addParameter(const char* name, int type, const QString& description, bool readOnly, bool writeOnly);
    void    _sendTransaction(int action);
    void    _setInTransaction(bool inTransaction);
    void    _setCommittingTransaction(bool committing);
    void    _setDiscoveryState(ModemState state);

    bool        _paramComplete = false;
    // True from an accepted start until an accepted commit, a cancel or a failed command.
    bool        _inTransaction = false;
    bool        _committingTransaction = false;
    // Kept as state and not computed on reading, because the user's toggle depends on the previous
    // value.
    bool        _pinVisible = false;
    QTimer      _discoveryTimer;
    QTimer      _commitTimer;
    // setDiscoveryTiming() keeps this at 1 or more: it is added to the used time on each try, and
    // with 0 the limit would never be reached.
    int         _discoveryIntervalMsecs = 4000;
    int         _discoveryLimitMsecs = 60000;
    // Discovery time this control has used; each control has its own budget.
    int         _discoveryElapsedMsecs = 0;
    ModemState  _modemDiscoveryState = Searching;
    // The objects are owned by their QObject parent, set in _addParameter(); nothing is deleted
    // through this list.
    QList<FactMetaData*> _metaData;
};
