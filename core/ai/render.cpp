/*
 * Turns a loaded template and the caller's values into chat messages. Rendering gathers field
 * defaults and given values into one map, fills the system text and then the user text from it,
 * and trims both. The system text is filled first because its size decides how many bytes the user
 * text may still take. Filling reads the text once, left to right, and stops at the first
 * placeholder without a value or the first piece that would pass the limit.
 */
#include "core/ai/render.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/ai/template.h"
#include "core/document/unicode.h"
#include "core/utf8.h"

namespace kavrin_core::ai {

namespace {

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

Result<std::string> fill_placeholders(std::string_view template_id, std::string_view text, const ValueMap& values,
                                      std::size_t limit) {
    std::string out;
    out.reserve(std::min(text.size(), limit));
    // Checked before every append, so no repetition of a value can make the text grow first.
    auto append = [&](std::string_view piece) {
        // Written as a subtraction so that a huge piece cannot overflow a sum; it cannot wrap,
        // because out never grows past limit.
        if (piece.size() > limit - out.size()) return false;
        out.append(piece);
        return true;
    };
    auto too_large = [&] {
        return fail(CoreError::prompt_too_large(
            fmt::format("template {}: the prompt is larger than {} MiB", template_id, MAX_PROMPT_BYTES >> 20)));
    };
    std::string_view rest = text;
    for (;;) {
        const size_t open = rest.find('{');
        if (open == std::string_view::npos) {
            if (!append(rest)) return too_large();
            return out;
        }
        if (!append(rest.substr(0, open))) return too_large();
        size_t end = open + 1;
        while (end < rest.size() && is_name_char(rest[end])) ++end;
        // A placeholder needs at least one name character and a closing brace right after the
        // name, so "{}" and "{a b}" stay as text.
        if (end > open + 1 && end < rest.size() && rest[end] == '}') {
            const std::string_view name = rest.substr(open + 1, end - open - 1);
            auto it = values.find(name);
            if (it == values.end())
                return fail(CoreError::config(fmt::format("template {}: no value for placeholder {{{}}}", template_id, name)));
            if (!append(it->second)) return too_large();
            rest.remove_prefix(end + 1);
        } else {
            // Only the brace is consumed, so a placeholder just behind it is still found: "{a{b}"
            // gives "{a" and then the value of b.
            if (!append("{")) return too_large();
            rest.remove_prefix(open + 1);
        }
    }
}

std::string_view truncate_chars(std::string_view text, std::optional<std::size_t> limit) {
    if (!limit) return text;
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!utf8::is_lead(static_cast<unsigned char>(text[i]))) continue;
        // Cutting at the lead byte of the first character too many keeps sequences whole: limit 2
        // on "aéb" returns 3 bytes, and limit 0 returns an empty view.
        if (chars == *limit) return text.substr(0, i);
        ++chars;
    }
    return text;
}

Result<std::vector<Message>> PromptTemplate::render(Values values) const {
    ValueMap map;
    for (const TemplateField& field : fields)
        if (field.default_value) map.insert_or_assign(std::string_view(field.key), std::string_view(*field.default_value));
    // Runs after the defaults so that given values replace them; for a repeated key the last pair
    // wins. The map only borrows its strings, from fields and values.
    for (const auto& [key, value] : values) map.insert_or_assign(std::string_view(key), std::string_view(value));

    const std::string system_text = KV_TRY(fill_placeholders(id, system, map));
    // Both texts go in one request: together they stay within the cap.
    const std::string user_text = KV_TRY(fill_placeholders(id, user, map, MAX_PROMPT_BYTES - system_text.size()));
    std::vector<Message> messages;
    const std::string_view trimmed_system = document::unicode::trim_white_space(system_text);
    if (!trimmed_system.empty()) messages.push_back({Role::System, std::string(trimmed_system)});
    messages.push_back({Role::User, std::string(document::unicode::trim_white_space(user_text))});
    return messages;
}

}  // namespace kavrin_core::ai
