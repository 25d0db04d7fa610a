// Interned strings: font names, link targets and revision authors repeat across
// many runs, so the model stores a 32-bit id of a text held once per process.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace kavrin_core::document::symbol {

using SharedString = std::shared_ptr<const std::string>;

// The id of an interned text. Equal texts always have equal ids within one run
// of the program; ids mean nothing outside it, so writers store the text.
class Symbol {
public:
    // The symbol of `text`, interning it when it is new.
    static Symbol intern(std::string_view text);
    // Conversion from text: the same as intern().
    explicit Symbol(std::string_view text) : Symbol(intern(text)) {}

    // A symbol of a raw id (for ids kept in the running process only).
    static constexpr Symbol from_id(std::uint32_t id) { return Symbol(id, 0); }
    constexpr std::uint32_t id() const { return id_; }

    // The interned text, shared with the table; empty for an id never handed out.
    SharedString name() const;
    // The text as a view. Valid for the life of the process: the table never drops an entry.
    std::string_view view() const;
    // The text quoted and escaped, as a debug form.
    std::string debug() const;

    constexpr bool operator==(const Symbol&) const = default;

private:
    constexpr Symbol(std::uint32_t id, int) : id_(id) {}
    std::uint32_t id_;
};

inline std::ostream& operator<<(std::ostream& out, Symbol s) { return out << s.view(); }

// The process-wide table; created on first use and never destroyed.
class Interner {
public:
    static Interner& global();
    Symbol intern(std::string_view text);
    SharedString name(std::uint32_t id) const;
    std::string_view view(std::uint32_t id) const;
    std::size_t size() const;

private:
    Interner();
    struct State;
    State* state_;  // deliberately leaked with the interner: job threads may still run at exit
};

}  // namespace kavrin_core::document::symbol

template <>
struct std::hash<kavrin_core::document::symbol::Symbol> {
    std::size_t operator()(kavrin_core::document::symbol::Symbol s) const noexcept { return s.id(); }
};

template <>
struct fmt::formatter<kavrin_core::document::symbol::Symbol> : fmt::formatter<std::string_view> {
    template <class Ctx>
    auto format(kavrin_core::document::symbol::Symbol s, Ctx& ctx) const {
        return fmt::formatter<std::string_view>::format(s.view(), ctx);
    }
};
