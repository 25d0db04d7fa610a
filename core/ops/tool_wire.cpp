/*
 * Encodes a tool's outcome as bytes and decodes it again, so that a result or a typed error can
 * pass between processes. Writer and Reader handle single fields; encode_outcome and
 * decode_outcome put "ok" or "error" in front and leave the details of an error to encode_error
 * and decode_error. Fields carry no names, so both sides must list them in the same order. One
 * written path a.pdf gives "2:ok1:15:a.pdf": the kind, the count 1, then the path.
 */
#include "core/ops/tool_wire.h"

#include <charconv>
#include <cstdint>

#include <fmt/format.h>

namespace kavrin_core::ops {

namespace {

// Each field is "<length>:<bytes>", so any byte may appear in a text or a path.
class Writer {
public:
    Writer& add(std::string_view field) {
        out_ += fmt::format("{}:", field.size());
        out_.append(field);
        return *this;
    }
    // A number is a field of decimal text, so 12 is written as "2:12".
    Writer& add(std::uint64_t number) { return add(fmt::format("{}", number)); }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Reader {
public:
    // Only a view is kept: the bytes must outlive the reader.
    explicit Reader(std::string_view in) : in_(in) {}
    std::optional<std::string> text() {
        // Reading always starts at a field's length, so the first colon ends that length even when
        // the field's own bytes contain colons.
        const std::size_t colon = in_.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        std::size_t size = 0;
        const auto [end, ec] = std::from_chars(in_.data(), in_.data() + colon, size);
        // The size is compared with what is left after the colon rather than added to a position,
        // so a huge length cannot overflow. "5:abc" is refused because only 3 bytes remain.
        if (ec != std::errc() || end != in_.data() + colon || size > in_.size() - colon - 1) return std::nullopt;
        std::string field(in_.substr(colon + 1, size));
        in_.remove_prefix(colon + 1 + size);
        return field;
    }
    std::optional<std::uint64_t> number() {
        auto field = text();
        if (!field) return std::nullopt;
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(field->data(), field->data() + field->size(), value);
        if (ec != std::errc() || end != field->data() + field->size()) return std::nullopt;
        return value;
    }
    bool done() const { return in_.empty(); }

private:
    std::string_view in_;
};

void encode_error(Writer& w, const CoreError& error) {
    if (const auto* pdf = error.get_if<error::Pdf>()) {
        w.add("pdf").add(pdf->text).add(static_cast<std::uint64_t>(pdf->fault)).add(pdf->file.string());
        w.add(pdf->page).add(pdf->count).add(pdf->item);
    } else if (const auto* io = error.get_if<error::Io>()) {
        const std::error_code& code = io->source.code;
        // Only system codes cross as numbers, since the decoder rebuilds them with
        // system_category. A code of another category is sent as its message text.
        const bool system = code && code.category() == std::system_category();
        w.add("io").add(io->path.string()).add(system ? 1 : 0).add(system ? static_cast<std::uint64_t>(code.value()) : 0);
        w.add(system || !code ? io->source.text : code.message());
    } else if (error.is<error::Cancelled>()) {
        w.add("cancelled");
    } else if (const auto* config = error.get_if<error::Config>()) {
        w.add("config").add(config->text);
    } else if (const auto* conversion = error.get_if<error::Conversion>()) {
        w.add("conversion").add(conversion->text).add(conversion->too_large ? 1 : 0);
    } else {
        // Kinds without a branch above keep only their displayed text and come back as a plain
        // "other" error.
        w.add("other").add(error.display());
    }
}

std::optional<CoreError> decode_error(Reader& r) {
    const auto kind = r.text();
    if (!kind) return std::nullopt;
    if (*kind == "pdf") {
        auto text = r.text();
        auto fault = r.number();
        auto file = r.text();
        auto page = r.number();
        auto count = r.number();
        auto item = r.text();
        if (!text || !fault || !file || !page || !count || !item) return std::nullopt;
        // Checked before the cast, so that an unknown number does not become a fault. A fault
        // added after OrderNotPermutation would be refused here until this bound is moved.
        if (*fault > static_cast<std::uint64_t>(error::PdfFault::OrderNotPermutation)) return std::nullopt;
        return CoreError(error::Pdf{std::move(*text), static_cast<error::PdfFault>(*fault), *file, *page, *count,
                                    std::move(*item)});
    }
    if (*kind == "io") {
        auto path = r.text();
        auto system = r.number();
        auto value = r.number();
        auto text = r.text();
        if (!path || !system || !value || !text) return std::nullopt;
        // The text field is read to keep the order but not used here; the code supplies the
        // message.
        if (*system) return CoreError::io(*path, std::error_code(static_cast<int>(*value), std::system_category()));
        return CoreError::io(*path, *text);
    }
    if (*kind == "cancelled") return CoreError::cancelled();
    if (*kind == "config") {
        auto text = r.text();
        if (!text) return std::nullopt;
        return CoreError::config(std::move(*text));
    }
    if (*kind == "conversion") {
        auto text = r.text();
        auto too_large = r.number();
        if (!text || !too_large) return std::nullopt;
        return *too_large ? CoreError::document_too_large(std::move(*text)) : CoreError::conversion(std::move(*text));
    }
    if (*kind == "other") {
        auto text = r.text();
        if (!text) return std::nullopt;
        return CoreError::other(std::move(*text));
    }
    return std::nullopt;
}

}  // namespace

std::string encode_outcome(const ToolOutcome& outcome) {
    Writer w;
    if (outcome) {
        w.add("ok").add(outcome->size());
        for (const std::filesystem::path& path : *outcome) w.add(path.string());
    } else {
        w.add("error");
        encode_error(w, outcome.error());
    }
    return w.take();
}

// The result has two layers: nullopt means the bytes could not be read, while a ToolOutcome
// holding an error is a failure the tool itself reported.
std::optional<ToolOutcome> decode_outcome(std::string_view bytes) {
    Reader r(bytes);
    const auto kind = r.text();
    if (!kind) return std::nullopt;
    if (*kind == "ok") {
        const auto count = r.number();
        if (!count) return std::nullopt;
        std::vector<std::filesystem::path> paths;
        // The count is not used to reserve memory; one that is too large ends at the first missing
        // field.
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto path = r.text();
            if (!path) return std::nullopt;
            paths.emplace_back(std::move(*path));
        }
        // Leftover bytes mean the count and the fields disagree, so the whole outcome is refused.
        if (!r.done()) return std::nullopt;
        return ToolOutcome(std::move(paths));
    }
    if (*kind != "error") return std::nullopt;
    auto error = decode_error(r);
    if (!error || !r.done()) return std::nullopt;
    return ToolOutcome(std::unexpected(std::move(*error)));
}

}  // namespace kavrin_core::ops
