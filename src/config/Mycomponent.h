#pragma once

// The device editor: its controls, under the names the device definition files and the device
// operations find them by, and the handlers that show or hide them.

#include "platform/ProgramForm.h"

#include <QList>
#include <QPushButton>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTabWidget;

namespace zorva {

class Memo;

inline constexpr int EditorRows = 9;

// A button that shows and holds one colour of a device.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget *parent = nullptr);
    uint32_t Color() const { return m_color; }
    // Only the low 24 bits are a colour.
    void SetColor(uint32_t bgr);

private:
    uint32_t m_color = 0;
};

class TFComponent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFComponent(QWidget *mainWindow);

    // Shows row n's controls for n up to the number of values chosen, hides the others.
    void ComponentValueCountChange();
    // The address and port of the Ethernet slot are shown only for that slot.
    void ComponentSlotChange();
    // The Modbus settings are shown for the three Modbus protocols.
    void ComponentProtocolChange();
    // Row r (0..8): the coefficient is used by a correction, the scaling points by the scaling.
    void CorectTypeChange(int row);
    void ScaleEnClick(int row);
    // "Zapisz jako szablon": proposes the device's name for the template dialog and shows it.
    void BitBtn1Click();

Q_SIGNALS:
    // "Zapisz jako szablon" was pressed with the device named so.
    void TemplateRequested(const QString &deviceName);

public:

    // 1: "Zapisz" stores a new device at DeviceCount; 0: it replaces EditedComponent.
    uint8_t NewComponentMode = 0;
    uint32_t EditedComponent = 0;

    QLabel *ErrorLabel;
    QTabWidget *PageControl1;
    QWidget *TabSheet1; // "Ogólne"
    QLineEdit *ComponentName;
    QComboBox *ComponentValueCount;
    // The combined group index of the edited device (filled by FillGroupCombo).
    QComboBox *ComponentGroupSubGroup;
    QComboBox *ComponentSize;
    QComboBox *FontSize;
    QComboBox *PanelWidth;
    QComboBox *ComponentProtocol;
    QComboBox *ComponentSlot;
    QComboBox *ComponentAddress;
    QComboBox *ComponentRepeat;
    // The lists "tb" and "tr": byte order in a register, register order of a 32-bit value.
    QComboBox *ByteOrder;
    QComboBox *RegisterOrder;
    QLineEdit *ComponentPort;
    QLineEdit *ComponentIP;
    QLineEdit *ComponentTimeout;
    QLabel *LabelPort;
    QLabel *LabelIP;
    QLabel *LabelByte;
    QLabel *LabelRegister;
    QGroupBox *ModbusGroup;
    // [display state][Panel, Description, ValueSmall, ValueBig]; display states normal, alarm I,
    // alarm II, communication alarm.
    std::array<std::array<ColorButton *, 4>, 4> StateColors;
    Memo *ComponentComent;
    QPushButton *BitBtn1;

    // The controls of one value row, named by their prefix and the row number 1..9.
    struct ValueRow {
        QComboBox *Name;
        QComboBox *Unit;
        QComboBox *Dot;
        QComboBox *ChartWidth;
        QComboBox *ChartType;
        QComboBox *ModbusType;
        QComboBox *ModbusFunction;
        QComboBox *CorectType;
        QComboBox *ShowEnable;
        ColorButton *ChartColor;
        QLineEdit *ModbusRegister;
        QLineEdit *Al1Lo;
        QLineEdit *Al1Hist;
        QLineEdit *Al1Hi;
        QLineEdit *Al2Lo;
        QLineEdit *Al2Hist;
        QLineEdit *Al2Hi;
        QLineEdit *CorectCoeff;
        QLineEdit *ShowR;
        QLineEdit *ShowC;
        QLineEdit *InMin;
        QLineEdit *InMax;
        QLineEdit *OutMin;
        QLineEdit *OutMax;
        QLineEdit *LimitLo;
        QLineEdit *LimitHi;
        QCheckBox *ScaleEn;
        QCheckBox *LimitEn;
        QList<QWidget *> all; // every control of the row, for showing and hiding it
    };
    std::array<ValueRow, EditorRows> Rows;

private:
    QWidget *BuildGeneralPage();
    QWidget *BuildValuesPage();
};

// Fills the editor with the proposal for a device that comes from no definition file.
void SetNewComponentDefaults(TFComponent &editor);
// Copies the device's record into the editor's controls.
void LoadComponentToForm(TFComponent &editor, uint32_t device);
// Enables each row's correction coefficient and scaling points as its choices ask, shows the rows
// in use and clears every error mark.
void ResetEditorState(TFComponent &editor);
// Paints the four state previews from the colour buttons.
void UpdateColorPreview(TFComponent &editor);

} // namespace zorva
