/*
 * Reads datagrams from a socket in a blocking loop and runs their bytes through the MAVLink
 * parser, counting completed messages until the stop flag is seen between reads.
 */
#include "bare_receiver.h"

#include <mavlink.h>

#include <sys/socket.h>
#include <sys/types.h>

void bare_receiver_run(int fd, volatile int* stop, volatile uint64_t* messages)
{
    uint8_t buffer[65536];
    mavlink_message_t message;
    mavlink_status_t status;
    while (!*stop) {
        const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        /* An error or an empty datagram brings nothing to parse, so the loop goes back to the
           flag. */
        if (n <= 0) {
            continue;
        }
        for (ssize_t i = 0; i < n; i++) {
            if (mavlink_parse_char(MAVLINK_COMM_1, buffer[i], &message, &status)) {
                *messages = *messages + 1;
            }
        }
    }
}
