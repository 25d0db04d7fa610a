/*
 * Adapts a loaded speller to the rich editor's checker interface and reuses the adapter while the
 * speller stays the same.
 */
#include "app/spell/editor_checker.h"

namespace kavrin_desktop::spell {

std::vector<kavrin_core::document::edit::CharRange> EditorChecker::misspelled(std::string_view text) const {
    std::vector<kavrin_core::document::edit::CharRange> out;
    for (const kavrin_core::spell::CharRange& r : speller_->misspelled(text)) out.push_back({r.start, r.end});
    return out;
}

std::shared_ptr<const editor::rich::SpellChecker> editor_checker(
    const std::shared_ptr<const editor::rich::SpellChecker>& kept,
    const std::shared_ptr<const kavrin_core::spell::Speller>& current) {
    if (!current) return nullptr;
    // Null for no kept checker or one of another class. Comparing addresses is enough, since the
    // kept checker shares ownership and its speller's address cannot be reused.
    const auto* same = dynamic_cast<const EditorChecker*>(kept.get());
    if (same && same->speller() == current.get()) return kept;
    return std::make_shared<const EditorChecker>(current);
}

}  // namespace kavrin_desktop::spell
