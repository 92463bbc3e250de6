#pragma once

// The pictures of the main window's buttons, drawn by the program itself.

#include <QIcon>

namespace zorva {

enum class Glyph {
    Map,
    Show,
    Table,
    TableView,
    Chart,
    Alarm,
    Folder,
    Help,
    Login,
    Tree,
    Terminal,
    Connect,
    Report,
    Save,
    Open,
    Options,
};

QIcon GlyphIcon(Glyph glyph);

} // namespace zorva
