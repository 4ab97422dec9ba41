/*
 * Shows a text file in a read-only window where it can be searched, printed, decoded anew, trimmed
 * or deleted. Execute stores the request and shows the dialog; showEvent then lays out the buttons
 * and calls ShowText, which relies on LoadTextFile. That reads the first block at once, and for a
 * longer file a timer drives LoadNextBlock until PlaceCaretAfterLoad closes the file and sets the
 * caret. The open FFile is itself the sign of a load under way, so jumps, searches, printing and
 * cutting a selection call FinishLoading first. ShowTextFile runs this through one shared viewer,
 * kept between modeless calls and freed after a modal one.
 */
#include "ShowMemo.h"

#include "ListSelectDlg.h"
#include "WidgetBox.h"
#include "WindowUtils.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/IniFileUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "foundation/PathUtils.h"
#include "foundation/SafeFile.h"
#include "foundation/Translation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Small enough that each block keeps the window responsive (tens of ms).
constexpr qint64 LoadBlockSize = 1024 * 1024;

QString Dlg(const char* text)
{
  return DomainText("dialogs", text);
}

QPushButton* ToolButton(QWidget* parent, const QString& caption, const QString& hint, int width)
{
  auto* b = new QPushButton(caption, parent);
  b->setToolTip(hint);
  b->setFixedSize(width, 32);
  // Without this a click would take the keyboard focus from the text, and with it the caret keys
  // and the Delete key handled in eventFilter.
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// The QPointer turns null by itself when the dialog is destroyed, whether by ShowTextFile or by
// its parent window, so a stale viewer is not reused.
QPointer<TShowTextDialog>& SharedViewer()
{
  static QPointer<TShowTextDialog> viewer;
  return viewer;
}

}  // namespace

TShowTextDialog::TShowTextDialog(QWidget* parent)
    : QDialog(parent), FMemo(new QPlainTextEdit(this)), FCodePageList(new QVector<TCodePageEntry>),
      FLoadTimer(new QTimer(this))
{
  setWindowTitle("ShowTextDialog");
  resize(845, 512);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Needs the layout created above, because it adds the bar through layout(); called before the
  // memo is added, so the bar ends up on top.
  BuildToolBar();
  FMemo->setReadOnly(true);
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Has to follow setReadOnly, which sets interaction flags of its own. Keyboard selection gives
  // the read-only text a caret, on which the line display and the searches depend.
  FMemo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont font("Courier New");
  font.setStyleHint(QFont::Monospace);
  font.setFixedPitch(true);
  font.setPointSize(10);
  FMemo->setFont(font);
  // Key releases go to the focused memo, not to the dialog, so the Delete key is caught by a
  // filter.
  FMemo->installEventFilter(this);
  layout->addWidget(FMemo, 1);
  auto* status = new QWidget(this);
  auto* statusLayout = new QHBoxLayout(status);
  statusLayout->setContentsMargins(4, 2, 4, 2);
  for (int i = 0; i < 2; ++i) {
    FStatus[i] = new QLabel(status);
    // The index doubles as the stretch factor: panel 0 (line position) keeps its fixed width,
    // panel 1 (messages of JumpTo) takes the rest.
    statusLayout->addWidget(FStatus[i], i);
  }
  FStatus[0]->setFixedWidth(200);
  layout->addWidget(status);
  connect(FMemo, &QPlainTextEdit::cursorPositionChanged, this, &TShowTextDialog::UpdateLinePos);
  FLoadTimer->setSingleShot(true);
  // A zero interval fires once the event loop has dealt with pending events, so painting and input
  // get their turn between two blocks. Being single-shot, the timer is started again by
  // LoadNextBlock as long as data remains.
  FLoadTimer->setInterval(0);
  connect(FLoadTimer, &QTimer::timeout, this, &TShowTextDialog::LoadNextBlock);
}

TShowTextDialog::~TShowTextDialog()
{
  // Must run in this destructor body: it reads the font from FMemo, a child widget that the base
  // class destroys later.
  SaveViewSettings();
  delete FCodePageList;
}

