/*
 * Lets saves run one after another. Awaiting Turn takes the single turn when it is free. pass
 * hands the turn to the earliest waiter, resumed later through the event loop, or frees it when
 * nobody is waiting.
 */
#include "tavrine/screen/settings_save_turns.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tavrine {

bool SettingsSaveTurns::Turn::await_ready() noexcept {
  if (turns_.taken)
    return false;
  turns_.taken = true;
  return true;
}

void SettingsSaveTurns::pass(const std::shared_ptr<SettingsSaveTurns>& turns) {
  if (turns->waiting.empty()) {
    turns->taken = false;
    return;
  }
  std::coroutine_handle<> next = turns->waiting.front();
  turns->waiting.pop_front();
  QMetaObject::invokeMethod(
      QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
}

}  // namespace tavrine
