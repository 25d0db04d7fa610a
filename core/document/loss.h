// The kinds of content a save in another format can drop or flatten, so that
// the editor can say what goes before it writes.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavrin_core::document {

// In the order the editor lists them.
enum class Loss : std::uint8_t {
    TextBoxes,
    Shapes,           // drawings, floating pictures' placement, embedded objects
    ContentControls,
    Tables,
    MergedCells,
    NestedTables,
    Pictures,
    Notes,
    Comments,
    Bookmarks,
    Links,
    Fields,
    Sections,
    HeadersFooters,
    PageSetup,
    RawMarkup,        // source markup of a page or Markdown file the model does not read
    Styles,           // paragraph and character formatting the target cannot express
    Changes,          // tracked revisions
};
inline constexpr std::size_t kLossKinds = 18;

// The catalog's name of the kind: "editor.loss_" + this.
std::string_view loss_key(Loss loss);

}  // namespace kavrin_core::document
