/*
 * Works out picture types and page sizes, joins text runs, and carries preserved XML and range
 * marks. A picture's extension comes from its format text or, failing that, from its leading
 * bytes, and is filtered before it may name a part. Marks are collected in `Markers` in the order
 * they are met, then written around empty runs that stand for stretches of text.
 */
#include "core/document/package/media.h"

#include <cstring>
#include <span>
#include <string>

#include "core/document/picture.h"

namespace kavrin_core::document::package {

namespace {

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Only A to Z change, whatever the locale: 'P' (80) becomes 'p' (112), and the bytes of
        // UTF-8 sequences stay as they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

bool starts(const Bytes& b, std::string_view sig, std::size_t at = 0) {
    // The length is checked first, so short data is never read past its end.
    return b.size() >= at + sig.size() && std::memcmp(b.data() + at, sig.data(), sig.size()) == 0;
}

// The extension a picture's leading bytes suggest, tried in this order.
std::string_view sniff_extension(const Bytes& b) {
    using namespace std::string_view_literals;
    if (starts(b, "\x89PNG\r\n\x1A\n"sv)) return "png";
    if (starts(b, "\xFF\xD8\xFF"sv)) return "jpg";
    if (starts(b, "GIF89a") || starts(b, "GIF87a")) return "gif";
    // RIFF is a container that other formats such as WAV share, so the form type at byte 8 has to
    // match as well.
    if (starts(b, "RIFF") && starts(b, "WEBP", 8)) return "webp";
    // The `sv` suffix keeps the zero bytes: without it "MM\x00\x2A" would shrink to "MM".
    if (starts(b, "MM\x00\x2A"sv) || starts(b, "II\x2A\x00"sv)) return "tiff";
    if (starts(b, "DDS ")) return "dds";
    if (starts(b, "BM")) return "bmp";
    if (starts(b, "\x00\x00\x01\x00"sv)) return "ico";
    if (starts(b, "#?RADIANCE")) return "hdr";
    if (starts(b, "\x00\x00"sv) && starts(b, "ftypavif", 4)) return "avif";
    if (starts(b, "\x76\x2F\x31\x01"sv)) return "exr";
    if (starts(b, "qoif")) return "qoi";
    // P1 to P7 are the Netpbm family, all given the one extension.
    if (b.size() >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '7') return "pbm";
    if (starts(b, "farbfeld")) return "ff";
    return "";
}

}  // namespace

std::string_view media_type(std::string_view extension) {
    std::string e = ascii_lower(extension);
    if (e == "png") return "image/png";
    if (e == "jpg" || e == "jpeg") return "image/jpeg";
    if (e == "gif") return "image/gif";
    if (e == "bmp") return "image/bmp";
    if (e == "tif" || e == "tiff") return "image/tiff";
    if (e == "svg") return "image/svg+xml";
    if (e == "emf") return "image/x-emf";
    if (e == "wmf") return "image/x-wmf";
    return "application/octet-stream";
}

std::string extension_of(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    // "a.tar.GZ" gives "gz", and a name ending in a dot gives an empty text.
    return ascii_lower(name.substr(dot + 1));
}

std::pair<float, float> image_extent(const Image& image) {
    // A NaN fails both comparisons and counts as no size.
    if (image.width > 0.0f && image.height > 0.0f) return {image.width, image.height};
    if (auto size = picture_size(std::span<const std::uint8_t>(image.data))) {
        // A pixel at 96 per inch is 72/96 = 0.75 points, so 192 pixels make 144 points.
        return {static_cast<float>(size->width) * 0.75f, static_cast<float>(size->height) * 0.75f};
    }
    return {144.0f, 144.0f};
}

std::string image_extension(const Image& image) {
    if (!image.format.empty()) return ascii_lower(image.format);
    return std::string(sniff_extension(image.data));
}

std::string safe_extension(const Image& image) {
    std::string e = image_extension(image);
    if (e.empty() || e.size() > 8) return {};
    for (char c : e) {
        // "jpeg" passes, while "svg+xml" fails on the plus sign and gives an empty result.
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return {};
    }
    return e;
}

// Runs before `kept` are final, and each later run either adds its text to the last of them or
// moves into the next slot. Of three runs where the first two match, the second joins the first,
// the third moves to slot 1, and the tail is erased.
std::vector<Run> merge_runs(std::vector<Run> runs) {
    auto plain = [](const Run& r) { return !r.image && !r.note && !r.comment && !r.native && !r.field; };
    // In place: a paragraph of millions of runs is not held twice.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        Run& run = runs[i];
        if (kept > 0) {
            Run& last = runs[kept - 1];
            if (plain(last) && plain(run) && last.style == run.style && last.properties == run.properties &&
                last.change == run.change) {
                last.text += run.text;
                continue;
            }
        }
        // A run already in its place is left alone, which avoids moving it onto itself.
        if (kept != i) runs[kept] = std::move(run);
        ++kept;
    }
    runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(kept), runs.end());
    if (runs.capacity() > 2 * runs.size()) runs.shrink_to_fit();
    return runs;
}

Native structural(DocFormat format, const xml::Element& element) { return Native{element.to_xml(), {}, format}; }

std::optional<xml::Element> parse_native(const std::optional<Native>& native, DocFormat format, bool allowed) {
    if (!allowed || !native || native->format != format) return std::nullopt;
    auto tree = xml::parse(native->markup);
    if (!tree) return std::nullopt;
    return std::move(*tree);
}

void Markers::push(xml::Element element, bool after_text) {
    (after_text ? after : before).push_back(std::move(element));
}

void Markers::push_at(xml::Element element, std::size_t offset) {
    if (offset == 0) before.push_back(std::move(element));
    else inside.emplace_back(offset, std::move(element));
}

// Inside marks are not sorted here, so those short of `length` must have been pushed in ascending
// offset order. With length 5 and marks at 2, 2 and 5, the output is a run of 2 characters, two
// marks, an empty run for the rest, and the last mark.
void Markers::write_into(xml::Element& target, std::string_view run_name, std::size_t length) const {
    for (const auto& e : before) target.push(e);
    std::size_t at = 0;
    bool rest = false;
    for (const auto& [offset, e] : inside) {
        if (offset >= length) {
            rest = true;
            continue;
        }
        if (offset > at) target.push(xml::Element(run_name).with_attr(kPlaceholderChars, std::to_string(offset - at)));
        at = offset;
        target.push(e);
    }
    // With no mark left to place, the closing run is left out.
    if (after.empty() && !rest) return;
    target.push(xml::Element(run_name));
    for (const auto& [offset, e] : inside)
        if (offset == length) target.push(e);
    for (const auto& e : after) target.push(e);
    for (const auto& [offset, e] : inside)
        if (offset > length) target.push(e);
}

}  // namespace kavrin_core::document::package
