#ifndef TAVRINE_TESTS_APP_SUPPORT_ACCESSIBILITY_EVENTS_H_
#define TAVRINE_TESTS_APP_SUPPORT_ACCESSIBILITY_EVENTS_H_

#include <QAccessible>
#include <QString>

#include <vector>

namespace tavrine::test_support {

// One accessibility event as a platform bridge receives it, with what its target said then.
struct AccessibilityEvent {
  QAccessible::Event type = QAccessible::InvalidEvent;
  // Null when the event has none; not to be followed once its widget is gone.
  QAccessibleInterface* target = nullptr;
  bool targetValid = false;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QAccessible::State changedStates;  // of a StateChanged event
};

// Records the application's accessibility events while it lives, one recorder at a time. Qt hands
// an event to the update handler while accessibility is active (assistive technology listens) and
// otherwise to the platform's bridges; the offscreen platform never becomes active, so a bridge of
// the tests' own, a static plugin, records the events there. Either way they are the events that
// Qt's AT-SPI bridge would be handed.
class AccessibilityEvents {
 public:
  AccessibilityEvents();
  ~AccessibilityEvents();
  AccessibilityEvents(const AccessibilityEvents&) = delete;
  AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

  const std::vector<AccessibilityEvent>& all() const { return events_; }
  std::vector<AccessibilityEvent> ofType(QAccessible::Event type) const;
  // The target of the last event of `type`, or null.
  QAccessibleInterface* lastTargetOf(QAccessible::Event type) const;
  void clear() { events_.clear(); }

  // Called for every event by the update handler and by the tests' bridge.
  static void record(QAccessibleEvent* event);

 private:
  QAccessible::UpdateHandler previousHandler_ = nullptr;
  std::vector<AccessibilityEvent> events_;
};

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_ACCESSIBILITY_EVENTS_H_
