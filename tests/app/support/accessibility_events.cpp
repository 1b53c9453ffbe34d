// A static plugin is compiled into the test executable, not loaded from a file.
#define QT_STATICPLUGIN

#include "support/accessibility_events.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

namespace tavrine::test_support {
namespace {

// The one live recorder that record appends to. A constructor replaces it and the destructor
// clears it, so events that arrive with no recorder are dropped.
AccessibilityEvents* recorder = nullptr;

// Qt hands every event to each bridge while accessibility is not active.
class EventCatcherBridge : public QAccessibleBridge {
 public:
  void setRootObject(QAccessibleInterface*) override {}
  void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
    AccessibilityEvents::record(event);
  }
};

}  // namespace

class EventCatcherPlugin : public QAccessibleBridgePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE
                    "accessibility_event_catcher.json")

 public:
  // Each request gets a new bridge, whatever key Qt asks for.
  QAccessibleBridge* create(const QString&) override { return new EventCatcherBridge; }
};

AccessibilityEvents::AccessibilityEvents() {
  recorder = this;
  // The previous handler is kept only so the destructor can put it back.
  previousHandler_ = QAccessible::installUpdateHandler(&AccessibilityEvents::record);
}

AccessibilityEvents::~AccessibilityEvents() {
  QAccessible::installUpdateHandler(previousHandler_);
  recorder = nullptr;
}

void AccessibilityEvents::record(QAccessibleEvent* event) {
  if (recorder == nullptr)
    return;
  // Validity, role and name are copied now, since the interface may be gone by the time a test
  // reads them.
  AccessibilityEvent recorded;
  recorded.type = event->type();
  recorded.target = event->accessibleInterface();
  if (recorded.target != nullptr) {
    recorded.targetValid = recorded.target->isValid();
    recorded.role = recorded.target->role();
    recorded.name = recorded.target->text(QAccessible::Name);
  }
  if (event->type() == QAccessible::StateChanged)
    recorded.changedStates = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
  recorder->events_.push_back(recorded);
}

std::vector<AccessibilityEvent> AccessibilityEvents::ofType(QAccessible::Event type) const {
  std::vector<AccessibilityEvent> found;
  for (const AccessibilityEvent& event : events_) {
    if (event.type == type)
      found.push_back(event);
  }
  return found;
}

QAccessibleInterface* AccessibilityEvents::lastTargetOf(QAccessible::Event type) const {
  // Walks from the newest event backwards, so the first match found is the last one recorded.
  for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
    if (event->type == type)
      return event->target;
  }
  return nullptr;
}

}  // namespace tavrine::test_support

// Registers the plugin compiled into this executable, so Qt finds the bridge without loading a
// file.
Q_IMPORT_PLUGIN(EventCatcherPlugin)

#include "accessibility_events.moc"
