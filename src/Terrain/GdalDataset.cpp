/*
 * Opens a raster held in memory through GDAL's virtual file system and copies out its size, edges
 * and no-data values once. The constructor registers the buffer under a name, opens it and calls
 * _commonInit; if opening fails, the sizes and band count stay 0 and isOpen reports false. Pixels
 * are read only on demand by writeBandToBuffer.
 */
#include "GdalDataset.h"

#include <gdal.h>
#include <cpl_vsi.h>

#include <QtCore/QDebug>

ORV_LOGGING_CATEGORY(GdalDatasetLog, "GdalDatasetLog")

GdalDataset::GdalDataset(const char* name, const char* data, int length)
    : _name(name)
{
    GDALAllRegister();
    // The final FALSE leaves the buffer with the caller: GDAL reads it in place and doesn't free
    // it.
    _memFile = VSIFileFromMemBuffer(_name.constData(), reinterpret_cast<GByte*>(const_cast<char*>(data)),
                                    static_cast<vsi_l_offset>(length), FALSE);
    if (_memFile) {
        // Silences GDAL's own messages for data it can't open. Push and pop must stay paired, or
        // later errors would be silenced too.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        _dataset = GDALOpen(_name.constData(), GA_ReadOnly);
        CPLPopErrorHandler();
    }
    _commonInit();
}

GdalDataset::~GdalDataset()
{
    delete[] _noDataValues;
    if (_dataset) {
        // The dataset reads through the memory file, so it is closed first, then the file, and the
        // name goes last.
        GDALClose(_dataset);
    }
    if (_memFile) {
        VSIFCloseL(static_cast<VSILFILE*>(_memFile));
    }
    // The name would otherwise keep pointing at the caller's buffer after it is freed.
    VSIUnlink(_name.constData());
}

void GdalDataset::_commonInit()
{
    if (!_dataset) {
        qCDebug(GdalDatasetLog) << "_commonInit: Internal error: No dataset loaded";
        return;
    }
    _width = GDALGetRasterXSize(_dataset);
    _height = GDALGetRasterYSize(_dataset);
    _bandCount = GDALGetRasterCount(_dataset);
    _noDataValues = new float[_bandCount > 0 ? _bandCount : 1];
    for (int band = 0; band < _bandCount; ++band) {
        // GDAL counts bands from 1, the array from 0.
        _noDataValues[band] = static_cast<float>(GDALGetRasterNoDataValue(GDALGetRasterBand(_dataset, band + 1), nullptr));
    }
    GDALGetGeoTransform(_dataset, _geoTransform);
    _west = _geoTransform[0];
    // Edges follow from the top left corner and the pixel size, which holds for a raster without
    // rotation. With west 10, 3600 columns and 0.00025 per pixel, east is 10.9; the row step is
    // negative when north is up, so south comes out below north.
    _east = _west + _width * _geoTransform[1];
    _north = _geoTransform[3];
    _south = _north + _height * _geoTransform[5];
}

float GdalDataset::noDataValue(int band) const
{
    if (band < 0 || band >= _bandCount) {
        qCDebug(GdalDatasetLog) << "noDataValue: bandIndex" << band << "exceeds number of channels" << _bandCount << "in dataset.";
        // Can't be told from a band whose no-data value really is 0.
        return 0.0f;
    }
    return _noDataValues[band];
}

bool GdalDataset::writeBandToBuffer(int band, float* buffer, qint64 byteLength) const
{
    // Without an open dataset the band count is 0, so every band is refused before the null handle
    // is used.
    if (band < 0 || band >= _bandCount) {
        return false;
    }
    GDALRasterBandH rasterBand = GDALGetRasterBand(_dataset, band + 1);
    const int width = GDALGetRasterBandXSize(rasterBand);
    const int height = GDALGetRasterBandYSize(rasterBand);
    // Four bytes per float. The cast comes first because 30000 by 30000 pixels need 3.6 billion
    // bytes, more than an int holds.
    const qint64 needed = static_cast<qint64>(width) * height * 4;
    if (byteLength != needed) {
        qCDebug(GdalDatasetLog) << "writeBandToBuffer: Internal error: Buffer size mismatch:" << byteLength << "vs" << needed;
        return false;
    }
    qCDebug(GdalDatasetLog) << "writeBandToBuffer: dimensions:" << _width << _height << "buffer legnth:" << byteLength;
    for (int row = 0; row < height; ++row) {
        // Reads one row at a time and lets GDAL convert the stored type to float. If a row fails,
        // the rows before it are already in the buffer.
        if (GDALRasterIO(rasterBand, GF_Read, 0, row, width, 1, buffer + static_cast<qint64>(row) * width, width, 1,
                         GDT_Float32, 0, 0)
            != CE_None) {
            return false;
        }
    }
    return true;
}
