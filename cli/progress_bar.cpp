/*
 * Draws the bar after a carriage return so that each update overwrites the last; Finish erases the
 * line with a clear-to-end sequence.
 */
#include "progress_bar.h"

#include <string>

namespace pictavo::cli {

namespace {
constexpr int kBarWidth = 30;
}

void ProgressBar::Update(int done, int total) {
  if (!m_enabled || total <= 0) return;
  // Widened so done * 30 cannot overflow: 7 of 20 gives 210 / 20 = 10 marks.
  const int filled = static_cast<int>(static_cast<long long>(done) * kBarWidth / total);
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kBarWidth - filled), ' ');
  std::fprintf(m_stream, "\r[%s] %d/%d", bar.c_str(), done, total);
  std::fflush(m_stream);
  m_drawn = true;
}

void ProgressBar::Finish() {
  if (!m_drawn) return;
  std::fprintf(m_stream, "\r\033[K");
  std::fflush(m_stream);
  m_drawn = false;
}

}  // namespace pictavo::cli
