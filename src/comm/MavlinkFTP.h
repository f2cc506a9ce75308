#pragma once

#include <QString>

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
};
