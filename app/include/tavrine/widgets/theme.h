#ifndef TAVRINE_WIDGETS_THEME_H_
#define TAVRINE_WIDGETS_THEME_H_

#include <QFont>
#include <QPalette>
#include <QString>

#include "tavrine/widgets/color_scheme.h"

class QAbstractButton;
class QApplication;
class QWidget;

namespace tavrine {

// The roles of the Material type scale that the application's texts use.
enum class TextRole {
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};

// The looks of a push button: a filled (primary) button, an outlined button and a text button.
enum class ButtonStyle { filled, outlined, text };

// Gives `widget` the size and weight of `role` through the application style sheet.
void setTextRole(QWidget* widget, TextRole role);

// The font of `role`, based on `base` (its family); for texts painted without a widget.
QFont textRoleFont(TextRole role, const QFont& base);

// Gives `button` the look of `style` through the application style sheet, with the keyboard
// behaviour of setButtonKeyboardBehaviour().
void setButtonStyle(QAbstractButton* button, ButtonStyle style);

// Makes `button` reachable with Tab (a click does not focus it) and, for a push button, pressed
// by Return and Enter while it has focus.
void setButtonKeyboardBehaviour(QAbstractButton* button);

// The application's palette and style sheet for `scheme`.
QPalette themePalette(const ColorScheme& scheme);
QString themeStyleSheet(const ColorScheme& scheme);

// Applies the application's theme (lightColorScheme()) to `application`: the Fusion style, the
// palette, the style sheet and the icon font. The same in light and dark system appearance.
void applyTheme(QApplication* application);

}  // namespace tavrine

#endif  // TAVRINE_WIDGETS_THEME_H_
