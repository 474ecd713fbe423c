#pragma once

// Checks shared by the loading of a record and the commit that builds one.

#include "storage/storage.h"

namespace ferrolink::storage::detail {

/// Version, client, entry count, kinds, duplicates and paths, in that order; the first
/// failing check decides the message.
Result<void> check_record(const Paths& paths, Client client, const Backup& record);

}  // namespace ferrolink::storage::detail