void TShowTextDialog::BuildToolBar()
{
  // The bar has no layout of its own; ArrangeButtons places the buttons by coordinates.
  auto* top = new QWidget(this);
  top->setFixedHeight(46);
  OpenBtn = ToolButton(top, Dlg("&Open"), {}, 101);
  UpdateBtn = ToolButton(top, QString::fromUtf8("\u21BB"), Dlg("Update"), 36);
  FontBtn = ToolButton(top, "F", Dlg("Select font"), 36);
  EncBtn = ToolButton(top, QString::fromUtf8("\u00C4"), Dlg("Select codepage"), 36);
  PrintBtn = ToolButton(top, Dlg("&Print"), {}, 101);
  DeleteBtn = ToolButton(top, Dlg("&Delete"), {}, 101);
  SearchBtn = ToolButton(top, Dlg("&Search"), {}, 101);
  PrevSectBtn = ToolButton(top, QString::fromUtf8("\u21E7"), Dlg("Go to previous section"), 36);
  NextSectBtn = ToolButton(top, QString::fromUtf8("\u21E9"), Dlg("Go to next section"), 36);
  PrevErrBtn = ToolButton(top, QString::fromUtf8("\u25B2"), Dlg("Go to previous error"), 36);
  NextErrBtn = ToolButton(top, QString::fromUtf8("\u25BC"), Dlg("Go to next error"), 36);
  CloseBtn = ToolButton(top, Dlg("Close"), {}, 131);
  layout()->addWidget(top);
  connect(OpenBtn, &QPushButton::clicked, this, &TShowTextDialog::OpenClicked);
  // FTextName is read at the time of the click, so this reloads whatever file is shown then.
  connect(UpdateBtn, &QPushButton::clicked, this, [this] { ShowText(FTextName); });
  connect(FontBtn, &QPushButton::clicked, this, &TShowTextDialog::FontClicked);
  connect(EncBtn, &QPushButton::clicked, this, &TShowTextDialog::CodePageClicked);
  connect(PrintBtn, &QPushButton::clicked, this, &TShowTextDialog::PrintClicked);
  connect(DeleteBtn, &QPushButton::clicked, this, &TShowTextDialog::DeleteClicked);
  connect(SearchBtn, &QPushButton::clicked, this, &TShowTextDialog::OpenFindDialog);
  connect(PrevSectBtn, &QPushButton::clicked, this, &TShowTextDialog::PrevSection);
  connect(NextSectBtn, &QPushButton::clicked, this, &TShowTextDialog::NextSection);
  connect(PrevErrBtn, &QPushButton::clicked, this, &TShowTextDialog::PrevError);
  connect(NextErrBtn, &QPushButton::clicked, this, &TShowTextDialog::NextError);
  connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
}

// Places the buttons from left to right in the order of the table, leaving no gap for hidden ones.
// Open and Update share one bit, and so do the two buttons of each navigation pair. With the first
// two shown, Open stands at x = 2 and, being 101 wide, puts Update at 2 + 101 - 1 = 102.
void TShowTextDialog::ArrangeButtons(TShowDlgButtons buttons)
{
  const struct {
    QPushButton* Button;
    TShowDlgBtn Member;
  } order[] = {{OpenBtn, sbOpen},       {UpdateBtn, sbOpen},     {FontBtn, sbFont},       {EncBtn, sbCodepage},
               {PrintBtn, sbPrint},     {DeleteBtn, sbErase},    {SearchBtn, sbSearch},   {PrevSectBtn, sbSection},
               {NextSectBtn, sbSection}, {PrevErrBtn, sbError},  {NextErrBtn, sbError}};
  int x = 2;
  for (const auto& b : order) {
    const bool shown = buttons & ShowBtn(b.Member);
    b.Button->setVisible(shown);
    if (shown) {
      b.Button->move(x, 7);
      x += b.Button->width() - 1;  // neighbours overlap by one pixel
    }
  }
  // Depends on the current width of the dialog, which is why showEvent arranges the buttons again
  // after resizing.
  CloseBtn->move(width() - CloseBtn->width() - 4, 7);
}

