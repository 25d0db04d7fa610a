/*
 * Ranks the fonts installed on the system and picks one to draw a given character. The constructor
 * asks fontconfig for its list once and reduces it to a vector of candidates, each carrying a
 * pointer to its character set. face_for filters that vector by colour and coverage, lets score
 * rank what is left and remembers the answer, while data loads the bytes of a chosen file. Both
 * work on the same State under one mutex, so they may be called from several threads.
 */
#include "core/fonts/fallback.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace kavrin_core::fonts {

namespace {

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* o) const { FcObjectSetDestroy(o); }
};

struct Candidate {
    FallbackFace face;
    int weight = 400;
    int width = 100;
    bool upright = true;
    const FcCharSet* chars = nullptr;  // owned by the font set
};

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Higher is better: how well a face sits beside Noto Sans in the asked style.
int score(const Candidate& c, bool bold, bool ui) {
    // The family terms are large and the style terms small, so family outranks weight. With ui set
    // and bold asked, a regular upright "Noto Sans Arabic UI" gets 4000 + 500 + 400 - 30 = 4870,
    // ahead of the bold "Noto Sans Arabic" at 4400.
    const std::string_view family = c.face.family;
    int s = 0;
    if (starts_with(family, "Noto Sans")) {
        s += 4000;
        if (ends_with(family, " UI") == ui) s += 500;
        // Han characters are most often simplified Chinese in the translation languages.
        if (family.find("CJK SC") != std::string_view::npos) s += 200;
        if (starts_with(family, "Noto Sans Mono") || family.find("Display") != std::string_view::npos) s -= 300;
    } else if (starts_with(family, "Noto Serif")) {
        s += 3000;
    } else if (starts_with(family, "Noto")) {
        s += 2500;
    } else if (starts_with(family, "DejaVu Sans")) {
        s += 1000;
    }
    if (c.upright) s += 400;
    // Each unit away from normal width costs 4: a width of 75 loses 100. An unknown slanted narrow
    // face can therefore end below zero.
    s -= std::abs(c.width - 100) * 4;
    const int want = bold ? 700 : 400;
    s -= std::abs(c.weight - want) / 10;
    return s;
}

}  // namespace

// Member order matters: members are destroyed last to first, so the candidates go before the font
// set their chars pointers lead into.
struct SystemFallback::State {
    std::mutex mutex;
    std::unique_ptr<FcConfig, ConfigDeleter> config;
    std::unique_ptr<FcFontSet, FontSetDeleter> set;
    std::vector<Candidate> candidates;
    // (character, bold, ui, colour) -> index into candidates, -1 for none.
    std::unordered_map<std::uint64_t, int> answers;
    std::map<std::string, FontData, std::less<>> files;
};

SystemFallback& SystemFallback::shared() {
    static SystemFallback value;
    return value;
}

SystemFallback::~SystemFallback() = default;

