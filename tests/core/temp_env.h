// Kept for the window tests that still include it; new code includes tests/support/temp_dir.h.
#pragma once

#include "tests/support/temp_dir.h"
