// Each control and dialog of the kit drawn offscreen in the light and the
// dark style, for a person to review (saved to $TN_SCREENSHOT_DIR).
#include "UiTestSupport.h"
#include "foundation/MessageBoxes.h"
#include "foundation/MsgTypes.h"
#include "tests/support/TempDir.h"
#include "ui/CharTableDialog.h"
#include "ui/CheckCombo.h"
#include "ui/EditListDialog.h"
#include "ui/InputTextDialog.h"
#include "ui/LogonDialog.h"
#include "ui/PasswordDialogs.h"
#include "ui/PlaceHolderDialog.h"
#include "ui/SelectDialog.h"
#include "ui/ShellDirDialog.h"
#include "ui/TimeSlotDialog.h"
#include "ui/Indicators.h"
#include "ui/ListSelectDlg.h"
#include "ui/NumberEdit.h"
#include "ui/ProgressBar.h"
#include "ui/ShowMemo.h"
#include "ui/ShowMessageDlg.h"
#include "ui/StatusWindow.h"
#include "ui/StyleUtils.h"
#include "ui/WindowUtils.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QRadioButton>
#include <QStyleOption>
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A form holding every control of the kit in a typical state.
std::unique_ptr<QWidget> ControlsForm()
{
  // The widgets below are children of the form or of a container in it, so the returned pointer
  // owns the whole tree and deleting the form frees all of them.
  auto form = std::make_unique<QWidget>();
  form->resize(420, 360);
  auto* layout = new QFormLayout(form.get());

  // This container and the two after it have no layout. Their children are placed by hand, and the
  // container cannot work out its own size from them.
  auto* numbers = new QWidget(form.get());
  auto* hex = new TNumberEdit(numbers);
  hex->setGeometry(0, 0, 120, 24);
  hex->SetNumMode(TNumMode::nmHex);
  hex->SetBits(16);
  hex->SetBytes(true);
  // 4660 is 0x1234, four hex digits that fit the 16 bits set before.
  hex->SetValue(4660);
  auto* range = new TRangeEdit(numbers);
  range->setGeometry(140, 0, 80, 24);
  range->SetMaxValue(3600);
  range->SetValue(98);
  auto* upDown = new TNumUpDown(numbers);
  // The up-down control gets no geometry of its own here, unlike its neighbours. The range edit
  // ends at x = 220 and the next field starts at 250, which leaves 30 pixels free beside the edit
  // it is tied to.
  upDown->SetAssociate(range);
  auto* flt = new TFloatEdit(numbers);
  flt->setGeometry(250, 0, 100, 24);
  flt->SetFloatFormat(TNumFloatFormat::ffPrefix);
  flt->SetDigits(3);
  // 0.0047 is 4.7 thousandths, a value small enough to call for a prefix below one.
  flt->SetValue(0.0047);
  // The edits are 24 pixels high. Without a minimum height the form layout would have nothing to
  // go by and could squeeze the row flat.
  numbers->setMinimumHeight(26);
  layout->addRow("Numbers", numbers);

  auto* bars = new QWidget(form.get());
  auto* position = new TNewProgressBar(bars);
  position->setGeometry(0, 0, 151, 11);
  position->SetPosition(50);
  auto* marquee = new TNewProgressBar(bars);
  marquee->setGeometry(0, 16, 151, 11);
  marquee->SetStyle(TNewProgressBarStyle::npsContinuous);
  marquee->Pause(true);
  auto* stripes = new TCustomProgress(bars);
  stripes->setGeometry(170, 0, 150, 14);
  // The lower bar reaches down to 16 + 11 = 27, so 30 keeps it inside the row.
  bars->setMinimumHeight(30);
  layout->addRow("Progress", bars);

  auto* lamps = new QWidget(form.get());
  auto* lampOn = new TLamp(lamps);
  lampOn->move(0, 0);
  // Just the middle byte is set, so the colour is green whether the value is read as RGB or as
  // BGR.
  lampOn->SetColorOn(0x00C000);
  auto* lampOff = new TLamp(lamps);
  lampOff->move(24, 0);
  lampOff->SetLightOn(false);
  auto* spot = new TSpotIndicator(lamps);
  spot->setGeometry(48, 0, 16, 16);
  spot->SetIndicate(true);
  auto* spotOff = new TSpotIndicator(lamps);
  spotOff->setGeometry(72, 0, 16, 16);
  spotOff->setEnabled(false);
  lamps->setMinimumHeight(18);
  layout->addRow("Lamps", lamps);

  auto* days = new TCheckComboBox(form.get());
  for (const char* d : {"Monday|Mo", "Tuesday|Tu", "Wednesday|We", "Thursday|Th", "Friday|Fr"})
    days->AddChecked(d, false);
  // The entries are added unchecked and the state is set in one call afterwards, when there are
  // entries to apply it to.
  days->SetSelected(5);
  layout->addRow("Days", days);

  auto* group = new TCheckGroupBox("Run before the backup", form.get());
  auto* inner = new QVBoxLayout(group);
  inner->addWidget(new QLineEdit("/usr/local/bin/mount-nas", group));
  // This group is switched on explicitly, the next one is left in its initial state, so one shot
  // shows the two side by side.
  group->SetChecked(true);
  layout->addRow(group);
  auto* off = new TCheckGroupBox("Run after the backup", form.get());
  auto* inner2 = new QVBoxLayout(off);
  inner2->addWidget(new QLineEdit("/usr/local/bin/notify", off));
  layout->addRow(off);
  return form;
}

