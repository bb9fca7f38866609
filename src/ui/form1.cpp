#include "ui/form1.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>

#include "decoding/field_catalogue.h"
#include "decoding/input_decoder.h"
#include "decoding/load_decoder.h"
#include "decoding/load_order.h"
#include "decoding/value_text.h"
#include "export/csv_table.h"
#include "export/data_table.h"
#include "export/file_writer.h"
#include "export/output_naming.h"
#include "export/telemetry_listing.h"
#include "settings/startup_settings.h"
#include "ui/fitted_text.h"
#include "ui/history_chart.h"
#include "ui/info.h"
#include "ui/qt_paths.h"
#include "ui/record_navigator.h"
#include "ui/screenshot.h"
#include "ui/tab_control.h"
#include "ui/window_fonts.h"
#include "ui/windows1252.h"
#include "util/paths.h"

namespace orvilex {
namespace {

// --- the layout, in twips -------------------------------------------------
constexpr int kTabLeft = 120, kTabTop = 120, kTabWidth = 10455, kTabHeight = 3255;
constexpr int kTabRowHeight = 520;
constexpr int kColumnX[3] = {240, 3480, 6840};  // selectors of columns 1..3
constexpr int kFirstRowY = 600, kRowPitch = 240;
constexpr int kValueBoxOffset = 1920, kUnitOffset = 2760;  // right of the selector
constexpr int kSelectorWidth = 1815, kSelectorHeight = 255;
constexpr int kValueBoxWidth = 735, kWideValueBoxWidth = 2655, kValueBoxHeight = 285;
constexpr int kUnitWidth = 375, kUnitHeight = 255;
constexpr int kElapsedField = 85;  // shown in the wider box; its unit label is not seen

constexpr int kFrameLeft = 120, kFrameTop = 3480, kFrameWidth = 10455, kFrameHeight = 4695;
constexpr int kChartLeft = 120, kChartTop = 240, kChartWidth = 10215, kChartHeight = 4335;
constexpr int kBarsBoxLeft = 9840, kBarsBoxTop = 4320, kBarsBoxWidth = 375, kBarsBoxHeight = 255;
constexpr int kBottomRowY = 8280;
constexpr int kStatusLeft = 720, kStatusWidth = 7455, kStatusHeight = 285;
constexpr int kNavigatorTextLeft = 8280, kNavigatorTextWidth = 855;

constexpr int kFirstSelectedField = 17;  // selected and charted after every file

const QColor kWindowColour(240, 240, 240);
const QColor kUnselectedBox(255, 255, 255);
const QColor kSelectedBox(255, 255, 192);
const QColor kStatusTextColour(128, 128, 128);

QRect TwipRect(int x, int y, int width, int height) {
  return QRect(Px(x), Px(y), Px(width), Px(height));
}

// MS Sans Serif 8.25 pt as near as the system's fonts allow.
QFont WindowFont() {
  QFont font = SansFont();
  font.setPixelSize(11);
  font.setBold(false);  // set, so that it is not taken from a bold parent such as Frame1
  return font;
}

// Control characters (a CR LF inside a time-stamp text) shown as U+FFFD.
QString VisibleText(QString text) {
  for (QChar& c : text) {
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = QChar(0xFFFD);
  }
  return text;
}

QFont BoldWindowFont() {
  QFont font = WindowFont();
  font.setBold(true);
  return font;
}

void SetBoxColour(QLineEdit* box, const QColor& colour) {
  QPalette palette = box->palette();
  if (palette.color(QPalette::Base) == colour) return;
  palette.setColor(QPalette::Base, colour);
  box->setPalette(palette);
}

}  // namespace

Form1::Form1(ProgramState& state, PlatformServices& services, QWidget* parent)
    : QMainWindow(parent), state_(state), services_(services) {
  setWindowTitle(QStringLiteral("Orvilex (Varnok)"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFont(WindowFont());
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kWindowColour);
  palette.setColor(QPalette::Button, kWindowColour);
  setPalette(palette);
  setAcceptDrops(true);

  ClientArea = new QWidget(this);
  ClientArea->setObjectName(QStringLiteral("ClientArea"));
  ClientArea->setFixedSize(Px(kClientWidthTwips), Px(kClientHeightTwips));
  ClientArea->setAutoFillBackground(true);
  setCentralWidget(ClientArea);

  CreateMenus();
  CreateFieldControls();
  CreateLowerControls();

  // Fixed size: the client area plus the menu bar.
  setFixedSize(Px(kClientWidthTwips), Px(kClientHeightTwips) + menuBar()->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect available = screen->availableGeometry();
    move(available.center() - QPoint(width() / 2, height() / 2));
  }

  // Load: captions and units, then the settings file.
  SetFieldCaptions();
  LoadSettings();

  // A device or a pipe named as a log could block the window; a killed
  // window leaves no half-written export behind.
  state_.Decoder.SetRegularFilesOnly(true);
  RemoveTemporaryFilesOnSignals();
}

Form1::~Form1() = default;

void Form1::CreateMenus() {
  MnuFile = menuBar()->addMenu(QStringLiteral("File"));
  MenuFileOpen = MnuFile->addAction(QStringLiteral("Open KISS File"));
  MenuFileListen = MnuFile->addAction(QStringLiteral("Listen to TNC…"));
  MenuFileExit = MnuFile->addAction(QStringLiteral("Exit"));
  MnuSettings = menuBar()->addMenu(QStringLiteral("TLM File"));
  WriteCSVFile = MnuSettings->addAction(QStringLiteral("Write CSV File"));
  WriteTLMFile = MnuSettings->addAction(QStringLiteral("Write TLM File"));
  WriteDataTable = MnuSettings->addAction(QStringLiteral("Write Data Table"));
  MnuInfo = menuBar()->addAction(QStringLiteral("Info"));
  // The usual accelerators; the captions stay as they are.
  MenuFileOpen->setShortcut(QKeySequence::Open);
  MenuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  // Drop-down menus are windows of their own and do not inherit the font.
  MnuFile->setFont(font());
  MnuSettings->setFont(font());

  connect(MenuFileOpen, &QAction::triggered, this, [this] { MenuFileOpen_Click(); });
  connect(MenuFileListen, &QAction::triggered, this, [this] { MenuFileListen_Click(); });
  connect(MenuFileExit, &QAction::triggered, this, [this] { MenuFileExit_Click(); });
  CreateListener();
  connect(WriteCSVFile, &QAction::triggered, this, [this] { WriteCSVFile_Click(); });
  connect(WriteTLMFile, &QAction::triggered, this, [this] { WriteTLMFile_Click(); });
  connect(WriteDataTable, &QAction::triggered, this, [this] { WriteDataTable_Click(); });
  connect(MnuInfo, &QAction::triggered, this, [this] { MnuInfo_Click(); });
}

void Form1::CreateFieldControls() {
  STab1 = new TabControl(Px(kTabRowHeight), ClientArea);
  STab1->setObjectName(QStringLiteral("STab1"));
  STab1->setGeometry(TwipRect(kTabLeft, kTabTop, kTabWidth, kTabHeight));
  for (int p = 0; p < kTabPageCount; ++p) {
    Pages[p] = new QWidget;
    Pages[p]->setAutoFillBackground(true);  // the window's grey, not the pane's white
    STab1->addTab(Pages[p],
                  QString::fromLatin1(FieldCatalogue::PageTitle(static_cast<TabPage>(p))));
  }
  STab1->setCurrentIndex(0);
  // Pages are placed below the tabs; controls are given in coordinates of
  // the whole tab control.
  const QPoint pageOrigin = STab1->PageOrigin();

  int hiddenRow = 0;  // fields that are not shown go below the client area
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldInfo& field = FieldCatalogue::Field(i);
    const bool shown = field.Page != TabPage::NotShown && field.Column >= 1 && field.Column <= 3;
    QWidget* holder = shown ? Pages[static_cast<int>(field.Page)] : ClientArea;
    QPoint at;
    if (shown) {
      at = QPoint(Px(kColumnX[field.Column - 1]), Px(kFirstRowY + kRowPitch * (field.Row - 1))) -
           pageOrigin;
    } else {
      at = QPoint(Px(240), Px(kClientHeightTwips + 120 + 300 * hiddenRow++));
    }
    const int boxWidth = i == kElapsedField ? kWideValueBoxWidth : kValueBoxWidth;

    Option1[i] = new QRadioButton(holder);
    Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
    Option1[i]->setAutoExclusive(false);  // selection code clears the others
    Option1[i]->setGeometry(QRect(at, QSize(Px(kSelectorWidth), Px(kSelectorHeight))));

    Text1[i] = new QLineEdit(holder);
    Text1[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
    Text1[i]->setReadOnly(true);
    Text1[i]->setGeometry(
        QRect(at + QPoint(Px(kValueBoxOffset), 0), QSize(Px(boxWidth), Px(kValueBoxHeight))));
    SetBoxColour(Text1[i], kWindowColour);

    Label2[i] = new QLabel(shown && i != kElapsedField ? holder : ClientArea);
    Label2[i]->setObjectName(QStringLiteral("Label2_%1").arg(i));
    if (shown && i != kElapsedField) {
      Label2[i]->setGeometry(
          QRect(at + QPoint(Px(kUnitOffset), 0), QSize(Px(kUnitWidth), Px(kUnitHeight))));
    } else {
      Label2[i]->setGeometry(
          QRect(QPoint(Px(240), Px(kClientHeightTwips + 120 + 300 * hiddenRow++)),
                QSize(Px(kUnitWidth), Px(kUnitHeight))));
    }

    if (!shown) {
      // Off the visible area: never a stop of the Tab key.
      Option1[i]->setFocusPolicy(Qt::NoFocus);
      Text1[i]->setFocusPolicy(Qt::NoFocus);
    }

    connect(Option1[i], &QRadioButton::clicked, this, [this, i] {
      Option1[i]->setChecked(true);
      Option1_Click(i);
    });
  }

  // The time stamp of the shown record, on the Status page.
  QWidget* statusPage = Pages[static_cast<int>(TabPage::Status)];
  Label5 = new QLabel(statusPage);
  Label5->setObjectName(QStringLiteral("Label5"));
  Label5->setFont(BoldWindowFont());
  Label5->setGeometry(QRect(QPoint(Px(2160), Px(2160)) - pageOrigin, QSize(Px(2535), Px(255))));
}

void Form1::CreateLowerControls() {
  Frame1 = new QGroupBox(ClientArea);
  Frame1->setObjectName(QStringLiteral("Frame1"));
  Frame1->setGeometry(TwipRect(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight));
  QFont frameFont = WindowFont();
  frameFont.setPixelSize(13);  // 9.75 pt
  frameFont.setBold(true);
  Frame1->setFont(frameFont);

  MSChart1 = new HistoryChart(Frame1);
  MSChart1->setObjectName(QStringLiteral("MSChart1"));
  MSChart1->setFont(WindowFont());
  MSChart1->setGeometry(TwipRect(kChartLeft, kChartTop, kChartWidth, kChartHeight));
  MSChart1->setToolTip(QStringLiteral("graphical value"));
  connect(MSChart1, &HistoryChart::RecordClicked, this, [this](int recordNumber) {
    if (recordNumber >= HScroll1->minimum() && recordNumber <= HScroll1->maximum()) {
      HScroll1->setValue(recordNumber);
    }
  });
  connect(MSChart1, &HistoryChart::SaveRequested, this, [this](bool svg) { SaveChart(svg); });

  Check1 = new QCheckBox(QStringLiteral("B"), Frame1);
  Check1->setObjectName(QStringLiteral("Check1"));
  Check1->setFont(WindowFont());
  Check1->setGeometry(TwipRect(kBarsBoxLeft, kBarsBoxTop, kBarsBoxWidth, kBarsBoxHeight));
  // Wide enough for its caption, and opaque: it lies over the chart's corner.
  Check1->resize(std::max(Check1->width(), Check1->sizeHint().width()), Check1->height());
  Check1->setAutoFillBackground(true);
  Check1->setChecked(true);
  Check1->raise();
  // The box lies over the chart's bottom-right corner; the chart keeps its
  // labels clear of it.
  const QRect chartRect = MSChart1->geometry();
  MSChart1->SetCornerReserve(QSize(chartRect.right() - Check1->geometry().left() + 1,
                                   chartRect.bottom() - Check1->geometry().top() + 1));
  connect(Check1, &QCheckBox::clicked, this, [this] { Check1_Click(); });

  Command1 = new QPushButton(QStringLiteral("S"), ClientArea);
  Command1->setObjectName(QStringLiteral("Command1"));
  Command1->setGeometry(TwipRect(120, kBottomRowY, 495, 315));
  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

  Text4 = new QLineEdit(ClientArea);
  Text4->setObjectName(QStringLiteral("Text4"));
  Text4->setGeometry(TwipRect(kStatusLeft, kBottomRowY, kStatusWidth, kStatusHeight));
  Text4->setReadOnly(true);
  Text4->setFrame(false);
  QPalette statusPalette = Text4->palette();
  statusPalette.setColor(QPalette::Text, kStatusTextColour);
  Text4->setPalette(statusPalette);

  Text2 = new QLineEdit(ClientArea);
  Text2->setObjectName(QStringLiteral("Text2"));
  Text2->setGeometry(TwipRect(kNavigatorTextLeft, kBottomRowY, kNavigatorTextWidth, kStatusHeight));
  Text2->setReadOnly(true);
  Text2->setFrame(false);
  Text2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  HScroll1 = new RecordNavigator(ClientArea);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  HScroll1->setGeometry(TwipRect(9240, kBottomRowY, 1335, 375));
  HScroll1->setRange(1, 32767);  // the maximum follows the record count after a load
  HScroll1->setValue(1);
  HScroll1->setSingleStep(1);
  HScroll1->setPageStep(1);
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { HScroll1_Change(); });

  // Kept outside the visible client area: the raw frame log and the index
  // of the selected field.
  Text5 = new QPlainTextEdit(ClientArea);
  Text5->setObjectName(QStringLiteral("Text5"));
  Text5->setReadOnly(true);
  Text5->setFocusPolicy(Qt::NoFocus);  // off the visible area
  Text5->setLineWrapMode(QPlainTextEdit::NoWrap);
  Text5->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text5->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier = MonospaceFont();
  courier.setPixelSize(11);
  courier.setBold(true);
  Text5->setFont(courier);
  Text5->setGeometry(QRect(Px(kClientWidthTwips) + 20, 0, 400, 200));

  Label1 = new QLabel(ClientArea);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setGeometry(QRect(Px(kClientWidthTwips) + 20, 210, 60, 17));
}

void Form1::LoadSettings() {
  const StartupSettings settings = ReadStartupSettings(services_.ProgramDirectory());
  state_.ImageDirectory = settings.ImageDirectory;
  Command1->setVisible(settings.ScreenshotButtonVisible);
  kissHost_ = settings.KissHost;
  kissPort_ = settings.KissPort;
}

void Form1::SetFieldCaptions() {
  for (int i = 0; i < kFieldCount; ++i) {
    const FieldInfo& field = FieldCatalogue::Field(i);
    Option1[i]->setText(FromWindows1252(field.Caption));
    Label2[i]->setText(FromWindows1252(field.Unit));
    FitSelector(Option1[i]);
  }
}

void Form1::FitSelector(QRadioButton* selector) {
  // A caption longer than the selector may use the gap before its value box;
  // one that does not fit even then is set a little narrower.
  const int widest = Px(kValueBoxOffset) - 2;
  QFont font = WindowFont();
  selector->setFont(font);
  for (int stretch = 100; stretch >= 80 && selector->sizeHint().width() > widest; stretch -= 5) {
    font.setStretch(stretch - 5);
    selector->setFont(font);
  }
  selector->resize(std::clamp(selector->sizeHint().width(), Px(kSelectorWidth), widest),
                   Px(kSelectorHeight));
}

void Form1::Option1_Click(int index) {
  if (index < 0 || index >= kFieldCount) return;
  state_.SelectedField = index;
  Label1->setText(QString::number(index));

  const QString unit = Label2[index]->text();
  Frame1->setTitle(unit.isEmpty() ? Option1[index]->text()
                                  : Option1[index]->text() + QStringLiteral(" (") + unit +
                                        QStringLiteral(")"));
  for (int i = 0; i < kFieldCount; ++i) {
    if (i == index) continue;
    SetBoxColour(Text1[i], kUnselectedBox);
    Option1[i]->setChecked(false);
  }
  SetBoxColour(Text1[index], kSelectedBox);
  Option1[index]->setChecked(true);
  MSChart1->DrawHistory(state_.Store, index, Check1->isChecked());
}

void Form1::Check1_Click() {
  MSChart1->DrawHistory(state_.Store, state_.SelectedField, Check1->isChecked());
}

void Form1::HScroll1_Change() {
  const int n = HScroll1->value();
  SetNavigatorText(n, state_.Store.Count());
  ShowRecord(n);
  MSChart1->SetMarkedRecord(n);
}

void Form1::SetNavigatorText(int n, int count) {
  const QString text = QStringLiteral("#%1 / %2").arg(n).arg(count);
  const QRect designed =
      TwipRect(kNavigatorTextLeft, kBottomRowY, kNavigatorTextWidth, kStatusHeight);
  const QRect status = TwipRect(kStatusLeft, kBottomRowY, kStatusWidth, kStatusHeight);
  const int gap = designed.left() - status.right() - 1;
  // Never more than the status line can give while keeping its start.
  const int widest = designed.right() + 1 - status.left() - gap - 1;
  const int width =
      std::clamp(LineEditWidthFor(Text2, text, Text2->font()), designed.width(), widest);
  QRect box = designed;
  box.setLeft(designed.right() + 1 - width);
  if (Text2->geometry() != box) Text2->setGeometry(box);
  QRect line = status;
  line.setRight(std::min(status.right(), box.left() - gap - 1));
  if (Text4->geometry() != line) Text4->setGeometry(line);
  Text2->setText(text);
  Text2->setToolTip(width < LineEditWidthFor(Text2, text, Text2->font()) ? text : QString());
  FitStatusTip();
}

void Form1::ShowRecord(int n) {
  const double* values = state_.Store.Values(n);
  if (values == nullptr) {
    // No such record in this load: nothing of an earlier one is shown.
    for (QLineEdit* box : Text1) ShowFitted(box, QString(), WindowFont());
    ShowFitted(Label5, QString(), BoldWindowFont());
    return;
  }
  const char separator = LocaleDecimalSeparator();
  const QFont boxFont = WindowFont();
  for (int i = 0; i < kFieldCount; ++i) {
    const std::optional<std::string> text = ValueText(i, values[i], separator);
    // No text: the box keeps its text.
    if (text) ShowFitted(Text1[i], FromWindows1252(*text), boxFont);
  }
  ShowFitted(Label5, VisibleText(FromWindows1252(state_.Store.Timestamp(n))), BoldWindowFont());
}

QPlainTextEdit* Form1::RawLogPane() {
  if (rawLogPaneStale_) {
    Text5->setPlainText(FromWindows1252(state_.RawLog.Text()));
    rawLogPaneStale_ = false;
  }
  return Text5;
}

// --- the open command -------------------------------------------------------

void Form1::MenuFileOpen_Click() {
  if (decoding_ || closing_) return;
  StopListening();
  if (decoding_ || exporting_ || closing_) return;
  ResetForOpen();
  const OpenDialogResult answer = services_.AskForLogFiles(this);
  switch (answer.Result) {
    case OpenDialogResult::Outcome::Chosen:
      List3 = answer.Paths;
      SortLogPaths(List3);
      break;
    case OpenDialogResult::Outcome::Cancelled: break;  // decodes the last choice again
    case OpenDialogResult::Outcome::TooMany:
      services_.ShowMessage(this, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"),
                            QString(), MessageIcon::None);
      PostLoadRefresh();  // the empty store, shown as such
      return;
    case OpenDialogResult::Outcome::Failed: PostLoadRefresh(); return;
  }
  DecodeList();
}

void Form1::OpenLogFiles(const std::vector<std::string>& paths) {
  if (decoding_ || closing_ || paths.empty()) return;
  StopListening();
  if (decoding_ || exporting_ || closing_ || paths.empty()) return;
  ResetForOpen();
  List3 = paths;
  SortLogPaths(List3);
  DecodeList();
}

void Form1::ResetForOpen() {
  SetFieldCaptions();
  for (QLineEdit* box : Text1) ShowFitted(box, QString(), WindowFont());
  state_.ClearRecords();
  lastLoadReadNothing_ = false;
  rawLogPaneStale_ = true;
  MSChart1->StartNewLoad();
}

void Form1::DecodeList() {
  decoding_ = true;
  MenuFileOpen->setEnabled(false);
  MenuFileListen->setEnabled(false);
  QElapsedTimer sinceYield;
  sinceYield.start();
  QElapsedTimer loadClock;  // the whole load, for the share done
  loadClock.start();
  QElapsedTimer sinceRefresh;  // refreshes cost time in proportion to the records
  sinceRefresh.start();
  std::string current;
  std::size_t fileNumber = 0;
  const std::size_t files = List3.size();
  // The path, and once the load takes long, how far it is.
  auto statusText = [&] {
    QString text = PathText(current);
    const std::uint64_t size = state_.Decoder.FileSize();
    if (loadClock.elapsed() >= progressDelayMs_ && (size > 0 || files > 1)) {
      QString share;
      if (files > 1) share = QStringLiteral("file %1 of %2").arg(fileNumber).arg(files);
      if (size > 0) {
        const int percent = static_cast<int>(
            std::min<std::uint64_t>(100, state_.Decoder.FileBytesFed() * 100 / size));
        if (!share.isEmpty()) share += QStringLiteral(", ");
        share += QStringLiteral("%1 %").arg(percent);
      }
      text += QStringLiteral(" (") + share + QStringLiteral(")");
    }
    return text;
  };
  LoadCallbacks callbacks;
  callbacks.BeforeInput = [&](const std::string& path) {
    if (closing_) return false;
    current = path;
    ++fileNumber;
    SetStatus(statusText());
    // A yield costs far more than decoding a small log: before the first
    // file, then at most every yield interval, as during a file.
    if (fileNumber == 1 || sinceYield.elapsed() >= yieldIntervalMs_) {
      services_.Yield();
      sinceYield.start();
      if (closing_) return false;
    }
    services_.SetWaitCursor(true);
    return true;
  };
  callbacks.Progress = [&] {
    if (closing_) return false;
    // Yielding costs far more than a frame; once per yield interval keeps
    // the window responsive.
    if (sinceYield.elapsed() >= yieldIntervalMs_) {
      if (loadClock.elapsed() >= progressDelayMs_) SetStatus(statusText());
      if (sinceRefresh.elapsed() >= refreshIntervalMs_) {
        ProgressRefresh();
        sinceRefresh.restart();
      }
      services_.Yield();
      sinceYield.restart();
    }
    return !closing_;
  };
  callbacks.AfterInput = [&](const InputReport& report) {
    rawLogPaneStale_ = true;
    services_.SetWaitCursor(false);
    if (closing_) return false;
    if (report.Result.Error == kOutOfMemory) {
      SetStatus(
          PathText(report.Path) +
          QStringLiteral(": out of memory, the load stopped; the records read so far are kept"));
    } else if (report.Result.Error == kNotARegularFile) {
      SetStatus(PathText(report.Path) + QStringLiteral(" is not a regular file"));
    } else if (!report.Result.Error.empty()) {
      SetStatus(PathText(report.Path) + QStringLiteral(" could not be read"));
    } else if (report.Result.Kind != InputKind::KissLog) {
      // A SatNOGS export: its records, the copies left out, the entries skipped.
      SetStatus(PathText(report.Path) + QStringLiteral(": ") +
                QString::fromStdString(ExportCountsText(report.Result)));
    } else {
      SetStatus(PathText(report.Path));  // the share done is no longer shown
    }
    // The refresh after a file redraws the chart over all records so far:
    // not more often than the interval, and always after the last file.
    if (fileNumber == files || report.Result.Error == kOutOfMemory ||
        sinceRefresh.elapsed() >= refreshIntervalMs_) {
      PostLoadRefresh();
      sinceRefresh.restart();
    }
    return true;
  };
  const LoadSummary summary = DecodeLoad(state_, List3, callbacks);
  lastLoadReadNothing_ = summary.InputsRead == 0 && summary.InputsFailed > 0;
  if (summary.Stopped && !closing_ && !summary.OutOfMemory) PostLoadRefresh();
  services_.SetWaitCursor(false);
  decoding_ = false;
  if (!closing_) {
    MenuFileOpen->setEnabled(true);
    MenuFileListen->setEnabled(true);
  }
}

void Form1::ProgressRefresh() {
  const int count = state_.Store.Count();
  HScroll1->setMaximum(std::max(1, count));
  Text2->setText(QStringLiteral("#%1 / %2").arg(HScroll1->value()).arg(count));
  MSChart1->DrawHistory(state_.Store, state_.SelectedField, Check1->isChecked());
}

void Form1::PostLoadRefresh() {
  HScroll1->setEnabled(true);
  services_.SetWaitCursor(false);
  const int count = state_.Store.Count();
  SetNavigatorText(HScroll1->value(), count);
  // The scroll bar cannot go below its minimum of 1: with no record its
  // range is 1..1 and the navigator reads "#1 / 0".
  HScroll1->setMaximum(std::max(1, count));
  Option1_Click(kFirstSelectedField);
  Option1[kFirstSelectedField]->setChecked(true);
  HScroll1_Change();
}

// --- exports ------------------------------------------------------------------

void Form1::WriteTLMFile_Click() {
  if (exporting_) return;
  // As for the table: nothing of a load that read no file replaces a listing.
  if (state_.CurrentInputPath.empty() || lastLoadReadNothing_) {
    SetStatus(QStringLiteral("no input file"));
    return;
  }
  const std::string path = ExportPathBesideInputs(state_.CurrentInputPath, ".tlm", List3);
  ListingFields fields;
  for (int i = 0; i < kFieldCount; ++i) {
    fields[i].Caption = ToWindows1252(Option1[i]->text());
    fields[i].ValueText = ToWindows1252(Text1[i]->text());
    fields[i].Unit = ToWindows1252(Label2[i]->text());
  }
  const std::string text = TelemetryListingText(fields);
  WriteExport(path, text.size(), [&](ByteSink& sink) { sink.Write(text); });
}

void Form1::WriteCSVFile_Click() {
  if (exporting_) return;
  // After a load in which no file could be read, an earlier table of those
  // logs is worth more than an empty one.
  if (state_.CurrentInputPath.empty() || lastLoadReadNothing_) {
    SetStatus(QStringLiteral("no input file"));
    return;
  }
  const std::string path = ExportPathBesideInputs(state_.CurrentInputPath, ".csv", List3);
  FieldTexts captions;
  std::uint64_t expected = 2;
  for (int i = 0; i < kFieldCount; ++i) {
    captions[i] = ToWindows1252(Option1[i]->text());
    expected += captions[i].size() + 1;
  }
  const char separator = LocaleDecimalSeparator();
  if (const double* first = state_.Store.Values(1)) {
    // Every line about as long as the first.
    char number[kMaxNumberTextLength];
    std::uint64_t line = 2;
    for (int i = 0; i < kFieldCount; ++i) line += FormatNumberTo(first[i], separator, number) + 1;
    expected += line * static_cast<std::uint64_t>(state_.Store.Count());
  }
  WriteExport(path, expected,
              [&](ByteSink& sink) { WriteCsvTable(sink, captions, state_.Store, separator); });
}

void Form1::WriteExport(const std::string& path, std::uint64_t expectedBytes,
                        const std::function<void(ByteSink&)>& produce) {
  exporting_ = true;
  MenuFileOpen->setEnabled(false);
  WriteCSVFile->setEnabled(false);
  WriteTLMFile->setEnabled(false);
  WriteDataTable->setEnabled(false);
  QElapsedTimer clock;
  clock.start();
  qint64 lastYield = -1000;  // the first block yields at once
  WriteOptions options;
  options.Inputs = state_.InputFiles;
  options.Progress = [&](std::uint64_t bytes) {
    if (closing_) return false;
    if (clock.elapsed() - lastYield >= 10) {
      if (clock.elapsed() >= progressDelayMs_ && expectedBytes > 0) {
        const int percent =
            static_cast<int>(std::min<std::uint64_t>(99, bytes * 100 / expectedBytes));
        SetStatus(QStringLiteral("writing ") + PathText(path) +
                  QStringLiteral(" (%1 %)").arg(percent));
      }
      services_.Yield();
      lastYield = clock.elapsed();
    }
    return !closing_;
  };
  const Status written = WriteFileAtomically(path, produce, options);
  exporting_ = false;
  if (closing_) return;  // abandoned: the old file stays, the temporary is gone
  MenuFileOpen->setEnabled(!decoding_);
  WriteCSVFile->setEnabled(true);
  WriteTLMFile->setEnabled(true);
  WriteDataTable->setEnabled(true);
  if (written.Ok()) {
    SetStatus(PathText(path) + QStringLiteral(" has been written"));
  } else if (written.Error == kIsAnInputFile) {
    SetStatus(PathText(path) + QStringLiteral(" is an input file"));
  } else {
    SetStatus(PathText(path) + QStringLiteral(" could not be written"));
  }
}

void Form1::WriteDataTable_Click() {
  if (exporting_) return;
  // As for the CSV table: after a load that read nothing, an earlier table stays.
  if (state_.CurrentInputPath.empty() || lastLoadReadNothing_) {
    SetStatus(QStringLiteral("no input file"));
    return;
  }
  const std::string path = ExportPath(state_.CurrentInputPath, ".data.csv");
  FieldTexts captions;
  FieldTexts units;
  for (int i = 0; i < kFieldCount; ++i) {
    captions[i] = ToWindows1252(Option1[i]->text());
    units[i] = ToWindows1252(Label2[i]->text());
  }
  // The header, and every line about as long as the first.
  StringSink first;
  DataTableWriter writer(captions, units);
  writer.WriteHeader(first);
  std::uint64_t expected = first.text.size();
  if (const double* values = state_.Store.Values(1)) {
    first.text.clear();
    writer.WriteRecord(first, 1, state_.Store.Timestamp(1),
                       {state_.Store.StampValue(1, 1), state_.Store.StampValue(1, 2),
                        state_.Store.StampValue(1, 3)},
                       values);
    expected += first.text.size() * static_cast<std::uint64_t>(state_.Store.Count());
  }
  WriteExport(path, expected, [&](ByteSink& sink) {
    orvilex::WriteDataTable(sink, captions, units, state_.Store);
  });
}

// --- the other commands -----------------------------------------------------------

void Form1::MnuInfo_Click() { ShowInfoWindow(this); }

void Form1::Command1_Click() {
  TakeScreenshot(
      ClientArea, Check1, Command1, [this](const QString& text) { SetStatus(text); }, services_,
      state_);
}

void Form1::MenuFileExit_Click() {
  closing_ = true;
  StopListening();
  close();
}

void Form1::closeEvent(QCloseEvent* event) {
  closing_ = true;  // a running load stops at its next frame
  StopListening();
  QMainWindow::closeEvent(event);
  emit Closed();
}

void Form1::dragEnterEvent(QDragEnterEvent* event) {
  if (decoding_ || exporting_ || closing_ || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
}

void Form1::dropEvent(QDropEvent* event) {
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(LocalPath(url.toLocalFile()));
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Decoded once the drop has been answered, not inside it.
  QTimer::singleShot(0, this, [this, paths] { OpenLogFiles(paths); });
}

void Form1::SaveChart(bool svg) {
  // Proposed: beside the log, named after it.
  const std::string& log = state_.CurrentInputPath;
  const std::string base = log.empty()
                               ? std::string("chart")
                               : DirectoryOf(log) + NameBeforeFirstDot(FileNameOf(log)) + "_chart";
  const QString extension = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
  const QString path = services_.AskForSavePath(
      this, svg ? QStringLiteral("Save chart as SVG") : QStringLiteral("Save chart as PNG"),
      PathText(base) + extension,
      svg ? QStringLiteral("SVG pictures (*.svg)") : QStringLiteral("PNG pictures (*.png)"));
  if (path.isEmpty()) return;  // cancelled
  const bool saved = MSChart1->SavePicture(path, Frame1->title());
  SetStatus(path + (saved ? QStringLiteral(" saved") : QStringLiteral(" could not be saved")));
}

void Form1::SetStatus(const QString& text) {
  Text4->setText(text);
  FitStatusTip();
}

void Form1::FitStatusTip() {
  // A text longer than the line shows its end, the outcome; the tooltip
  // holds all of it.
  const QString text = Text4->text();
  const bool fits = LineEditWidthFor(Text4, text, Text4->font()) <= Text4->width();
  const QString tip = fits ? QString() : text;
  if (Text4->toolTip() != tip) Text4->setToolTip(tip);
}

}  // namespace orvilex
