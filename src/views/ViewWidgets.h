#pragma once

// The widgets of the main window that the measurement views draw into. The frame builds them,
// hands them over once they exist (SetViewWidgets) and takes them back before they go; the views
// reach nothing else of the window. Main thread only.

#include "record/Limits.h"

#include <atomic>
#include <cstdint>

class QFrame;
class QLabel;
class QScrollArea;
class QTableView;
class QWidget;

namespace zorva {

class DeviceMap;
class ProjectTreeView;
class StatusPanels;
class TimeChart;
class TransProgressBar;

struct ViewWidgets {
    QWidget *Window = nullptr;        // the main window: its caption and palette
    QFrame *PageMapPanel = nullptr;   // the map page, the visible part of the map
    DeviceMap *MapPanel = nullptr;    // the map, parent of the device panels
    QLabel *MapPanelImage = nullptr;  // the map's background picture
    QScrollArea *ValueBox = nullptr;  // the indicator boxes
    QTableView *ProjectTable = nullptr;     // the online buffer
    QTableView *ProjectTableView = nullptr; // the current values
    QTableView *AlarmTable = nullptr;       // the event table
    ProjectTreeView *ProjectTree = nullptr;
    QFrame *PageChartPanel = nullptr;
    TimeChart *Chart = nullptr;
    QLabel *AlarmCom = nullptr;
    QLabel *AlarmVal = nullptr;
    QLabel *AlarmXXX = nullptr;
    StatusPanels *StatusBar = nullptr;
    QLabel *ImageTrans = nullptr;
    QLabel *ImageSaveOnline = nullptr;
    TransProgressBar *TransPB = nullptr;
    // The down state of the start/stop button.
    const std::atomic<bool> *TransmissionOn = nullptr;
    // The caption's version and project parts.
    unsigned VersionMajor = 0;
    unsigned VersionMinor = 0;

    // View state that is no single widget's: a repaint of the alarm indicators is queued.
    bool IndicatorRepaintPending = false;

    // What each value was last drawn from, in every view that shows it: a redraw of the same
    // reading in the same states, into the same label, draws nothing. Forgotten where a view
    // writes a value's controls otherwise (built, restyled, set to the placeholder).
    struct DrawnValue {
        const void *label = nullptr; // the map label it was drawn into
        uint32_t readingBits = 0;
        // The table's MAX and MIN cells, which follow readings that were never drawn.
        uint32_t maxBits = 0;
        uint32_t minBits = 0;
        bool extremes = false;
        uint8_t state = 0;
        uint8_t worst = 0;           // of its device, which colours the device's panel
        bool clear = false;
        bool drawn = false;
    };
    DrawnValue Drawn[MaxDevices][MaxValues] = {};
};

// nullptr when no window is there to draw into: the view functions then do nothing.
void SetViewWidgets(ViewWidgets *widgets);
ViewWidgets *Widgets();

} // namespace zorva