void DialogShots(bool dark, const TTempDir& dir)
{
  // Each call takes two functions: the last one opens the dialog and blocks until it is closed,
  // the one before it gets the open dialog and brings it into the state to be drawn. An empty {}
  // means the dialog is drawn as it opens. The answers are dropped, since the picture is what
  // counts here.
  ShotWhileOpen<TTimeSlotDialog>("kit-time-slot", dark, [](TTimeSlotDialog& d) { d.rbTmSpan->click(); }, [] {
    TTimePeriod p;
    p.Mode = TTimeMode::tmSpan;
    p.Dat1 = 46082;
    p.Dat2 = 46084;
    SelectTimeSlot(p);
  });
  ShotWhileOpen<TShellDirDialog>("kit-directory-chooser", dark, [](TShellDirDialog& d) { d.ShowFileList(true); },
                                 [&dir] {
                                   // The chooser lives inside the opening function because it has
                                   // to exist just as long as Execute runs. The directory is
                                   // captured by reference and belongs to the test, which outlives
                                   // all the shots.
                                   TShellDirDialog chooser;
                                   chooser.cbxFiles->setChecked(true);
                                   chooser.AddDirToHistory(dir.Path());
                                   QString d = dir.Path();
                                   chooser.Execute("Select destination", false, true, dir.Path(), d);
                                 });
  ShotWhileOpen<TPasswordDialog>("kit-password", dark, {}, [] {
    QString pwd;
    int mode = 0;
    InputPasswordEx(ScreenCenter, "Encrypted archive", "Password for\n/home/anna/backup/daily.zip", true, true, pwd,
                    mode);
  });
  ShotWhileOpen<TNewPwdDialog>("kit-new-password", dark, {}, [] {
    QString pwd = "Tr0ub4dor&3";
    InputNewPasswordAt(ScreenCenter, "Password of the task", pwd, true, true, 8);
  });
  ShotWhileOpen<TLogonDialog>("kit-logon", dark, {}, [] {
    QString user = "admin", pwd;
    InputLogon("Install update", "The update must be installed by an administrator.", true, user, pwd);
  });
  ShotWhileOpen<TSelectDialog>("kit-choose-button", dark, {}, [] {
    // Four captions and the cancel button make two rows, so the right-aligned second row can be
    // seen. The final 1 puts the focus on "To recycle bin"; being below 256, it leaves the option
    // unticked.
    ChooseButton("Delete directory", "Delete \"/home/anna/old backups\"", TMsgDlgType::mtConfirmation, true,
                 {"Definitely", "To recycle bin", "Only the files", "Move"}, "Also delete the log files", 0, 1);
  });
  ShotWhileOpen<TInputTextDialog>("kit-input-text", dark, {}, [] {
    QStringList history = {"*.tmp|*.bak", "*.log"};
    QString text = "*.tmp|*.bak";
    // The true after the prompt makes the button for the character table visible, so it is part of
    // the picture.
    AskTextWithHistory(ScreenCenter, "File filter", "Files to leave out:", true, QString(), &history, false, text);
  });
  ShotWhileOpen<TEditHistListDialog>("kit-edit-list", dark,
                                     [](TEditHistListDialog& d) { d.lbxStringList->item(1)->setSelected(true); }, [] {
                                       TStringList list(QStringList{"/home/anna/Documents", "/home/anna/Pictures",
                                                                    "/srv/share/projects", "/media/anna/USB-STICK"});
                                       int index = 1;
                                       EditListEntries(ScreenCenter, "Recent folders", "Folders:", list, true, true,
                                                       index);
                                     });
  ShotWhileOpen<TPlaceHolderDialog>("kit-placeholder", dark,
                                    [](TPlaceHolderDialog& d) {
                                      // Item 12 leads to the page with the time entries.
                                      // CurrentPage is asked again for the second click, so 4 is
                                      // the alternating weeks entry there and its number field
                                      // appears in the shot.
                                      d.Group(d.CurrentPage())->button(12)->click();
                                      d.Group(d.CurrentPage())->button(4)->click();
                                    },
                                    [] { SelectPlaceholder(ScreenCenter, TPhType::ptTime, QString()); });
  // Typing 41 moves the grid to 'A', so the shot shows a marked cell away from the start.
  ShotWhileOpen<TCharTableDialog>("kit-character-table", dark, [](TCharTableDialog& d) { d.leValue->setText("41"); },
                                  [] { SelectChar(ScreenCenter, QString()); });
}

}  // namespace

