#pragma once

#include <functional>
#include <map>
#include <utility>

namespace brenvik {

// A map whose missing values are made from their key: reading a missing key computes the value
// with the factory, stores it and returns it.
template <class Key, class Value, class Compare = std::less<Key>>
class DefaultDict {
public:
    using Factory = std::function<Value(const Key&)>;
    using Map = std::map<Key, Value, Compare>;

    explicit DefaultDict(Factory factory) : factory_(std::move(factory)) {}

    Value& operator[](const Key& key) {
        auto it = map_.find(key);
        if (it == map_.end()) {
            it = map_.emplace(key, factory_(key)).first;
        }
        return it->second;
    }

    // Like reading with [], whatever default the caller offers: the factory decides.
    template <class Ignored = Value>
    Value& get(const Key& key, const Ignored& = {}) {
        return (*this)[key];
    }

    bool contains(const Key& key) const { return map_.find(key) != map_.end(); }
    void set(const Key& key, Value value) { map_.insert_or_assign(key, std::move(value)); }
    bool erase(const Key& key) { return map_.erase(key) > 0; }
    void clear() { map_.clear(); }
    size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }

    auto begin() { return map_.begin(); }
    auto end() { return map_.end(); }
    auto begin() const { return map_.begin(); }
    auto end() const { return map_.end(); }

private:
    Factory factory_;
    Map map_;
};

}  // namespace brenvik
