// For tests of the Qt parts: one QCoreApplication for the test executable, and running its
// event loop until something has happened.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <functional>

namespace lumaret {

inline constexpr std::chrono::milliseconds kTestPatience{
    30000};  // generous: the machine may be loaded

inline QCoreApplication& TestApp() {
  static int argc = 1;
  static char name[] = "lumaret_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// Runs the event loop until cond holds; false when the patience ran out first.
inline bool PumpUntil(const std::function<bool()>& cond) {
  QTimer tick;  // wakes the loop now and then, for conditions that raise no event of their own
  tick.start(10);
  QElapsedTimer clock;
  clock.start();
  while (!cond()) {
    if (clock.elapsed() > kTestPatience.count()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Runs the event loop for a while, to see that something does not happen.
inline void PumpFor(std::chrono::milliseconds d) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < d.count()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace lumaret
