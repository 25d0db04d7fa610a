// The spelling center's loaded dictionary as the rich editor's spell checker.
#pragma once

#include <memory>

#include "app/editor/spelling.h"
#include "core/spell/speller.h"

namespace kavrin_desktop::spell {

class EditorChecker final : public editor::rich::SpellChecker {
public:
    explicit EditorChecker(std::shared_ptr<const kavrin_core::spell::Speller> speller)
        : speller_(std::move(speller)) {}

    const kavrin_core::spell::Speller* speller() const { return speller_.get(); }

    std::string_view code() const override { return speller_->code(); }
    std::vector<kavrin_core::document::edit::CharRange> misspelled(std::string_view text) const override;
    std::vector<std::string> suggest(std::string_view word) const override { return speller_->suggest(word); }
    bool add_to_user(std::string_view word) const override { return speller_->add_to_user(word).has_value(); }
    void ignore(std::string_view word) const override { speller_->ignore(word); }

private:
    std::shared_ptr<const kavrin_core::spell::Speller> speller_;
};

// The checker for `current` (the center's loaded speller, none while spelling is
// off or no dictionary is loaded), kept while `current` stays the same speller.
std::shared_ptr<const editor::rich::SpellChecker> editor_checker(
    const std::shared_ptr<const editor::rich::SpellChecker>& kept,
    const std::shared_ptr<const kavrin_core::spell::Speller>& current);

}  // namespace kavrin_desktop::spell
