/*
 * Sets out what QML and AirspaceManager see of flight planning and leaves nearly all the behaviour
 * to subclasses. A concrete provider files and updates the plan and hands out the results as
 * object lists and as an AirspaceFlightModel of AirspaceFlightInfo entries. State reaches QML
 * through notify signals, some of which stand for a whole group of properties, so an
 * implementation has to bring the group up to date before it emits. AirspaceManager reads the
 * permit status and the mission area to choose its region of interest, and requests data again on
 * missionAreaChanged while the feature is on.
 */
#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QGeoCoordinate>
#include <QObject>
#include <QVariantList>

#include "AirspaceAdvisoryProvider.h"
#include "OrvGeoBoundingCube.h"
#include "QmlObjectListModel.h"

// A forward declaration is enough, since the class is used here through a pointer alone.
class PlanMasterController;

// An authorization of a filed flight.
class AirspaceFlightAuthorization : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString             name    READ name    CONSTANT)
    Q_PROPERTY(QString             id      READ id      CONSTANT)
    Q_PROPERTY(AuthorizationStatus status  READ status  CONSTANT)
    Q_PROPERTY(QString             message READ message CONSTANT)

public:
    using QObject::QObject;

    // Accepted is 0 and Unknown is 5, so a zero-initialised status reads as Accepted; an
    // implementation that has no answer yet must set Unknown or Pending itself.
    enum AuthorizationStatus { Accepted, Rejected, Pending, AcceptedOnSubmission, RejectedOnSubmission, Unknown };
    Q_ENUM(AuthorizationStatus)

    virtual QString name() = 0;
    virtual QString id() = 0;
    // The property is CONSTANT, so a QML binding does not read it a second time. A changed status
    // has to reach QML as a new object in the provider's authorizations list, announced by
    // rulesChanged.
    virtual AuthorizationStatus status() = 0;
    virtual QString message() = 0;
};

// One flight known to the airspace service.
class AirspaceFlightInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString        flightID     READ flightID     CONSTANT)
    Q_PROPERTY(QString        flightPlanID READ flightPlanID CONSTANT)
    Q_PROPERTY(QString        createdTime  READ createdTime  CONSTANT)
    Q_PROPERTY(QString        startTime    READ startTime    CONSTANT)
    Q_PROPERTY(QString        endTime      READ endTime      CONSTANT)
    Q_PROPERTY(QGeoCoordinate takeOff      READ takeOff      CONSTANT)
    Q_PROPERTY(QVariantList   boundingBox  READ boundingBox  CONSTANT)
    Q_PROPERTY(bool           active       READ active       NOTIFY activeChanged)

public:
    using QObject::QObject;

    virtual QString flightID() = 0;
    virtual QString flightPlanID() = 0;
    virtual QString createdTime() = 0;
    virtual QString startTime() = 0;
    // Not a property: QML gets the text from startTime(), while C++ code gets a value here that it
    // can compare and sort by.
    virtual QDateTime qStartTime() = 0;
    virtual QString endTime() = 0;
    virtual QGeoCoordinate takeOff() = 0;
    virtual QVariantList boundingBox() = 0;
    virtual bool active() = 0;

signals:
    // The implementation has to emit this whenever the result of active() changes, or QML keeps
    // showing the old state; the other properties of the class are CONSTANT.
    void activeChanged();
};

// The flights of the service, as a list QML shows; the model owns its entries.
class AirspaceFlightModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // Starts above Qt::UserRole so that the role cannot collide with the ones Qt defines itself,
    // such as Qt::DisplayRole.
    enum Roles { FlightRole = Qt::UserRole + 1 };

    explicit AirspaceFlightModel(QObject* parent = nullptr);

    Q_INVOKABLE AirspaceFlightInfo* get(int index);
    Q_INVOKABLE int findFlightID(QString flightID);

    int count() const { return _flightEntries.count(); }
    // Goes through get(), so an index out of range is treated the same way in C++ as in QML.
    AirspaceFlightInfo* operator[](int index) { return get(index); }
    void append(AirspaceFlightInfo* flight);
    void remove(const QString& flightID);
    void remove(int index);
    void clear();
    // Newest start first.
    void sortStartFlight();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    // Bindings on count follow this signal and not the row signals of the base model, so a change
    // to the number of entries needs both.
    void countChanged();

protected:
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<AirspaceFlightInfo*> _flightEntries;
};

