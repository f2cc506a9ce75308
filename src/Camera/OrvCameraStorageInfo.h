/*
 * Offers one MAVLink storage record to QML as typed properties. The constructor copies the whole
 * record, the getters read from that copy, and updateStorage() merges later reports into it and
 * emits the matching signals. Identity, type, name and speeds are fixed at construction, which is
 * why their properties are constant.
 */
#pragma once

#include <QObject>
#include <QString>

#include "MAVLinkLib.h"

/// One storage medium of a camera as its STORAGE_INFORMATION reports it.
class OrvCameraStorageInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint8_t      storageID       READ storageID      CONSTANT)
    Q_PROPERTY(StorageType  type            READ type           CONSTANT)
    Q_PROPERTY(QString      name            READ name           CONSTANT)
    Q_PROPERTY(double       readSpeed       READ readSpeed      CONSTANT)
    Q_PROPERTY(double       writeSpeed      READ writeSpeed     CONSTANT)
    Q_PROPERTY(double       totalCapacity   READ totalCapacity  NOTIFY totalCapacityChanged)
    Q_PROPERTY(double       usedCapacity    READ usedCapacity   NOTIFY usedCapacityChanged)
    Q_PROPERTY(double       storageFree     READ storageFree    NOTIFY storageFreeChanged)
    Q_PROPERTY(QString      storageFreeStr  READ storageFreeStr NOTIFY storageFreeChanged)
    Q_PROPERTY(StorageStatus status         READ status         NOTIFY statusChanged)
    Q_PROPERTY(bool         storageInUse    READ storageInUse   NOTIFY usageChanged)

public:
    OrvCameraStorageInfo(QObject* parent, const mavlink_storage_information_t& info);

    // The values are those of the MAVLink enums, so status() and type() can cast the raw byte
    // without a table. A new MAVLink value needs an entry here before QML can name it.
    enum StorageStatus {
        STORAGE_EMPTY           = STORAGE_STATUS_EMPTY,
        STORAGE_UNFORMATTED     = STORAGE_STATUS_UNFORMATTED,
        STORAGE_READY           = STORAGE_STATUS_READY,
        STORAGE_NOT_SUPPORTED   = STORAGE_STATUS_NOT_SUPPORTED
    };
    enum StorageType {
        STORAGE_UNKNOWN     = STORAGE_TYPE_UNKNOWN,
        STORAGE_USB_STICK   = STORAGE_TYPE_USB_STICK,
        STORAGE_SD          = STORAGE_TYPE_SD,
        STORAGE_MICROSD     = STORAGE_TYPE_MICROSD,
        STORAGE_CF          = STORAGE_TYPE_CF,
        STORAGE_CFE         = STORAGE_TYPE_CFE,
        STORAGE_XQD         = STORAGE_TYPE_XQD,
        STORAGE_HD          = STORAGE_TYPE_HD,
        STORAGE_OTHER       = STORAGE_TYPE_OTHER
    };
    Q_ENUM(StorageStatus)
    Q_ENUM(StorageType)

    uint8_t         storageID() const       { return _storage.storage_id; }
    StorageType     type() const            { return static_cast<StorageType>(_storage.type); }
    QString         name() const;
    double          readSpeed() const       { return static_cast<double>(_storage.read_speed); }
    double          writeSpeed() const      { return static_cast<double>(_storage.write_speed); }
    double          totalCapacity() const   { return static_cast<double>(_storage.total_capacity); }
    double          usedCapacity() const    { return static_cast<double>(_storage.used_capacity); }
    double          storageFree() const     { return static_cast<double>(_storage.available_capacity); }
    // Built from the same field as storageFree, so both properties share storageFreeChanged().
    QString         storageFreeStr() const  { return _sizeToString(_storage.available_capacity); }
    StorageStatus   status() const          { return static_cast<StorageStatus>(_storage.status); }
    // True when the usage flags mark the medium as set and name photo or video as its use; the set
    // flag alone is not enough.
    bool            storageInUse() const;

    // The storage id is not compared, so the caller must pick the object that belongs to the
    // report.
    void            updateStorage(const mavlink_storage_information_t& info);

    // A size in MiB as text: "512 MB", "2.00 GB", "1.50 TB".
    static QString  _sizeToString(float mib);

signals:
    void totalCapacityChanged();
    void usedCapacityChanged();
    // Emitted after the new value is stored, as are the other signals here, so a slot can read the
    // getter at once.
    void storageFreeChanged();
    void statusChanged();
    void usageChanged();

private:
    // A copy of its own, so the message it came from need not outlive the constructor call.
    mavlink_storage_information_t _storage;
};
