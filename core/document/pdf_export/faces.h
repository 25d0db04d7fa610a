// The fonts of one PDF export: which face serves a run's font request, which
// face draws each character, how wide characters are, and the font file to
// embed for a face. Everything worked out is kept for the life of the export.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/document/pdf_export/shape.h"
#include "core/document/run.h"
#include "core/fonts/catalog.h"
#include "core/fonts/face.h"

struct FT_FaceRec_;
struct FT_LibraryRec_;

namespace kavrin_core::document::pdf_export {

namespace faces {

// A font file holding face `index` of `data` alone: a face of a collection is
// cut out with its own tables; any other data is copied whole. Absent when the
// collection's directory or tables lie outside the data.
std::optional<std::vector<std::uint8_t>> standalone(std::span<const std::uint8_t> data, std::uint32_t index);
// The data begins with a collection header ("ttcf").
bool is_collection(std::span<const std::uint8_t> data);

// The parsed form of one face (FreeType), closed with its owner.
struct FtFaceDeleter { void operator()(FT_FaceRec_* face) const; };
using FtFacePtr = std::unique_ptr<FT_FaceRec_, FtFaceDeleter>;
struct FtLibraryDeleter { void operator()(FT_LibraryRec_* library) const; };
using FtLibraryPtr = std::unique_ptr<FT_LibraryRec_, FtLibraryDeleter>;

}  // namespace faces

struct Glyph {
    float advance = 0.0f;  // em units
    bool present = false;  // the character map has the character
};

struct Loaded {
    fonts::Face face;
    std::vector<std::size_t> fallbacks;  // at most two, in order of preference
    float ascent = 0.0f;   // em units, positive
    float descent = 0.0f;  // em units, positive below the baseline
    float gap = 0.0f;      // em units: the line gap the face asks for between lines
    faces::FtFacePtr parsed;  // null when the face cannot be read
};

class FaceSet {
public:
    // An empty set bound to the catalog, which must outlive it.
    static FaceSet make(const fonts::FontCatalog& catalog);

    // The face index of a run's font request.
    std::size_t resolve(std::optional<Symbol> family, std::optional<fonts::Generic> generic, bool bold, bool italic);
    // The face that draws `c` in a run resolved to `face`.
    std::size_t covering(std::size_t face, char32_t c);
    Glyph glyph(std::size_t face, char32_t c);
    // Points: the advances of the text's characters in that face (no fallback) times the
    // size; text of a shaped script by its shaped glyphs.
    float width(std::size_t face, std::string_view text, float size);
    // The text shaped in the face, when its script is drawn shaped and the face can be read.
    std::optional<Shaped> shaped(std::size_t face, std::string_view text) const;
    // The font file to embed for the face.
    std::optional<std::vector<std::uint8_t>> embedding(std::size_t face) const;
    // Adds the face, or finds it by its key; a face found with no fallbacks takes `fallbacks`.
    std::size_t insert(fonts::Face face, std::vector<std::size_t> fallbacks);

    const std::vector<Loaded>& loaded() const { return loaded_; }
    const fonts::FontCatalog& catalog() const { return *catalog_; }

private:
    struct Request {
        std::optional<Symbol> family;
        std::optional<fonts::Generic> generic;
        bool bold = false;
        bool italic = false;
        bool operator==(const Request&) const = default;
    };
    struct RequestHash { std::size_t operator()(const Request& r) const noexcept; };

    FaceSet(const fonts::FontCatalog& catalog, faces::FtLibraryPtr library);
    bool usable(const fonts::Face& face) const;
    // An installed face that has `c` when the faces of `face` lack it (system_cover.cpp).
    std::optional<std::size_t> system_cover(std::size_t face, char32_t c);
    faces::FtFacePtr parse(const fonts::Face& face) const;

    faces::FtLibraryPtr library_;  // before loaded_: its faces are closed first
    std::vector<Loaded> loaded_;
    const fonts::FontCatalog* catalog_;
    std::unordered_map<std::string, std::size_t> by_key_;
    std::unordered_map<Request, std::size_t, RequestHash> resolved_;
    std::unordered_map<std::uint64_t, Glyph> glyphs_;
    mutable std::unordered_map<std::size_t, std::unique_ptr<Shaper>> shapers_;  // null: the face cannot be shaped
};

}  // namespace kavrin_core::document::pdf_export
