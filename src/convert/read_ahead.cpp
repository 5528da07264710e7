/*
 * Runs entry reads on one worker thread that starts in the constructor. Start hands the worker an
 * entry under the mutex. Loop runs the read function without the lock and then publishes the
 * frame, notes, error or exception with m_done set. Take blocks until m_done and hands the results
 * over, clearing m_busy so that Start may run again. The destructor sets m_stopping and joins.
 */
#include "convert/read_ahead.h"

#include <stdexcept>
#include <utility>

namespace pictavo {

ReadAhead::ReadAhead(ReadFn read) : m_read(std::move(read)), m_thread([this] { Loop(); }) {}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopping = true;
  }
  m_changed.notify_all();
  m_thread.join();
}

void ReadAhead::Start(const ImageListItem& entry, const EntryReadRequest& request) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_busy makes calls alternate strictly: Start, Take, Start.
    if (m_busy) throw std::logic_error("ReadAhead::Start before the last read was taken");
    m_busy = true;
    m_done = false;
    m_next = &entry;
    m_request = request;
  }
  m_changed.notify_all();
}

std::optional<EntryReadError> ReadAhead::Take(Bitmap& bitmap, EntryReadNotes& notes) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_busy) throw std::logic_error("ReadAhead::Take without a started read");
  m_changed.wait(lock, [this] { return m_done; });
  m_busy = false;
  // The read's exception is raised on the taking thread, and no frame is handed over then.
  if (m_exception) std::rethrow_exception(std::exchange(m_exception, nullptr));
  bitmap.TakeFrom(m_frame);
  notes = m_notes;
  return std::exchange(m_error, std::nullopt);
}

void ReadAhead::Loop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  for (;;) {
    // Stopping wins over a queued entry, so the destructor never waits for a read that has not
    // begun.
    m_changed.wait(lock, [this] { return m_stopping || m_next; });
    if (m_stopping) return;
    const ImageListItem* entry = std::exchange(m_next, nullptr);
    const EntryReadRequest request = m_request;
    // The lock is released during the read so that Take can wait on the condition variable
    // meanwhile.
    lock.unlock();
    Bitmap frame;
    EntryReadNotes notes;
    std::optional<EntryReadError> error;
    std::exception_ptr exception;
    try {
      error = m_read(*entry, request, frame, notes);
    } catch (...) {
      exception = std::current_exception();  // handed to the job's thread
    }
    lock.lock();
    // Every result is stored before m_done, so Take never sees a partial set.
    m_frame.TakeFrom(frame);
    m_notes = notes;
    m_error = std::move(error);
    m_exception = exception;
    m_done = true;
    m_changed.notify_all();
  }
}

}  // namespace pictavo
