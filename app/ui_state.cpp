/*
 * Converts the remembered state between memory and TOML text and keeps the recent list in order.
 * Loading reads the bytes, checks that they are UTF-8 and hands them to parse; a failure on the
 * way gives the defaults. Saving takes the text from to_toml and writes it atomically. Edits to
 * the list compare paths with same_path, so another spelling of a path counts as the same entry.
 */
#include "app/ui_state.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/atomic_file.h"
#include "core/toml_text.h"
#include "core/utf8.h"

namespace kavrin_desktop::ui_state {

namespace fs = std::filesystem;
using kavrin_core::CoreError;

namespace {

// Splits at both kinds of slash and drops empty pieces; a leading slash becomes a component of its
// own. "/a//b/" gives "/", "a", "b" while "a/b" gives "a", "b", so an absolute path never equals a
// relative one. "." and ".." are not resolved. The pieces are views into `text` and must not
// outlive it.
std::vector<std::string_view> components(std::string_view text) {
    std::vector<std::string_view> out;
    size_t i = 0;
    if (!text.empty() && (text[0] == '/' || text[0] == '\\')) out.emplace_back("/");
    while (i < text.size()) {
        size_t j = text.find_first_of("/\\", i);
        if (j == std::string_view::npos) j = text.size();
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

}  // namespace

bool same_path(const fs::path& a, const fs::path& b) {
    return components(a.native()) == components(b.native());
}

fs::path UiState::file(const fs::path& config_dir) { return config_dir / "ui_state.toml"; }

// An absent key keeps its default and an unknown one is ignored, but a known key of the wrong type
// rejects the whole text: value_exact does not take 1 for true.
std::optional<UiState> UiState::parse(std::string_view text) {
    // toml++ rejects a key given twice as a parse error.
    auto parsed = kavrin_core::toml_text::parse(text);
    if (!parsed) return std::nullopt;
    const toml::table& table = *parsed;
    UiState state;
    if (const toml::node* n = table.get("dark_mode")) {
        auto v = n->value_exact<bool>();
        if (!v) return std::nullopt;
        state.dark_mode = *v;
    }
    if (const toml::node* n = table.get("onboarded")) {
        auto v = n->value_exact<bool>();
        if (!v) return std::nullopt;
        state.onboarded = *v;
    }
    if (const toml::node* n = table.get("recent")) {
        const toml::array* list = n->as_array();
        if (!list) return std::nullopt;
        for (const toml::node& item : *list) {
            auto v = item.value_exact<std::string>();
            if (!v) return std::nullopt;
            // No path holds a NUL; opening this one would open the file named by the text before it.
            if (v->find('\0') != std::string::npos) continue;
            state.recent.emplace_back(*v);
        }
    }
    return state;
}

UiState UiState::load(const fs::path& config_dir) {
    std::ifstream in(file(config_dir), std::ios::binary);
    if (!in) return {};
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return {};
    std::string text = buffer.str();
    if (!kavrin_core::utf8::valid(text)) return {};
    return parse(text).value_or(UiState{});
}

kavrin_core::Result<std::string> UiState::to_toml() const {
    toml::array list;
    for (const fs::path& p : recent) {
        // A name that is not UTF-8 cannot be TOML text: leave out that entry, never the whole state.
        if (kavrin_core::utf8::valid(p.native())) list.push_back(p.native());
    }
    std::ostringstream out;
    out << "dark_mode = " << (dark_mode ? "true" : "false") << "\n";
    out << "onboarded = " << (onboarded ? "true" : "false") << "\n";
    // toml++ prints the array, which leaves the quoting and escaping of the paths to it.
    out << "recent = " << list << "\n";
    return out.str();
}

kavrin_core::Result<void> UiState::save(const fs::path& config_dir) const {
    auto text = to_toml();
    if (!text) return kavrin_core::fail(std::move(text.error()));
    return kavrin_core::atomic_file::write(file(config_dir), *text);
}

std::vector<fs::path> UiState::unwritable() const {
    std::vector<fs::path> out;
    for (const fs::path& p : recent) {
        // Has to stay the same test as in to_toml, or an entry could be left out of the file
        // without being listed here.
        if (!kavrin_core::utf8::valid(p.native())) out.push_back(p);
    }
    return out;
}

void UiState::forget(const fs::path& path) {
    std::erase_if(recent, [&](const fs::path& p) { return same_path(p, path); });
}

// Forgetting first keeps the path in the list once, in its newest spelling. With 12 other entries
// the insert makes 13 and the resize drops the oldest.
void UiState::remember(const fs::path& path) {
    forget(path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);
}

}  // namespace kavrin_desktop::ui_state
