// Written by tools/theme/generate_color_scheme.mjs from the seed colour 0xFF315C4C
// (Material 3 tonal-spot scheme, light, standard contrast). Do not edit by hand.
#include "tavrine/widgets/color_scheme.h"

namespace tavrine {

ColorScheme lightColorScheme() {
  ColorScheme scheme;
  scheme.primary = QColor::fromRgba(0xFF196B52);
  scheme.onPrimary = QColor::fromRgba(0xFFFFFFFF);
  scheme.primaryContainer = QColor::fromRgba(0xFFA5F2D3);
  scheme.onPrimaryContainer = QColor::fromRgba(0xFF00513C);
  scheme.secondary = QColor::fromRgba(0xFF4C6359);
  scheme.onSecondary = QColor::fromRgba(0xFFFFFFFF);
  scheme.secondaryContainer = QColor::fromRgba(0xFFCEE9DB);
  scheme.onSecondaryContainer = QColor::fromRgba(0xFF354C42);
  scheme.tertiary = QColor::fromRgba(0xFF3F6375);
  scheme.onTertiary = QColor::fromRgba(0xFFFFFFFF);
  scheme.tertiaryContainer = QColor::fromRgba(0xFFC2E8FD);
  scheme.onTertiaryContainer = QColor::fromRgba(0xFF264B5C);
  scheme.error = QColor::fromRgba(0xFFBA1A1A);
  scheme.onError = QColor::fromRgba(0xFFFFFFFF);
  scheme.errorContainer = QColor::fromRgba(0xFFFFDAD6);
  scheme.onErrorContainer = QColor::fromRgba(0xFF93000A);
  scheme.surface = QColor::fromRgba(0xFFF5FBF6);
  scheme.onSurface = QColor::fromRgba(0xFF171D1A);
  scheme.surfaceDim = QColor::fromRgba(0xFFD5DBD7);
  scheme.surfaceBright = QColor::fromRgba(0xFFF5FBF6);
  scheme.surfaceContainerLowest = QColor::fromRgba(0xFFFFFFFF);
  scheme.surfaceContainerLow = QColor::fromRgba(0xFFEFF5F0);
  scheme.surfaceContainer = QColor::fromRgba(0xFFE9EFEA);
  scheme.surfaceContainerHigh = QColor::fromRgba(0xFFE4EAE5);
  scheme.surfaceContainerHighest = QColor::fromRgba(0xFFDEE4DF);
  scheme.onSurfaceVariant = QColor::fromRgba(0xFF404944);
  scheme.outline = QColor::fromRgba(0xFF707974);
  scheme.outlineVariant = QColor::fromRgba(0xFFBFC9C3);
  scheme.shadow = QColor::fromRgba(0xFF000000);
  scheme.scrim = QColor::fromRgba(0xFF000000);
  scheme.inverseSurface = QColor::fromRgba(0xFF2C322F);
  scheme.inverseOnSurface = QColor::fromRgba(0xFFECF2ED);
  scheme.inversePrimary = QColor::fromRgba(0xFF8AD6B8);
  scheme.surfaceTint = QColor::fromRgba(0xFF196B52);
  return scheme;
}

}  // namespace tavrine
