#include "core/error.h"

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

#include "core/utf8.h"

namespace kavrin_core::error {

namespace {

// A path as the user reads it: ill-formed UTF-8 shows as U+FFFD.
std::string lossy_path(const std::filesystem::path& path) { return utf8::lossy(path.native()); }

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

std::string service_words(std::string_view said) {
    std::string out;
    std::size_t chars = 0;
    bool space = false;
    for (std::size_t pos = 0; pos < said.size();) {
        const utf8::Decoded d = utf8::decode(said, pos);
        const std::size_t length = d.len ? d.len : 1;
        const std::string_view piece = said.substr(pos, length);
        pos += length;
        const bool blank = length == 1 && (piece[0] == ' ' || piece[0] == '\n' || piece[0] == '\r' || piece[0] == '\t' ||
                                           piece[0] == '\f' || piece[0] == '\v');
        if (blank) {
            space = !out.empty();
            continue;
        }
        if (chars + (space ? 1 : 0) >= kServiceWords) {
            out += "…";
            return out;
        }
        if (space) {
            out += ' ';
            ++chars;
            space = false;
        }
        if (d.valid) out.append(piece);
        else out += "\uFFFD";
        ++chars;
    }
    return out;
}

std::string IoSource::display() const {
    if (!code) return text;
    if (code.category() == std::system_category() || code.category() == std::generic_category())
        return fmt::format("{} (os error {})", code.message(), code.value());
    return code.message();
}

CoreError CoreError::io(const std::filesystem::path& path, std::error_code source) {
    return Io{path, IoSource{source, {}}};
}

CoreError CoreError::io(const std::filesystem::path& path, std::string_view source_text) {
    return Io{path, IoSource{{}, std::string(source_text)}};
}

CoreError CoreError::io_errno(const std::filesystem::path& path, int errnum) {
    return io(path, std::error_code(errnum, std::system_category()));
}

std::string CoreError::display() const {
    struct Visitor {
        std::string operator()(const Io& e) const {
            return fmt::format("io error at {}: {}", lossy_path(e.path), e.source.display());
        }
        std::string operator()(const Pdf& e) const { return "pdf error: " + e.text; }
        std::string operator()(const Ocr& e) const { return "ocr error: " + e.text; }
        std::string operator()(const ModelNotInstalled& e) const {
            return fmt::format("model {} is not installed", e.code);
        }
        std::string operator()(const Conversion& e) const { return "conversion error: " + e.text; }
        std::string operator()(const ToolUnavailable& e) const {
            return fmt::format("external tool {} is not available: {}", e.tool, e.detail);
        }
        std::string operator()(const Network& e) const { return "network error: " + e.text; }
        std::string operator()(const AiProvider& e) const { return "ai provider error: " + e.text; }
        std::string operator()(const Unauthenticated& e) const { return e.text; }
        std::string operator()(const Other& e) const { return e.text; }
        std::string operator()(const Config& e) const { return "configuration error: " + e.text; }
        std::string operator()(const Cancelled&) const { return "operation cancelled"; }
    };
    return std::visit(Visitor{}, kind_);
}

std::string CoreError::debug() const {
    struct Visitor {
        std::string operator()(const Io& e) const {
            return fmt::format("Io {{ path: {}, source: {} }}", debug_quoted(lossy_path(e.path)),
                               debug_quoted(e.source.display()));
        }
        std::string operator()(const Pdf& e) const { return "Pdf(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Ocr& e) const { return "Ocr(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const ModelNotInstalled& e) const {
            return "ModelNotInstalled(" + debug_quoted(e.code) + ")";
        }
        std::string operator()(const Conversion& e) const { return "Conversion(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const ToolUnavailable& e) const {
            return fmt::format("ToolUnavailable {{ tool: {}, detail: {} }}", debug_quoted(e.tool), debug_quoted(e.detail));
        }
        std::string operator()(const Network& e) const { return "Network(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const AiProvider& e) const { return "AiProvider(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Unauthenticated& e) const {
            return "Unauthenticated(" + debug_quoted(e.text) + ")";
        }
        std::string operator()(const Other& e) const { return "Other(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Config& e) const { return "Config(" + debug_quoted(e.text) + ")"; }
        std::string operator()(const Cancelled&) const { return "Cancelled"; }
    };
    return std::visit(Visitor{}, kind_);
}

}  // namespace kavrin_core::error
