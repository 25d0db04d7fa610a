// Small state kept between frames under a widget id: any value, one per id.
#pragma once

#include <any>
#include <unordered_map>
#include <utility>

#include <imgui.h>

namespace kavrin_desktop::text {

class TempData {
public:
    // The value under `id` when it holds a T.
    template <class T>
    T* get(ImGuiID id) {
        auto it = values_.find(id);
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    // The T under `id`, made by `make()` when there is none (or another type).
    template <class T, class Make>
    T& get_or_insert_with(ImGuiID id, Make&& make) {
        if (T* v = get<T>(id)) return *v;
        auto& slot = values_[id];
        slot = std::forward<Make>(make)();
        return *std::any_cast<T>(&slot);
    }
    template <class T>
    T& get_or_default(ImGuiID id) {
        return get_or_insert_with<T>(id, [] { return T{}; });
    }
    template <class T>
    void insert(ImGuiID id, T value) {
        values_[id] = std::move(value);
    }
    void remove(ImGuiID id) { values_.erase(id); }
    void clear() { values_.clear(); }
    std::size_t size() const { return values_.size(); }

private:
    std::unordered_map<ImGuiID, std::any> values_;
};

}  // namespace kavrin_desktop::text
