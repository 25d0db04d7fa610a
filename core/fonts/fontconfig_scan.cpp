// The system's font database through fontconfig: one scan, turned into plain
// records so nothing of fontconfig is kept or shared between threads.
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>
#include <string_view>

#include "core/fonts/catalog.h"

namespace kavrin_core::fonts {

namespace {

struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
};

std::optional<SystemFace> record(FcPattern* p) {
    FcChar8* format = nullptr;
    // Only the outline formats a face can be drawn and embedded from.
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) != FcResultMatch) return std::nullopt;
    const std::string_view fmt(reinterpret_cast<const char*>(format));
    if (fmt != "TrueType" && fmt != "CFF") return std::nullopt;

    FcChar8* file = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) return std::nullopt;
    int index = 0;
    FcPatternGetInteger(p, FC_INDEX, 0, &index);
    if ((index >> 16) != 0) return std::nullopt;  // a named instance of a variable font: its default face is listed

    SystemFace face;
    face.file = reinterpret_cast<const char*>(file);
    face.index = static_cast<uint32_t>(index & 0xFFFF);
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &family) == FcResultMatch; ++i) {
        face.families.emplace_back(reinterpret_cast<const char*>(family));
    }
    double weight = FC_WEIGHT_REGULAR;
    if (FcPatternGetDouble(p, FC_WEIGHT, 0, &weight) == FcResultMatch) {
        face.weight = static_cast<int>(std::lround(FcWeightToOpenTypeDouble(weight)));
    }
    double width = FC_WIDTH_NORMAL;
    if (FcPatternGetDouble(p, FC_WIDTH, 0, &width) == FcResultMatch) face.width = static_cast<int>(std::lround(width));
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    face.style = slant == FC_SLANT_ITALIC ? FaceStyle::Italic
                 : slant == FC_SLANT_OBLIQUE ? FaceStyle::Oblique
                                             : FaceStyle::Normal;
    return face;
}

}  // namespace

FontCatalog FontCatalog::system() {
    std::vector<SystemFace> faces;
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
    if (!config) return FontCatalog(std::move(faces));
    if (FcFontSet* set = FcConfigGetFonts(config.get(), FcSetSystem)) {
        faces.reserve(static_cast<size_t>(set->nfont));
        for (int i = 0; i < set->nfont; ++i) {
            if (auto f = record(set->fonts[i])) faces.push_back(std::move(*f));
        }
    }
    return FontCatalog(std::move(faces));
}

}  // namespace kavrin_core::fonts
