// Font family names, as documents and the editor give them, resolved to font
// files: the system's fonts first, the built-in Noto faces when none fits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fonts/face.h"

namespace kavrin_core::fonts {

enum class FaceStyle : uint8_t { Normal, Italic, Oblique };

// What the system font database knows of one installed face.
struct SystemFace {
    std::vector<std::string> families;  // first: the face's main family name
    std::string file;
    uint32_t index = 0;   // inside a collection file
    int weight = 400;     // 100..900 (OpenType scale)
    int width = 100;      // percent of normal
    FaceStyle style = FaceStyle::Normal;
};

// Read-only once built: safe to use from any number of threads.
// The families fontconfig's alias rules hold metric-compatible with `family`,
// in its order of preference; empty when it knows none.
std::vector<std::string> metric_twins(std::string_view family);

class FontCatalog {
public:
    // The process-wide catalog, built on the first call; later callers wait for it.
    static const FontCatalog& shared();
    // A new catalog of the installed fonts (one scan through fontconfig).
    static FontCatalog system();
    // No system fonts: only the built-in faces are found.
    static FontCatalog empty();
    // A catalog over the given face records.
    explicit FontCatalog(std::vector<SystemFace> faces);

    // Never fails: blank or unknown names fall back to a built-in face.
    Face face(std::optional<std::string_view> family, bool bold, bool italic) const;
    // An installed metric-compatible face standing in for a family the
    // system lacks, under its own family name.
    std::optional<Face> twin_face(std::string_view family, bool bold, bool italic) const;
    // The best installed face of exactly that family (ASCII case ignored).
    std::optional<Face> system_face(std::string_view family, bool bold, bool italic) const;
    // The built-in families, then every installed family once, in byte order.
    std::vector<std::string> families() const;
    // True when `family` resolves without falling back.
    bool has_family(std::string_view family) const;

    size_t size() const { return faces_.size(); }

private:
    const SystemFace* best_match(std::string_view family, int weight, FaceStyle style) const;

    std::vector<SystemFace> faces_;
};

}  // namespace kavrin_core::fonts
