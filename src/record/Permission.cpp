/*
 * Decides from the logged-in user's permission mask whether a guarded operation may run, and shows
 * a message on refusal. The transmission bypass and a project without users are settled first,
 * since both allow the operation with nobody logged in.
 */
#include "record/Permission.h"

#include "platform/Dialogs.h"
#include "platform/MainThread.h"
#include "record/Myproject.h"

#include <algorithm>

namespace zorva {

int32_t CurrentUser = -1;
bool StartStopBypass = false;

namespace {

bool Allowed(uint32_t bit)
{
    if (StartStopBypass && bit == PermTransmission)
        return true;
    if (Project.UserCount == 0)
        return true;
    // A login index beyond the users in use (or the table) belongs to nobody.
    const auto users = static_cast<int32_t>(std::min<uint32_t>(Project.UserCount, MaxUsers));
    // Shifting a 32-bit mask by 32 or more is undefined.
    if (CurrentUser < 0 || CurrentUser >= users || bit >= 32)
        return false;
    // Mask 0x12 has bits 1 and 4 set, so bit 4 passes and bit 3 is refused.
    return (Project.Users[CurrentUser].Permissions >> bit) & 1u;
}

} // namespace

bool CheckPermission(uint32_t bit)
{
    Q_ASSERT(IsMainThread());
    if (Allowed(bit))
        return false;
    ShowMessage(QStringLiteral("Nie posiadasz uprawnień do wykonania tej operacji."), QStringLiteral("Brak uprawnień"),
                DialogButtons::Ok, DialogIcon::Warning, nullptr);
    return true;
}

} // namespace zorva
