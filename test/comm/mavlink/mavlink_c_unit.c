/* The generated headers used from plain C: pack on one channel, parse on another. */
#include <mavlink.h>

int skyloom_mavlink_c_roundtrip(void);

/* Returns 0 on success, otherwise the number of the check that failed: 1 when the bytes did not
   give exactly one message, 2 for wrong contents, 3 for a wrong sender. */
int skyloom_mavlink_c_roundtrip(void)
{
    mavlink_message_t msg, rx;
    mavlink_status_t status;
    mavlink_command_long_t cmd;
    uint8_t buf[MAVLINK_MAX_PACKET_LEN];
    uint16_t n, i;
    /* Counts completed messages, not bytes, because the parser returns 1 only on the byte that
       ends a frame. */
    int got = 0;

    mavlink_msg_command_long_pack_chan(255, MAV_COMP_ID_MISSIONPLANNER, MAVLINK_COMM_1, &msg, 1, 1,
                                       MAV_CMD_REQUEST_MESSAGE, 0, 148.0f, 0, 0, 0, 0, 0, 0);
    n = mavlink_msg_to_send_buffer(buf, &msg);
    for (i = 0; i < n; ++i)
        got += mavlink_parse_char(MAVLINK_COMM_2, buf[i], &rx, &status);
    if (got != 1) return 1;
    mavlink_msg_command_long_decode(&rx, &cmd);
    if (cmd.command != MAV_CMD_REQUEST_MESSAGE || cmd.param1 != 148.0f || cmd.target_system != 1) return 2;
    if (rx.sysid != 255 || rx.compid != MAV_COMP_ID_MISSIONPLANNER) return 3;
    return 0;
}
