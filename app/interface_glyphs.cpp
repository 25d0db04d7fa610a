#include "app/interface_glyphs.h"

#include <imgui_internal.h>

#include <algorithm>
#include <bitset>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "app/theme.h"
#include "core/fonts/fallback.h"

namespace kavrin_desktop::interface_glyphs {

namespace {

constexpr std::size_t kPlane = 0x10000;  // the toolkit's characters are 16-bit

struct State {
    std::bitset<kPlane> asked;    // baked, or asked for once already (none of the faces may have it)
    std::bitset<kPlane> coming;   // asked for, and no bake that holds it adopted yet
    bool awaited = false;         // the frame met a character that is coming
    std::vector<ImWchar> wanted;  // every character asked for, in order
    std::size_t baked_count = 0;  // how many of `wanted` the last bake started had
    const ImFontAtlas* adopted = nullptr;  // the atlas the last bake became
    std::future<std::shared_ptr<theme::GrownFonts>> bake;
    std::function<void()> waker;
    std::mutex waker_mutex;
};

State& state() {
    static State s;
    return s;
}

// The ranges and faces for every character asked for so far.
theme::ExtraGlyphs extra_for(std::vector<ImWchar> chars) {
    std::sort(chars.begin(), chars.end());
    theme::ExtraGlyphs extra;
    for (std::size_t i = 0; i < chars.size();) {
        std::size_t j = i;
        while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) ++j;
        extra.ranges.push_back(chars[i]);
        extra.ranges.push_back(chars[j]);
        i = j + 1;
    }
    extra.ranges.push_back(0);
    auto& fallback = kavrin_core::fonts::SystemFallback::shared();
    for (ImWchar c : chars) {
        for (bool bold : {false, true}) {
            auto face = fallback.face_for(c, bold);
            if (!face) continue;
            auto data = fallback.data(face->file);
            if (!data || data->empty()) continue;
            auto same = [&](const theme::ExtraGlyphs::Face& f) { return f.data == data && f.index == face->index; };
            if (std::none_of(extra.faces.begin(), extra.faces.end(), same))
                extra.faces.push_back({data, face->index, face->bold});
        }
    }
    // Regular faces first: the strong family takes a regular face made bold over none.
    std::stable_partition(extra.faces.begin(), extra.faces.end(), [](const auto& f) { return !f.bold; });
    return extra;
}

}  // namespace

void note(const ImFont* font, const char* begin, const char* end) {
    if (!font || !begin) return;
    if (!end) end = begin + std::char_traits<char>::length(begin);
    State& s = state();
    for (const char* p = begin; p < end;) {
        if (static_cast<unsigned char>(*p) < 0x80) {
            ++p;
            continue;
        }
        unsigned int c = 0;
        p += ImTextCharFromUtf8(&c, p, end);
        if (c == 0 || c >= kPlane || c == IM_UNICODE_CODEPOINT_INVALID) continue;
        if (s.asked.test(c)) {
            s.awaited = s.awaited || (s.coming.test(c) && !font->FindGlyphNoFallback(static_cast<ImWchar>(c)));
            continue;
        }
        if (font->FindGlyphNoFallback(static_cast<ImWchar>(c))) continue;
        s.asked.set(c);
        s.coming.set(c);
        s.awaited = true;
        s.wanted.push_back(static_cast<ImWchar>(c));
    }
}

bool refresh() {
    State& s = state();
    bool changed = false;
    if (s.bake.valid() && s.bake.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        theme::adopt(s.bake.get());
        s.adopted = ImGui::GetIO().Fonts;
        changed = true;
        // What that bake was asked for is in now, or no face has it.
        for (std::size_t i = 0; i < s.baked_count; ++i) s.coming.reset(s.wanted[i]);
    }
    // New characters, or the fonts were baked again from scratch (a new toolkit context).
    const bool replaced = s.adopted && ImGui::GetIO().Fonts != s.adopted && !s.wanted.empty();
    if (!s.bake.valid() && (s.wanted.size() > s.baked_count || replaced)) {
        s.adopted = nullptr;
        s.baked_count = s.wanted.size();
        s.bake = std::async(std::launch::async, [chars = s.wanted] {
            auto grown = theme::bake_grown(extra_for(chars));
            State& st = state();
            std::lock_guard lock(st.waker_mutex);
            if (st.waker) st.waker();
            return grown;
        });
    }
    return changed;
}

void set_waker(std::function<void()> waker) {
    State& s = state();
    std::lock_guard lock(s.waker_mutex);
    s.waker = std::move(waker);
}

bool frame_awaits_glyphs() { return std::exchange(state().awaited, false); }

void wait_for_bake() {
    State& s = state();
    if (s.bake.valid()) s.bake.wait();
}

}  // namespace kavrin_desktop::interface_glyphs
