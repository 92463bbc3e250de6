#include "config/Mycomponent.h"

#include <QComboBox>
#include <QFormLayout>

namespace zorva {

TFComponent::TFComponent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Edytuj urządzenie..."), QSize(540, 679))
    , ComponentGroupSubGroup(new QComboBox(this))
{
    setObjectName(QStringLiteral("FComponent"));
    ComponentGroupSubGroup->setObjectName(QStringLiteral("ComponentGroupSubGroup"));
    auto *layout = new QFormLayout(this);
    layout->addRow(QStringLiteral("Grupa/Podgrupa"), ComponentGroupSubGroup);
}

} // namespace zorva
