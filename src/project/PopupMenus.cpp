/*
 * Builds a popup menu from a table in one pass, putting the entries' permission check inside the
 * click lambda, so it is asked at each click and not when the menu is made.
 */
#include "project/PopupMenus.h"

#include "project/Main.h"

#include <QAction>
#include <QMenu>

namespace zorva {

QMenu *BuildMenu(TFMain &main, QWidget *parent, const char *name, std::initializer_list<MenuEntry> entries)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QLatin1String(name));
    for (const MenuEntry &entry : entries) {
        QAction *action = entry.caption ? menu->addAction(QString::fromUtf8(entry.caption)) : menu->addSeparator();
        action->setObjectName(QLatin1String(entry.name));
        // Copied out because the entry list need not outlive this call, while the lambda runs on
        // later clicks.
        const auto handler = entry.handler;
        if (!handler)
            continue;
        const int32_t permission = entry.permission;
        QObject::connect(action, &QAction::triggered, &main, [&main, handler, permission] {
            // A refusal has shown its message.
            if (permission != AnyUser && CheckPermission(static_cast<uint32_t>(permission)))
                return;
            (main.*handler)();
        });
    }
    return menu;
}

} // namespace zorva