TEST(ControlsLook, EveryControlAndDialogInLightAndDarkStyle)
{
  // The name of the dark style has to be known before SelectDarkMode(true) can switch to it in the
  // loop below.
  SetDarkStyle(SuiteDarkStyleName);
  // With window messages off the dialogs would answer without opening, and DialogShots would have
  // nothing to draw.
  UseWindowMessages(true);
  TTempDir dir;
  // The log holds one line with each of the two markers that the text viewer is told to search for
  // further down, leading blanks included.
  const QString log = dir.Write("run.log", "Tarnwick - Backup of task Daily\n  ==> Source: /home/anna\n"
                                           "  *** (1) G: Cannot open \"a.txt\"\n  ->  Done\n");
  for (const TGalleryRun& run : GalleryRuns()) {
    // The language object lives for one pass of the loop and is created before any widget, so
    // captions are made in the language of this run.
    TGalleryLanguage language(run.Lang);
    const bool dark = run.Dark;
    // The style is chosen before the widgets of the pass are created. Each block below destroys
    // its own at the closing brace, so none of them is carried over into a run with the other
    // style.
    SelectDarkMode(dark);
    {
      auto form = ControlsForm();
      form->show();
      CheckStyledShot(form->grab().toImage(), "kit-controls", dark);
      auto* days = form->findChild<TCheckComboBox*>();
      days->showPopup();
      // The open list is a window of its own and does not appear in a grab of the form. It is
      // reached through the view, and it has to be showing at that moment.
      CheckStyledShot(days->view()->window()->grab().toImage(), "kit-check-combo-list", dark);
      days->hidePopup();
    }
    {
      TListSelectDialog popup;
      QVector<TCodePageEntry> pages;
      GetCodePageList(pages, "Automatic");
      // Sorting is turned off before Assign, so the entries stay in the order in which
      // GetCodePageList delivered them.
      popup.SetSorted(false);
      popup.Assign(pages, 3);
      popup.ShowList(QPoint(20, 20), 200);
      CheckStyledShot(popup.grab().toImage(), "kit-list-popup", dark);
      popup.hide();
    }
    {
      TShowTextDialog viewer;
      TShowTextDialog::TShowArgs args;
      args.Title = "Run log";
      args.FileName = log;
      args.SrchText1 = "  ==> ";
      args.SrchText2 = "  *** ";
      args.Line = 1;
      viewer.Execute(args, TPrinterSettings());
      // Jumping to an error before the grab puts the viewer in the state a reader of a failed run
      // would see, with the search texts already applied by Execute.
      viewer.NextError();
      CheckStyledShot(viewer.grab().toImage(), "kit-text-viewer", dark);
    }
    {
      TStatusWindow status;
      // The window opens with a progress of -1, and SetProgress(40) then replaces it. The long
      // path shows how the window copes with text that may not fit its width.
      status.ShowStatus(ScreenCenter, "Reading the task", "Scanning directories", true, -1);
      status.SetInfo("/home/anna/Documents/projects/2024/tarnwick/notes/meeting-minutes.txt");
      status.SetProgress(40);
      CheckStyledShot(status.grab().toImage(), "kit-status-window", dark);
    }
    DialogShots(dark, dir);
  }
  // Style and window messages are global switches. Putting them back keeps tests that run later in
  // the same process from starting in the dark style or opening windows.
  SelectDarkMode(false);
  UseWindowMessages(false);
}

