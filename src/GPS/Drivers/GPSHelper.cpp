/*
 * Wraps the owner's single callback in one typed method per request, so that drivers need not know
 * how arguments are packed into its pointer and integer.
 */
#include "GPSHelper.h"

#include <cstring>

int GPSHelper::read(uint8_t* buffer, int length, int timeoutMs)
{
    // The timeout travels in the buffer's first four bytes, so a smaller buffer cannot carry it.
    if (length < 4) {
        return -1;
    }
    const int32_t timeout = timeoutMs;
    std::memcpy(buffer, &timeout, sizeof(timeout));
    return _callback(GPSCallbackType::readDeviceData, buffer, length, _callbackUser);
}

int GPSHelper::write(const void* buffer, int length)
{
    return _callback(GPSCallbackType::writeDeviceData, const_cast<void*>(buffer), length, _callbackUser);
}

bool GPSHelper::setBaudrate(unsigned baud)
{
    // The rate goes in the integer argument, and 0 means success here, not a byte count.
    return _callback(GPSCallbackType::setBaudrate, nullptr, static_cast<int>(baud), _callbackUser) == 0;
}

void GPSHelper::gotRTCMMessage(const uint8_t* data, int length)
{
    _callback(GPSCallbackType::gotRTCMMessage, const_cast<uint8_t*>(data), length, _callbackUser);
}

void GPSHelper::surveyInStatus(SurveyInStatus& status)
{
    _callback(GPSCallbackType::surveyInStatus, &status, sizeof(status), _callbackUser);
}
