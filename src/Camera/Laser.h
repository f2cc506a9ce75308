/*
 * Declares a camera laser and the object that presents it to QML. Laser holds the bound parameters
 * with the values last read from them, while LaserUiAdapter shares ownership of a Laser and adds
 * only the dialog flag, the visibility mode and an optional role check. Parameters are handed in
 * through setParam; changes flow out as signals from Laser to the adapter and on to the QML
 * properties. Operator actions travel the other way through toggle, confirm and cancel.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

#include <functional>
#include <optional>

class IParameterExt;

extern const char* kLaserControlName;
extern const char* kLaserSafetyShortDescription;
extern const char* kLaserLockStateShortDescription;
extern const char* kLaserWarnStateShortDescription;
extern const char* kNotAvailableString;

/// A camera's laser, driven through the camera's extended parameters: the control
/// parameter ("CAM_LASER") switched with the texts "ON" and "OFF", and the optional
/// safety, lock and warning parameters found by their short descriptions.
class Laser : public QObject
{
    Q_OBJECT

public:
    // The key names matter as much as the values: the control parameter's text is matched against
    // them, and "ON" and "OFF" are written back from them. IN_PROGRESS is set by Laser itself
    // while a write is pending.
    enum class State { OFF = 0, ON = 1, IN_PROGRESS = 2, UNKNOWN = 3 };
    // Unknown stands for a text that was received but not recognised. No text so far is a
    // different case, held as an empty optional in _safety.
    enum class Safety { Disarmed = 0, Armed = 1, Unknown = 2 };
    // Registration with the meta-object system is what lets QMetaEnum convert between these values
    // and their names; without it the conversions in the source file do not compile.
    Q_ENUM(State)
    Q_ENUM(Safety)

    explicit Laser(QObject* parent = nullptr);

    // Tells whether setParam would accept the parameter, without binding it. Null gives false.
    static bool isLaserParam(IParameterExt* param);
    // Binds the parameter to its slot, replacing an earlier one of the same kind. Ownership stays
    // with the caller.
    bool setParam(IParameterExt* param);

    State                           state() const       { return _state; }
    // The laser may fire only while its safety parameter reports "Armed".
    bool                            armed() const;
    // Empty until a lock parameter is bound; from then on a text, "N/A" if the parameter has none.
    const std::optional<QString>&   lockState() const   { return _lockState; }
    const std::optional<QString>&   warnState() const   { return _warnState; }

    // Returns whether the request was accepted by the parameter; watch stateChanged for the laser
    // really turning on.
    bool activate();
    void deactivate();

signals:
    void stateChanged(State state);
    // May repeat the same value, for example when a safety parameter is bound, so receivers must
    // not take it as a toggle.
    void armedChanged(bool armed);
    void lockStateChanged();
    void warnStateChanged();

private slots:
    void _onControlParamChanged();
    void _onSafetyParamChanged();
    void _onLockStateParamChanged();
    void _onWarnStateParamChanged();

private:
    void _setControlParam(IParameterExt* param);
    void _setSafetyParam(IParameterExt* param);
    void _setLockStateParam(IParameterExt* param);
    void _setWarnStateParam(IParameterExt* param);
    void _setState(State state);
    void _setSafety(std::optional<Safety> safety);
    void _setLockState(std::optional<QString> text);
    void _setWarnState(std::optional<QString> text);

    // QPointer turns null when the parameter object is destroyed, so a stale binding shows up as
    // "not set" in the checks and is not dereferenced.
    QPointer<IParameterExt> _control;
    QPointer<IParameterExt> _safetyParam;
    QPointer<IParameterExt> _lockStateParam;
    QPointer<IParameterExt> _warnStateParam;
    // UNKNOWN until the control parameter has delivered a first value or a pending write.
    State                   _state = State::UNKNOWN;
    // Empty means no safety text has been read yet, which armed() treats as not armed.
    std::optional<Safety>   _safety;
    std::optional<QString>  _lockState;
    std::optional<QString>  _warnState;
};

/// The QML face of a Laser: state texts and the confirmation asked before firing.
class LaserUiAdapter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool    visible          READ visible        NOTIFY visibleChanged)
    Q_PROPERTY(bool    showDialog       READ showDialog     NOTIFY showDialogChanged)
    Q_PROPERTY(bool    armed            READ armed          NOTIFY armedChanged)
    Q_PROPERTY(bool    inProgress       READ inProgress     NOTIFY inProgressChanged)
    Q_PROPERTY(bool    firing           READ firing         NOTIFY firingChanged)
    Q_PROPERTY(QString stateText        READ stateText      NOTIFY firingChanged)
    Q_PROPERTY(bool    showLockState    READ showLockState  NOTIFY lockStateChanged)
    Q_PROPERTY(QString lockState        READ lockState      NOTIFY lockStateChanged)
    Q_PROPERTY(bool    showWarnState    READ showWarnState  NOTIFY warnStateChanged)
    Q_PROPERTY(QString warnState        READ warnState      NOTIFY warnStateChanged)
    Q_PROPERTY(QString title            READ title          CONSTANT)
    Q_PROPERTY(QString mainWarningText  READ mainWarningText CONSTANT)
    Q_PROPERTY(QString auxWarningText   READ auxWarningText CONSTANT)
    Q_PROPERTY(QString acceptButtonText READ acceptButtonText CONSTANT)
    Q_PROPERTY(QString cancelButtonText READ cancelButtonText CONSTANT)

public:
    // laser may be null, which leaves an inert adapter. With visibleOnlyWhenArmed, the visible
    // property follows the armed state.
    LaserUiAdapter(QObject* parent, QSharedPointer<Laser> laser, bool visibleOnlyWhenArmed);
    ~LaserUiAdapter() override;

    // Whether this station may fire the laser (it holds the vehicle's control).
    // Without a check every caller may.
    void setRoleCheck(std::function<bool()> check) { _roleCheck = std::move(check); }

    bool    visible() const;
    bool    showDialog() const      { return _showDialog; }
    bool    armed() const;
    bool    inProgress() const;
    bool    firing() const;
    QString stateText() const;
    bool    showLockState() const;
    QString lockState() const;
    bool    showWarnState() const;
    QString warnState() const;
    QString title() const           { return QStringLiteral("Laser Activation Warning"); }
    QString mainWarningText() const { return QStringLiteral("Ensure a minimum distance of 200m between vehicle and personnel at all times."); }
    QString auxWarningText() const  { return QStringLiteral("Activate the laser?"); }
    QString acceptButtonText() const { return QStringLiteral("Activate"); }
    QString cancelButtonText() const { return QStringLiteral("Cancel"); }

    // Switches a firing laser off directly, but only opens the confirmation when the laser is off.
    Q_INVOKABLE void toggle();
    Q_INVOKABLE void cancel();
    // Fires only if the dialog is open, the role check agrees and the laser is armed; the dialog
    // closes afterwards in each of these cases.
    Q_INVOKABLE void confirm();

signals:
    void visibleChanged(bool visible);
    void showDialogChanged(bool showDialog);
    void armedChanged(bool armed);
    void firingChanged(bool firing);
    void inProgressChanged(bool inProgress);
    void lockStateChanged();
    void warnStateChanged();

private slots:
    void _onLaserStateChanged(Laser::State state);

private:
    void _setShowDialog(bool show);
    bool _roleAllowed(const char* action) const;

    // Shared ownership keeps the laser alive for as long as the adapter exists, even if its
    // creator lets go first.
    QSharedPointer<Laser>   _laser;
    bool                    _visibleOnlyWhenArmed;
    // Marks that a confirmation is pending; confirm and cancel have no effect without it.
    bool                    _showDialog = false;
    std::function<bool()>   _roleCheck;
};
