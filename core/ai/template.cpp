// Template files over toml++, with the schema checks of our own.
#include "core/ai/template.h"

#include <fmt/format.h>
#include <toml++/toml.h>

#include "core/config/merge.h"
#include "core/text_file.h"

namespace kavrin_core::ai {

namespace {

using Error = std::unexpected<std::string>;

// The words used for a value's type in wrong_type messages.
std::string_view type_name(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::string: return "string";
        case toml::node_type::integer: return "integer";
        case toml::node_type::floating_point: return "float";
        case toml::node_type::boolean: return "boolean";
        case toml::node_type::array: return "array";
        case toml::node_type::table: return "table";
        case toml::node_type::date: return "date";
        case toml::node_type::time: return "time";
        case toml::node_type::date_time: return "date-time";
        default: return "nothing";
    }
}

std::string at(const toml::node& node) {
    const auto& begin = node.source().begin;
    if (begin.line == 0) return {};
    return fmt::format(" at line {}, column {}", begin.line, begin.column);
}

Error wrong_type(const toml::node& node, std::string_view expected, std::string_view key) {
    return Error(fmt::format("invalid type: {}, expected {} for key `{}`{}", type_name(node), expected, key, at(node)));
}

// An absent field has no node and so no position; where, which brings its own leading space, names
// the enclosing table instead.
Error missing(std::string_view name, std::string_view where) {
    return Error(fmt::format("missing field `{}`{}", name, where));
}

// "fields[2]" and "key" give "fields[2].key"; an empty prefix leaves the bare name.
std::string path_of(std::string_view prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : fmt::format("{}.{}", prefix, name);
}

// A required string; `prefix` names the table for messages ("" at the top).
std::expected<std::string, std::string> required_string(const toml::table& table, std::string_view name,
                                                       std::string_view prefix) {
    const toml::node* node = table.get(name);
    if (!node) return missing(name, prefix.empty() ? "" : fmt::format(" in `{}`", prefix));
    if (!node->is_string()) return wrong_type(*node, "a string", path_of(prefix, name));
    return node->as_string()->get();
}

// Reads one entry of the fields array and stops at its first problem. Keys it does not look up are
// ignored.
std::expected<TemplateField, std::string> read_field(const toml::node& node, std::string_view path) {
    const toml::table* table = node.as_table();
    if (!table) return wrong_type(node, "struct TemplateField", path);
    TemplateField field;
    auto key = required_string(*table, "key", path);
    if (!key) return Error(std::move(key.error()));
    auto label = required_string(*table, "label", path);
    if (!label) return Error(std::move(label.error()));
    field.key = std::move(*key);
    field.label = std::move(*label);

    const toml::node* multiline = table->get("multiline");
    // Required in the file even though the record has a default of false.
    if (!multiline) return missing("multiline", fmt::format(" in `{}`", path));
    if (!multiline->is_boolean()) return wrong_type(*multiline, "a boolean", path_of(path, "multiline"));
    field.multiline = multiline->as_boolean()->get();

    // Without a default the member stays empty, and render then needs a value from its caller if a
    // text uses this key.
    if (const toml::node* def = table->get("default")) {
        if (!def->is_string()) return wrong_type(*def, "a string", path_of(path, "default"));
        field.default_value = def->as_string()->get();
    }
    // A missing list and an empty one give the same result: no options.
    if (const toml::node* options = table->get("options")) {
        const toml::array* list = options->as_array();
        if (!list) return wrong_type(*options, "a sequence", path_of(path, "options"));
        for (size_t i = 0; i < list->size(); ++i) {
            const toml::node& option = *list->get(i);
            if (!option.is_string())
                return wrong_type(option, "a string", fmt::format("{}.options[{}]", path, i));
            field.options.push_back(option.as_string()->get());
        }
    }
    return field;
}

// Checks the parsed table against the schema and returns the first problem found, so the order of
// the reads decides which of several errors is reported.
std::expected<PromptTemplate, std::string> read_template(const toml::table& root) {
    PromptTemplate out;
    for (auto [name, target] : {std::pair{"id", &out.id}, {"title", &out.title}, {"system", &out.system},
                                {"user", &out.user}}) {
        auto text = required_string(root, name, "");
        if (!text) return Error(std::move(text.error()));
        *target = std::move(*text);
    }
    if (const toml::node* limit = root.get("max_document_chars")) {
        // Null for every other type, floats included: 100.0 is refused rather than rounded.
        const auto* integer = limit->as_integer();
        if (!integer) return wrong_type(*limit, "a non-negative integer", "max_document_chars");
        // Must come before the cast to an unsigned type, where -1 would turn into an enormous
        // limit. Zero is accepted and is not the same as no limit.
        if (integer->get() < 0)
            return Error(fmt::format("invalid value: integer `{}`, expected a non-negative integer for key "
                                     "`max_document_chars`{}",
                                     integer->get(), at(*limit)));
        out.max_document_chars = static_cast<std::size_t>(integer->get());
    }
    // Optional: a template without it has an empty field list.
    if (const toml::node* fields = root.get("fields")) {
        const toml::array* list = fields->as_array();
        if (!list) return wrong_type(*fields, "a sequence", "fields");
        for (size_t i = 0; i < list->size(); ++i) {
            // The index counts from 0, so the path for the second entry is "fields[1]".
            auto field = read_field(*list->get(i), fmt::format("fields[{}]", i));
            if (!field) return Error(std::move(field.error()));
            out.fields.push_back(std::move(*field));
        }
    }
    return out;
}

// Drops a CR only when an LF follows; a lone CR is kept. Since each LF stays, line numbers in
// error messages still match the file.
std::string without_crlf(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

}  // namespace

std::expected<PromptTemplate, std::string> parse_template_text(std::string_view text) {
    // Kept in a named string because the error path below needs the same text that the parser's
    // positions refer to.
    const std::string source = without_crlf(text);
    toml::table root;
    try {
        // The parser reports bad syntax by throwing; the exception is caught here and leaves as an
        // ordinary error value, like the schema errors from read_template.
        root = toml::parse(source);
    } catch (const toml::parse_error& e) {
        const CoreError error = config::config_error(e, source);
        // Only the text is passed on, so that parse_template can put the path in front once for
        // syntax and schema errors alike.
        return Error(error.get_if<error::Config>()->text);
    }
    return read_template(root);
}

// A read failure is returned as it came; only parse and schema messages get the path prefix.
Result<PromptTemplate> parse_template(const std::filesystem::path& path) {
    const std::string text = KV_TRY(text_file::read_utf8(path));
    auto parsed = parse_template_text(text);
    if (!parsed) return fail(CoreError::config(fmt::format("{}: {}", path.string(), parsed.error())));
    // The result type differs from that of parsed, so the template is moved out explicitly;
    // returning it without the move would copy its strings and fields.
    return std::move(*parsed);
}

}  // namespace kavrin_core::ai
