/*
 * Measures the longest gap in the Qt event loop between Start and Stop by timing a 2 ms timer that
 * fires only while the loop runs.
 */
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// Records the longest time between two turns of the event loop.
class StallProbe {
 public:
  StallProbe() {
    m_timer.setInterval(2);
    QObject::connect(&m_timer, &QTimer::timeout,
                     [this] { m_longest = std::max(m_longest, m_clock.restart()); });
  }
  void Start() {
    m_longest = 0;
    m_clock.start();
    m_timer.start();
  }
  qint64 Stop() {
    m_timer.stop();
    // Also counts the time since the last tick, so a stall that lasts until Stop is not missed.
    return std::max(m_longest, m_clock.elapsed());
  }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_longest = 0;
};
