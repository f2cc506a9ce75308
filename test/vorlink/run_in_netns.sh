#!/bin/sh
# Runs a test program in a network namespace of its own with only the loopback
# interface up, so that its fixed ports and all-address binds meet nothing else on
# the machine. Where no namespace can be made (not root), the program runs without
# VORLINK_NETNS and its namespace-bound tests skip with a message.
if unshare -n true 2>/dev/null; then
  exec unshare -n sh -c 'ip link set lo up && VORLINK_NETNS=1 exec "$@"' sh "$@"
fi
exec "$@"