// A flight to be filed with an airspace service: start, duration, mission area,
// permit, the rules and advisories that apply, authorizations and past flights.
class AirspaceFlightPlanProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QDateTime            flightStartTime    READ flightStartTime    WRITE setFlightStartTime  NOTIFY flightStartTimeChanged)
    Q_PROPERTY(int                  flightDuration     READ flightDuration     WRITE setFlightDuration   NOTIFY flightDurationChanged)
    Q_PROPERTY(bool                 flightStartsNow    READ flightStartsNow    WRITE setFlightStartsNow  NOTIFY flightStartsNowChanged)
    Q_PROPERTY(PermitStatus         flightPermitStatus READ flightPermitStatus NOTIFY flightPermitStatusChanged)
    Q_PROPERTY(bool                 valid              READ valid              NOTIFY advisoryChanged)
    Q_PROPERTY(QmlObjectListModel*  advisories         READ advisories         NOTIFY advisoryChanged)
    Q_PROPERTY(QmlObjectListModel*  ruleSets           READ ruleSets           NOTIFY advisoryChanged)
    Q_PROPERTY(OrvGeoBoundingCube*  missionArea        READ missionArea        NOTIFY missionAreaChanged)
    Q_PROPERTY(AirspaceAdvisoryProvider::AdvisoryColor airspaceColor READ airspaceColor NOTIFY advisoryChanged)
    Q_PROPERTY(QmlObjectListModel*  rulesViolation     READ rulesViolation     NOTIFY rulesChanged)
    Q_PROPERTY(QmlObjectListModel*  rulesInfo          READ rulesInfo          NOTIFY rulesChanged)
    Q_PROPERTY(QmlObjectListModel*  rulesReview        READ rulesReview        NOTIFY rulesChanged)
    Q_PROPERTY(QmlObjectListModel*  rulesFollowing     READ rulesFollowing     NOTIFY rulesChanged)
    Q_PROPERTY(QmlObjectListModel*  briefFeatures      READ briefFeatures      NOTIFY rulesChanged)
    Q_PROPERTY(QmlObjectListModel*  authorizations     READ authorizations     NOTIFY rulesChanged)
    Q_PROPERTY(AirspaceFlightModel* flightList         READ flightList         NOTIFY flightListChanged)
    Q_PROPERTY(bool                 loadingFlightList  READ loadingFlightList  NOTIFY loadingFlightListChanged)
    Q_PROPERTY(bool                 dirty              READ dirty              WRITE setDirty            NOTIFY dirtyChanged)

public:
    using QObject::QObject;

    // PermitNone means that no permit is being planned. AirspaceManager::setROI takes any other
    // value as a reason to prefer the mission area to the visible part of the Plan view's map.
    enum PermitStatus { PermitNone = 0, PermitPending, PermitAccepted, PermitRejected, PermitNotRequired };
    Q_ENUM(PermitStatus)

    Q_INVOKABLE virtual void submitFlightPlan() = 0;
    Q_INVOKABLE virtual void updateFlightPlan() = 0;
    Q_INVOKABLE virtual void loadFlightList(QDateTime startTime, QDateTime endTime) = 0;
    Q_INVOKABLE virtual void endFlight(QString flighID) = 0;

    // A provider that does not override this stays at PermitNone, and the manager then keeps to
    // the corners the map view gives it.
    virtual PermitStatus flightPermitStatus() const { return PermitNone; }
    virtual QDateTime flightStartTime() const = 0;
    virtual int flightDuration() const = 0;
    virtual bool flightStartsNow() const = 0;
    // May be null or invalid while there is no mission; AirspaceManager checks for both before it
    // reads the corners.
    virtual OrvGeoBoundingCube* missionArea() = 0;
    virtual bool valid() = 0;
    virtual QmlObjectListModel* advisories() = 0;
    virtual QmlObjectListModel* ruleSets() = 0;
    virtual AirspaceAdvisoryProvider::AdvisoryColor airspaceColor() = 0;
    virtual QmlObjectListModel* rulesViolation() = 0;
    virtual QmlObjectListModel* rulesInfo() = 0;
    virtual QmlObjectListModel* rulesReview() = 0;
    virtual QmlObjectListModel* rulesFollowing() = 0;
    virtual QmlObjectListModel* briefFeatures() = 0;
    virtual QmlObjectListModel* authorizations() = 0;
    virtual AirspaceFlightModel* flightList() = 0;
    virtual bool loadingFlightList() = 0;
    virtual bool dirty() const { return _dirty; }
    virtual void setFlightStartTime(QDateTime start) = 0;
    virtual void setFlightDuration(int seconds) = 0;
    virtual void setFlightStartsNow(bool now) = 0;
    // Neither a slot nor Q_INVOKABLE, so planning is started from C++ and not from QML.
    virtual void startFlightPlanning(PlanMasterController* planController) = 0;
    virtual void setDirty(bool dirt);

signals:
    void flightPermitStatusChanged();
    void flightStartTimeChanged();
    void flightStartsNowChanged();
    void flightDurationChanged();
    // Notifies for valid, advisories, ruleSets and airspaceColor together, so all four should
    // agree before it is emitted.
    void advisoryChanged();
    void missionAreaChanged();
    // Notifies for the four rules lists, briefFeatures and authorizations: one emission makes QML
    // read all six again.
    void rulesChanged();
    void flightListChanged();
    void loadingFlightListChanged();
    void dirtyChanged();

protected:
    bool _dirty = false;
};
