#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace pictavo {

// Lets work that runs side by side hold at most `capacity` bytes between
// them: a hold waits while others hold too much for it to fit. A hold that
// fits nowhere still goes ahead once it is alone.
class MemoryGate {
 public:
  explicit MemoryGate(uint64_t capacity) : m_capacity(capacity) {}
  MemoryGate(const MemoryGate&) = delete;
  MemoryGate& operator=(const MemoryGate&) = delete;

  class Hold {
   public:
    Hold(MemoryGate& gate, uint64_t bytes) : m_gate(gate), m_bytes(bytes) {
      std::unique_lock<std::mutex> lock(m_gate.m_mutex);
      m_gate.m_changed.wait(lock, [this] {
        return m_gate.m_held == 0 || m_gate.m_held + m_bytes <= m_gate.m_capacity;
      });
      m_gate.m_held += m_bytes;
    }
    ~Hold() {
      {
        std::lock_guard<std::mutex> lock(m_gate.m_mutex);
        m_gate.m_held -= m_bytes;
      }
      m_gate.m_changed.notify_all();
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    MemoryGate& m_gate;
    uint64_t m_bytes;
  };

 private:
  const uint64_t m_capacity;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  uint64_t m_held = 0;
};

}  // namespace pictavo
