// One loaded spelling dictionary plus the user's words: which words of a text are
// misspelled, what could be meant instead, words added or ignored while it lives.
// Built once, then shared by reference between the UI thread and jobs.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/models/catalog.h"
#include "core/spell/words.h"

namespace kavrin_core::spell {

class Speller {
public:
    // Chooses the encoding, decodes both files and parses them; Config
    // "invalid {code} dictionary: {why}" when they are no dictionary.
    static Result<Speller> from_bytes(std::string code, Apostrophes apostrophes, std::string_view aff,
                                      std::string_view dic);
    // Adds the words of the user file when it exists and makes it the file `add_to_user`
    // appends to; Io naming it when it cannot be read as UTF-8.
    Result<Speller> with_user_words(const std::filesystem::path& path) &&;

    Speller(Speller&&) noexcept;
    Speller& operator=(Speller&&) noexcept;
    ~Speller();

    const std::string& code() const { return code_; }
    Apostrophes apostrophes() const { return apostrophes_; }
    const std::optional<std::filesystem::path>& user_file() const { return user_file_; }

    // The ranges, in characters, of the words of `text` the dictionary does not know.
    std::vector<CharRange> misspelled(std::string_view text) const;
    bool check(std::string_view word) const;
    // At most 8; none for a word over 360 bytes.
    std::vector<std::string> suggest(std::string_view word) const;
    // Known from now on and appended to the user file; Config "'{word}' cannot be added"
    // for a word that cannot be stored. The word stays known even when the file fails.
    Result<void> add_to_user(std::string_view word) const;
    // Known for as long as this speller lives, exactly as written.
    void ignore(std::string_view word) const;

private:
    struct State;
    Speller(std::string code, Apostrophes apostrophes, std::unique_ptr<State> state);

    std::string code_;
    std::optional<std::filesystem::path> user_file_;
    std::unique_ptr<State> state_;
    Apostrophes apostrophes_ = Apostrophes::Plain;
};

}  // namespace kavrin_core::spell
