/*
 * Turns a parsed TOML tree into the settings record, or into one error that says where the fault
 * lies. A Reader pairs a table with its dotted path; its getters look a key up, check the kind of
 * the value and build the error text from that path. Each section has a function that fills its
 * record through such a Reader, and the entry point at the end opens the sections one after
 * another. The first failure ends the reading, so a partly filled record is not returned.
 */
#include "core/config/read.h"

#include <fmt/format.h>

#include <limits>
#include <string>

namespace kavrin_core::config {

namespace {

// The root has an empty path, so its keys come out as ocr and not .ocr.
std::string join(std::string_view table_path, std::string_view key) {
    return table_path.empty() ? std::string(key) : fmt::format("{}.{}", table_path, key);
}

// Escapes quotes, backslashes and control bytes, so a value with line feeds stays on one line of
// the error text.
std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{{{:x}}}", static_cast<int>(c));
                else out += c;
        }
    }
    return out + "\"";
}

std::string float_text(double v) {
    std::string s = fmt::format("{}", v);
    // A whole number prints without a point: 3.0 comes as 3 and gets its .0 back, which keeps it
    // apart from an integer in the message.
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";  // "n": inf and nan
    return s;
}

// How a value the reader did not expect is named in the error text.
std::string unexpected(const toml::node& n) {
    if (auto* s = n.as_string()) return "string " + debug_quoted(s->get());
    if (auto* i = n.as_integer()) return fmt::format("integer `{}`", i->get());
    if (auto* f = n.as_floating_point()) return fmt::format("floating point `{}`", float_text(f->get()));
    if (auto* b = n.as_boolean()) return fmt::format("boolean `{}`", b->get());
    if (n.is_table()) return "map";
    if (n.is_array()) return "sequence";
    return "datetime";
}

// The path goes on a line of its own, left out for the root table.
CoreError with_path(std::string message, std::string_view path) {
    if (path.empty()) return CoreError::config(std::move(message));
    return CoreError::config(fmt::format("{}\nin `{}`", message, path));
}

CoreError type_error(const toml::node& n, std::string_view expected, std::string_view path) {
    return with_path(fmt::format("invalid type: {}, expected {}", unexpected(n), expected), path);
}

// One table being read, with its dotted path for error texts.
class Reader {
public:
    Reader(const toml::table& table, std::string path) : table_(table), path_(std::move(path)) {}

    Result<const toml::node*> required(std::string_view key) const {
        const toml::node* n = table_.get(key);
        // The path given is that of the table, since the message already names the key: without
        // dpi the text says missing field dpi, then in ocr.
        if (!n) return fail(with_path(fmt::format("missing field `{}`", key), path_));
        return n;
    }

    Result<std::string> text(std::string_view key) const {
        const toml::node* n = KV_TRY(required(key));
        return as_text(*n, join(path_, key));
    }

    Result<std::optional<std::string>> optional_text(std::string_view key) const {
        const toml::node* n = table_.get(key);
        // Absence is no error, but a present key of the wrong kind is, and an empty string counts
        // as set.
        if (!n) return std::optional<std::string>{};
        return std::optional<std::string>(KV_TRY(as_text(*n, join(path_, key))));
    }

    // Takes TOML integers alone: 300.0 for dpi is a type error. The range comes from U, while
    // type_name is just wording for the error.
    template <class U>
    Result<U> unsigned_int(std::string_view key, std::string_view type_name) const {
        const toml::node* n = KV_TRY(required(key));
        const auto* i = n->as_integer();
        if (!i) return fail(type_error(*n, type_name, join(path_, key)));
        const int64_t v = i->get();
        // The sign needs its own test: cast to 64 bits, -1 becomes the largest value and would
        // pass when U is that wide. For a 32-bit U, 4294967295 is the last value accepted.
        if (v < 0 || static_cast<uint64_t>(v) > std::numeric_limits<U>::max())
            return fail(with_path(fmt::format("invalid value: integer `{}`, expected {}", v, type_name), join(path_, key)));
        return static_cast<U>(v);
    }

