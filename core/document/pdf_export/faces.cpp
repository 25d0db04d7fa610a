/*
 * Turns font requests into indexes of parsed faces, and answers by index for glyphs, widths,
 * shaping and the bytes to embed. resolve() picks a face, replaces one that cannot be used with a
 * bundled one, and registers it and its fallbacks through insert(), which parses and measures each
 * new key. covering() then finds a face for a single character, while width() measures text in one
 * given face. Requests, keys, glyphs and shapers are each cached, so indexes have to stay stable
 * while references into the list need not.
 */
#include "core/document/pdf_export/faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include FT_ADVANCES_H

#include <string>

#include "core/document/pdf_export/colour_glyph.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::document::pdf_export {
namespace faces {

void FtFaceDeleter::operator()(FT_FaceRec_* face) const { FT_Done_Face(face); }
void FtLibraryDeleter::operator()(FT_LibraryRec_* library) const { FT_Done_FreeType(library); }

namespace {

// Neither reader checks bounds: standalone() proves that the bytes are there before each call.
std::uint32_t be32(std::span<const std::uint8_t> d, std::uint64_t at) {
    return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) | (std::uint32_t{d[at + 2]} << 8) |
           std::uint32_t{d[at + 3]};
}
std::uint16_t be16(std::span<const std::uint8_t> d, std::uint64_t at) {
    return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

bool is_collection(std::span<const std::uint8_t> data) {
    return data.size() >= 12 && data[0] == 't' && data[1] == 't' && data[2] == 'c' && data[3] == 'f';
}

// The new file is built in two parts: out takes the 12-byte header and the table records, body the
// tables themselves. They are joined at the end, once every record has passed its checks.
std::optional<std::vector<std::uint8_t>> standalone(std::span<const std::uint8_t> data, std::uint32_t index) {
    if (!is_collection(data)) return std::vector<std::uint8_t>(data.begin(), data.end());
    // Every bound is checked in 64 bits, so no offset plus length can wrap.
    const std::uint64_t size = data.size();
    // The face offsets follow a 12-byte collection header, 4 bytes each: index 2 is read at byte
    // 20.
    const std::uint64_t entry = 12 + 4 * std::uint64_t{index};
    if (entry + 4 > size) return std::nullopt;
    const std::uint64_t dir = be32(data, entry);
    if (dir + 12 > size) return std::nullopt;
    const std::uint16_t tables = be16(data, dir + 4);
    // The size of the finished directory, known before any table is copied, so that offsets can be
    // written at once: 10 tables give 172, where the first table will start.
    const std::uint64_t header = 12 + 16 * std::uint64_t{tables};

    std::vector<std::uint8_t> out(data.begin() + static_cast<std::ptrdiff_t>(dir),
                                  data.begin() + static_cast<std::ptrdiff_t>(dir + 12));
    std::vector<std::uint8_t> body;
    for (std::uint64_t t = 0; t < tables; ++t) {
        const std::uint64_t rec = dir + 12 + 16 * t;
        if (rec + 16 > size) return std::nullopt;
        const std::uint64_t offset = be32(data, rec + 8);
        const std::uint64_t length = be32(data, rec + 12);
        if (offset + length > size) return std::nullopt;
        const std::uint64_t placed = header + body.size();
        // A record holds its offset in 32 bits, so a larger one would be cut short by the cast
        // below.
        if (placed > 0xFFFFFFFFu) return std::nullopt;
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(rec),
                   data.begin() + static_cast<std::ptrdiff_t>(rec + 8));  // tag, checksum
        put32(out, static_cast<std::uint32_t>(placed));
        put32(out, static_cast<std::uint32_t>(length));
        body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                    data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        // Pads each table to a multiple of 4, as the format aligns them, while the record keeps
        // the true length: after a table of 10 bytes the next starts 12 further on.
        body.resize((body.size() + 3) & ~std::size_t{3}, 0);
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

}  // namespace faces

namespace {

// A table's raw bytes; empty when the face has none.
std::vector<std::uint8_t> sfnt_table(FT_Face face, FT_ULong tag) {
    FT_ULong length = 0;
    // With no buffer and a length of 0, FreeType only reports the table's length; the second call
    // fetches the bytes.
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<std::uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) return {};
    return bytes;
}

// Reading past the end gives 0, so a missing or short table looks like a field of zero. extent()
// relies on this to move on to its next source.
std::uint16_t u16(const std::vector<std::uint8_t>& t, std::size_t at) {
    return at + 2 <= t.size() ? static_cast<std::uint16_t>((t[at] << 8) | t[at + 1]) : 0;
}
std::int16_t s16(const std::vector<std::uint8_t>& t, std::size_t at) { return static_cast<std::int16_t>(u16(t, at)); }

// Embedding permission from OS/2 fsType (bits 0 to 3); no table, or one too short
// to hold fsType, allows it.
bool embeddable(const std::vector<std::uint8_t>& os2) {
    if (os2.size() < 10) return true;
    const unsigned bits = u16(os2, 8) & 0xFu;
    // A lone 2 (restricted) is refused for every version, and 6 passes for every version. The
    // versions part on 1 and 3: from 3 up they pass, below it they do not, as neither the 4 nor
    // the 8 bit is set.
    if (u16(os2, 0) >= 3) return bits != 2;
    return bits == 0 || (bits & 4u) || (bits & 8u);
}

struct Extent {
    float ascent = 0.0f;
    float descent = 0.0f;
    float gap = 0.0f;
};

Extent extent(FT_Face face) {
    // parse() may have given null, and insert() still asks for the extent; such a face measures
    // zero.
    if (!face || em_units(face) == 0) return {};
    const auto hhea = sfnt_table(face, TTAG_hhea);
    const auto os2 = sfnt_table(face, TTAG_OS2);
    int ascender = 0, descender = 0, gap = 0;
    // From version 4 of OS/2, bit 7 of fsSelection asks for the typographic metrics in place of
    // those in hhea.
    const bool typo = u16(os2, 0) >= 4 && (u16(os2, 62) & 0x80u);
    if (typo) {
        ascender = s16(os2, 68);
        descender = s16(os2, 70);
        gap = s16(os2, 72);
    } else {
        ascender = s16(hhea, 4);
        descender = s16(hhea, 6);
        gap = s16(hhea, 8);
        // Zero counts as not given: hhea comes first, then the typographic value, then the Windows
        // one. The Windows descent is stored positive, so it is negated to match the others.
        if (ascender == 0) ascender = s16(os2, 68);
        if (ascender == 0) ascender = u16(os2, 74);
        if (descender == 0) descender = s16(os2, 70);
        if (descender == 0) descender = -static_cast<int>(u16(os2, 76));
    }
    const float em = em_units(face);
    // Descenders are negative in the tables and positive in Extent: -250 in an em of 1000 becomes
    // 0.25. A negative gap counts as none.
    return {static_cast<float>(ascender) / em, -static_cast<float>(descender) / em,
            static_cast<float>(std::max(gap, 0)) / em};
}

}  // namespace

std::size_t FaceSet::RequestHash::operator()(const Request& r) const noexcept {
    // Adding 1 keeps an absent family or generic apart from a value of 0. Collisions cost only
    // time, since the map compares whole requests.
    std::size_t h = r.family ? r.family->id() + 1 : 0;
    h = h * 8 + (r.generic ? static_cast<std::size_t>(*r.generic) + 1 : 0);
    return h * 4 + (r.bold ? 2 : 0) + (r.italic ? 1 : 0);
}

FaceSet::FaceSet(const fonts::FontCatalog& catalog, faces::FtLibraryPtr library)
    : library_(std::move(library)), catalog_(&catalog) {}

FaceSet FaceSet::make(const fonts::FontCatalog& catalog) {
    // One library per export: exports run on different job threads.
    FT_Library library = nullptr;
    // Without a library the set still works, but parse() gives null for every face, so glyphs are
    // absent and have no advance.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
    return FaceSet(catalog, faces::FtLibraryPtr(library));
}

faces::FtFacePtr FaceSet::parse(const fonts::Face& face) const {
    if (!library_ || !face.data || face.data->empty()) return nullptr;
    FT_Face parsed = nullptr;
    // The bytes are read in place; the face keeps them alive.
    if (FT_New_Memory_Face(library_.get(), face.data->data(), static_cast<FT_Long>(face.data->size()),
                           static_cast<FT_Long>(face.index), &parsed) != 0)
        return nullptr;
    // Owned from here on, so the rejections below close the face. An em of 0 is refused because
    // glyph() and extent() divide by it.
    faces::FtFacePtr owned(parsed);
    if (!FT_IS_SFNT(parsed) || em_units(parsed) == 0) return nullptr;
    FT_Select_Charmap(parsed, FT_ENCODING_UNICODE);
    return owned;
}

bool FaceSet::usable(const fonts::Face& face) const {
    auto parsed = parse(face);
    if (!parsed || !embeddable(sfnt_table(parsed.get(), TTAG_OS2))) return false;
    // Only a collection can fail to be cut out; other files are embedded whole.
    return !faces::is_collection(*face.data) || faces::standalone(*face.data, face.index).has_value();
}

std::size_t FaceSet::resolve(std::optional<Symbol> family, std::optional<fonts::Generic> generic, bool bold,
                             bool italic) {
    const Request request{family, generic, bold, italic};
    if (auto hit = resolved_.find(request); hit != resolved_.end()) return hit->second;

    fonts::Generic chosen_generic = fonts::Generic::Sans;
    fonts::Face face;
    // A generic wins over a family name. For a named family the guessed generic also decides which
    // bundled face replaces or backs it.
    if (generic) {
        chosen_generic = *generic;
        face = fonts::bundled(*generic, bold, italic);
    } else if (family) {
        const auto name = family->name();
        chosen_generic = fonts::Generic::guess(*name);
        face = catalog_->face(std::string_view(*name), bold, italic);
    } else {
        face = catalog_->face(std::nullopt, bold, italic);
    }
    if (!face.built_in && !usable(face)) face = fonts::bundled(chosen_generic, bold, italic);

    std::vector<std::size_t> fallbacks;
    const std::string key = face.key();
    for (fonts::Generic g : {chosen_generic, fonts::Generic(fonts::Generic::Mono)}) {
        fonts::Face candidate = fonts::bundled(g, bold, italic);
        // A bundled face is not listed as its own fallback.
        if (candidate.key() == key) continue;
        // Fallbacks go in with no fallbacks of their own; if a later request resolves to one
        // directly, insert() fills its list then.
        fallbacks.push_back(insert(std::move(candidate), {}));
    }
    const std::size_t index = insert(std::move(face), std::move(fallbacks));
    resolved_.emplace(request, index);
    return index;
}

std::size_t FaceSet::insert(fonts::Face face, std::vector<std::size_t> fallbacks) {
    std::string key = face.key();
    if (auto hit = by_key_.find(key); hit != by_key_.end()) {
        Loaded& existing = loaded_[hit->second];
        if (existing.fallbacks.empty()) existing.fallbacks = std::move(fallbacks);
        return hit->second;
    }
    Loaded entry;
    entry.parsed = parse(face);
    const Extent e = extent(entry.parsed.get());
    entry.ascent = e.ascent;
    entry.descent = e.descent;
    entry.gap = e.gap;
    // Moved only now, since parse() above still reads it.
    entry.face = std::move(face);
    entry.fallbacks = std::move(fallbacks);
    // May move the whole list, so a reference into loaded_ does not outlive this call, whereas an
    // index does.
    loaded_.push_back(std::move(entry));
    by_key_.emplace(std::move(key), loaded_.size() - 1);
    return loaded_.size() - 1;
}

Glyph FaceSet::glyph(std::size_t face, char32_t c) {
    // Face in the upper 32 bits, character in the lower: face 2 with U+0041 gives 0x200000041.
    const std::uint64_t key = (std::uint64_t{face} << 32) | std::uint64_t{c};
    if (auto hit = glyphs_.find(key); hit != glyphs_.end()) return hit->second;
    Glyph g;
    if (face < loaded_.size() && loaded_[face].parsed) {
        FT_Face ft = loaded_[face].parsed.get();
        const FT_UInt id = ft->charmap ? FT_Get_Char_Index(ft, static_cast<FT_ULong>(c)) : 0;
        FT_Fixed advance = 0;
        // Unscaled, so in font units: 1024 in an em of 2048 becomes 0.5. A character the map lacks
        // takes the advance of glyph 0, and so still has a width.
        if (FT_Get_Advance(ft, id, FT_LOAD_NO_SCALE, &advance) != 0) advance = 0;
        g.advance = static_cast<float>(advance) / em_units(ft);
        g.present = id != 0;
    }
    glyphs_.emplace(key, g);
    return g;
}

std::size_t FaceSet::covering(std::size_t face, char32_t c) {
    if (unicode::is_white_space(c) || glyph(face, c).present || face >= loaded_.size()) return face;
    // A copy: glyph() may add faces, moving the list.
    const std::vector<std::size_t> fallbacks = loaded_[face].fallbacks;
    for (std::size_t f : fallbacks)
        if (glyph(f, c).present) return f;
    // Tried only after the listed fallbacks. If this finds nothing too, the run's own face is
    // kept, though it lacks the character.
    if (auto system = system_cover(face, c)) return *system;
    return face;
}

float FaceSet::width(std::size_t face, std::string_view text, float size) {
    if (auto s = shaped(face, text)) return s->advance * size;
    float sum = 0.0f;
    // Advances are in em, so they are summed first and scaled once: 0.5 and 0.25 at size 12 make 9
    // points.
    for (std::size_t pos = 0; pos < text.size();) sum += glyph(face, utf8::next(text, pos)).advance;
    return sum * size;
}

std::optional<Shaped> FaceSet::shaped(std::size_t face, std::string_view text) const {
    if (face >= loaded_.size() || !needs_shaping(text)) return std::nullopt;
    // The entry starts as null and stays so if no shaper can be made, so a failure is not tried
    // again. Text that needs no shaping has returned before this and builds nothing.
    auto [at, fresh] = shapers_.try_emplace(face);
    if (fresh)
        if (auto file = embedding(face)) at->second = Shaper::make(std::move(*file));
    return at->second ? at->second->shape(text) : std::nullopt;
}

std::optional<std::vector<std::uint8_t>> FaceSet::embedding(std::size_t face) const {
    if (face >= loaded_.size() || !loaded_[face].face.data) return std::nullopt;
    // Cut anew on each call from the face's data, not from the parsed form. shaped() builds its
    // shaper from the same bytes, so its glyphs refer to the file that is embedded.
    return faces::standalone(*loaded_[face].face.data, loaded_[face].face.index);
}

}  // namespace kavrin_core::document::pdf_export
