#pragma once

// The comment dialog of one device.

#include "project/MainForms.h"

#include <cstdint>

class QLabel;

namespace zorva {

class TFMain;

class Memo;

inline constexpr int CommentLength = 256;

class TFComent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFComent(TFMain *mainWindow);

    // Shows the device's name and comment, without waiting.
    void ShowFor(uint32_t device);
    void CancelButtonClick();
    // Stores the text as the device's comment and saves the project.
    void OkButtonClick();

    uint32_t CommentDevice = 0;

    QLabel *Label1;
    Memo *Memo1;
    QPushButton *CancelButton;
    QPushButton *OkButton;

private:
    TFMain &m_main;
};

} // namespace zorva