// Prepares the dialog and shows it; the text itself is loaded by showEvent, so the fields set here
// must be complete before exec() or show().
void TShowTextDialog::Execute(const TShowArgs& args, const TPrinterSettings& printer)
{
  PrinterSettings = printer;
  // A viewer already on screen only switches to the new file and comes to the front. Its title,
  // buttons, search texts and delete callback stay those of the earlier call.
  if (isVisible()) {
    if (QFileInfo::exists(args.FileName))
      ShowText(args.FileName);
    raise();
    activateWindow();
    return;
  }
  // A position read by LoadViewSettings takes precedence over the one requested.
  if (!FPosFromIni)
    SetFormPosition(this, args.Pos, false);
  FTitle = args.Title;
  setWindowTitle(args.Title + " [" + args.FileName + "]");
  FFilter = args.Filter;
  FLPos = args.Line;
  if (args.Buttons & ShowBtn(sbSection)) {
    FSectText = args.SrchText1;
    PrevSectBtn->setToolTip(args.PrevCap1);
    NextSectBtn->setToolTip(args.NextCap1);
  }
  if (args.Buttons & ShowBtn(sbError)) {
    FErrText = args.SrchText2;
    PrevErrBtn->setToolTip(args.PrevCap2);
    NextErrBtn->setToolTip(args.NextCap2);
  }
  ArrangeButtons(args.Buttons);
  if ((args.Buttons & ShowBtn(sbCodepage)) && FCodePageList->isEmpty())
    GetCodePageList(*FCodePageList, Dlg("Automatic"));
  // Zero means that no code page has been chosen yet; one picked earlier in this viewer outlives
  // later calls.
  if (FCodePage == 0)
    FCodePage = args.CodePage;
  FDlgType = args.DlgType;
  FDeleteFile = args.DeleteFile;
  if (!QFileInfo::exists(args.FileName)) {
    ErrorMessage(Dlg("File: ") + SafeFormat(Dlg("\"%s\" not found!"), {args.FileName}));
    return;
  }
  // Set only after the existence check, since showEvent loads whatever name is stored here.
  FTextName = args.FileName;
  if (FDlgType == TShowDlgType::stModal) {
    exec();
  } else {
    // Beside a modal window (the task editor) a modeless one would be
    // blocked by it: modal in its turn, it stays usable and returns at once.
    QWidget* modal = QApplication::activeModalWidget();
    setWindowModality(modal && modal != this ? Qt::ApplicationModal : Qt::NonModal);
    show();
    raise();
  }
}

void TShowTextDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Printing needs no installed printer: without one it goes to a PDF file.
  const QPrinterInfo info = QPrinterInfo::printerInfo(PrinterSettings.PrtName);
  // If there is no default printer either, the name stays empty and PrintClicked leaves the choice
  // to QPrinter.
  PrinterSettings.PrtName = info.isNull() ? QPrinterInfo::defaultPrinterName() : info.printerName();
  // FLWidth is 0 until a width has been loaded or the dialog has been closed once; the default
  // size applies until then.
  if (FLWidth > 0)
    resize(FLWidth, height());
  FitFormToWorkArea(this);
  // Rebuilds the button set from what the Execute call left visible, so that Close can be placed
  // for the final width. The array must keep the order of TShowDlgBtn, as index i becomes bit i:
  // DeleteBtn at index 1 stands for sbErase, value 2. One button of each navigation pair is
  // enough, and Update follows Open.
  ArrangeButtons([this] {
    TShowDlgButtons set = 0;
    const QPushButton* buttons[] = {OpenBtn, DeleteBtn, PrintBtn, SearchBtn, PrevSectBtn, PrevErrBtn, FontBtn, EncBtn};
    // isHidden() reports the button's own state, whereas isVisible() would also depend on whether
    // its parent windows are on screen.
    for (unsigned i = 0; i < 8; ++i)
      if (!buttons[i]->isHidden())
        set |= 1u << i;
    return set;
  }());
  ShowText(FTextName);
  FMemo->setFocus();
}

void TShowTextDialog::closeEvent(QCloseEvent* event)
{
  // Remembered for the next showEvent, as the dialog object may be shown again.
  FLWidth = width();
  QDialog::closeEvent(event);
}

namespace {

// The viewer's section: its box, then its font.
struct TViewState {
  TWindowBox Box;
  QString FontName;
  int FontSize = 0;
  int FontStyle = 0;  // TFontStyleBits
};

using TViewRow = TSettingRow<TViewState>;

const QString ViewSection = QStringLiteral("View");

// A missing key keeps the viewer's own value; the style has none.
const std::vector<TViewRow>& ViewRows()
{
  namespace R = SettingRows;
  using V = TViewState;
  // One table serves both reading and writing, so the keys of LoadViewSettings and
  // SaveViewSettings cannot drift apart.
  static const std::vector<TViewRow> rows =
      JoinedRows(WindowBoxRows<TViewRow, &V::Box>(),
                 {R::Kept(R::Text<TViewRow>(QStringLiteral("FontName"), &V::FontName)),
                  R::Kept(R::Number<TViewRow, &V::FontSize>(QStringLiteral("FontSize"), 0)),
                  R::Number<TViewRow, &V::FontStyle>(QStringLiteral("FontStyle"), 0)});
  return rows;
}

}  // namespace

