// The replaceable pause of the product modules.
#include "Pause.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace Pelux {
namespace tools {

namespace {

std::atomic<PauseFunction> g_pauseFunction{nullptr};

}  // namespace

void PauseMilliseconds(int milliseconds) {
  const PauseFunction replacement = g_pauseFunction.load();
  if (replacement != nullptr) {
    replacement(milliseconds);
    return;
  }
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

PauseFunction SetPauseFunction(PauseFunction function) {
  return g_pauseFunction.exchange(function);
}

}  // namespace tools
}  // namespace Pelux
