// The UTF-8 steps live in the foundation (core/utf8.h); this header only forwards to it.
#pragma once

#include "core/utf8.h"