// Applies the stored box and font, and remembers the file so that the destructor writes them back.
// When the file does not exist nothing changes: the requested position stays in force and nothing
// is saved later.
void TShowTextDialog::LoadViewSettings(const QString& iniName)
{
  if (!QFileInfo::exists(iniName))
    return;
  FIniName = iniName;
  FPosFromIni = true;
  const TUnicodeIniFile ini(iniName, TIniOpen::ForRead);
  QFont font = FMemo->font();
  // The current box and font go in first, as they are the values that remain for missing keys.
  TViewState view{WindowBoxOf(*this), font.family(), font.pointSize(), 0};
  ReadSettingRows(ViewRows(), TIniSettingSource(ini), ViewSection, view);
  setGeometry(view.Box.Left, view.Box.Top, view.Box.Width, view.Box.Height);
  // Otherwise showEvent could resize the dialog to an older width.
  FLWidth = width();
  font.setFamily(view.FontName);
  font.setPointSize(view.FontSize);
  const int style = view.FontStyle;
  font.setBold(style & fsBold);
  font.setItalic(style & fsItalic);
  font.setUnderline(style & fsUnderline);
  font.setStrikeOut(style & fsStrikeOut);
  FMemo->setFont(font);
}

void TShowTextDialog::SaveViewSettings()
{
  if (FIniName.isEmpty() || !QFileInfo::exists(FIniName))
    return;
  // This runs from the destructor, where an exception that got out would end the program.
  try {
    TUnicodeIniFile ini(FIniName, TIniOpen::ForWrite);
    const QFont font = FMemo->font();
    const int style = (font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                      (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0);
    WriteSettingRows(ViewRows(), TSettingSink(ini), ViewSection,
                     TViewState{WindowBoxOf(*this), font.family(), font.pointSize(), style});
    ini.Save();
  } catch (const Exception&) {
    // A settings file that cannot be written only loses the window layout.
  }
}

void TShowTextDialog::ReloadText()
{
  if (isVisible())
    ShowText(FTextName);
}

// Starts a load and returns with the first block shown; FinishLoading is needed by callers that
// want the whole text. An empty name reloads the current file.
bool TShowTextDialog::LoadTextFile(const QString& fileName)
{
  if (!fileName.isEmpty())
    FTextName = fileName;
  const QFileInfo info(FTextName);
  // Files above 2147483647 bytes are refused, as positions in a QTextDocument are of type int.
  if (!info.exists() || info.size() > qint64(0x7FFFFFFF))
    return false;
  // Ends a load still under way, so that a pending timeout cannot append to the new text or read
  // on in the old file.
  FLoadTimer->stop();
  FFile.close();
  FFile.setFileName(FTextName);
  // Read-only and unlocked: a running backup may append to its log meanwhile.
  if (!FFile.open(QIODevice::ReadOnly))
    return false;
  const QByteArray first = FFile.read(LoadBlockSize);
  // The decoder sees the first block before decoding begins. If it rejects the code page, it is
  // started again with 0, and FCodePage follows so that the next reload does not bring the message
  // again.
  if (!FDecoder.Start(FCodePage, first)) {
    ErrorMessageAt(GetBottomRightPos(EncBtn), Dlg("Invalid code page - Windows default is used!"),
                   TDefaultMonitor::dmActiveForm);
    FCodePage = 0;
    FDecoder.Start(0, first);
  }
  FMemo->setPlainText(FDecoder.Decode(first));
  // Stays disabled until PlaceCaretAfterLoad, so that the button cannot act on a half-loaded file.
  DeleteBtn->setEnabled(false);
  // A file that fits into one block, say 300 KB, is finished here and never starts the timer.
  if (FFile.atEnd())
    PlaceCaretAfterLoad();
  else
    FLoadTimer->start();
  return true;
}

void TShowTextDialog::LoadNextBlock()
{
  const QByteArray block = FFile.read(LoadBlockSize);
  if (!block.isEmpty()) {
    // Inserts through a cursor of its own, because appendPlainText would begin a new paragraph and
    // split a line that crosses a block boundary.
    QTextCursor end(FMemo->document());
    end.movePosition(QTextCursor::End);
    end.insertText(FDecoder.Decode(block));
  }
  // An empty read also ends the load, be it an error or a file that has shrunk; without this test
  // the timer would go on for good.
  if (block.isEmpty() || FFile.atEnd())
    PlaceCaretAfterLoad();
  else
    FLoadTimer->start();
}

// Does the timer's work in a plain loop. LoadNextBlock may start the timer again, so it is stopped
// on each round; the last block closes the file, which makes Loading() false. Ending a load this
// way also moves the caret, as PlaceCaretAfterLoad does.
void TShowTextDialog::FinishLoading()
{
  while (Loading()) {
    FLoadTimer->stop();
    LoadNextBlock();
  }
}

bool TShowTextDialog::Loading() const
{
  return FFile.isOpen();
}

void TShowTextDialog::PlaceCaretAfterLoad()
{
  FFile.close();
  DeleteBtn->setEnabled(true);
  const int lines = FMemo->document()->blockCount();
  if (FLPos > 0 && FLPos < lines) {
    const QTextBlock block = FMemo->document()->findBlockByNumber(FLPos - 1);
    QTextCursor c(block);
    FMemo->setTextCursor(c);
    // Without line wrapping the scroll bar counts in lines, so this brings the wanted line to the
    // top as far as the text length allows.
    FMemo->verticalScrollBar()->setValue(FLPos - 1);
  } else {
    FMemo->moveCursor(QTextCursor::End);
    FMemo->ensureCursorVisible();
  }
  FFindOptions.Forward = false;  // the caret is usually at the end of a log
  UpdateLinePos();
}

// Puts a failure into the text area instead of a message box, so the window stays usable for
// opening another file.
void TShowTextDialog::ShowText(const QString& fileName)
{
  if (!LoadTextFile(fileName)) {
    FMemo->setPlainText("*** " + SafeFormat(Dlg("Error loading file: \"%s\""), {fileName}));
    return;
  }
  UpdateLinePos();
}

void TShowTextDialog::SetCodePage(int codePage)
{
  // Decoding happens while reading, so a new code page takes effect only by loading the file
  // again.
  FCodePage = codePage;
  ShowText(FTextName);
}

int TShowTextDialog::CaretLine() const
{
  return FMemo->textCursor().blockNumber();
}

QString TShowTextDialog::StatusText(int panel) const
{
  return FStatus[panel]->text();
}

void TShowTextDialog::UpdateLinePos()
{
  FStatus[0]->setText(SafeFormat(Dlg(" Line: %u of %u"), {CaretLine() + 1, FMemo->document()->blockCount()}));
}

// Selects the next match from the caret onwards in the direction given by the options. Without a
// match the caret and selection stay as they were.
bool TShowTextDialog::FindText(const QString& text, const TFindOptions& options, bool scroll)
{
  const QTextCursor hit = FindInDocument(*FMemo->document(), FMemo->textCursor(), text, options);
  if (hit.isNull())
    return false;
  FMemo->setTextCursor(hit);
  FMemo->ensureCursorVisible();
  if (scroll) {
    QScrollBar* bar = FMemo->verticalScrollBar();
    if (hit.blockNumber() > bar->value())
      bar->setValue(bar->value() + 2);
  }
  return true;
}

// Common path of the section and error buttons. The marker becomes the current search text, so F3
// afterwards repeats the jump. Without a match the caret goes to the far end of the text and panel
// 1 shows the message; a jump in the opposite direction then starts from there. scrollAtEnd
// matters only for forward jumps.
void TShowTextDialog::JumpTo(const QString& marker, bool forward, bool scroll, const QString& noMore,
                             bool scrollAtEnd)
{
  FinishLoading();
  FFindText = marker;
  // Must come after FinishLoading, which can reset the direction through PlaceCaretAfterLoad.
  FFindOptions.Forward = forward;
  if (FindText(marker, FFindOptions, scroll)) {
    FStatus[1]->clear();
    return;
  }
  if (forward) {
    FMemo->moveCursor(QTextCursor::End);
    FMemo->moveCursor(QTextCursor::StartOfBlock);
    if (scrollAtEnd)
      FMemo->ensureCursorVisible();
  } else {
    FMemo->moveCursor(QTextCursor::Start);
  }
  FStatus[1]->setText(noMore);
}

void TShowTextDialog::NextSection()
{
  JumpTo(FSectText, true, true, Dlg("No further sections!"), true);
}

void TShowTextDialog::PrevSection()
{
  JumpTo(FSectText, false, false, Dlg("No further sections!"), true);
}

void TShowTextDialog::NextError()
{
  JumpTo(FErrText, true, true, Dlg("No further errors!"), false);
}

void TShowTextDialog::PrevError()
{
  JumpTo(FErrText, false, false, Dlg("No further errors!"), true);
}

void TShowTextDialog::FindNext(bool reverse)
{
  FinishLoading();
  // Works on a copy, so Shift+F3 reverses a single search and leaves the stored direction alone.
  // Right after a load that direction is backward: F3 searches up and Shift+F3 down.
  TFindOptions options = FFindOptions;
  if (reverse)
    options.Forward = !options.Forward;
  // With no search text yet, as when F3 is pressed first, the miss is passed over silently.
  if (!FindText(FFindText, options, false) && !FFindText.isEmpty())
    ErrorMessage(SafeFormat(Dlg("\"%s\" not found!"), {FFindText}));
}

void TShowTextDialog::OpenFindDialog()
{
  // A small find dialog: text, case, whole word and direction.
  QDialog dialog(this);
  dialog.setWindowTitle(Dlg("Search"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QLineEdit(FFindText, &dialog);
  auto* matchCase = new QCheckBox(Dlg("Match &case"), &dialog);
  auto* wholeWord = new QCheckBox(Dlg("&Whole word"), &dialog);
  auto* upward = new QCheckBox(Dlg("Search &upward"), &dialog);
  matchCase->setChecked(FFindOptions.MatchCase);
  wholeWord->setChecked(FFindOptions.WholeWord);
  upward->setChecked(!FFindOptions.Forward);
  auto* find = new QPushButton(Dlg("&Find next"), &dialog);
  find->setDefault(true);
  for (QWidget* w : {static_cast<QWidget*>(text), static_cast<QWidget*>(matchCase),
                     static_cast<QWidget*>(wholeWord), static_cast<QWidget*>(upward), static_cast<QWidget*>(find)})
    layout->addWidget(w);
  // Capturing by reference is sound because exec() below blocks until the dialog closes. The
  // dialog stays open after a search, so repeated clicks step through the matches; closing it
  // without a search leaves the stored text and options unchanged.
  connect(find, &QPushButton::clicked, &dialog, [&] {
    FFindText = text->text();
    FFindOptions = {matchCase->isChecked(), wholeWord->isChecked(), !upward->isChecked()};
    FindNext(false);
  });
  dialog.move(GetTopRightPos(SearchBtn));
  dialog.exec();
}

void TShowTextDialog::OpenClicked()
{
  const QString name = QFileDialog::getOpenFileName(this, FTitle, QFileInfo(FTextName).absolutePath(), FFilter);
  if (name.isEmpty())
    return;
  LoadTextFile(name);
  setWindowTitle(FTitle + " [" + name + "]");
}

void TShowTextDialog::FontClicked()
{
  bool ok = false;
  const QFont font = QFontDialog::getFont(&ok, FMemo->font(), this, QString(), QFontDialog::MonospacedFonts);
  if (ok)
    FMemo->setFont(font);
}

void TShowTextDialog::CodePageClicked()
{
  // Created on first use and owned by this dialog; connecting inside this branch keeps SetCodePage
  // from being called several times for one choice.
  if (!FListSelect) {
    FListSelect = new TListSelectDialog(this);
    FListSelect->SetSorted(false);
    connect(FListSelect, &TListSelectDialog::selected, this, &TShowTextDialog::SetCodePage);
  }
  // Remains -1 when the current code page is not in the list.
  int index = -1;
  for (int i = 0; i < FCodePageList->size(); ++i)
    if ((*FCodePageList)[i].CodePage == FCodePage)
      index = i;
  FListSelect->Assign(*FCodePageList, index);
  FListSelect->SetMinWidth(FListSelect->width() / 4);
  FListSelect->ShowList(GetBottomLeftPosXY(EncBtn, 0, 2), FMemo->height());
}

void TShowTextDialog::PrintClicked()
{
  // The question appears only if something is selected; otherwise the whole text is printed.
  const bool selection = FMemo->textCursor().hasSelection() && ConfirmMessage(Dlg("Print selected lines?"));
  QPrinter printer;
  if (!PrinterSettings.PrtName.isEmpty())
    printer.setPrinterName(PrinterSettings.PrtName);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted)
    PrintText(printer, selection);
  FMemo->setFocus();
}

// Cuts the selection from the text and writes the remainder over the file. The edit goes straight
// to the document, which the read-only state of the memo does not prevent.
bool TShowTextDialog::DeleteSelection()
{
  // The file is written back from the text, so any part not yet loaded would be lost from it.
  FinishLoading();
  QTextCursor c = FMemo->textCursor();
  if (!c.hasSelection())
    return false;
  QTextCursor edited(c);
  edited.removeSelectedText();
  const QString text = FMemo->toPlainText();
  try {
    TSafeFile file(FTextName);
    // Uses the encoding and byte order mark the decoder found while loading, so the file keeps its
    // format.
    file.Write(EncodeInEncoding(text, FDecoder.EncodingName(), FDecoder.HasBom()));
    file.Commit();
    return true;
  } catch (const Exception& e) {
    FMemo->document()->undo();  // the shown text matches the file again
    ErrorMessage(e.Message());
    return false;
  }
}

void TShowTextDialog::DeleteClicked()
{
  // A selection takes precedence: whatever the answer, this branch returns, so declining to delete
  // the selected text never leads on to deleting the file.
  if (FMemo->textCursor().hasSelection()) {
    if (ConfirmMessageAt(pos() + QPoint(200, 100), Dlg("Delete selected text?"), TMsgDlgBtn::mbYes,
                         TDefaultMonitor::dmActiveForm))
      DeleteSelection();
    return;
  }
  if (ConfirmMessageAt(pos() + QPoint(200, 100), SafeFormat(Dlg("Delete file \"%s\"?"), {FTextName}),
                       TMsgDlgBtn::mbYes, TDefaultMonitor::dmActiveForm)) {
    // The callback does the deleting itself; when it returns false, the text and the window stay
    // as they are.
    if (FDeleteFile && !FDeleteFile(FTextName))
      return;
    // Nothing may go on reading the deleted file, and on Windows an open handle can keep it from
    // being removed.
    FLoadTimer->stop();
    FFile.close();
    if (!FDeleteFile)
      QFile::remove(FTextName);
    FMemo->clear();
  }
  reject();
}

void TShowTextDialog::keyPressEvent(QKeyEvent* event)
{
  if (event->matches(QKeySequence::Find)) {
    OpenFindDialog();
  } else if (event->key() == Qt::Key_F3) {
    FindNext(event->modifiers() & Qt::ShiftModifier);
  } else if (event->key() == Qt::Key_F11) {
    const QWidget* focused = QApplication::focusWidget();
    if (focused && !focused->toolTip().isEmpty())
      ShowMessageByType(focused->toolTip(), TMsgDialogType::mdtCustom);
  } else {
    QDialog::keyPressEvent(event);
  }
}

bool TShowTextDialog::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == FMemo && event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Delete && FMemo->textCursor().hasSelection() &&
        ConfirmMessage(Dlg("Delete selected text?")))
      DeleteSelection();
  }
  // The release is passed on to the base class, not swallowed, so the memo still receives it.
  return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------------ printing

