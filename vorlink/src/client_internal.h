#pragma once

#include "connection_manager/client.h"

class ConnectionManagerMaster;

namespace connection_manager::internal {
// The master behind a client, for the library's own tests (not exported).
ConnectionManagerMaster& master_of(Client& client);
} // namespace connection_manager::internal
