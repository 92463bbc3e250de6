#include "platform/ProgramFonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace zorva {

namespace {

const QString WineFonts = QStringLiteral("/usr/share/wine/fonts/");

struct Families {
    bool loaded = false;
    QString sans = QStringLiteral("DejaVu Sans");
    QString mono = QStringLiteral("DejaVu Sans Mono");
};

Families &Chosen()
{
    static Families families;
    return families;
}

} // namespace

void LoadProgramFonts()
{
    Families &families = Chosen();
    if (families.loaded)
        return;
    families.loaded = true;
    // The regular face only: Wine's "Tahoma Bold" (tahomabd.ttf) is a wider face of regular weight,
    // so bold texts drawn with it look regular. Without it the font engine thickens the regular
    // face's outlines for bold texts.
    const int id = QFontDatabase::addApplicationFont(WineFonts + QStringLiteral("tahoma.ttf"));
    if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma")))
        families.sans = QStringLiteral("Tahoma");
    if (QFontDatabase::families().contains(QStringLiteral("Liberation Mono")))
        families.mono = QStringLiteral("Liberation Mono");
}

QString SansFamily()
{
    return Chosen().sans;
}

QString MonoFamily()
{
    return Chosen().mono;
}

} // namespace zorva