void TShowTextDialog::PrintText(QPrinter& printer, bool selectionOnly)
{
  FinishLoading();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const TPrinterSettings& s = PrinterSettings;
  printer.setPageOrientation(s.Orientation == TPrinterOrientation::poLandscape ? QPageLayout::Landscape
                                                                               : QPageLayout::Portrait);
  printer.setDocName(windowTitle());
  // Puts the origin at the corner of the paper instead of the printable area, so the margins count
  // from the paper's edge.
  printer.setFullPage(true);
  QPainter p;
  if (!p.begin(&printer)) {
    // The wait cursor is kept on a stack by Qt, so each way out has to take it off again.
    QApplication::restoreOverrideCursor();
    return;
  }
  // Positions in tenths of a millimetre, as the margins are stored.
  const double dotsPerTenthMm = printer.resolution() / 254.0;
  p.scale(dotsPerTenthMm, dotsPerTenthMm);
  const QRectF page = printer.pageLayout().fullRect(QPageLayout::Millimeter);
  // Without a usable page size, 290 by 200 mm is assumed; A4 upright gives 2970 by 2100 units.
  const int pageHeight = page.height() > 0 ? int(page.height() * 10) : 2900;
  const int pageWidth = page.width() > 0 ? int(page.width() * 10) : 2000;
  // A point is about 3.53 tenths of a millimetre, so a 10 point font becomes 35 units high. The
  // pixel size below is in these units too and must be above zero.
  const int h = qRound(s.FontSize * 3.53);
  QFont font(s.FontName);
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(qMax(h, 1));
  font.setBold(s.FontStyle & fsBold);
  font.setItalic(s.FontStyle & fsItalic);
  font.setUnderline(s.FontStyle & fsUnderline);
  font.setStrikeOut(s.FontStyle & fsStrikeOut);
  QFont header = font;
  header.setBold(true);
  const int bottomLimit = pageHeight - s.Margins.Bottom;
  const int rightLimit = pageWidth - s.Margins.Right;
  const int w = rightLimit - s.Margins.Left;

  QTextBlock first = FMemo->document()->firstBlock();
  QTextBlock last = FMemo->document()->lastBlock();
  // A selection is widened to whole lines, from the one where it starts to the one where it ends.
  if (selectionOnly && FMemo->textCursor().hasSelection()) {
    first = FMemo->document()->findBlock(FMemo->textCursor().selectionStart());
    last = FMemo->document()->findBlock(FMemo->textCursor().selectionEnd());
  }
  int y = s.Margins.Top;
  int pageNo = 0;
  // Prints one line at y and moves y down. The page break waits until there is another line to
  // print, so a text that just fills a page is not followed by an empty one.
  const auto printPart = [&](const QString& text) {
    if (y >= bottomLimit) {
      printer.newPage();
      y = s.Margins.Top;
    }
    // y equals the top margin only on a fresh page, since the header moves it on. With h = 35 the
    // header takes 38 + 38 + 20 = 96 units.
    if (y == s.Margins.Top) {
      ++pageNo;
      p.setFont(header);
      const QFontMetrics hm(header);
      p.drawText(s.Margins.Left, y + hm.ascent(), FTitle);
      const QString pageText = SafeFormat(Dlg("Page: %u"), {pageNo});
      p.drawText(rightLimit - hm.horizontalAdvance(pageText), y + hm.ascent(), pageText);
      y += h + 3;
      const QString fileText = Dlg("File: ");
      // Label and path share 80 characters: a label of 6 leaves 74 for the path.
      p.drawText(s.Margins.Left, y + hm.ascent(), fileText + ShortenPath(FTextName, 80 - int(fileText.size())));
      y += h + 3;
      p.drawLine(s.Margins.Left, y, rightLimit, y);
      y += 20;
      p.setFont(font);
    }
    p.drawText(s.Margins.Left, y + QFontMetrics(font).ascent(), text);
    y += h + 3;
  };
  const QFontMetrics metrics(font);
  const auto fits = [&](const QString& t) { return metrics.horizontalAdvance(t) < w; };
  for (QTextBlock b = first; b.isValid(); b = b.next()) {
    for (const QString& part : BreakPrintLine(b.text(), fits))
      printPart(part);
    // Tested after printing, so the last line is included.
    if (b == last)
      break;
  }
  p.end();
  QApplication::restoreOverrideCursor();
}

