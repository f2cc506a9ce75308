#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include "MAVLinkLib.h"
#include "OrvLoggingCategory.h"

ORV_DECLARE_LOGGING_CATEGORY(CompInfoGeneralLog)

class Vehicle;
class CompInfoGeneral;

// One metadata type of one vehicle component: where its files are (primary and
// fallback, metadata and translation, each with its CRC when known), and what to do
// with the files once the component information manager has fetched them.
class CompInfo : public QObject
{
    Q_OBJECT

public:
    struct Uris {
        bool        fileCrcKnown = false;
        bool        fileCrcFallbackKnown = false;
        bool        translationFileCrcKnown = false;
        bool        translationFileCrcFallbackKnown = false;
        uint32_t    fileCrc = 0;
        uint32_t    fileCrcFallback = 0;
        uint32_t    translationFileCrc = 0;
        uint32_t    translationFileCrcFallback = 0;
        QString     uri;
        QString     uriFallback;
        QString     translationUri;
        QString     translationUriFallback;
    };

    CompInfo(COMP_METADATA_TYPE type, uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    // The downloaded files (local paths); an empty name means that file is missing.
    virtual void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) = 0;

    // The answer to COMPONENT_INFORMATION: the general metadata's URI and CRC.
    void setUriMetaData(const QString& uri, uint32_t crc);

    const Uris& uris() const { return _fileUris; }
    bool available() const { return !_fileUris.uri.isEmpty(); }

    const COMP_METADATA_TYPE    type;
    Vehicle* const              vehicle;
    const uint8_t               compId;

private:
    friend class CompInfoGeneral;
    Uris _fileUris;
};

// The general metadata: which other metadata types the component offers and where.
class CompInfoGeneral : public CompInfo
{
    Q_OBJECT

public:
    CompInfoGeneral(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;
    // Gives the holder the URIs of its type from the general metadata (defaults when
    // the type is not listed).
    void setUris(CompInfo& holder) const;
    bool isMetaDataTypeSupported(COMP_METADATA_TYPE type) const { return _urisByType.contains(type); }
    const QMap<int, Uris>& urisByType() const { return _urisByType; }

private:
    QMap<int, Uris> _urisByType;
};

// Events metadata: handed to the vehicle's events handling.
class CompInfoEvents : public CompInfo
{
    Q_OBJECT

public:
    CompInfoEvents(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);
    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;
};

// Actuator metadata: handed to the vehicle's actuator configuration.
class CompInfoActuators : public CompInfo
{
    Q_OBJECT

public:
    CompInfoActuators(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);
    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName) override;
    QString metadataFileName() const { return _metadataFileName; }

private:
    QString _metadataFileName;
};
