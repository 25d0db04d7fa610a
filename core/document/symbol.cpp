/*
 * Turns texts into 32-bit ids and back through one process-wide table. Interning looks a text up
 * in a hash map and, if it is new, appends it to a vector whose index becomes the id; the way back
 * is an index into that vector. Both containers share one reader-writer lock, so lookups run side
 * by side and only an addition shuts them out. Entries are only ever added, which keeps ids stable
 * and lets views outlive the lock.
 */
#include "core/document/symbol.h"

#include <mutex>
#include <random>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace kavrin_core::document::symbol {

namespace {

// FNV-1a started from a per-process random basis, so that the buckets texts land
// in cannot be predicted from outside.
struct SeededHash {
    std::uint64_t seed;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = seed;
        for (unsigned char c : s) {
            h ^= c;
            h *= 0x100000001b3ULL;
        }
        // Multiplying carries bits only upwards, so the low bits of h never see the high ones; the
        // shift folds them in.
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

std::uint64_t random_seed() {
    std::random_device rd;
    return (static_cast<std::uint64_t>(rd()) << 32) ^ rd() ^ 0xcbf29ce484222325ULL;
}

}  // namespace

struct Interner::State {
    mutable std::shared_mutex lock;
    std::vector<SharedString> strings;
    // Keys view the strings held by `strings`, which are never freed.
    std::unordered_map<std::string_view, std::uint32_t, SeededHash> ids{16, SeededHash{random_seed()}};
};

Interner::Interner() : state_(new State) {}  // NOLINT: lives until the process ends

Interner& Interner::global() {
    static Interner* table = new Interner;  // never destroyed
    return *table;
}

Symbol Interner::intern(std::string_view text) {
    {
        std::shared_lock read(state_->lock);
        auto it = state_->ids.find(text);
        if (it != state_->ids.end()) return Symbol::from_id(it->second);
    }
    // Another thread may have added the text between the two locks, so the lookup is repeated;
    // without it one text could get two ids.
    std::unique_lock write(state_->lock);
    auto it = state_->ids.find(text);
    if (it != state_->ids.end()) return Symbol::from_id(it->second);
    std::size_t n = state_->strings.size();
    auto id = static_cast<std::uint32_t>(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
    auto shared = std::make_shared<const std::string>(text);
    // The key views the heap string, not the vector's slot, so it stays valid when the vector
    // grows.
    state_->strings.push_back(shared);
    state_->ids.emplace(std::string_view(*shared), id);
    return Symbol::from_id(id);
}

SharedString Interner::name(std::uint32_t id) const {
    std::shared_lock read(state_->lock);
    if (id < state_->strings.size()) return state_->strings[id];
    return std::make_shared<const std::string>();
}

std::string_view Interner::view(std::uint32_t id) const {
    std::shared_lock read(state_->lock);
    if (id < state_->strings.size()) return *state_->strings[id];
    return {};
}

std::size_t Interner::size() const {
    std::shared_lock read(state_->lock);
    return state_->strings.size();
}

Symbol Symbol::intern(std::string_view text) { return Interner::global().intern(text); }

SharedString Symbol::name() const { return Interner::global().name(id_); }

std::string_view Symbol::view() const { return Interner::global().view(id_); }

std::string Symbol::debug() const {
    std::string out = "\"";
    for (unsigned char c : view()) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

}  // namespace kavrin_core::document::symbol