bool TShowTextDialog::PrintToPdf(const QString& pdfName, bool selectionOnly)
{
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdfName);
  PrintText(printer, selectionOnly);
  // PrintText returns no result, so the size of the file has to tell; a missing file counts as 0.
  return QFileInfo(pdfName).size() > 0;
}

// ------------------------------------------------------------- shared viewer

TShowTextDialog* SharedTextViewer()
{
  return SharedViewer();
}

void ShowTextFile(const TShowTextDialog::TShowArgs& args, const TPrinterSettings& printer)
{
  QPointer<TShowTextDialog>& viewer = SharedViewer();
  if (!viewer) {
    viewer = new TShowTextDialog(MainForm());
    // Closing only hides the shared viewer, so its font, code page and search text are still there
    // for the next call.
    viewer->setAttribute(Qt::WA_DeleteOnClose, false);
    // The position (0, -1) marks a viewer without stored settings: it is placed by Execute, and
    // the destructor saves nothing.
    if (args.Pos != QPoint(0, -1))
      viewer->LoadViewSettings(ViewIniName());
  }
  viewer->Execute(args, printer);
  if (args.DlgType == TShowDlgType::stModal)
    delete viewer.data();
}

void ViewTextFile(const QString& title, const QString& fileName, const QPoint& pos, TShowDlgType dlgType,
                  TShowDlgButtons buttons, const TPrinterSettings& printer, bool atEnd, int codePage)
{
  TShowTextDialog::TShowArgs args;
  args.Title = title;
  args.FileName = fileName;
  args.Pos = pos;
  // -1 places the caret at the end, as for a log, and 1 at the first line.
  args.Line = atEnd ? -1 : 1;
  args.DlgType = dlgType;
  args.Buttons = buttons;
  args.CodePage = codePage;
  ShowTextFile(args, printer);
}
