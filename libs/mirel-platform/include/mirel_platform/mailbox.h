#pragma once
// A one-way queue of one message between two threads; the receiver may be gone (the message is then
// dropped) and the sender may end without sending (the receiver then stops waiting).

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace mirel_platform {

template <class T>
class Mailbox {
  struct Slot {
    std::mutex lock;
    std::condition_variable changed;
    std::optional<T> message;
    bool sender_gone = false;
  };

 public:
  class Sender {
   public:
    Sender() = default;
    explicit Sender(std::shared_ptr<Slot> slot) : m_slot(std::move(slot)) {}
    Sender(Sender&&) noexcept = default;
    Sender& operator=(Sender&&) noexcept = default;
    ~Sender() {
      if (!m_slot) return;
      std::lock_guard guard(m_slot->lock);
      m_slot->sender_gone = true;
      m_slot->changed.notify_all();
    }
    void send(T message) {
      if (!m_slot) return;
      std::lock_guard guard(m_slot->lock);
      if (!m_slot->message) m_slot->message = std::move(message);
      m_slot->changed.notify_all();
    }

   private:
    std::shared_ptr<Slot> m_slot;
  };

  class Receiver {
   public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<Slot> slot) : m_slot(std::move(slot)) {}
    // The message, or nothing when the time ran out or the sender ended without one.
    std::optional<T> receive_for(std::chrono::milliseconds limit) {
      if (!m_slot) return std::nullopt;
      std::unique_lock guard(m_slot->lock);
      m_slot->changed.wait_for(guard, limit, [&] { return m_slot->message.has_value() || m_slot->sender_gone; });
      return std::exchange(m_slot->message, std::nullopt);
    }

   private:
    std::shared_ptr<Slot> m_slot;
  };

  static std::pair<Sender, Receiver> make() {
    auto slot = std::make_shared<Slot>();
    return {Sender(slot), Receiver(slot)};
  }
};

}  // namespace mirel_platform
