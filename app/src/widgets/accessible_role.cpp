#include "tavrine/widgets/accessible_role.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace tavrine {
namespace {

constexpr char kRoleProperty[] = "tavrineAccessibleRole";

QAccessibleInterface* roleInterface(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr)
    return nullptr;
  const QVariant role = widget->property(kRoleProperty);
  if (!role.isValid())
    return nullptr;
  return new RoleAccessible(widget, static_cast<QAccessible::Role>(role.toInt()));
}

}  // namespace

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
  // Qt keeps each factory once.
  QAccessible::installFactory(&roleInterface);
  widget->setProperty(kRoleProperty, static_cast<int>(role));
}

void keepScrollAreaPartsFixed(QAbstractScrollArea* area) {
  // A plain widget interface in the role Qt gives a scroll area: it lists every child widget,
  // shown or hidden, and answers a part beyond the last with none.
  setAccessibleRole(area, QAccessible::Client);
}

void announceAccessibleName(QWidget* widget) {
  QAccessibleEvent event(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

RoleAccessible::RoleAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

QAbstractButton* RoleAccessible::button() const {
  return qobject_cast<QAbstractButton*>(widget());
}

QString RoleAccessible::text(QAccessible::Text text) const {
  QString value = QAccessibleWidget::text(text);
  if (text != QAccessible::Name || !value.isEmpty())
    return value;
  if (auto* label = qobject_cast<QLabel*>(widget()))
    return label->text();
  if (QAbstractButton* button = this->button())
    return button->text();
  return value;
}

QAccessible::State RoleAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // A dialog of this application holds the screen beneath it while it is open.
  if (role() == QAccessible::Dialog)
    state.modal = true;
  if (QAbstractButton* button = this->button(); button != nullptr && button->isCheckable()) {
    state.checkable = true;
    state.checked = button->isChecked();
  }
  return state;
}

QStringList RoleAccessible::actionNames() const {
  QStringList names;
  if (button() != nullptr && widget()->isEnabled())
    names << pressAction();
  return names + QAccessibleWidget::actionNames();
}

void RoleAccessible::doAction(const QString& actionName) {
  if (actionName == pressAction()) {
    if (QAbstractButton* button = this->button(); button != nullptr && button->isEnabled())
      button->click();
    return;
  }
  QAccessibleWidget::doAction(actionName);
}

}  // namespace tavrine
