#ifndef TAVRINE_TESTS_APP_SUPPORT_ACCESSIBLE_TREE_H_
#define TAVRINE_TESTS_APP_SUPPORT_ACCESSIBLE_TREE_H_

#include <QAccessible>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tavrine::test_support {

// The first interface below `root` (depth first, `root` included) that `match` accepts and that
// is not invisible, walking the accessible tree as assistive technology does: by children.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root,
                                            const std::function<bool(QAccessibleInterface*)>& match,
                                            int depth = 0) {
  if (root == nullptr || depth > 64 || root->state().invisible)
    return nullptr;
  if (match(root))
    return root;
  for (int index = 0; index < root->childCount(); ++index) {
    if (QAccessibleInterface* found = findAccessible(root->child(index), match, depth + 1))
      return found;
  }
  return nullptr;
}

// The first interface below `root` of `role` named `name`.
inline QAccessibleInterface* findAccessible(QAccessibleInterface* root, QAccessible::Role role,
                                            const QString& name) {
  return findAccessible(root, [&](QAccessibleInterface* candidate) {
    return candidate->role() == role && candidate->text(QAccessible::Name) == name;
  });
}

// The text of the label that labels `part` (a field), or an empty text.
inline QString labelOf(QAccessibleInterface* part) {
  for (const auto& [label, relation] : part->relations(QAccessible::Label)) {
    if (label != nullptr)
      return label->text(QAccessible::Name);
  }
  return QString();
}

// The accessible tree of `window`, as the window's own interface.
inline QAccessibleInterface* accessibleTreeOf(QWidget* window) {
  return QAccessible::queryAccessibleInterface(window);
}

}  // namespace tavrine::test_support

#endif  // TAVRINE_TESTS_APP_SUPPORT_ACCESSIBLE_TREE_H_
