/*
 * Packs text into MAVLink FTP requests, unpacks requests from received messages, and names op
 * codes and error codes for display. Request mirrors the 251-byte payload field, so both
 * directions are plain memory copies with no field-by-field encoding. The methods keep no state
 * between calls, and the caller owns the Request being filled.
 */
#include "MavlinkFTP.h"

#include <cstring>

// Changes only data and hdr.size; the session, opcode, sequence number and offset stay as the
// caller left them. The counted length stops at the first NUL, so "/fs" gives size 3, while 300
// ASCII characters are cut to 239, which still fits the 8-bit size field.
void MavlinkFTP::fillRequestDataWithString(Request* request, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    int length = 0;
    while (length < bytes.size() && length < kMaxDataLength && bytes.at(length) != '\0') {
        ++length;
    }
    // Clears bytes left from an earlier use of the same Request. openFileLength shares this
    // storage, so it is overwritten too.
    memset(request->data, 0, sizeof(request->data));
    memcpy(request->data, bytes.constData(), static_cast<size_t>(length));
    request->hdr.size = static_cast<uint8_t>(length);
}

void MavlinkFTP::requestFromMessage(const mavlink_message_t& message, Request* request,
                                    uint8_t* targetSystem, uint8_t* targetComponent)
{
    mavlink_file_transfer_protocol_t ftp;
    // The decoder copies only the bytes the message carries and zero-fills the rest.
    mavlink_msg_file_transfer_protocol_decode(&message, &ftp);
    // Fills the whole Request, header included; the static_assert in the header keeps its size
    // equal to the payload's. hdr.size is taken as sent and isn't compared with kMaxDataLength
    // here.
    memcpy(request, ftp.payload, sizeof(*request));
    // Either output pointer may be null when the caller doesn't need that id.
    if (targetSystem) {
        *targetSystem = ftp.target_system;
    }
    if (targetComponent) {
        *targetComponent = ftp.target_component;
    }
}

QString MavlinkFTP::opCodeToString(OpCode_t opcode)
{
    switch (opcode) {
    case kCmdNone:             return QStringLiteral("None");
    case kCmdTerminateSession: return QStringLiteral("Terminate Session");
    case kCmdResetSessions:    return QStringLiteral("Reset Sessions");
    case kCmdListDirectory:    return QStringLiteral("List Directory");
    case kCmdOpenFileRO:       return QStringLiteral("Open File RO");
    case kCmdReadFile:         return QStringLiteral("Read File");
    case kCmdCreateFile:       return QStringLiteral("Create File");
    case kCmdWriteFile:        return QStringLiteral("Write File");
    case kCmdRemoveFile:       return QStringLiteral("Remove File");
    case kCmdCreateDirectory:  return QStringLiteral("Create Directory");
    case kCmdRemoveDirectory:  return QStringLiteral("Remove Directory");
    case kCmdOpenFileWO:       return QStringLiteral("Open File WO");
    case kCmdTruncateFile:     return QStringLiteral("Truncate File");
    case kCmdRename:           return QStringLiteral("Rename");
    case kCmdCalcFileCRC32:    return QStringLiteral("Calc File CRC32");
    case kCmdBurstReadFile:    return QStringLiteral("Burst Read File");
    case kRspAck:              return QStringLiteral("Ack");
    case kRspNak:              return QStringLiteral("Nak");
    }
    // Reached for a number outside the enum, such as 77 cast from a received opcode byte. With no
    // default case above, a compiler can warn when a new enumerator lacks a name.
    return QStringLiteral("Unknown OpCode");
}

QString MavlinkFTP::errorCodeToString(ErrorCode_t error)
{
    switch (error) {
    case kErrNone:                return QStringLiteral("None");
    case kErrFail:                return QStringLiteral("Fail");
    case kErrFailErrno:           return QStringLiteral("Fail Errorno");
    case kErrInvalidDataSize:     return QStringLiteral("Invalid Data Size");
    case kErrInvalidSession:      return QStringLiteral("Invalid Session");
    case kErrNoSessionsAvailable: return QStringLiteral("No Sessions Available");
    case kErrEOF:                 return QStringLiteral("EOF");
    case kErrUnknownCommand:      return QStringLiteral("Unknown Command");
    case kErrFailFileExists:      return QStringLiteral("File Already Exists");
    case kErrFailFileProtected:   return QStringLiteral("File Protected");
    case kErrFailFileNotFound:    return QStringLiteral("File Not Found");
    }
    // Same fallback as in opCodeToString, for error numbers above 10.
    return QStringLiteral("Unknown Error");
}
