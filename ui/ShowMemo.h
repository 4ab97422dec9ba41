#pragma once
// TShowTextDialog: the viewer of logs and other text files. A read-only,
// fixed-pitch text with a tool bar: open, reload, font, code page, print,
// delete the file or a selected part of it, search, and jumps between the
// sections and errors of a log. Large files are loaded block by block while
// the window stays responsive; the first page shows at once.

#include "PrinterSettings.h"
#include "ShowMemoText.h"

#include <QDialog>
#include <QFile>
#include <QPoint>
#include <QVector>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QTimer;
class TListSelectDialog;
struct TCodePageEntry;

enum TShowDlgBtn { sbOpen, sbErase, sbPrint, sbSearch, sbSection, sbError, sbFont, sbCodepage };
using TShowDlgButtons = unsigned;  // bit i for member i
inline constexpr TShowDlgButtons AllShowDlgButtons = 255;
inline constexpr TShowDlgButtons ShowDlgButtonsNoNavigation = 207;
inline constexpr TShowDlgButtons ShowBtn(TShowDlgBtn b) { return 1u << b; }

enum class TShowDlgType { stShow, stModal };

class TShowTextDialog : public QDialog {
  Q_OBJECT
public:
  explicit TShowTextDialog(QWidget* parent = nullptr);
  ~TShowTextDialog() override;

  struct TShowArgs {
    QString Title, FileName;
    QString PrevCap1, NextCap1, SrchText1;  // sections
    QString PrevCap2, NextCap2, SrchText2;  // errors
    QString Filter;
    QPoint Pos{-1, -1};
    int Line = -1;  // 1-based line to show; 0 or less: the end
    TShowDlgType DlgType = TShowDlgType::stShow;
    TShowDlgButtons Buttons = AllShowDlgButtons;
    int CodePage = 0;
    // Deletes the shown file for the erase button (a log held by a run must
    // stay); false keeps the viewer open. Empty: the file is simply removed.
    std::function<bool(const QString& fileName)> DeleteFile;
  };
  void Execute(const TShowArgs& args, const TPrinterSettings& printer);
  void LoadViewSettings(const QString& iniName);
  // Reloads the file while the viewer is visible.
  void ReloadText();

  // Loads the file (a non-empty name becomes the shown one); false when it
  // is missing or too large. The rest of a large file follows in blocks.
  bool LoadTextFile(const QString& fileName);
  // Blocks until the whole file is in the text.
  void FinishLoading();
  bool Loading() const;

  void SetCodePage(int codePage);
  int CodePage() const { return FCodePage; }

  // Search with the options of the find dialog; false when not found.
  bool FindText(const QString& text, const TFindOptions& options, bool scroll);
  void NextSection();
  void PrevSection();
  void NextError();
  void PrevError();
  int CaretLine() const;      // 0-based
  QString StatusText(int panel) const;

  // Prints all or the selected lines on the printer as it is set up.
  void PrintText(QPrinter& printer, bool selectionOnly);
  // Prints into a PDF file, without a printer.
  bool PrintToPdf(const QString& pdfName, bool selectionOnly = false);
  // Removes the selection and saves the rest through the atomic save, in
  // the file's own encoding; false (the file as it was) on failure.
  bool DeleteSelection();

  QPlainTextEdit* Memo() const { return FMemo; }
  TPrinterSettings PrinterSettings;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildToolBar();
  void ArrangeButtons(TShowDlgButtons buttons);
  void ShowText(const QString& fileName);
  void LoadNextBlock();
  void PlaceCaretAfterLoad();
  void UpdateLinePos();
  void JumpTo(const QString& marker, bool forward, bool scroll, const QString& noMore, bool scrollAtEnd);
  void FindNext(bool reverse);
  void OpenFindDialog();
  void OpenClicked();
  void FontClicked();
  void CodePageClicked();
  void PrintClicked();
  void DeleteClicked();
  void SaveViewSettings();

  QPlainTextEdit* FMemo;
  QLabel* FStatus[2];
  QPushButton *OpenBtn, *UpdateBtn, *FontBtn, *EncBtn, *PrintBtn, *DeleteBtn, *SearchBtn;
  QPushButton *PrevSectBtn, *NextSectBtn, *PrevErrBtn, *NextErrBtn, *CloseBtn;
  TListSelectDialog* FListSelect = nullptr;

  int FLPos = 0;
  QString FIniName, FTitle, FFilter, FSectText, FErrText, FTextName;
  std::function<bool(const QString&)> FDeleteFile;
  bool FPosFromIni = false;
  TShowDlgType FDlgType = TShowDlgType::stShow;
  int FLWidth = 0;
  int FCodePage = 0;
  QVector<TCodePageEntry>* FCodePageList;

  // The find dialog's state.
  QString FFindText;
  TFindOptions FFindOptions{false, false, false};

  // Block loading.
  QFile FFile;
  TBlockDecoder FDecoder;
  QTimer* FLoadTimer;
};

// Shows a file in the shared viewer (created on demand); a modal viewer is
// freed afterwards.
void ShowTextFile(const TShowTextDialog::TShowArgs& args, const TPrinterSettings& printer);
void ViewTextFile(const QString& title, const QString& fileName, const QPoint& pos, TShowDlgType dlgType,
                  TShowDlgButtons buttons, const TPrinterSettings& printer, bool atEnd, int codePage);
// The shared viewer, or nullptr.
TShowTextDialog* SharedTextViewer();
