/*
 * Turns a family name with bold and italic wishes into a font face. A lookup gathers the face
 * records that carry the name, narrows them by width, style and weight in turn, then loads the
 * winner's file. FontCatalog::face chains that lookup with the built-in faces and the metric
 * twins, so a name that matches nothing still ends in a built-in face. The lookups only read the
 * shared records, but each system lookup reads its font file from disk again.
 */
#include "core/fonts/catalog.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace kavrin_core::fonts {

namespace {

bool equal_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::optional<Generic> built_in_named(std::string_view family) {
    for (Generic g : {Generic::Sans, Generic::Serif, Generic::Mono}) {
        if (equal_ascii_nocase(family, g.built_in_family())) return g;
    }
    return std::nullopt;
}

bool blank(std::string_view s) {
    return s.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos;
}

// Narrows `candidates` to the faces that the usual CSS font-matching rules
// prefer, one property at a time: width, then style, then weight.
template <class Key, class Rank>
void keep_best(std::vector<const SystemFace*>& candidates, Key key, Rank rank) {
    auto better = [&](const SystemFace* a, const SystemFace* b) { return rank(key(*a)) < rank(key(*b)); };
    // The list must not be empty, since the result of min_element is dereferenced. The best value
    // is copied out because the erase below moves the pointers about.
    const auto best = key(**std::min_element(candidates.begin(), candidates.end(), better));
    // Faces that tie on this property all stay, in their old order, for the next property to
    // decide.
    std::erase_if(candidates, [&](const SystemFace* f) { return key(*f) != best; });
}

// Rank of an available value against the wanted one (lower is better): the
// side CSS searches first, nearest first, then the other side.
long width_rank(int want, int have) {
    if (have == want) return 0;
    const bool narrower_first = want <= 100;
    const bool first_side = narrower_first ? have < want : have > want;
    // The offset puts the whole second side behind the first: for a wanted 100, a width of 50
    // ranks 50 and beats 110, which ranks 10010.
    return (first_side ? 0 : 10000) + std::abs(have - want);
}

long style_rank(FaceStyle want, FaceStyle have) {
    // Rows are indexed by the wanted style, so they must stay in the order of FaceStyle's
    // enumerators.
    static constexpr std::array<std::array<FaceStyle, 3>, 3> order{{
        {FaceStyle::Normal, FaceStyle::Oblique, FaceStyle::Italic},
        {FaceStyle::Italic, FaceStyle::Oblique, FaceStyle::Normal},
        {FaceStyle::Oblique, FaceStyle::Italic, FaceStyle::Normal},
    }};
    const auto& o = order[static_cast<size_t>(want)];
    return std::find(o.begin(), o.end(), have) - o.begin();
}

// The steps of 1000 exceed any distance within 100..900, so the sides never mix. For a wanted 400,
// 500 ranks 100, 300 ranks 1100 and 600 ranks 2200; for a wanted 700, 900 ranks 200 and 600 ranks
// 1100.
long weight_rank(int want, int have) {
    if (have == want) return 0;
    if (want >= 400 && want <= 500) {
        if (have > want && have <= 500) return have - want;  // up to 500 first
        if (have < want) return 1000 + (want - have);        // then lighter
        return 2000 + (have - want);                         // then heavier
    }
    if (want < 400) return have < want ? want - have : 1000 + (have - want);
    return have > want ? have - want : 1000 + (want - have);
}

FontData read_whole(const std::string& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return nullptr;
    // Opening at the end makes the position the file's size; an empty file or a failed query gives
    // null below.
    const std::streamoff size = in.tellg();
    if (size <= 0) return nullptr;
    auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes->data()), size)) return nullptr;
    return bytes;
}

}  // namespace

FontCatalog::FontCatalog(std::vector<SystemFace> faces) : faces_(std::move(faces)) {}

FontCatalog FontCatalog::empty() { return FontCatalog({}); }

const FontCatalog& FontCatalog::shared() {
    // Never destroyed: job threads may still read it while the program exits.
    static const FontCatalog* catalog = new FontCatalog(system());
    return *catalog;
}

// Matches any of a face's names, not just its main one. The pointer leads into faces_, so it lasts
// no longer than the catalog.
const SystemFace* FontCatalog::best_match(std::string_view family, int weight, FaceStyle style) const {
    std::vector<const SystemFace*> candidates;
    for (const auto& f : faces_) {
        if (std::any_of(f.families.begin(), f.families.end(),
                        [&](const std::string& name) { return equal_ascii_nocase(name, family); })) {
            candidates.push_back(&f);
        }
    }
    if (candidates.empty()) return nullptr;
    keep_best(candidates, [](const SystemFace& f) { return f.width; }, [](int have) { return width_rank(100, have); });
    keep_best(candidates, [](const SystemFace& f) { return f.style; }, [&](FaceStyle have) { return style_rank(style, have); });
    keep_best(candidates, [](const SystemFace& f) { return f.weight; }, [&](int have) { return weight_rank(weight, have); });
    // Of faces equal in all three properties, the earliest record wins.
    return candidates.front();
}

std::optional<Face> FontCatalog::system_face(std::string_view family, bool bold, bool italic) const {
    const SystemFace* match = best_match(family, bold ? 700 : 400, italic ? FaceStyle::Italic : FaceStyle::Normal);
    if (!match) return std::nullopt;
    // An unreadable file counts as no match; the next best face is not tried.
    FontData data = read_whole(match->file);
    if (!data) return std::nullopt;
    // Bold is reported only if the match weighs 600 or more, so a family with just a 400 face
    // yields a non-bold one. Italic is kept as asked, with the slant marked synthetic when the
    // match is upright.
    return Face{std::string(family), std::move(data), match->index, bold && match->weight >= 600, italic,
                italic && match->style == FaceStyle::Normal, false};
}

std::optional<Face> FontCatalog::twin_face(std::string_view family, bool bold, bool italic) const {
    for (const std::string& twin : metric_twins(family)) {
        if (auto found = system_face(twin, bold, italic)) return found;
    }
    return std::nullopt;
}

Face FontCatalog::face(std::optional<std::string_view> family, bool bold, bool italic) const {
    if (!family || blank(*family)) return bundled(Generic::Sans, bold, italic);
    // Built-in names are settled before the system is asked, so an installed copy of the same
    // family is not used here.
    if (auto g = built_in_named(*family)) return bundled(*g, bold, italic);
    if (auto found = system_face(*family, bold, italic)) return std::move(*found);
    if (auto twin = twin_face(*family, bold, italic)) return std::move(*twin);
    return bundled(Generic::guess(*family), bold, italic);
}

std::vector<std::string> FontCatalog::families() const {
    std::vector<std::string> installed;
    for (const auto& f : faces_) {
        if (f.families.empty()) continue;
        const std::string& name = f.families.front();
        // The built-in names are skipped here because they are put at the front below.
        if (name.starts_with('.') || name == "Noto Sans" || name == "Noto Serif" || name == "Noto Sans Mono") continue;
        installed.push_back(name);
    }
    // unique drops only neighbouring duplicates, so the sort must come first.
    std::sort(installed.begin(), installed.end());
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    std::vector<std::string> out{"Noto Sans", "Noto Serif", "Noto Sans Mono"};
    out.insert(out.end(), std::make_move_iterator(installed.begin()), std::make_move_iterator(installed.end()));
    return out;
}

bool FontCatalog::has_family(std::string_view family) const {
    if (built_in_named(family)) return true;
    // Loads the file as well, so a listed family whose best regular face cannot be read gives
    // false. Metric twins do not count.
    return system_face(family, false, false).has_value();
}

}  // namespace kavrin_core::fonts
