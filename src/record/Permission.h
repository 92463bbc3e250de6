#pragma once

// The one check of a user permission before a guarded operation, and the login state it reads.

#include <cstdint>

namespace zorva {

// Bit numbers of a user's permission mask; bits 10 and 11 are stored but guard nothing.
enum Permission : uint32_t {
    PermProject = 0,          // "Projekt - otwórz / zapisz"
    PermOptions = 1,          // "Edycja ustawień projektu"
    PermUsers = 2,            // "Edycja użytkowników"
    PermComponents = 3,       // "Edycja ustawień urządzeń"
    PermTransmission = 4,     // "Transmisja - start / stop"
    PermReports = 5,          // "Generowanie raportów"
    PermAlarmThresholds = 6,  // "Zmiana progów alarmowych"
    PermResets = 7,           // "Resetowanie wykresu / bufora online / MIN/MAX"
    PermComments = 8,         // "Wprowadzenie komentarzy do urządzeń"
    PermClose = 9,            // "Zamykanie aplikacji"
};

// Index of the logged-in user of the open project, -1 for nobody. Main thread only.
extern int32_t CurrentUser;
// Set only around the program's own calls of the start/stop handler, so that its check of the
// transmission permission passes. Main thread only.
extern bool StartStopBypass;

// True when the operation is refused; the refusal message has then been shown.
bool CheckPermission(uint32_t bit);

// Holds StartStopBypass set for its lifetime.
class ScopedStartStopBypass {
public:
    ScopedStartStopBypass() { StartStopBypass = true; }
    ~ScopedStartStopBypass() { StartStopBypass = false; }
    ScopedStartStopBypass(const ScopedStartStopBypass &) = delete;
    ScopedStartStopBypass &operator=(const ScopedStartStopBypass &) = delete;
};

} // namespace zorva
