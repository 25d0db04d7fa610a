/*
 * Builds the interface's font definitions from the bundled Noto faces and two embedded fonts,
 * tying each family to font names that are keys of `font_data`.
 */
#include "app/text/families.h"

#include "app/text/format.h"
#include "core/embedded.h"

KAVRIN_DECLARE_EMBEDDED(icon_font);
KAVRIN_DECLARE_EMBEDDED(arrow_font);

namespace kavrin_desktop::text {

namespace {

kavrin_core::fonts::FontData program_bytes(std::string_view bytes) {
    return std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
}

}  // namespace

FontDefinitions interface_definitions() {
    using kavrin_core::fonts::Generic;
    // Static, so the embedded bytes are copied once and later calls share that copy.
    static const auto icons = program_bytes(KAVRIN_EMBEDDED(icon_font));
    static const auto arrows = program_bytes(KAVRIN_EMBEDDED(arrow_font));
    FontDefinitions d;
    // Only the data is given, leaving face index 0, scale 1 and no offset.
    d.font_data["Noto Sans"] = {kavrin_core::fonts::bundled(Generic::Sans, false, false).data};
    d.font_data["Noto Sans Bold"] = {kavrin_core::fonts::bundled(Generic::Sans, true, false).data};
    d.font_data["Noto Sans Mono"] = {kavrin_core::fonts::bundled(Generic::Mono, false, false).data};
    d.font_data["Noto Sans Math"] = {arrows};
    // The icon glyphs sit high on the text line; this share of the size lowers them onto it.
    d.font_data["Icons"] = {icons, 0, 1.0f, 0.12f};
    // The order of names counts: definitions compare their lists element by element, so a
    // reordered list is a change and makes a context rebuild its metrics.
    d.families[kProportional] = {"Noto Sans", "Noto Sans Math", "Icons"};
    d.families[kStrong] = {"Noto Sans Bold", "Noto Sans Math", "Icons"};
    d.families[kMonospace] = {"Noto Sans Mono", "Noto Sans", "Icons"};
    d.families[kIcons] = {"Icons"};
    return d;
}

}  // namespace kavrin_desktop::text
