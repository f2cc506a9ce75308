/*
 * Builds a JPEG in memory from the inside out. An Exif value is turned by exifSegment into a
 * libexif tree, serialized and framed as a marker segment; xmpSegment frames a packet the same
 * way. The caller passes such segments to jpeg, which joins them in the order given. Nothing is
 * shared between calls, and each result is a self-contained byte array.
 */
#pragma once

// Small JPEG byte streams authored for the gallery tests: EXIF written with
// libexif, XMP packets as given, and an entropy-coded part that is no picture.

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstring>

#include <libexif/exif-data.h>

namespace phototest {

// Each field is tested on its own, so a test can write a coordinate without its reference, or a
// reference without its coordinate.
struct Exif
{
    QByteArray make;
    QByteArray model;
    QByteArray dateTime;
    double focalLength = 0;     // 0: no tag
    bool latitude = false;      // with the coordinate
    QByteArray latitudeRef;     // the reference tag, empty: none
    double altitude = -1;       // below 0: no tag
    int altitudeRef = -1;       // below 0: no tag
};

// The content's reference keeps the entry alive after both local ones are dropped, so the returned
// pointer is good only while data lives.
inline ExifEntry* addEntry(ExifData* data, ExifIfd ifd, int tag, ExifFormat format, unsigned components)
{
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* entry = exif_entry_new_mem(mem);
    entry->tag = static_cast<ExifTag>(tag);
    entry->format = format;
    entry->components = components;
    entry->size = exif_format_get_size(format) * components;
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, entry->size));
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_mem_unref(mem);
    exif_entry_unref(entry);
    return entry;
}

// The count includes the terminating NUL, which QByteArray stores past its size: "abc" gives 4
// components.
inline void setText(ExifData* data, ExifIfd ifd, int tag, const QByteArray& text)
{
    ExifEntry* entry = addEntry(data, ifd, tag, EXIF_FORMAT_ASCII, unsigned(text.size() + 1));
    std::memcpy(entry->data, text.constData(), size_t(text.size()) + 1);
}

inline void setRationals(ExifData* data, ExifIfd ifd, int tag, const QList<ExifRational>& values)
{
    ExifEntry* entry = addEntry(data, ifd, tag, EXIF_FORMAT_RATIONAL, unsigned(values.size()));
    for (int i = 0; i < values.size(); ++i) {
        // A rational is two 32-bit numbers, hence the stride of 8 bytes.
        exif_set_rational(entry->data + 8 * i, exif_data_get_byte_order(data), values[i]);
    }
}

inline QByteArray segment(unsigned char marker, const QByteArray& payload)
{
    QByteArray bytes;
    bytes.append(char(0xff));
    bytes.append(char(marker));
    // The length counts its own two bytes but not the marker, high byte first: a payload of 300
    // gives 302, written 01 2E. Payloads may have at most 65533 bytes.
    const int length = payload.size() + 2;
    bytes.append(char(length >> 8));
    bytes.append(char(length & 0xff));
    return bytes + payload;
}

inline QByteArray exifSegment(const Exif& exif)
{
    ExifData* data = exif_data_new();
    exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
    if (!exif.make.isEmpty()) {
        setText(data, EXIF_IFD_0, EXIF_TAG_MAKE, exif.make);
    }
    if (!exif.model.isEmpty()) {
        setText(data, EXIF_IFD_0, EXIF_TAG_MODEL, exif.model);
    }
    if (!exif.dateTime.isEmpty()) {
        setText(data, EXIF_IFD_0, EXIF_TAG_DATE_TIME, exif.dateTime);
    }
    if (exif.focalLength != 0) {
        // Adding 0.5 rounds to the nearest step: 4.5 becomes 45000000/10000000.
        setRationals(data, EXIF_IFD_EXIF, EXIF_TAG_FOCAL_LENGTH,
                     {ExifRational{ExifLong(exif.focalLength * 10000000 + 0.5), 10000000}});
    }
    if (exif.latitude) {
        // Degrees, minutes and seconds: 47° 22' 11.52", about 47.36987 degrees.
        setRationals(data, EXIF_IFD_GPS, 2, {ExifRational{47, 1}, ExifRational{22, 1}, ExifRational{1152, 100}});
    }
    if (!exif.latitudeRef.isEmpty()) {
        setText(data, EXIF_IFD_GPS, 1, exif.latitudeRef);
    }
    if (exif.altitude >= 0) {
        setRationals(data, EXIF_IFD_GPS, 6, {ExifRational{ExifLong(exif.altitude * 10 + 0.5), 10}});
    }
    if (exif.altitudeRef >= 0) {
        ExifEntry* entry = addEntry(data, EXIF_IFD_GPS, 5, EXIF_FORMAT_BYTE, 1);
        entry->data[0] = static_cast<unsigned char>(exif.altitudeRef);
    }
    unsigned char* buffer = nullptr;
    unsigned int size = 0;
    // The saved block already starts with the Exif identifier, so none is added here, unlike in
    // xmpSegment.
    exif_data_save_data(data, &buffer, &size);
    QByteArray payload(reinterpret_cast<const char*>(buffer), int(size));
    free(buffer);
    exif_data_unref(data);
    return segment(0xe1, payload);
}

inline QByteArray xmpSegment(const QString& packet)
{
    QByteArray payload("http://ns.adobe.com/xap/1.0/");
    // The NUL ends the identifier and must be appended separately, as the constructor stops at it.
    payload.append('\0');
    return segment(0xe1, payload + packet.toUtf8());
}

inline QString xmpPacket(const QString& descriptions)
{
    return QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                          "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">%1</rdf:RDF></x:xmpmeta>")
        .arg(descriptions);
}

/// SOI, the given segments, a scan with a stuffed byte, EOI.
inline QByteArray jpeg(const QList<QByteArray>& segments)
{
    QByteArray bytes("\xff\xd8", 2);
    for (const QByteArray& s : segments) {
        bytes += s;
    }
    // The explicit size keeps the zero bytes, at which a plain C string would end.
    bytes += QByteArray("\xff\xda\x00\x02\x12\x34\xff\x00\x56", 9);
    bytes += QByteArray("\xff\xd9", 2);
    return bytes;
}

}   // namespace phototest
