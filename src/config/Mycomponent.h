#pragma once

// The device editor: its controls, under the names the device definition files and the device
// operations find them by, the handlers that keep it consistent, and the copy of a device record
// into the controls and back ("Zapisz").

#include "platform/ProgramForm.h"

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;

namespace zorva {

inline constexpr int EditorRows = 9;

// The suggestions of the value-name and unit lists, in their order.
extern const QStringList PredefinedValueNames;
extern const QStringList PredefinedUnits;

// A button that shows and holds one colour of a device. A click opens the colour picker; only a
// colour confirmed there is stored, and then Picked is emitted.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget *parent = nullptr);
    // The value as the record holds it; only its low 24 bits are shown.
    uint32_t Color() const { return m_color; }
    void SetColor(uint32_t bgr);

Q_SIGNALS:
    void Picked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void Pick();

    uint32_t m_color = 0;
};

class TFComponent : public ProgramForm {
    Q_OBJECT
public:
    explicit TFComponent(QWidget *mainWindow);

    // --- Handlers; those also called by the loaders take no sender. ---
    // Shows row n's controls for n up to the number of values chosen, hides the others, places
    // the alarm captions under the last row shown and refreshes the scaling rows.
    void ComponentValueCountChange();
    // The address and port of the Ethernet slot are shown only for that slot.
    void ComponentSlotChange();
    // The Modbus settings are shown while one of the three Modbus protocols is chosen.
    void ComponentProtocolChange();
    // The field the operator touched loses its error mark (edits; the per-row lists).
    void ComponentNameChange(QWidget *sender);
    void ComponentName1Change(QWidget *sender);
    // The address label takes the form's font colour again.
    void ComponentAddressChange();
    // Row r (0..8): the coefficient is used by a correction, the scaling points by the scaling.
    void CorectTypeChange(int row);
    void ScaleEnClick(int row);
    // "Zastosuj do wszystkich": the chart colour of the button the menu was opened on, to all rows.
    void Zastosujdowsztstkich1Click();
    // "Zapisz jako szablon": proposes the device's name for the template dialog and shows it.
    void BitBtn1Click();
    void CancelButtonClick();
    // "Zapisz": checks every field, and when all are right stores the device, rebuilds the views,
    // closes the editor and saves the project.
    void OkButtonClick();

    // Installed by the frame: the last left click on the map (a new device's place) and the
    // project's save command.
    std::function<QPoint()> MapClickPlace;
    std::function<void()> SaveProject;

Q_SIGNALS:
    // "Zapisz jako szablon" was pressed with the device named so.
    void TemplateRequested(const QString &deviceName);

public:
    // 1: "Zapisz" stores a new device at DeviceCount; 0: it replaces EditedComponent.
    uint8_t NewComponent = 0;
    uint32_t EditedComponent = 0;

    QLabel *ErrorLabel;
    QTabWidget *PageControl1;
    QWidget *TabSheet1; // "Ogólne"
    QLineEdit *ComponentName;
    QLineEdit *ComponentComent;
    QComboBox *ComponentValueCount;
    // The combined group index of the edited device (filled by FillGroupCombo).
    QComboBox *ComponentGroupSubGroup;
    QComboBox *ComponentProtocol;
    // The lists "tb" and "tr": byte order in a register, register order of a 32-bit value.
    QComboBox *ByteOrder;
    QComboBox *RegisterOrder;
    QLabel *label_tb;
    QLabel *label_tr;
    QComboBox *ComponentSlot;
    QLineEdit *ComponentIP;
    QLabel *ComponentIPLabel;
    QLineEdit *ComponentPort;
    QLabel *ComponentPortLabel;
    QComboBox *ComponentAddress;
    QLabel *Label9; // "Adres urządzenia"
    QLineEdit *ComponentTimeout;
    QComboBox *ComponentRepeat;
    // The whole content of the "Komunikacja" tab.
    QWidget *ModbusGroup;
    // The captions "Alarm I" and "Alarm II" under the last row of the "Alarmy" tab.
    QLabel *a1;
    QLabel *a2;
    QComboBox *ComponentSize;
    QComboBox *FontSize;
    QComboBox *PanelWidth;
    // [display state][Panel, Description, ValueSmall, ValueBig]; display states normal, alarm I,
    // alarm II, communication alarm.
    std::array<std::array<ColorButton *, 4>, 4> StateColors;
    // The preview of each display state: Panel1..4 with Nazwa, Opis and Wartosc, and Wskaznik1..4.
    struct StatePreview {
        QFrame *Panel;
        QLabel *Nazwa;
        QLabel *Opis;
        QLabel *Wartosc;
        QLabel *Wskaznik;
    };
    std::array<StatePreview, 4> Preview;
    QPushButton *BitBtn1;
    QPushButton *CancelButton;
    QPushButton *OkButton;
    QMenu *PopupMenu;
    QAction *Zastosujdowsztstkich1;

    // The controls of one value row, named by their prefix and the row number 1..9.
    struct ValueRow {
        QLabel *NameLabel;    // ComponentNameLabel
        QLabel *ModbusLabel;  // modbus_val_label
        QLabel *AlarmLabel;   // al_label
        QLabel *ScaleLabel;   // scale_l
        QLabel *CorectLabel;  // CorectLabel
        QLabel *ShowLabel;    // als_label
        QLabel *LimitLabel;   // trh_label_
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
        QList<QWidget *> all; // the row's 35 controls, for showing and hiding it
    };
    std::array<ValueRow, EditorRows> Rows;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildTopControls();
    QWidget *BuildGeneralPage();
    QWidget *BuildCommunicationPage();
    QWidget *BuildAlarmPage();
    QWidget *BuildVisualPage();
    QWidget *BuildIndicatorPage();
    QWidget *BuildScalingPage();
    QWidget *BuildCorrectionPage();
    QWidget *BuildLimitPage();
    void ConnectHandlers();
    // The checks and the store of "Zapisz"; false when a field is wrong or there is no room.
    bool StoreDevice();

    QPointer<ColorButton> m_popupSource;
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

// The text a float field shows: the given decimals when that text reads back as the same float,
// else the fewest digits that do (decimal comma).
QString FloatFieldText(float value, int decimals);

// The threshold fields of the editing forms: "-" stands for a threshold that is not set (NoValue);
// any other value shows as FloatFieldText with three decimals.
QString ThresholdFieldText(float value);
// "-" gives NoValue, anything else is read by GetEditFloat.
float GetEditThreshold(QLineEdit *edit, int32_t *errors);
// A hysteresis counts only beside a threshold of its level: with both thresholds "-" it is NoValue
// whatever it reads, else it is read by GetEditFloat.
float GetEditHysteresis(QLineEdit *hysteresis, const QLineEdit *lo, const QLineEdit *hi, int32_t *errors);

} // namespace zorva
