#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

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

    // What a worker thread read from a metadata file, for a holder of its type to take.
    class Content
    {
    public:
        virtual ~Content() = default;
    };
    using ContentPtr = std::shared_ptr<Content>;

    CompInfo(COMP_METADATA_TYPE type, uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    // Reads and checks the metadata file of a holder of @p type. Runs on a worker thread,
    // so it uses nothing but its arguments; null when there is nothing to take.
    static ContentPtr readContent(COMP_METADATA_TYPE type, uint8_t compId, const QString& metadataJsonFileName);

    // The downloaded files (local paths); an empty name means that file is missing. Read
    // and taken at once, on the caller's thread.
    void setJson(const QString& metadataJsonFileName, const QString& translationJsonFileName);
    // The same with the metadata file already read by readContent (off this thread); the
    // holder calls @p done once it has taken all of it, which may be some events later
    // (never when the holder goes first).
    virtual void setContent(const QString& metadataJsonFileName, const ContentPtr& content, const QString& translationJsonFileName,
                            std::function<void()> done);

    // The answer to COMPONENT_INFORMATION: the general metadata's URI and CRC.
    void setUriMetaData(const QString& uri, uint32_t crc);

    const Uris& uris() const { return _fileUris; }
    bool available() const { return !_fileUris.uri.isEmpty(); }

    const COMP_METADATA_TYPE    type;
    Vehicle* const              vehicle;
    const uint8_t               compId;

protected:
    // Takes what readContent made of the metadata file at once.
    virtual void _take(const QString& metadataJsonFileName, Content* content, const QString& translationJsonFileName) = 0;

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

    // The types listed in a general metadata file; for readContent.
    static ContentPtr readGeneral(uint8_t compId, const QString& metadataJsonFileName);
    // Gives the holder the URIs of its type from the general metadata (defaults when
    // the type is not listed).
    void setUris(CompInfo& holder) const;
    bool isMetaDataTypeSupported(COMP_METADATA_TYPE type) const { return _urisByType.contains(type); }
    const QMap<int, Uris>& urisByType() const { return _urisByType; }

protected:
    void _take(const QString& metadataJsonFileName, Content* content, const QString& translationJsonFileName) override;

private:
    QMap<int, Uris> _urisByType;
};

// Events metadata: handed to the vehicle's events handling.
class CompInfoEvents : public CompInfo
{
    Q_OBJECT

public:
    CompInfoEvents(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);

    // The events' definitions of a file; for readContent.
    static ContentPtr readEvents(const QString& metadataJsonFileName);

protected:
    void _take(const QString& metadataJsonFileName, Content* content, const QString& translationJsonFileName) override;
};

// Actuator metadata: handed to the vehicle's actuator configuration.
class CompInfoActuators : public CompInfo
{
    Q_OBJECT

public:
    CompInfoActuators(uint8_t compId, Vehicle* vehicle, QObject* parent = nullptr);
    QString metadataFileName() const { return _metadataFileName; }

    // The actuator metadata document of a file; for readContent.
    static ContentPtr readActuators(const QString& metadataJsonFileName);

protected:
    void _take(const QString& metadataJsonFileName, Content* content, const QString& translationJsonFileName) override;

private:
    QString _metadataFileName;
};