// When the configuration or the list cannot be had, the candidates stay empty and face_for answers
// nothing for every character.
SystemFallback::SystemFallback() : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.config.reset(FcInitLoadConfigAndFonts());
    if (!s.config) return;
    std::unique_ptr<FcPattern, PatternDeleter> all(FcPatternCreate());
    // The empty pattern matches every font; this set names the properties the listed patterns
    // carry, so any property read below has to be in it.
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(
        FC_FAMILY, FC_FILE, FC_INDEX, FC_WEIGHT, FC_SLANT, FC_WIDTH, FC_FONTFORMAT, FC_CHARSET, FC_COLOR, FC_OUTLINE, nullptr));
    s.set.reset(FcFontList(s.config.get(), all.get(), objects.get()));
    if (!s.set) return;
    for (int i = 0; i < s.set->nfont; ++i) {
        FcPattern* p = s.set->fonts[i];
        FcChar8* format = nullptr;
        if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) continue;
        const std::string_view fmt(reinterpret_cast<const char*>(format));
        if (fmt != "TrueType" && fmt != "CFF") continue;
        FcChar8* file = nullptr;
        FcCharSet* chars = nullptr;
        FcChar8* family = nullptr;
        if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch ||
            FcPatternGetCharSet(p, FC_CHARSET, 0, &chars) != FcResultMatch ||
            FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch)
            continue;
        int index = 0;
        FcPatternGetInteger(p, FC_INDEX, 0, &index);
        // The high 16 bits number the instance and the low 16 the face: 0x00020001 is instance 2
        // of face 1 and is skipped.
        if ((index >> 16) != 0) continue;  // a named instance of a variable font
        Candidate c;
        c.face.file = reinterpret_cast<const char*>(file);
        c.face.index = static_cast<uint32_t>(index & 0xFFFF);
        c.face.family = reinterpret_cast<const char*>(family);
        FcBool colour = FcFalse;
        // The getters leave the variable alone when the property is absent, so the initial value
        // serves as the default here and for outline, index and slant.
        FcPatternGetBool(p, FC_COLOR, 0, &colour);
        FcBool outline = FcTrue;
        FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
        c.face.colour = colour == FcTrue;
        if (!outline && !c.face.colour) continue;
        double weight = FC_WEIGHT_REGULAR;
        // Fontconfig has a weight scale of its own, with 80 for regular and 200 for bold; it is
        // converted to the 400 and 700 that score compares with.
        if (FcPatternGetDouble(p, FC_WEIGHT, 0, &weight) == FcResultMatch)
            c.weight = static_cast<int>(FcWeightToOpenTypeDouble(weight));
        c.face.bold = c.weight >= 600;
        double width = FC_WIDTH_NORMAL;
        if (FcPatternGetDouble(p, FC_WIDTH, 0, &width) == FcResultMatch) c.width = static_cast<int>(width);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(p, FC_SLANT, 0, &slant);
        c.upright = slant == FC_SLANT_ROMAN;
        c.chars = chars;
        s.candidates.push_back(std::move(c));
    }
}

std::optional<FallbackFace> SystemFallback::face_for(char32_t ch, bool bold, bool ui, bool colour_ok) {
    State& s = *state_;
    // Three low bits hold the flags: U+0627 with just ui set gives 0x3138 | 2 = 0x313A.
    const std::uint64_t key = (static_cast<std::uint64_t>(ch) << 3) | (bold ? 4u : 0u) | (ui ? 2u : 0u) |
                              (colour_ok ? 1u : 0u);
    std::lock_guard lock(s.mutex);
    // The entry starts as -1, so a character that no face has is remembered too and is not
    // searched for again.
    auto [at, fresh] = s.answers.try_emplace(key, -1);
    if (fresh) {
        int best_score = 0;
        for (std::size_t i = 0; i < s.candidates.size(); ++i) {
            const Candidate& c = s.candidates[i];
            if (c.face.colour && !colour_ok) continue;
            if (!FcCharSetHasChar(c.chars, static_cast<FcChar32>(ch))) continue;
            // The bonus lifts a plain colour face above the outline ones: an unknown upright
            // colour face of normal width and weight gets 5400, while an outline face reaches 5100
            // at most.
            const int sc = score(c, bold, ui) + (c.face.colour ? 5000 : 0);
            // The first match is taken whatever its score, since that may be negative; on a tie
            // the earlier candidate stays.
            if (at->second < 0 || sc > best_score) {
                at->second = static_cast<int>(i);
                best_score = sc;
            }
        }
    }
    if (at->second < 0) return std::nullopt;
    return s.candidates[static_cast<std::size_t>(at->second)].face;
}

FontData SystemFallback::data(const std::string& file) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    if (auto it = s.files.find(file); it != s.files.end()) return it->second;
    std::vector<uint8_t> bytes;
    std::ifstream in(file, std::ios::binary);
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    FontData data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    // A failed read is stored as an empty vector as well, so the file is not tried again and the
    // returned pointer is never null.
    s.files.emplace(file, data);
    return data;
}

}  // namespace kavrin_core::fonts
