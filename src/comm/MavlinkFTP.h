#pragma once

#include <QString>

#include <cstdint>

#include "MAVLinkLib.h"

// Op codes and error codes of the MAVLink file transfer protocol, with the
// display names the FTP clients use in their logs and messages.
class MavlinkFTP
{
public:
    enum OpCode_t {
        kCmdNone             = 0,
        kCmdTerminateSession = 1,
        kCmdResetSessions    = 2,
        kCmdListDirectory    = 3,
        kCmdOpenFileRO       = 4,
        kCmdReadFile         = 5,
        kCmdCreateFile       = 6,
        kCmdWriteFile        = 7,
        kCmdRemoveFile       = 8,
        kCmdCreateDirectory  = 9,
        kCmdRemoveDirectory  = 10,
        kCmdOpenFileWO       = 11,
        kCmdTruncateFile     = 12,
        kCmdRename           = 13,
        kCmdCalcFileCRC32    = 14,
        kCmdBurstReadFile    = 15,

        kRspAck              = 128,
        kRspNak              = 129,
    };

    enum ErrorCode_t {
        kErrNone                = 0,
        kErrFail                = 1,
        kErrFailErrno           = 2,
        kErrInvalidDataSize     = 3,
        kErrInvalidSession      = 4,
        kErrNoSessionsAvailable = 5,
        kErrEOF                 = 6,
        kErrUnknownCommand      = 7,
        kErrFailFileExists      = 8,
        kErrFailFileProtected   = 9,
        kErrFailFileNotFound    = 10,
    };

    static QString opCodeToString   (OpCode_t opcode);
    static QString errorCodeToString(ErrorCode_t error);

    // Header of a request or reply, as it sits at the start of the payload field.
    struct __attribute__((packed)) RequestHeader {
        uint16_t    seqNumber;      // a reply carries the request's number plus one
        uint8_t     session;
        uint8_t     opcode;         // OpCode_t
        uint8_t     size;           // valid bytes in data
        uint8_t     req_opcode;     // in a reply: the opcode it answers
        uint8_t     burstComplete;  // in a burst reply: 1 on the last one
        uint8_t     padding;
        uint32_t    offset;
    };

    static constexpr int kPayloadSize = MAVLINK_MSG_FILE_TRANSFER_PROTOCOL_FIELD_PAYLOAD_LEN;   // 251
    static constexpr int kMaxDataLength = kPayloadSize - static_cast<int>(sizeof(RequestHeader)); // 239

    // One request or reply: the payload field of FILE_TRANSFER_PROTOCOL, byte for byte.
    struct __attribute__((packed)) Request {
        RequestHeader hdr;
        union __attribute__((packed)) {
            uint8_t     data[kMaxDataLength];
            uint32_t    openFileLength;     // in the Ack to an open request
        };
    };

    // Copies text (UTF-8, at most kMaxDataLength bytes, up to a NUL) into data and
    // sets size; the rest of data is zeroed.
    static void fillRequestDataWithString(Request* request, const QString& text);
    // The request carried in a received FILE_TRANSFER_PROTOCOL message. A payload
    // shortened by MAVLink 2 truncation reads back with zeros in its tail.
    static void requestFromMessage(const mavlink_message_t& message, Request* request,
                                   uint8_t* targetSystem = nullptr, uint8_t* targetComponent = nullptr);
    // Signed distance in sequence numbers from received to expected, wrapping at 2^16:
    // above 0 means the reply is older than the one expected.
    static int16_t seqAge(uint16_t expected, uint16_t received)
    {
        return static_cast<int16_t>(static_cast<uint16_t>(expected - received));
    }
};

static_assert(sizeof(MavlinkFTP::RequestHeader) == 12, "FTP request header is 12 bytes");
static_assert(sizeof(MavlinkFTP::Request) == 251, "FTP request fills the payload field");
