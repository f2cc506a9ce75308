/*
 * Carries a task's state from C++ to QML bindings. Each property has a getter and either a change
 * signal, upon which bindings read the getter again, or the CONSTANT mark. The status and the step
 * counters share one signal, while the texts, the identity and the remaining counts have their
 * own.
 */
#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// One task running on the vehicle side, as the user interface shows it: its
// identity, name, state, texts and step counters. QML only reads it; its
// owners change it through the setters.
class ProgressStatusMetadata : public QObject
{
    Q_OBJECT

public:
    // The values are explicit because the int overload of setProgressStatusCode casts plain
    // numbers to them: 1 becomes Success.
    enum ProgressStatusCode {
        Error = -1,
        Loading = 0,
        Success = 1,
        Undefined = 2,
    };
    // Registers the keys with the meta-object system, so that QML can use them by name once the
    // type is registered there.
    Q_ENUM(ProgressStatusCode)

    enum ProgressType {
        Percentage = 0,
        currentVsTotal = 1,
        // QML reaches only enumeration keys that start with a capital letter.
        CurrentVsTotal = currentVsTotal,
    };
    // Both spellings have the value 1, so comparing with either gives the same result.
    Q_ENUM(ProgressType)

private:
    Q_PROPERTY(QString progressID READ progressID NOTIFY progressIDChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(QString statusName READ statusName CONSTANT)
    Q_PROPERTY(ProgressStatusCode status READ status NOTIFY progressStatusChanged)
    Q_PROPERTY(bool indeterminate READ indeterminate CONSTANT)
    Q_PROPERTY(ProgressType progressType READ progressType CONSTANT)
    Q_PROPERTY(int total READ total NOTIFY progressStatusChanged)
    Q_PROPERTY(int completed READ completed NOTIFY progressStatusChanged)
    Q_PROPERTY(int failed READ failed NOTIFY progressStatusChanged)
    Q_PROPERTY(int remainingFlights READ remainingFlights NOTIFY remainingFlightsChanged)
    Q_PROPERTY(int remainingPictures READ remainingPictures NOTIFY remainingPicturesChanged)

public:
    // The name, the indeterminate flag and the progress type are fixed here for the object's life,
    // as CONSTANT promises QML. The counters are no arguments and start at 0.
    ProgressStatusMetadata(const QString& progressID, ProgressStatusCode status, QObject* parent = nullptr,
                           bool indeterminate = false, ProgressType progressType = Percentage,
                           const QString& statusName = QString(), const QString& statusText = QString(),
                           const QString& errorText = QString());

    QString progressID() const { return _progressID; }
    QString statusText() const { return _statusText; }
    QString errorText() const { return _errorText; }
    QString statusName() const { return _statusName; }
    ProgressStatusCode status() const { return _status; }
    bool indeterminate() const { return _indeterminate; }
    ProgressType progressType() const { return _progressType; }
    int total() const { return _total; }
    int completed() const { return _completed; }
    int failed() const { return _failed; }
    int remainingFlights() const { return _remainingFlights; }
    int remainingPictures() const { return _remainingPictures; }

    // Neither slots nor invokable, so QML cannot call these setters. The identifier comes by value
    // so that it can be moved into place.
    void setProgressID(QString progressID);
    void setStatusText(const QString& statusText);
    void setProgressStatusCode(ProgressStatusCode status);
    // Chosen for a plain int; an enumerator matches the overload above exactly.
    void setProgressStatusCode(int status);
    void setTotal(int total);
    void setCompleted(int completed);
    void setFailed(int failed);
    void setRemaining(int flights, int pictures);

signals:
    void statusTextChanged();
    void errorTextChanged();
    void progressIDChanged();
    // Stands for four properties: status, total, completed and failed. A new setter for one of
    // them must emit it too.
    void progressStatusChanged();
    void remainingFlightsChanged();
    void remainingPicturesChanged();

private:
    // Members are initialised in this order, which the constructor's initialiser list follows.
    ProgressStatusCode _status;
    QString _progressID;
    QString _statusName;
    QString _statusText;
    QString _errorText;
    ProgressType _progressType;
    bool _indeterminate;
    int _total = 0;
    int _completed = 0;
    int _failed = 0;
    int _remainingFlights = 0;
    int _remainingPictures = 0;
};
