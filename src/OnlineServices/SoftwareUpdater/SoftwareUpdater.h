#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

#include "OrvLoggingCategory.h"
#include "SoftwareType.h"
#include "SoftwareUpdate.h"

class Vehicle;

ORV_DECLARE_LOGGING_CATEGORY(SoftwareUpdaterLog)

// Base of the installers: takes the path of a downloaded package, installs it on
// its target, and reports progress, a status text, a remaining time and one result
// per attempt.
class SoftwareUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString infoString READ infoString NOTIFY infoStringChanged)

public:
    enum class Status { Error = -1, Loading = 0, Succeed = 1, Idle = 2 };
    Q_ENUM(Status)
    enum class Result { InternalError = 0, InvalidInput = 1, NetworkError = 2, GeneralError = 3, Success = 4 };
    Q_ENUM(Result)

    SoftwareUpdater(SoftwareType::Type type, QObject* parent);

    QString statusString() const { return _statusString; }
    Status status() const { return _status; }
    int updatePercentage() const { return _updatePercentage; }
    QString infoString() const { return _infoString; }
    bool canUpdate() const { return _canUpdate; }
    SoftwareType::Type type() const { return _type; }
    QString timeLeft() const { return _timeLeft; }

public slots:
    virtual void update(const QString& filePath) = 0;
    virtual bool isError() const;
    virtual void abort() = 0;

signals:
    void updatePercentageChanged();
    void statusChanged();
    void statusStringChanged();
    void updateFinished(SoftwareUpdater::Result result);
    void canUpdateChanged();
    void infoStringChanged();
    void timeLeftChanged();

protected:
    void setUpdatePercentage(int percentage);
    void setStatus(Status status);
    void setStatusString(const QString& text);
    void setCanUpdate(bool canUpdate);
    void setInfoString(const QString& text);
    void setTimeLeft(const QString& text);

    QString _statusString;
    Status _status = Status::Idle;

private:
    int _updatePercentage = 0;
    QString _infoString;
    bool _canUpdate = true;
    SoftwareType::Type _type;
    QString _timeLeft;
};

// Whether an update of one component may be offered now: the vehicle's operating
// system only while the vehicle is reached over its cable link (or while a download
// or installation already runs); other kinds always.
class SoftwareUpdateFeasible : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool updateFeasible READ updateFeasible NOTIFY updateFeasibleChanged)

public:
    SoftwareUpdateFeasible(SoftwareType::Type type, QObject* parent = nullptr);

    bool updateFeasible() const { return _updateFeasible; }
    bool wiredLink() const { return _wiredLink; }
    void setStatus(SoftwareUpdate::Status status);
    void checkUpdateFeasible();

public slots:
    void onActiveVehicleChanged(Vehicle* activeVehicle);

signals:
    void updateFeasibleChanged();

private:
    SoftwareType::Type _type;
    bool _wiredLink = false;
    bool _updateFeasible = true;
    SoftwareUpdate::Status _status = SoftwareUpdate::Status::Idle;
};