    Result<float> f32(std::string_view key) const {
        const toml::node* n = KV_TRY(required(key));
        if (const auto* f = n->as_floating_point()) return static_cast<float>(f->get());
        // Lets the file say temperature = 1 without a decimal point.
        if (const auto* i = n->as_integer()) return static_cast<float>(i->get());
        return fail(type_error(*n, "f32", join(path_, key)));
    }

    Result<bool> boolean(std::string_view key) const {
        const toml::node* n = KV_TRY(required(key));
        if (const auto* b = n->as_boolean()) return b->get();
        return fail(type_error(*n, "a boolean", join(path_, key)));
    }

    Result<const toml::array*> array(std::string_view key) const {
        const toml::node* n = KV_TRY(required(key));
        if (const auto* a = n->as_array()) return a;
        return fail(type_error(*n, "a sequence", join(path_, key)));
    }

    Result<std::vector<std::string>> text_list(std::string_view key) const {
        const toml::array* a = KV_TRY(array(key));
        std::vector<std::string> out;
        out.reserve(a->size());
        // A bad item is reported under the path of the list, without its index.
        for (const toml::node& item : *a) out.push_back(KV_TRY(as_text(item, join(path_, key))));
        return out;
    }

    // A section: a table read as the record named `struct_name`.
    Result<Reader> section(std::string_view key, std::string_view struct_name) const {
        const toml::node* n = KV_TRY(required(key));
        return as_record(*n, struct_name, join(path_, key));
    }

    // Works on a node already in hand, which suits array items, as they have no key to look up.
    // With ocr = 5 the error says expected struct OcrSettings.
    static Result<Reader> as_record(const toml::node& n, std::string_view struct_name, std::string path) {
        const auto* t = n.as_table();
        if (!t) return fail(type_error(n, fmt::format("struct {}", struct_name), path));
        return Reader(*t, std::move(path));
    }

    const std::string& path() const { return path_; }

private:
    static Result<std::string> as_text(const toml::node& n, const std::string& path) {
        if (const auto* s = n.as_string()) return s->get();
        return fail(type_error(n, "a string", path));
    }

    // Held by reference, and some getters return pointers into it, so the TOML tree must outlive
    // the Reader and those pointers.
    const toml::table& table_;
    std::string path_;
};

Result<OcrSettings> read_ocr(const Reader& r) {
    OcrSettings s;
    s.languages = KV_TRY(r.text_list("languages"));
    s.variant = KV_TRY(r.text("variant"));
    s.dpi = KV_TRY(r.unsigned_int<uint32_t>("dpi", "u32"));
    return s;
}

Result<ModelSettings> read_models(const Reader& r) {
    ModelSettings s;
    // The built-in defaults leave this key out, as they do soffice_path, djvu_dir and the spelling
    // language, so these are read as optional.
    s.catalog_url = KV_TRY(r.optional_text("catalog_url"));
    const toml::array* sources = KV_TRY(r.array("sources"));
    const std::string sources_path = join(r.path(), "sources");
    // An empty list passes. A merge replaces arrays whole, so an entry from the user's file gets
    // no missing key from the defaults and must carry all three itself.
    for (const toml::node& item : *sources) {
        Reader entry = KV_TRY(Reader::as_record(item, "ModelSource", sources_path));
        ModelSource source;
        source.name = KV_TRY(entry.text("name"));
        source.variant = KV_TRY(entry.text("variant"));
        source.url_template = KV_TRY(entry.text("url_template"));
        s.sources.push_back(std::move(source));
    }
    s.pdfium_release_url = KV_TRY(r.text("pdfium_release_url"));
    s.pdfium_sha256 = KV_TRY(r.text("pdfium_sha256"));
    return s;
}

