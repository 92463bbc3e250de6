#pragma once

// The program's fonts. The forms and panels were sized for Tahoma and Courier New; metric-
// compatible free fonts stand in for them: Wine's Tahoma (loaded from its file, which fontconfig
// does not list; its bold is drawn by thickening the regular face) and Liberation Mono. Where those
// are missing, DejaVu, which is always there.

#include <QString>

namespace zorva {

// Once, after the application exists; again does nothing.
void LoadProgramFonts();
// "Tahoma" when it could be loaded, else "DejaVu Sans".
QString SansFamily();
// "Liberation Mono" when it is installed, else "DejaVu Sans Mono".
QString MonoFamily();

} // namespace zorva
