// A value held once and shared by every copy made of it.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace kavrin_core {

// Copies point at one record, so a million runs or sections of a few distinct
// formats hold a few records; edit() gives the one that changes its own copy
// first. Null stands for the default value. Reads as a const T.
template <class T>
class SharedValue {
public:
    SharedValue() = default;
    SharedValue(const T& value) {  // NOLINT: a value reads as one
        if (!(value == default_value())) p_ = new Record{.value = value};
    }
    SharedValue(T&& value) {  // NOLINT
        if (!(value == default_value())) p_ = new Record{.value = std::move(value)};
    }
    SharedValue(const SharedValue& other) : p_(other.p_) { retain(); }
    SharedValue(SharedValue&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    SharedValue& operator=(const SharedValue& other) {
        SharedValue copy(other);
        std::swap(p_, copy.p_);
        return *this;
    }
    SharedValue& operator=(SharedValue&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~SharedValue() { release(); }

    const T& get() const { return p_ ? p_->value : default_value(); }
    operator const T&() const { return get(); }  // NOLINT
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }
    // The one record both hold, or null for the default: equal keys are equal values.
    const void* key() const { return p_; }
    // The value to change, copied first when another holder shares it.
    T& edit() {
        if (!p_) {
            p_ = new Record{};
        } else if (p_->count.load(std::memory_order_acquire) != 1) {
            Record* own = new Record{.value = p_->value};
            release();
            p_ = own;
        }
        return p_->value;
    }

    friend bool operator==(const SharedValue& a, const SharedValue& b) { return a.p_ == b.p_ || a.get() == b.get(); }
    friend bool operator==(const SharedValue& a, const T& b) { return a.get() == b; }

private:
    struct Record {
        std::atomic<std::uint32_t> count{1};
        T value;
    };
    static const T& default_value() {
        static const T plain;
        return plain;
    }
    void retain() {
        if (p_) p_->count.fetch_add(1, std::memory_order_relaxed);
    }
    void release() {
        if (p_ && p_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
    }
    Record* p_ = nullptr;
};

}  // namespace kavrin_core
