// The baked font atlas kept in the cache folder. Baking every face at every size
// with FreeType is most of start-up; a later start with the same fonts, sizes
// and toolkit reads the finished atlas back instead and looks exactly the same.
#pragma once

#include <cstdint>
#include <filesystem>

#include <imgui.h>

namespace kavrin_desktop::font_cache {

// Names everything the bake depends on: every font's bytes, size, glyph ranges,
// offsets and flags in the order they were added, and the toolkit's and
// FreeType's versions. Call after adding the fonts, before building.
std::uint64_t key(const ImFontAtlas& atlas);

// Fills the outputs of a build (texture, glyphs, metrics) from `file` into an
// atlas holding the same fonts, unbuilt, when the file was made for `key`.
// False, with the atlas untouched, when the file is missing, stale or damaged.
bool load(ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key);

// Writes a built atlas's outputs for `key` (through a temporary file and a
// rename, so a reader never sees half a file). Failures are ignored: the next
// start bakes again.
void save(const ImFontAtlas& atlas, const std::filesystem::path& file, std::uint64_t key);

}  // namespace kavrin_desktop::font_cache
