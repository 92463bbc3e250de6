/*
 * Gives the whole application one look in three steps: the Fusion style, a fixed palette, and a
 * default font taken from the program's own fonts. All of it is set on the QApplication, so
 * windows take it over without styling of their own.
 */
#include "project/MainStyle.h"

#include "platform/ProgramFonts.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QStyleFactory>

namespace zorva {

void ApplyProgramStyle(QApplication &app)
{
    // The application takes ownership of the style object, so it is not deleted here.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const QColor window(0xdc, 0xe6, 0xe6);
    const QColor base(0xfb, 0xfd, 0xfd);
    const QColor text(0x1f, 0x2d, 0x33);
    const QColor button(0xcf, 0xdc, 0xdc);
    const QColor highlight(0x2a, 0x8c, 0x86);

    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0xec, 0xf3, 0xf3));
    palette.setColor(QPalette::ToolTipBase, QColor(0xf6, 0xfb, 0xfa));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x7b, 0x8c, 0x90));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, QColor(0xf4, 0xf8, 0xf8));
    palette.setColor(QPalette::Midlight, QColor(0xe4, 0xec, 0xec));
    palette.setColor(QPalette::Mid, QColor(0xa3, 0xb5, 0xb6));
    palette.setColor(QPalette::Dark, QColor(0x7d, 0x93, 0x95));
    palette.setColor(QPalette::Shadow, QColor(0x4a, 0x5a, 0x5c));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, highlight);
    // The calls above name no colour group and so set the active, inactive and disabled groups
    // alike. These three must come after them, or the disabled greys would be overwritten by the
    // normal text colour.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8c, 0x99, 0x9b));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8c, 0x99, 0x9b));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8c, 0x99, 0x9b));
    app.setPalette(palette);

    // Loaded before SansFamily() is asked for the family name that the default font uses.
    LoadProgramFonts();
    QFont font(SansFamily());
    font.setPointSize(9);
    app.setFont(font);
}

} // namespace zorva
