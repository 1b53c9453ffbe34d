#ifndef TAVRINE_SCREEN_SETTINGS_SAVE_TURNS_H_
#define TAVRINE_SCREEN_SETTINGS_SAVE_TURNS_H_

#include <coroutine>
#include <deque>
#include <memory>

namespace tavrine {

// Lets one store of the settings run at a time, in the order asked for, so that a store that
// finishes late never writes older settings over newer ones. Shared with the running stores,
// which may outlive the screen.
//
//   co_await SettingsSaveTurns::Turn(*turns);  // the turn of this store
//   ...                                         // build and write the settings
//   SettingsSaveTurns::pass(turns);              // the next store's turn
//
// Thread: UI thread.
struct SettingsSaveTurns {
  // Awaits the turn of a store.
  class Turn {
   public:
    explicit Turn(SettingsSaveTurns& turns) : turns_(turns) {}
    bool await_ready() noexcept;
    void await_suspend(std::coroutine_handle<> waiting) { turns_.waiting.push_back(waiting); }
    void await_resume() const noexcept {}

   private:
    SettingsSaveTurns& turns_;
  };

  // Hands the turn to the next store waiting, resumed from the event loop, or frees it.
  static void pass(const std::shared_ptr<SettingsSaveTurns>& turns);

  bool taken = false;
  std::deque<std::coroutine_handle<>> waiting;
};

}  // namespace tavrine

#endif  // TAVRINE_SCREEN_SETTINGS_SAVE_TURNS_H_
