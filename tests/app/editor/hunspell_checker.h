// A hunspell-backed checker for the editor's tests, reading the Debian
// dictionaries in /usr/share/hunspell.
#pragma once

#include <hunspell/hunspell.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/editor/spelling.h"
#include "app/text/galley.h"
#include "core/document/edit/flow.h"

namespace kavrin_test {

namespace edit = kavrin_core::document::edit;

// Hunspell as the editor's checker: words of letters, digits and apostrophes.
class Hunspell final : public kavrin_desktop::editor::rich::SpellChecker {
public:
    explicit Hunspell(std::string code)
        : code_(code), handle_(Hunspell_create(("/usr/share/hunspell/" + code + ".aff").c_str(),
                                               ("/usr/share/hunspell/" + code + ".dic").c_str())) {}
    ~Hunspell() override { Hunspell_destroy(handle_); }
    std::string_view code() const override { return code_; }
    std::vector<edit::CharRange> misspelled(std::string_view t) const override {
        ++calls;
        std::vector<edit::CharRange> out;
        const auto chars = kavrin_desktop::text::decode_chars(t);
        std::size_t i = 0, byte = 0;
        std::vector<std::size_t> bytes;
        // Collects the byte offset where each character starts, skipping UTF-8 continuation bytes,
        // plus the text's end, so a word ending at the last character still has bytes[j]. For
        // "o‘z" this gives 0, 1, 4, 5.
        for (std::size_t k = 0; k <= t.size(); ++k)
            if (k == t.size() || (static_cast<unsigned char>(t[k]) & 0xC0) != 0x80) bytes.push_back(k);
        while (i < chars.size()) {
            if (!edit::is_word_char(chars[i])) { ++i; continue; }
            std::size_t j = i;
            while (j < chars.size() && edit::is_word_char(chars[j])) ++j;
            const std::string word(t.substr(bytes[i], bytes[j] - bytes[i]));
            // Hunspell_spell returns 0 for an unknown word. The word is cut out by bytes, but the
            // range reported is in characters, with j one past the last.
            if (!Hunspell_spell(handle_, word.c_str())) out.push_back({i, j});
            i = j;
        }
        (void)byte;
        return out;
    }
    std::vector<std::string> suggest(std::string_view word) const override {
        char** list = nullptr;
        const int n = Hunspell_suggest(handle_, &list, std::string(word).c_str());
        std::vector<std::string> out;
        // At most eight suggestions are copied out, before the list that owns the strings is
        // freed.
        for (int i = 0; i < n && i < 8; ++i) out.emplace_back(list[i]);
        // Takes the full n, not the capped count, so the strings past the eighth are freed too.
        Hunspell_free_list(handle_, &list, n);
        return out;
    }
    // The word is recorded in `added` even when Hunspell refuses it. Hunspell_add changes only the
    // loaded dictionary, not the .dic file.
    bool add_to_user(std::string_view word) const override {
        added.emplace_back(word);
        return Hunspell_add(handle_, std::string(word).c_str()) == 0;
    }
    // Accepts the word as add_to_user does but leaves `added` alone, which tells the two apart.
    void ignore(std::string_view word) const override { Hunspell_add(handle_, std::string(word).c_str()); }
    // Mutable because the const misspelled() counts its runs here.
    mutable int calls = 0;
    mutable std::vector<std::string> added;

private:
    std::string code_;
    Hunhandle* handle_;
};

}  // namespace kavrin_test
