#pragma once

// A device definition file ("Devices/" + name + ".cmp") as plain data: every setting of one device
// as the device editor holds it (list positions as positions, numbers typed as text as that text),
// without its map position and comment. Read from and written to the INI file here; the device
// editor's controls are filled from it and copied into it elsewhere.

#include "record/Limits.h"

#include <QString>

#include <cstdint>

namespace zorva {

// What the fields of the editor and of the template dialog hold, in UTF-16 units.
inline constexpr int TemplateNameLength = 30; // device name, producer, website, value names
inline constexpr int TemplateUnitLength = 10;
inline constexpr int TemplateIPAddressLength = 15;
inline constexpr int TemplateDescriptionLength = 4096;
inline constexpr int TemplateLineLength = 32767; // any other one-line field
// A definition file the program writes is a few kilobytes; a larger one is not read.
inline constexpr long long DeviceFileSizeLimit = 1024 * 1024;

// Each field starts at the default a missing key gives.
struct DeviceTemplate {
    // A list position, or a number of values, that lies outside its list: no item is chosen.
    static constexpr int NotChosen = -1;

    // The items of the editor's lists, for the positions a file stores.
    static constexpr int GroupItems = MaxGroupIndex + 1;
    static constexpr int SizeItems = 3;
    static constexpr int FontSizeItems = 16;
    static constexpr int PanelWidthItems = 55;
    static constexpr int ProtocolItems = 3;
    static constexpr int SlotItems = SlotCount;
    static constexpr int AddressItems = 256; // "~wybierz~" and 1 .. 255
    static constexpr int RepeatItems = 10;
    static constexpr int OrderItems = 2; // byte and register order
    static constexpr int DotItems = 6;
    static constexpr int ChartSizeItems = 9;
    static constexpr int ChartTypeItems = 4;
    static constexpr int ModbusTypeItems = 5;
    static constexpr int ModbusFunctionItems = 2;
    static constexpr int CorectTypeItems = 5;
    static constexpr int ShowEnableItems = 2;

    QString Name = QStringLiteral("xxx");
    QString Producer = QStringLiteral("xxx");
    QString Website = QStringLiteral("brak");
    QString Description = QStringLiteral("-"); // one line
    int Count = 3;                             // number of values, 1 .. MaxValues
    int Group = 0;                             // list positions from here on
    int Size = 0;
    int FontSize = 0;
    int PanelWidth = 0;
    int Protocol = 0;
    int Slot = 0;
    int Address = 0;
    QString Port = QStringLiteral("0");
    QString IPAddress;
    QString Timeout = QStringLiteral("0");
    int Repeat = 0;
    int Byte = 0;
    int Register = 0;
    // Per display state: panel, description, small value, big value (blue-green-red).
    uint32_t Colors[DisplayStateCount][4] = {};

    struct Value {
        QString Name;
        QString Unit;
        int Dot = 0;
        uint32_t ChartColor = 0;
        int ChartSize = 0;
        int ChartType = 0;
        QString ModbusRegister = QStringLiteral("0");
        int ModbusType = 0;
        int ModbusFunction = 0;
        // "-": the threshold is not set.
        QString Alarm1LO = QStringLiteral("-");
        QString Alarm1Hysteresis = QStringLiteral("-");
        QString Alarm1HI = QStringLiteral("-");
        QString Alarm2LO = QStringLiteral("-");
        QString Alarm2Hysteresis = QStringLiteral("-");
        QString Alarm2HI = QStringLiteral("-");
        int CorectType = 0;
        QString CorectCoeff = QStringLiteral("0");
        int ShowEnable = 0;
        QString ShowR = QStringLiteral("0");
        QString ShowC = QStringLiteral("0");
        bool Scale = false;
        QString InMin = QStringLiteral("0");
        QString InMax = QStringLiteral("0");
        QString OutMin = QStringLiteral("0");
        QString OutMax = QStringLiteral("0");
        bool LimitEn = false;
        QString LimitLoValue = QStringLiteral("0");
        QString LimitHiValue = QStringLiteral("0");

        bool operator==(const Value &) const = default;
    };
    Value Values[MaxValues];

    bool operator==(const DeviceTemplate &) const = default;
};

// Reads the file. A missing key, a number that is not one, a missing file, and a file that is not a
// regular file or is larger than DeviceFileSizeLimit give the defaults; a position outside its list
// gives NotChosen; a text is cut to what its field holds.
DeviceTemplate ReadDeviceTemplate(const QString &path);

// Writes every key into the file, in the order of a file the program writes; an existing file is
// updated key by key, its other keys stay. NotChosen is written as the position -1 (a number of
// values of 0). False when the file cannot be written.
bool WriteDeviceTemplate(const DeviceTemplate &deviceTemplate, const QString &path);

} // namespace zorva
