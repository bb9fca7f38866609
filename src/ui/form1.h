#pragma once
// The main window: the 86 fields of one record on four tab pages, the field
// selection with its history chart, the record navigator, the status line
// and the menus that start every command.
//
// Positions and sizes are laid out in twips (1/1440 inch), see ui/twips.h.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "decoding/field_catalogue.h"
#include "decoding/telemetry_record.h"
#include "ui/platform_services.h"
#include "ui/program_state.h"
#include "ui/twips.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTimer;

namespace orvilex {

class ByteSink;
class HistoryChart;
class TncListener;
class TabControl;

class Form1 : public QMainWindow {
  Q_OBJECT

 public:
  // Client area, in twips.
  static constexpr int kClientWidthTwips = 10680;
  static constexpr int kClientHeightTwips = 8760;

  Form1(ProgramState& state, PlatformServices& services, QWidget* parent = nullptr);
  ~Form1() override;

  // --- commands ---------------------------------------------------------
  void MenuFileOpen_Click();    // "Open KISS File": ask for logs and decode them
  void MenuFileListen_Click();  // "Listen to TNC…" / "Stop listening"
  void MenuFileExit_Click();    // "Exit": ends the program at once
  void WriteCSVFile_Click();    // "Write CSV File": all records as a table
  void WriteTLMFile_Click();    // "Write TLM File": the shown record as a listing
  void WriteDataTable_Click();  // "Write Data Table": all records for analysis tools
  void MnuInfo_Click();         // "Info": the About window, without blocking
  void Command1_Click();        // "S": screenshot of the client area
  void Check1_Click();          // "B": redraws the selected field as bars or a line
  void SaveChart(bool svg);     // "Save chart as PNG…/SVG…": the chart as a picture

  // Opens logs as if they had been chosen in the open dialog (names given on
  // the command line, files dropped on the window). Ignored while decoding.
  void OpenLogFiles(const std::vector<std::string>& paths);

  // --- display ----------------------------------------------------------
  void SetFieldCaptions();        // catalogue captions and units into the controls
  void Option1_Click(int index);  // select a field: caption, colours, chart
  void HScroll1_Change();         // show the record at the navigator's value
  // Text2 := "#n / count". A text wider than the navigator text's box takes
  // the width it needs from the status line beside it, keeping its right
  // edge; the box has its designed width again whenever the text fits.
  void SetNavigatorText(int n, int count);
  void ShowRecord(int n);  // value boxes and time stamp of record n

  bool Decoding() const { return decoding_; }  // a load is running
  bool Listening() const;                      // records come from a KISS TCP server
  TncListener* Listener() { return listener_; }
  bool Exporting() const { return exporting_; }  // an export is being written
  // The least time between two refreshes of the navigator and the chart
  // while a load runs (after the last file the window is always refreshed).
  void SetRefreshInterval(int milliseconds) { refreshIntervalMs_ = milliseconds; }
  // A load yields to the event loop at most this often (and before its first file).
  void SetYieldInterval(int milliseconds) { yieldIntervalMs_ = milliseconds; }
  // How long a load or an export runs before the status line shows how far
  // it is.
  void SetProgressDelay(int milliseconds) { progressDelayMs_ = milliseconds; }
  // The raw frame log pane, brought up to date with the log first.
  QPlainTextEdit* RawLogPane();

  // --- menus --------------------------------------------------------------
  QMenu* MnuFile;           // "File"
  QAction* MenuFileOpen;    // "Open KISS File"; disabled while decoding
  QAction* MenuFileListen;  // "Listen to TNC…"; "Stop listening" while listening
  QAction* MenuFileExit;    // "Exit"
  QMenu* MnuSettings;       // "TLM File"
  QAction* WriteCSVFile;    // "Write CSV File"
  QAction* WriteTLMFile;    // "Write TLM File"
  QAction* WriteDataTable;  // "Write Data Table"
  QAction* MnuInfo;         // "Info", a command on the menu bar itself

  // --- controls -----------------------------------------------------------
  QWidget* ClientArea;                          // the client area below the menu bar, 712 x 584 px
  TabControl* STab1;                            // the four tab pages
  std::array<QWidget*, kTabPageCount> Pages{};  // the pages of STab1, in tab order
  std::array<QRadioButton*, kFieldCount> Option1{};  // selector of each field
  std::array<QLineEdit*, kFieldCount> Text1{};       // value box of each field
  std::array<QLabel*, kFieldCount> Label2{};         // unit label of each field
  QLabel* Label5;                                    // time stamp of the shown record (Status page)
  QGroupBox* Frame1;               // frame of the chart; caption = selected field and unit
  HistoryChart* MSChart1;          // the history chart of the selected field
  QCheckBox* Check1;               // "B": bars when checked, a line otherwise
  QPushButton* Command1;           // "S": screenshot
  QLineEdit* Text4;                // status line of every command
  QLineEdit* Text2;                // navigator text "#n / Count"
  QScrollBar* HScroll1;            // record navigator, 1..Count; steps from the keyboard too
  QPlainTextEdit* Text5;           // raw frame log pane (outside the visible area)
  QLabel* Label1;                  // index of the selected field (outside the visible area)
  std::vector<std::string> List3;  // the logs of the last choice, in decoding order

 signals:
  // The window was closed or "Exit" was chosen; the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreateMenus();
  void CreateFieldControls();
  void CreateLowerControls();
  void LoadSettings();
  void FitSelector(QRadioButton* selector);
  // Open command steps: reset the display, decode the list, refresh.
  void ResetForOpen();
  void DecodeList();
  void PostLoadRefresh();
  // While a long file is decoded: the navigator and the chart of the
  // selected field over the records so far.
  void ProgressRefresh();
  // Writes an export of about expectedBytes with what produce makes: the
  // inputs of the load are never written over, the status line shows the
  // share done when it takes long, and closing the window abandons it.
  void WriteExport(const std::string& path, std::uint64_t expectedBytes,
                   const std::function<void(ByteSink&)>& produce);
  void SetStatus(const QString& text);
  void FitStatusTip();  // the status line's tooltip for its text and width
  // Listening (form1_listen.cpp): start a new load from the server, stop,
  // and bring the display up to the records that came in.
  void CreateListener();
  void StartListening();
  void StopListening();
  void ListeningFailed(const QString& error);
  void RecordsArrived();
  void RefreshLiveDisplay();
  void RedrawLiveChart();
  ListenChoice ProposedListenChoice() const;

  ProgramState& state_;
  PlatformServices& services_;
  bool decoding_ = false;             // a load is running
  bool exporting_ = false;            // an export is being written
  bool lastLoadReadNothing_ = false;  // the last load had inputs and none could be read
  int refreshIntervalMs_ = 100;
  int yieldIntervalMs_ = 10;
  int progressDelayMs_ = 500;
  bool closing_ = false;         // the window is closing; a running load stops
  bool rawLogPaneStale_ = true;  // Text5 does not hold the current log yet

  TncListener* listener_ = nullptr;
  QTimer* liveDisplayTimer_ = nullptr;  // gathers the records of a burst into one refresh
  QTimer* liveChartTimer_ = nullptr;    // the chart's next redraw while listening
  QElapsedTimer sinceLiveChart_;        // since the chart was last redrawn while listening
  int liveShownCount_ = 0;              // records the navigator knew at the last refresh
  std::string kissHost_;                // proposed server, from conf.ini
  int kissPort_ = 0;
};

}  // namespace orvilex
