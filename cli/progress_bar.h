#pragma once

#include <cstdio>

namespace pictavo::cli {

// A one-line bar redrawn in place on a terminal; silent when disabled.
class ProgressBar {
 public:
  ProgressBar(std::FILE* stream, bool enabled) : m_stream(stream), m_enabled(enabled) {}
  ~ProgressBar() { Finish(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(int done, int total);
  // Clears the bar so that a following message starts on a clean line.
  void Finish();

 private:
  std::FILE* m_stream;
  bool m_enabled;
  bool m_drawn = false;
};

}  // namespace pictavo::cli
