#pragma once
// Managed state: one instance per type for the life of the process. A second registration of a type
// keeps the first instance and discards the new one.

#include <map>
#include <memory>
#include <mutex>
#include <typeindex>

namespace mirel_desktop {

class StateRegistry {
 public:
  // True when the instance was registered; false when the type already had one.
  template <class T>
  bool manage(std::shared_ptr<T> instance) {
    std::lock_guard lock(m_mutex);
    return m_states.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(instance))).second;
  }

  // Null when no instance of T is registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(m_mutex);
    auto it = m_states.find(std::type_index(typeid(T)));
    return it == m_states.end() ? nullptr : std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex m_mutex;
  std::map<std::type_index, std::shared_ptr<void>> m_states;
};

}  // namespace mirel_desktop
