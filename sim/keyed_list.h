// Entries kept in the order they were first added and found by key at once: the user lists,
// fingerprint users and card lists of the simulated terminals, which may hold a million
// entries. Replacing an entry keeps its place; erasing one keeps the order of the rest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

namespace cynor::sim {

// A key made of bytes.
inline std::string keyOf(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <typename T>
class KeyedList {
public:
    using const_iterator = typename std::list<T>::const_iterator;

    const T* find(const std::string& key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &*found->second;
    }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }

    // Replaces the entry of the key in its place, or appends it.
    void put(const std::string& key, T value) {
        const auto found = index_.find(key);
        if (found != index_.end()) {
            *found->second = std::move(value);
            return;
        }
        items_.push_back(std::move(value));
        index_.emplace(key, std::prev(items_.end()));
    }

    bool erase(const std::string& key) {
        const auto found = index_.find(key);
        if (found == index_.end()) return false;
        items_.erase(found->second);
        index_.erase(found);
        return true;
    }

    void clear() {
        items_.clear();
        index_.clear();
    }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }
    std::vector<T> values() const { return {items_.begin(), items_.end()}; }

private:
    std::list<T> items_;
    std::unordered_map<std::string, typename std::list<T>::iterator> index_;
};

}  // namespace cynor::sim
