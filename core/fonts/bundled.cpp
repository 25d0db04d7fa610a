// The nine built-in faces. Debian ships no Noto Sans SemiBold, so the bold Sans
// faces are Noto Sans Bold and Bold Italic.
#include <mutex>

#include "core/embedded.h"
#include "core/fonts/face.h"

KAVRIN_DECLARE_EMBEDDED(noto_sans_regular);
KAVRIN_DECLARE_EMBEDDED(noto_sans_italic);
KAVRIN_DECLARE_EMBEDDED(noto_sans_bold);
KAVRIN_DECLARE_EMBEDDED(noto_sans_bold_italic);
KAVRIN_DECLARE_EMBEDDED(noto_serif_regular);
KAVRIN_DECLARE_EMBEDDED(noto_serif_italic);
KAVRIN_DECLARE_EMBEDDED(noto_serif_bold);
KAVRIN_DECLARE_EMBEDDED(noto_sans_mono_regular);
KAVRIN_DECLARE_EMBEDDED(noto_sans_mono_bold);

namespace kavrin_core::fonts {

namespace {

enum File { SansRegular, SansItalic, SansBold, SansBoldItalic, SerifRegular, SerifItalic, SerifBold, MonoRegular, MonoBold, FileCount };

std::string_view embedded(File f) {
    switch (f) {
        case SansRegular: return KAVRIN_EMBEDDED(noto_sans_regular);
        case SansItalic: return KAVRIN_EMBEDDED(noto_sans_italic);
        case SansBold: return KAVRIN_EMBEDDED(noto_sans_bold);
        case SansBoldItalic: return KAVRIN_EMBEDDED(noto_sans_bold_italic);
        case SerifRegular: return KAVRIN_EMBEDDED(noto_serif_regular);
        case SerifItalic: return KAVRIN_EMBEDDED(noto_serif_italic);
        case SerifBold: return KAVRIN_EMBEDDED(noto_serif_bold);
        case MonoRegular: return KAVRIN_EMBEDDED(noto_sans_mono_regular);
        case MonoBold: return KAVRIN_EMBEDDED(noto_sans_mono_bold);
        case FileCount: break;
    }
    return {};
}

// One immutable buffer per file, made on first use and kept for the whole
// process: faces share it instead of copying half a megabyte per request.
const FontData& data_of(File f) {
    static FontData* buffers = new FontData[FileCount];
    static std::once_flag made[FileCount];
    std::call_once(made[f], [f] {
        const std::string_view bytes = embedded(f);
        buffers[f] = std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
    });
    return buffers[f];
}

}  // namespace

Face bundled(Generic generic, bool bold, bool italic) {
    File file = SansRegular;
    bool synthetic = false;
    switch (generic) {
        case Generic::Sans:
            file = bold ? (italic ? SansBoldItalic : SansBold) : (italic ? SansItalic : SansRegular);
            break;
        case Generic::Serif:
            file = bold ? SerifBold : (italic ? SerifItalic : SerifRegular);
            synthetic = bold && italic;  // no bold italic built in: slanted by the renderer
            break;
        case Generic::Mono:
            file = bold ? MonoBold : MonoRegular;
            synthetic = italic;
            break;
    }
    return Face{std::string(generic.built_in_family()), data_of(file), 0, bold, italic, synthetic, true};
}

}  // namespace kavrin_core::fonts
