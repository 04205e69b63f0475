#pragma once
// Shared states keyed by their type. A command looks its feature's state up by type; registering
// a type that is present keeps the first value and drops the new one.
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace desktop {

class StateRegistry {
public:
    template <typename T>
    bool manage(std::shared_ptr<T> state) {
        std::lock_guard lock(mutex_);
        auto [it, inserted] = states_.emplace(std::type_index(typeid(T)), std::move(state));
        if (inserted) order_.push_back(typeid(T).name());
        return inserted;
    }

    template <typename T>
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Mangled type names in registration order (for checks of the start-up order).
    std::vector<std::string> order() const {
        std::lock_guard lock(mutex_);
        return order_;
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::string> order_;
};

}  // namespace desktop
