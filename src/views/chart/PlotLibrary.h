#pragma once

// The plot library's header is written with Qt's keywords, which the program switches off.
#define signals Q_SIGNALS
#define foreach Q_FOREACH
#include <qcustomplot.h>
#undef foreach
#undef signals
