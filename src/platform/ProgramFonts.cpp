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
    bool tahoma = false;
    for (const QString &file : {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf")}) {
        const int id = QFontDatabase::addApplicationFont(WineFonts + file);
        if (id >= 0 && QFontDatabase::applicationFontFamilies(id).contains(QStringLiteral("Tahoma")))
            tahoma = true;
    }
    if (tahoma)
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
