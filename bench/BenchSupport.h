#pragma once

// What the benchmark programs share: timing, the report line, the resident memory, and the program
// frame started offscreen in a temporary folder.

#include "BenchMeasures.h"
#include "platform/Dialogs.h"
#include "project/MainApplication.h"
#include "project/MainForms.h"

#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zorva::bench {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration duration);
// The time of one call, in milliseconds.
double Once(const std::function<void()> &work);
// `runs` timed calls of `step`, each after an untimed `before`.
std::vector<double> Time(int runs, const std::function<void()> &step, const std::function<void()> &before = {});
// One line: median and maximum against the limit, "ok" when the maximum stays below it.
void Report(const char *what, std::vector<double> samples, double limit, const char *unit = "ms");
// The main window as the operator has it: shown maximised and painted. Memory figures are the
// whole program's resident memory read after this.
void ShowMainWindow();
// The live project at its largest: 200 devices of nine values, named, with units and decimals.
void UseLargestProject();

// The program as it starts, offscreen, with scripted message boxes (none may wait for an answer).
class BenchProgram {
public:
    BenchProgram(int &argc, char **argv);
    ~BenchProgram();

    // Creates the forms; the project list shown at start is closed once `ready` holds (by default
    // as soon as it is up). False when the program did not start.
    bool Start(const std::function<bool()> &ready = {});
    ScriptedDialogs &Dialogs() { return m_dialogs; }

private:
    ProgramApplication m_app;
    ScriptedDialogs m_dialogs;
    QTemporaryDir m_work;
    QTemporaryDir m_programFolder;
    std::unique_ptr<ProgramForms> m_forms;
};

} // namespace zorva::bench
