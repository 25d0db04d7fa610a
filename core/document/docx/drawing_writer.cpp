// Pictures: a kept drawing resized to the model's size, or a new inline
// drawing with its picture stored as a media part of the package.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/document/docx/order.h"
#include "core/document/docx/writer.h"
#include "core/document/package/media.h"

namespace kavrin_core::document::docx {

namespace {

using xml::Element;

// These are the Transitional names; new_drawing takes the Strict pair instead when the package is
// Strict, and the picture name serves twice there, as xmlns:pic and as the uri of a:graphicData.
constexpr std::string_view kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr std::string_view kDrawingPicture = "http://schemas.openxmlformats.org/drawingml/2006/picture";
constexpr double kEmuPerPoint = 12700.0;

// Turns points into whole EMU for sizes that must not be negative: 72 points * 12700 gives
// "914400". NaN, zero and negative input become "0", and anything from 2^64 up, infinity included,
// becomes the largest 64-bit value. The tests come before the cast because converting an
// out-of-range double to an integer is undefined.
std::string emu_unsigned(float points) {
    double v = std::round(static_cast<double>(points) * kEmuPerPoint);
    if (std::isnan(v) || v <= 0) return "0";
    if (v >= 1.8446744073709552e19) return fmt::format("{}", std::numeric_limits<std::uint64_t>::max());
    return fmt::format("{}", static_cast<std::uint64_t>(v));
}

// Same conversion with the sign kept: -1 point gives "-12700". Both ends are clamped before the
// cast, for the same reason as in emu_unsigned.
std::string emu_signed(float points) {
    double v = std::round(static_cast<double>(points) * kEmuPerPoint);
    if (std::isnan(v)) return "0";
    if (v >= 9.2233720368547758e18) return fmt::format("{}", std::numeric_limits<std::int64_t>::max());
    if (v <= -9.2233720368547758e18) return fmt::format("{}", std::numeric_limits<std::int64_t>::min());
    return fmt::format("{}", static_cast<std::int64_t>(v));
}

// Leaves the attribute's own text alone when it already means this size, so an unresized picture
// keeps its exact EMU value despite the trip through float points. The tolerance is 0.01 point, or
// 127 EMU: with 72 points asked for, "914500" is about 72.008 and stays, while "915000" is about
// 72.047 and is replaced. The old value is compared by magnitude, and a missing or unreadable one
// is written anew.
void resize_side(Element& e, std::string_view name, float points) {
    if (auto old = e.attr(name)) {
        if (auto v = parse_length(*old);
            v && std::fabs(std::fabs(static_cast<double>(*v)) / kEmuPerPoint - points) < 0.01) {
            return;
        }
    }
    e.set_attr(name, emu_signed(points));
}

// Passes null through, so a chain of these calls can walk down a path and simply end in null where
// a step is missing.
Element* first_child(Element* e, std::string_view local) { return e ? e->child_mut(local) : nullptr; }

// A Strict package names the drawing vocabularies under purl.oclc.org, as its
// part roots do the wordprocessing ones.
Element new_drawing(std::uint32_t n, std::string_view rid, const std::string& cx, const std::string& cy, bool strict) {
    // The whole vocabulary must switch together: a:, pic: and the graphicData uri all follow the
    // same flag.
    const std::string_view main = strict ? strict::drawing_main : kDrawingMain;
    const std::string_view picture = strict ? strict::picture : kDrawingPicture;
    std::string name = fmt::format("Picture {}", n);
    // The a: elements in here carry no declaration of their own. They rely on the one on
    // a:graphic, so this tree has to stay nested below it.
    Element pic = Element("pic:pic")
                      .with_attr("xmlns:pic", picture)
                      .with_child(Element("pic:nvPicPr")
                                      .with_child(Element("pic:cNvPr").with_attr("id", "0").with_attr("name", name))
                                      .with_child(Element("pic:cNvPicPr")))
                      .with_child(Element("pic:blipFill")
                                      .with_child(Element("a:blip").with_attr("r:embed", rid))
                                      .with_child(Element("a:stretch").with_child(Element("a:fillRect"))))
                      .with_child(Element("pic:spPr")
                                      .with_child(Element("a:xfrm")
                                                      .with_child(Element("a:off").with_attr("x", "0").with_attr("y", "0"))
                                                      .with_child(Element("a:ext").with_attr("cx", cx).with_attr("cy", cy)))
                                      .with_child(Element("a:prstGeom").with_attr("prst", "rect").with_child(
                                          Element("a:avLst"))));
    // a:graphicFrameLocks stands beside a:graphic, not inside it, and so declares a: for itself.
    // The prefixes wp:, r: and w: are declared nowhere in this tree and must come from an ancestor
    // in the part. The size is written twice, in wp:extent here and in a:ext above, from the same
    // two strings.
    Element inline_ = Element("wp:inline")
                          .with_attr("distT", "0")
                          .with_attr("distB", "0")
                          .with_attr("distL", "0")
                          .with_attr("distR", "0")
                          .with_child(Element("wp:extent").with_attr("cx", cx).with_attr("cy", cy))
                          .with_child(Element("wp:docPr").with_attr("id", fmt::format("{}", n)).with_attr("name", name))
                          .with_child(Element("wp:cNvGraphicFramePr")
                                          .with_child(Element("a:graphicFrameLocks")
                                                          .with_attr("xmlns:a", main)
                                                          .with_attr("noChangeAspect", "1")))
                          .with_child(Element("a:graphic")
                                          .with_attr("xmlns:a", main)
                                          .with_child(Element("a:graphicData")
                                                          .with_attr("uri", picture)
                                                          .with_child(std::move(pic))));
    return Element("w:drawing").with_child(std::move(inline_));
}

}  // namespace

// A null element is accepted and ignored, which lets picture pass on whatever its lookups found.
void resize_drawing(float width, float height, Element* element) {
    if (!element) return;
    resize_side(*element, "cx", width);
    resize_side(*element, "cy", height);
}

// Gives the run that shows image `index`, or nothing when the index is out of range or the picture
// can be neither stored nor replaced by text. Kept markup is tried first; only without it is a
// media part needed.
std::optional<Element> Writer::picture(std::size_t index, std::optional<Element> properties) {
    if (index >= document->images.size()) return std::nullopt;
    const Image& image = document->images[index];
    auto [width, height] = package::image_extent(image);

    // This path returns before any media part, relationship or drawing id is made here: the kept
    // drawing goes on using those it already names.
    if (auto kept = package::parse_native(image.native, DocFormat::Docx, in_source)) {
        for (Element& frame : kept->elements_mut()) {
            resize_drawing(width, height, frame.child_mut("extent"));
            // The size stands in two places, the frame's extent and the picture's own
            // graphic/graphicData/pic/spPr/xfrm/ext, and both are set so that they agree. A
            // drawing that lacks the inner path has just its extent changed.
            Element* ext = first_child(
                first_child(first_child(first_child(first_child(frame.child_mut("graphic"), "graphicData"), "pic"),
                                        "spPr"),
                            "xfrm"),
                "ext");
            resize_drawing(width, height, ext);
        }
        std::vector<Element> content;
        content.push_back(std::move(*kept));
        return run_with(std::move(properties), std::move(content));
    }

    std::string rid;
    // An image placed again reuses the relationship made for its first placement, so its bytes are
    // stored once.
    if (auto known = image_rels.find(index); known != image_rels.end()) {
        rid = known->second;
    } else {
        std::string extension = safe_extension(image);
        const Bytes* data = &image.data;
        std::optional<Bytes> png;
        if (extension.empty()) {
            // A picture of unknown type goes in as PNG when it decodes; else
            // only its fallback text remains.
            png = to_png(image.data);
            if (!png) {
                // Text is tried before giving up, and it takes the run's properties with it, as
                // the picture would have done.
                if (image.native && !image.native->text.empty()) {
                    return text_run(image.native->text, std::move(properties), "t");
                }
                return std::nullopt;
            }
            extension = "png";
            data = &*png;
        }
        // The media folder is made beside the main part, and the relationship target is then cut
        // down to be relative to that folder: with "word/document.xml", a part "word/media/x.png"
        // gets the target "media/x.png". A main part at the package root leaves the folder empty,
        // and the name is used whole.
        std::string_view main = parts->main;
        auto slash = main.rfind('/');
        std::string folder = slash == std::string_view::npos ? std::string() : std::string(main.substr(0, slash));
        std::string name = package->unique_name(resolve_target(folder, "media/kavrin_image"), extension);
        std::string target =
            !folder.empty() && name.starts_with(folder + "/") ? name.substr(folder.size() + 1) : name;
        package->put(name, png ? std::move(*png) : *data);

        // A package part needs a content type, and here it comes from a Default entry for the
        // extension. Declared extensions are passed through extension_of, with a dot put in front,
        // so both sides are compared in the form that function gives.
        bool has_default = false;
        for (const Element& e : parts->content_types.elements()) {
            if (!e.is("Default")) continue;
            auto ext = e.attr("Extension");
            if (ext && package::extension_of(fmt::format(".{}", *ext)) == extension) has_default = true;
        }
        if (!has_default) {
            parts->content_types.push(Element("Default")
                                          .with_attr("Extension", extension)
                                          .with_attr("ContentType", package::media_type(extension)));
            parts->content_types_changed = true;
        }
        // The id is remembered only after the part and its content type are in place, so a later
        // placement can take it without repeating those steps.
        rid = current_rels().insert(rel::image, target, false);
        image_rels[index] = rid;
    }
    // Each new placement takes its own number, even when it shares a relationship with an earlier
    // one: it becomes the wp:docPr id and the "Picture n" name.
    std::uint32_t n = take_drawing_id();
    std::vector<Element> content;
    content.push_back(new_drawing(n, rid, emu_unsigned(width), emu_unsigned(height), parts->rels.strict));
    return run_with(std::move(properties), std::move(content));
}

}  // namespace kavrin_core::document::docx