Result<AiSettings> read_ai(const Reader& r) {
    AiSettings s;
    s.provider = KV_TRY(r.text("provider"));
    s.base_url = KV_TRY(r.text("base_url"));
    s.model = KV_TRY(r.text("model"));
    s.max_tokens = KV_TRY(r.unsigned_int<uint32_t>("max_tokens", "u32"));
    s.temperature = KV_TRY(r.f32("temperature"));
    s.local_base_url = KV_TRY(r.text("local_base_url"));
    s.local_model = KV_TRY(r.text("local_model"));
    return s;
}

Result<TranslateSettings> read_translate(const Reader& r) {
    TranslateSettings s;
    s.base_url = KV_TRY(r.text("base_url"));
    s.translate_path = KV_TRY(r.text("translate_path"));
    s.default_source = KV_TRY(r.text("default_source"));
    s.default_target = KV_TRY(r.text("default_target"));
    s.result_case = KV_TRY(r.text("result_case"));
    s.chunk_chars = KV_TRY(r.unsigned_int<uint64_t>("chunk_chars", "usize"));
    s.parallel_requests = KV_TRY(r.unsigned_int<uint64_t>("parallel_requests", "usize"));
    s.timeout_secs = KV_TRY(r.unsigned_int<uint64_t>("timeout_secs", "u64"));
    return s;
}

Result<AccountSettings> read_account(const Reader& r) {
    AccountSettings s;
    s.api_base_url = KV_TRY(r.text("api_base_url"));
    s.login_page = KV_TRY(r.text("login_page"));
    s.manage_page = KV_TRY(r.text("manage_page"));
    s.login_timeout_secs = KV_TRY(r.unsigned_int<uint64_t>("login_timeout_secs", "u64"));
    s.timeout_secs = KV_TRY(r.unsigned_int<uint64_t>("timeout_secs", "u64"));
    return s;
}

Result<ToolSettings> read_tools(const Reader& r) {
    ToolSettings s;
    s.soffice_path = KV_TRY(r.optional_text("soffice_path"));
    s.djvu_dir = KV_TRY(r.optional_text("djvu_dir"));
    s.libreoffice_download = KV_TRY(r.text("libreoffice_download"));
    s.djvulibre_download = KV_TRY(r.text("djvulibre_download"));
    return s;
}

Result<UpdateSettings> read_updates(const Reader& r) {
    UpdateSettings s;
    s.manifest_url = KV_TRY(r.text("manifest_url"));
    s.download_page = KV_TRY(r.text("download_page"));
    s.check_interval_hours = KV_TRY(r.unsigned_int<uint64_t>("check_interval_hours", "u64"));
    return s;
}

Result<SpellingSettings> read_spelling(const Reader& r) {
    SpellingSettings s;
    s.enabled = KV_TRY(r.boolean("enabled"));
    s.language = KV_TRY(r.optional_text("language"));
    return s;
}

}  // namespace

Result<Settings> read_settings(const toml::table& root) {
    Reader r(root, "");
    Settings s;
    s.ui_language = KV_TRY(r.text("ui_language"));
    // The order of the sections decides which of several mistakes is reported.
    s.ocr = KV_TRY(read_ocr(KV_TRY(r.section("ocr", "OcrSettings"))));
    s.models = KV_TRY(read_models(KV_TRY(r.section("models", "ModelSettings"))));
    s.ai = KV_TRY(read_ai(KV_TRY(r.section("ai", "AiSettings"))));
    s.translate = KV_TRY(read_translate(KV_TRY(r.section("translate", "TranslateSettings"))));
    s.account = KV_TRY(read_account(KV_TRY(r.section("account", "AccountSettings"))));
    s.tools = KV_TRY(read_tools(KV_TRY(r.section("tools", "ToolSettings"))));
    s.updates = KV_TRY(read_updates(KV_TRY(r.section("updates", "UpdateSettings"))));
    s.spelling = KV_TRY(read_spelling(KV_TRY(r.section("spelling", "SpellingSettings"))));
    return s;
}

}  // namespace kavrin_core::config

