#pragma once

#include <memory>
#include <utility>

namespace brenvik {

// An immutable value that copies share: copying costs a reference count instead of a copy of the
// value, and the copies may be used and dropped on any thread. An empty wrapper reads as a
// default-made T. Compares by value.
template <class T>
class Shared {
public:
    Shared() = default;
    Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}  // NOLINT: implicit
    // A value that `value` owns or keeps alive (one of many values in a block the pointer owns,
    // say), never changed again.
    explicit Shared(std::shared_ptr<const T> value) : value_(std::move(value)) {}

    const T& get() const { return value_ ? *value_ : empty(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    bool operator==(const Shared& other) const { return value_ == other.value_ || get() == other.get(); }

private:
    static const T& empty() {
        static const T value{};
        return value;
    }

    std::shared_ptr<const T> value_;
};

}  // namespace brenvik
