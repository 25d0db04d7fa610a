// Installed faces for the characters the built-in faces lack: Arabic, Devanagari,
// Chinese and every other script the translation and OCR languages write. The
// interface font, the editor's faces and the PDF export all ask here, so a
// character is drawn by the same face wherever it shows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/fonts/face.h"

namespace kavrin_core::fonts {

struct FallbackFace {
    std::string file;
    uint32_t index = 0;  // inside a collection file
    std::string family;
    bool bold = false;
    bool colour = false;  // a colour bitmap face (emoji)

    bool operator==(const FallbackFace&) const = default;
};

// Thread-safe; fontconfig is asked once for the list of faces and their
// character sets, every later question is answered from that list.
class SystemFallback {
public:
    static SystemFallback& shared();

    // The installed outline face that best draws `ch` beside Noto Sans: a Noto
    // Sans face first (its interface variant when `ui`), then other Noto faces,
    // then any other; the weight nearest to the one asked. Colour faces only
    // when `colour_ok`. Nothing when no installed face has the character.
    std::optional<FallbackFace> face_for(char32_t ch, bool bold = false, bool ui = true, bool colour_ok = false);

    // The file's bytes, read once and kept; empty data when it cannot be read.
    FontData data(const std::string& file);

    SystemFallback(const SystemFallback&) = delete;
    SystemFallback& operator=(const SystemFallback&) = delete;
    ~SystemFallback();

private:
    SystemFallback();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kavrin_core::fonts
