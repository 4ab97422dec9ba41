/*
 * Builds the destination strip and turns its widgets into a small set of commands and texts. A
 * click on a button or radio button ends in CommandChosen with the command looked up in FButtons,
 * and typing or picking in the combo box is passed on as DestinationEdited or DestinationPicked.
 * The strip decides nothing itself: checking a kind of destination and showing its fields are
 * separate calls, which the receiver has to make together. FButtons and FCaret are the state
 * shared between the methods.
 */
#include "editor/DestinationPanel.h"

#include "editor/NamedControls.h"
#include "foundation/Translation.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStyle>

using namespace NamedControls;

TDestinationPanel::TDestinationPanel(QWidget* parent) : QGroupBox(_("Backup destination"), parent)
{
  setObjectName(QStringLiteral("DestPanel"));
  auto* grid = new QGridLayout(this);
  auto* local = Radio(this, "rbWin", _("Local or network"));
  auto* ftp = Radio(this, "rbFtp", _("FTP server"));
  local->setChecked(true);
  FPages = Named(new QStackedWidget(this), "pcDest");
  FLocalPage = Named(new QWidget(FPages), "tsWin");
  auto* wl = new QHBoxLayout(FLocalPage);
  wl->setContentsMargins(0, 0, 0, 0);
  FDestination = Named(new QComboBox(FLocalPage), "BuDest");
  FDestination->setEditable(true);
  // NoInsert keeps Enter from adding the typed text to the list, so the history holds just what
  // ShowDestination put there.
  FDestination->setInsertPolicy(QComboBox::NoInsert);
  FDestination->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* folder = Tool(FLocalPage, "btnDir", QStringLiteral("…"), _("Select backup destination directory"));
  folder->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  auto* volume = Tool(FLocalPage, "btnVolume", QStringLiteral(":V:"), _("Use volume name instead of drive letter"));
  auto* placeholder = Tool(FLocalPage, "PhDirBtn", QStringLiteral("%"), _("Insert placeholder"));
  auto* account = Tool(FLocalPage, "btnAccount", _("Account …"),
                       _("Connect to network resource using different credentials"));
  for (QWidget* w : {static_cast<QWidget*>(FDestination), static_cast<QWidget*>(folder),
                     static_cast<QWidget*>(volume), static_cast<QWidget*>(placeholder),
                     static_cast<QWidget*>(account)})
    wl->addWidget(w);
  FFtpPage = Named(new QWidget(FPages), "tsFtp");
  auto* fl = new QHBoxLayout(FFtpPage);
  fl->setContentsMargins(0, 0, 0, 0);
  FFtpAddress = Named(new QLineEdit(FFtpPage), "edtFtp");
  FFtpAddress->setReadOnly(true);
  auto* ftpSettings = Tool(FFtpPage, "btnFtp", QStringLiteral("…"), _("FTP connection"));
  fl->addWidget(FFtpAddress, 1);
  fl->addWidget(ftpSettings);
  FPages->addWidget(FLocalPage);
  FPages->addWidget(FFtpPage);
  auto* start = Button(this, "StartBtn", _("Start backup"));
  FLastSaveLabel = Named(new QLabel(_("Last backed up:"), this), "lblLastSave");
  FLastSave = Named(new QLabel(this), "LastBuTime");
  FTotals = Named(new QLabel(this), "lblSum");
  FLogMode = Named(new QLabel(this), "paTaskLog");
  FLogMode->setTextFormat(Qt::RichText);
  grid->addWidget(local, 0, 0);
  grid->addWidget(ftp, 1, 0);
  grid->addWidget(FPages, 0, 1, 2, 1);
  grid->addWidget(start, 0, 2, 2, 1);
  auto* info = new QHBoxLayout;
  info->addWidget(FLastSaveLabel);
  info->addWidget(FLastSave);
  info->addStretch();
  info->addWidget(FTotals);
  info->addStretch();
  info->addWidget(FLogMode);
  grid->addLayout(info, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  // Run, CommandHint, ScreenCorner and CheckFtp use the looked-up pointer without a test, so a new
  // TDestCommand value needs its button here, or they call through null.
  FButtons = {{TDestCommand::Local, local},          {TDestCommand::Ftp, ftp},
              {TDestCommand::ChooseFolder, folder},  {TDestCommand::VolumeName, volume},
              {TDestCommand::Placeholder, placeholder}, {TDestCommand::Account, account},
              {TDestCommand::FtpSettings, ftpSettings}, {TDestCommand::Start, start}};
  // clicked is not sent by setChecked, so CheckFtp can set a radio button without a command coming
  // back.
  for (auto it = FButtons.constBegin(); it != FButtons.constEnd(); ++it)
    connect(it.value(), &QAbstractButton::clicked, this, [this, command = it.key()] { emit CommandChosen(command); });
  // editTextChanged also reports text set by code, while activated below comes only from a choice
  // by the user.
  connect(FDestination, &QComboBox::editTextChanged, this, &TDestinationPanel::DestinationEdited);
  connect(FDestination, &QComboBox::activated, this, &TDestinationPanel::DestinationPicked);
  // Where a placeholder goes: the caret when the field was left.
  connect(FDestination->lineEdit(), &QLineEdit::cursorPositionChanged, this, [this](int, int now) {
    // Text set from outside moves the caret too; the focus test keeps such moves from replacing
    // the position the user left.
    if (FDestination->hasFocus())
      FCaret = now;
  });
  connect(FLogMode, &QLabel::linkActivated, this, &TDestinationPanel::LogLinkClicked);
}

void TDestinationPanel::Run(TDestCommand command)
{
  // Goes through the real button, so a radio button is also checked, a disabled button does
  // nothing, and CommandChosen is sent before this returns.
  FButtons.value(command)->click();
}

QString TDestinationPanel::CommandHint(TDestCommand command) const
{
  return FButtons.value(command)->toolTip();
}

QPoint TDestinationPanel::ScreenCorner(TDestCommand command, Qt::Corner corner) const
{
  const QAbstractButton* b = FButtons.value(command);
  const int x = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner ? b->width() : 0;
  const int y = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner ? b->height() : 0;
  return b->mapToGlobal(QPoint(x, y));
}

QString TDestinationPanel::Destination() const
{
  return FDestination->currentText();
}

void TDestinationPanel::SetDestination(const QString& text)
{
  FDestination->setCurrentText(text);
}

void TDestinationPanel::ShowDestination(const QStringList& history, const QString& destination)
{
  // Clearing and filling can change the edit text, so DestinationEdited may fire with passing
  // texts before the final one. A destination missing from the history gives index -1, which
  // empties the field; the last call therefore sets the text in either case.
  FDestination->clear();
  FDestination->addItems(history);
  FDestination->setCurrentIndex(int(history.indexOf(destination)));
  FDestination->setCurrentText(destination);
}

QString TDestinationPanel::InsertIntoDestination(const QString& token)
{
  QString text = FDestination->currentText();
  // Position 0 counts as no caret. With "abcdef", FCaret 3 and token "%" the result is "abc%def";
  // with FCaret 0, or 9 left from a longer text, it is "abcdef%".
  const int caret = FCaret > 0 && FCaret <= text.size() ? FCaret : int(text.size());
  text.insert(caret, token);
  // Cleared before the text is set, so a caret move reported by that change is not lost.
  FCaret = 0;
  FDestination->setCurrentText(text);
  FDestination->setFocus();
  return text;
}

void TDestinationPanel::FocusDestination()
{
  FDestination->setFocus();
}

void TDestinationPanel::SetDestinationHint(const QString& hint)
{
  FDestination->setToolTip(hint);
}

void TDestinationPanel::CheckFtp(bool ftp)
{
  // Leaves the visible page alone; ShowFtpFields switches it.
  FButtons.value(ftp ? TDestCommand::Ftp : TDestCommand::Local)->setChecked(true);
}

void TDestinationPanel::ShowFtpFields(bool ftp)
{
  FPages->setCurrentWidget(ftp ? FFtpPage : FLocalPage);
}

bool TDestinationPanel::ShowsFtpFields() const
{
  return FPages->currentWidget() == FFtpPage;
}

void TDestinationPanel::SetFtpAddress(const QString& url)
{
  FFtpAddress->setText(url);
}

void TDestinationPanel::SetLastBackup(const QString& text, bool shown)
{
  FLastSave->setText(text);
  // Hides only the caption; the value label stays visible and shows whatever text was given.
  FLastSaveLabel->setVisible(shown);
}

void TDestinationPanel::SetTotals(const QString& text)
{
  FTotals->setText(text);
}

void TDestinationPanel::SetLogMode(const QString& text)
{
  // The text is escaped because the label reads rich text: "A & B" would otherwise be parsed as
  // markup. The link target is a fixed word, and LogLinkClicked drops it.
  FLogMode->setText(QStringLiteral("<a href=\"log\">%1</a>").arg(text.toHtmlEscaped()));
}
