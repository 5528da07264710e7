#pragma once

#include <atomic>
#include <exception>

namespace pictavo {

// A read-only view of someone's cancel flag, passed by value from the job to
// the loader, the bitmap operations and the encoders. A default token is
// never cancelled. The flag must outlive every token that views it.
class CancelToken {
 public:
  CancelToken() = default;
  explicit CancelToken(const std::atomic<bool>* flag) : m_flag(flag) {}

  bool IsCancelled() const noexcept { return m_flag && m_flag->load(std::memory_order_relaxed); }
  // Throws OperationCancelled once the flag is set.
  void ThrowIfCancelled() const;

 private:
  const std::atomic<bool>* m_flag = nullptr;
};

// Owns a cancel flag and hands out tokens viewing it.
class CancelSource {
 public:
  CancelSource() = default;
  CancelSource(const CancelSource&) = delete;
  CancelSource& operator=(const CancelSource&) = delete;

  void Cancel() noexcept { m_flag.store(true, std::memory_order_relaxed); }
  void Reset() noexcept { m_flag.store(false, std::memory_order_relaxed); }
  bool IsCancelled() const noexcept { return m_flag.load(std::memory_order_relaxed); }
  CancelToken Token() const { return CancelToken(&m_flag); }
  const std::atomic<bool>* Flag() const { return &m_flag; }

 private:
  std::atomic<bool> m_flag{false};
};

// Thrown by work that stopped because its cancel token was set; it is not a
// failure and carries no message for the user.
class OperationCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

inline void CancelToken::ThrowIfCancelled() const {
  if (IsCancelled()) throw OperationCancelled();
}

}  // namespace pictavo
