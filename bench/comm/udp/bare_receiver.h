#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The least a MAVLink receiver does: a blocking read per datagram and the library's
 * parser over its bytes. Runs until *stop is set and one more datagram arrives;
 * counts the complete messages in *messages (read by other threads while it runs). */
void bare_receiver_run(int fd, volatile int* stop, volatile uint64_t* messages);

#ifdef __cplusplus
}
#endif
