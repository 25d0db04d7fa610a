// Reading the settings record from a TOML table (internal to the config module).
#pragma once

#include <toml++/toml.h>

#include "core/config/settings.h"

namespace kavrin_core::config {

// Reads the record from a table that holds every required key (the defaults, or the user's
// file merged over them). Unknown keys are skipped; a missing key or a value of the wrong
// kind is a Config error naming its key path.
Result<Settings> read_settings(const toml::table& root);

}  // namespace kavrin_core::config
