// The settings writer. The layout is fixed: root key, then one table per section in record
// order with a blank line before each, keys in field order, unset optional keys left out,
// arrays of two or more plain values one element per line.
#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/config/settings.h"
#include "core/toml_text.h"
#include "core/utf8.h"

namespace kavrin_core::config {

namespace {

// Collects the file's text in one string, in call order. A key belongs to the last header written
// before it, so the order of calls decides the meaning of the file. The methods that can refuse a
// value test it before they append, so a refused call adds nothing.
class Writer {
public:
    // The entries before it end with a line feed, so the leading one here makes the blank line.
    void table(std::string_view header) { out_ += fmt::format("\n[{}]\n", header); }
    void array_table(std::string_view header) { out_ += fmt::format("\n[[{}]]\n", header); }

    // A text that is not UTF-8 would make the whole file unreadable next time: refused.
    Result<void> text(std::string_view key, std::string_view value) {
        if (!utf8::valid(value))
            return fail(CoreError::config(fmt::format("invalid UTF-8 in the value of `{}`", key)));
        out_ += fmt::format("{} = {}\n", key, toml_text::quote(value));
        return {};
    }
    // An unset value writes no key, and loading then takes whatever the defaults document holds
    // for it.
    Result<void> optional_text(std::string_view key, const std::optional<std::string>& value) {
        if (value) return text(key, *value);
        return {};
    }
    void boolean(std::string_view key, bool value) { out_ += fmt::format("{} = {}\n", key, value); }

    // TOML integers are signed 64-bit: a larger value cannot be written.
    Result<void> integer(std::string_view key, uint64_t value) {
        // 9223372036854775807 still passes; one more is refused.
        if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return fail(CoreError::config(fmt::format("out-of-range value for `{}`: {} does not fit a TOML integer", key, value)));
        out_ += fmt::format("{} = {}\n", key, value);
        return {};
    }

    // The shortest text that reads back to the same 32-bit value.
    void f32(std::string_view key, float value) {
        std::string s;
        // A NaN compares false with every number, so its sign has to come from the sign bit.
        if (std::isnan(value)) s = std::signbit(value) ? "-nan" : "nan";
        else if (std::isinf(value)) s = value < 0 ? "-inf" : "inf";
        else {
            s = fmt::format("{}", value);
            // 1.0f formats as "1", which TOML would read as an integer, so it becomes "1.0". Texts
            // such as "0.2" or "1e+20" are floats already and stay as they are.
            if (s.find_first_of(".e") == std::string::npos) s += ".0";
        }
        out_ += fmt::format("{} = {}\n", key, s);
    }

    Result<void> text_list(std::string_view key, const std::vector<std::string>& values) {
        // The whole list is checked before the first byte is written, so a bad third element
        // leaves no half-written array.
        for (const auto& v : values)
            if (!utf8::valid(v)) return fail(CoreError::config(fmt::format("invalid UTF-8 in the value of `{}`", key)));
        // This branch serves both zero and one element; values[0] is touched only when it exists.
        if (values.size() < 2) {
            out_ += fmt::format("{} = [{}]\n", key, values.empty() ? "" : toml_text::quote(values[0]));
            return {};
        }
        out_ += fmt::format("{} = [\n", key);
        // The comma after the last element is allowed in a TOML array, so no element needs special
        // treatment.
        for (const auto& v : values) out_ += fmt::format("    {},\n", toml_text::quote(v));
        out_ += "]\n";
        return {};
    }
    void empty_array(std::string_view key) { out_ += fmt::format("{} = []\n", key); }

    // Moves the text out, so this must be the last call on a writer.
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

}  // namespace

// The first refused value ends the function with its error and no text. save_to asks for this text
// before it touches the file, so a refused record leaves the saved file alone.
Result<std::string> Settings::to_toml() const {
    Writer w;
    // Must come before the first header, or the key would belong to that table.
    KV_CHECK(w.text("ui_language", ui_language));

    w.table("ocr");
    KV_CHECK(w.text_list("languages", ocr.languages));
    KV_CHECK(w.text("variant", ocr.variant));
    KV_CHECK(w.integer("dpi", ocr.dpi));

    w.table("models");
    KV_CHECK(w.optional_text("catalog_url", models.catalog_url));
    // With no sources the loop below writes no header at all; the explicit empty array keeps the
    // key in the file, so an emptied list is not the same as an absent one.
    if (models.sources.empty()) w.empty_array("sources");
    KV_CHECK(w.text("pdfium_release_url", models.pdfium_release_url));
    KV_CHECK(w.text("pdfium_sha256", models.pdfium_sha256));
    // Last in the section: a key of models written after a [[models.sources]] header would belong
    // to that source.
    for (const ModelSource& source : models.sources) {
        w.array_table("models.sources");
        KV_CHECK(w.text("name", source.name));
        KV_CHECK(w.text("variant", source.variant));
        KV_CHECK(w.text("url_template", source.url_template));
    }

    w.table("ai");
    KV_CHECK(w.text("provider", ai.provider));
    KV_CHECK(w.text("base_url", ai.base_url));
    KV_CHECK(w.text("model", ai.model));
    KV_CHECK(w.integer("max_tokens", ai.max_tokens));
    w.f32("temperature", ai.temperature);
    KV_CHECK(w.text("local_base_url", ai.local_base_url));
    KV_CHECK(w.text("local_model", ai.local_model));

    w.table("translate");
    KV_CHECK(w.text("base_url", translate.base_url));
    KV_CHECK(w.text("translate_path", translate.translate_path));
    KV_CHECK(w.text("default_source", translate.default_source));
    KV_CHECK(w.text("default_target", translate.default_target));
    KV_CHECK(w.text("result_case", translate.result_case));
    KV_CHECK(w.integer("chunk_chars", translate.chunk_chars));
    KV_CHECK(w.integer("parallel_requests", translate.parallel_requests));
    KV_CHECK(w.integer("timeout_secs", translate.timeout_secs));

    w.table("account");
    KV_CHECK(w.text("api_base_url", account.api_base_url));
    KV_CHECK(w.text("login_page", account.login_page));
    KV_CHECK(w.text("manage_page", account.manage_page));
    KV_CHECK(w.integer("login_timeout_secs", account.login_timeout_secs));
    KV_CHECK(w.integer("timeout_secs", account.timeout_secs));

    w.table("tools");
    KV_CHECK(w.optional_text("soffice_path", tools.soffice_path));
    KV_CHECK(w.optional_text("djvu_dir", tools.djvu_dir));
    KV_CHECK(w.text("libreoffice_download", tools.libreoffice_download));
    KV_CHECK(w.text("djvulibre_download", tools.djvulibre_download));

    w.table("updates");
    KV_CHECK(w.text("manifest_url", updates.manifest_url));
    KV_CHECK(w.text("download_page", updates.download_page));
    KV_CHECK(w.integer("check_interval_hours", updates.check_interval_hours));

    w.table("spelling");
    w.boolean("enabled", spelling.enabled);
    KV_CHECK(w.optional_text("language", spelling.language));
    return w.take();
}

}  // namespace kavrin_core::config
