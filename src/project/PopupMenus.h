#pragma once

// The popup menus of the main window, each made from one table of entries: an entry's action has
// its name and caption, and its handler runs only when the user holds the entry's permission.

#include "record/Permission.h"

#include <QString>

#include <cstdint>
#include <initializer_list>

class QMenu;
class QWidget;

namespace zorva {

class TFMain;

// Entries that any user may choose.
inline constexpr int32_t AnyUser = -1;

// A separator when it has no caption; bound to nothing when it has no handler.
struct MenuEntry {
    const char *name;
    const char *caption; // UTF-8
    void (TFMain::*handler)();
    int32_t permission = AnyUser; // the bit CheckPermission asks for before the handler
};

// A menu owned by `parent`, its entries bound to the main window's handlers.
QMenu *BuildMenu(TFMain &main, QWidget *parent, const char *name, std::initializer_list<MenuEntry> entries);

} // namespace zorva
