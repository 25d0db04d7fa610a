/*
 * Derives a repeatable widget id by hashing the story's kind and position, each step seeded with
 * the previous result, so that swapping a cell's row and column changes the hash input.
 */
#include <cstdint>

#include <imgui_internal.h>

#include "app/editor/story.h"

namespace kavrin_desktop::editor::story {

namespace {

ImGuiID mix(ImGuiID seed, std::uint64_t v) { return ImHashData(&v, sizeof v, seed); }

}  // namespace

ImGuiID widget_id(ImGuiID editor, const StoryId& story) {
    ImGuiID id = mix(editor, story.tag());
    std::visit(
        [&](const auto& s) {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, StoryId::Flow>) {
                id = mix(id, s.block);
            } else if constexpr (std::is_same_v<T, StoryId::Note>) {
                id = mix(id, s.index);
            } else if constexpr (std::is_same_v<T, StoryId::Cell>) {
                id = mix(mix(mix(id, s.block), s.row), s.col);
            } else {
                // Headers and footers share this branch and differ by the tag mixed in before.
                // first wins over even, and a band without a block skips the second mix.
                id = mix(id, s.first ? 1 : s.even ? 2 : 0);
                if (s.block) id = mix(id, *s.block + 1);
            }
        },
        story.kind);
    return id;
}

}  // namespace kavrin_desktop::editor::story
