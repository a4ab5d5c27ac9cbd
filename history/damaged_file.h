#pragma once

#include <optional>

#include "history/history_types.h"
#include "history/store_connection.h"

namespace trevolan::history {

// Closes a store found damaged without touching it, and renames its file
// "<file>.broken-<UTC time at `now`>" (a "-2", "-3"… after it when that name
// is taken) with its -wal and -shm beside it, nothing deleted; the notice
// tells the user so. A file that another program has already put in its
// place meanwhile is left alone, without a notice. The problem, when the
// file could not be set aside.
std::optional<Problem> setAsideDamaged(StoreConnection& connection, TimePoint now, std::optional<Text>& notice);

}  // namespace trevolan::history
