// Files compiled into the program with kavrin_embed() (cmake/embed.cmake).
#pragma once

#include <string_view>

#define KAVRIN_DECLARE_EMBEDDED(symbol)                 \
    extern "C" const char kv_embed_##symbol[];          \
    extern "C" const char kv_embed_##symbol##_end[]

// The embedded bytes of `symbol`; a NUL follows them.
#define KAVRIN_EMBEDDED(symbol) \
    std::string_view(kv_embed_##symbol, static_cast<size_t>(kv_embed_##symbol##_end - kv_embed_##symbol))
