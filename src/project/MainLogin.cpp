#include "project/Main.h"

#include "config/Login.h"
#include "platform/DateTimeValue.h"
#include "record/Myproject.h"

#include <QToolButton>

namespace zorva {

void TFMain::LoginButtonClick()
{
    const DateTimeValue pressedAt = NowDateTimeValue();
    // A project without users has nobody to log in: the button cannot stay down.
    if (Project.UserCount == 0) {
        LoginButton->setChecked(false);
        return;
    }
    if (LoginButton->isChecked()) {
        FLogin->PrepareForLogin();
        FLogin->exec();
        return;
    }
    if (!LogOutWithConfirmation(pressedAt))
        LoginButton->setChecked(true);
}

} // namespace zorva