// A checked mark stands out from the box it is drawn in, in both styles:
// the contrast of the mark's middle against the box's own background.
TEST(ControlsLook, CheckedMarksStandOutInLightAndDarkStyle)
{
  SetDarkStyle(SuiteDarkStyleName);
  for (bool dark : {false, true}) {
    // The style is switched before the window exists, so both buttons are created and measured
    // under the style being tested.
    SelectDarkMode(dark);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* radio = new QRadioButton("Daily", &window);
    auto* check = new QCheckBox("Verify copied files", &window);
    // The casts give the braced list one common element type; from a QRadioButton* and a
    // QCheckBox* the compiler could not deduce one.
    for (QAbstractButton* b : {static_cast<QAbstractButton*>(radio), static_cast<QAbstractButton*>(check)}) {
      b->setChecked(true);
      layout->addWidget(b);
    }
    window.show();
    // The dot of a radio button is looked for in the middle of the indicator, the tick of a check
    // box 2 pixels below it.
    const struct {
      QAbstractButton* Button;
      QStyle::SubElement Indicator;
      QPoint Mark;  // inside the indicator, relative to its middle
    } rows[] = {{radio, QStyle::SE_RadioButtonIndicator, {0, 0}}, {check, QStyle::SE_CheckBoxIndicator, {0, 2}}};
    for (const auto& row : rows) {
      const QImage shot = row.Button->grab().toImage();
      QStyleOptionButton option;
      option.initFrom(row.Button);
      // The style itself is asked where it draws the indicator, so the test does not rely on fixed
      // sizes. The rectangle is in the button's coordinates, which match the pixels of the grab as
      // long as one logical pixel is one image pixel.
      const QRect box = row.Button->style()->subElementRect(row.Indicator, &option, row.Button);
      // The brightest (dark) or darkest (light) pixel near the middle is the mark.
      QColor mark = shot.pixelColor(box.center() + row.Mark);
      // Nine pixels are looked at, not one, so a mark that sits a pixel off or has a smoothed edge
      // at the sampled point is still found.
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
          const QColor c = shot.pixelColor(box.center() + row.Mark + QPoint(dx, dy));
          // The mark is light on dark in the dark style and dark on light otherwise, so the
          // direction of the search turns round with the style.
          if (dark ? c.lightness() > mark.lightness() : c.lightness() < mark.lightness())
            mark = c;
        }
      // This point is 3 pixels in from the top left corner, well away from the middle where the
      // mark was sampled.
      const QColor back = shot.pixelColor(box.left() + 3, box.top() + 3);
      // The message names the button, the style and both measured colours, so a failure can be
      // judged without opening the image.
      EXPECT_GE(ContrastRatio(mark, back), 7.0)
          << row.Button->text().toStdString() << (dark ? " dark" : " light") << ": mark " << mark.name().toStdString()
          << " on " << back.name().toStdString();
    }
  }
  SelectDarkMode(false);
}
