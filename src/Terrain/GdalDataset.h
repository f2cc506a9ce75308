#pragma once

#include "OrvLoggingCategory.h"

#include <QtCore/QByteArray>

ORV_DECLARE_LOGGING_CATEGORY(GdalDatasetLog)

typedef void* GDALDatasetH;

/// A raster dataset that GDAL reads from a memory buffer (which must outlive it).
/// The in-memory file name is released again when the object goes.
class GdalDataset
{
public:
    GdalDataset(const char* name, const char* data, int length);
    ~GdalDataset();
    GdalDataset(const GdalDataset&) = delete;
    GdalDataset& operator=(const GdalDataset&) = delete;

    bool isOpen() const { return _dataset != nullptr; }
    GDALDatasetH handle() const { return _dataset; }
    float noDataValue(int band) const;
    bool writeBandToBuffer(int band, float* buffer, qint64 byteLength) const;

    int width() const { return _width; }
    int height() const { return _height; }
    int bandCount() const { return _bandCount; }
    double west() const { return _west; }
    double east() const { return _east; }
    double south() const { return _south; }
    double north() const { return _north; }

private:
    void _commonInit();

    QByteArray _name;
    GDALDatasetH _dataset = nullptr;
    void* _memFile = nullptr;
    double _geoTransform[6] = {};
    float* _noDataValues = nullptr;
    int _width = 0;
    int _height = 0;
    int _bandCount = 0;
    double _west = 0;
    double _east = 0;
    double _south = 0;
    double _north = 0;
};
