// Computes the Material 3 light colour scheme of Tavrine's seed colour (tonal-spot variant,
// standard contrast) with Google's material-color-utilities and writes it as the C++ source
// app/src/widgets/color_scheme.cpp. The build uses the written file; run this only to change the
// theme:
//
//   cd tools/theme && npm ci && npm run generate
import { writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import {
  Hct,
  MaterialDynamicColors,
  SchemeTonalSpot,
} from '@material/material-color-utilities';

const SEED = 0xff315c4c;

// The roles of the scheme, in the order of the ColorScheme struct
// (app/include/tavrine/widgets/color_scheme.h).
const ROLES = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest', 'onSurfaceVariant',
  'outline', 'outlineVariant', 'shadow', 'scrim',
  'inverseSurface', 'inverseOnSurface', 'inversePrimary', 'surfaceTint',
];

function hex(argb) {
  return '0x' + (argb >>> 0).toString(16).toUpperCase().padStart(8, '0');
}

const scheme = new SchemeTonalSpot(Hct.fromInt(SEED), /* isDark= */ false, /* contrastLevel= */ 0.0);
const lines = ROLES.map((role) => {
  const color = MaterialDynamicColors[role];
  if (!color) throw new Error(`unknown colour role ${role}`);
  return `  scheme.${role} = QColor::fromRgba(${hex(color.getArgb(scheme))});`;
});

const source = `// Written by tools/theme/generate_color_scheme.mjs from the seed colour ${hex(SEED)}
// (Material 3 tonal-spot scheme, light, standard contrast). Do not edit by hand.
#include "tavrine/widgets/color_scheme.h"

namespace tavrine {

ColorScheme lightColorScheme() {
  ColorScheme scheme;
${lines.join('\n')}
  return scheme;
}

}  // namespace tavrine
`;

const here = dirname(fileURLToPath(import.meta.url));
const target = join(here, '..', '..', 'app', 'src', 'widgets', 'color_scheme.cpp');
writeFileSync(target, source);
console.log(`wrote ${target}`);
