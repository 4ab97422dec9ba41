/*
 * Lets the user pick backup groups, an end action and options, and converts between these controls
 * and a starter command line. Execute parses the given command line into FOptions, fills the
 * controls from it, runs the dialog and builds the new command line from the controls. While it is
 * open, rgActionClick keeps the terminate box in step with the action, and OK closes it only if
 * FormCloseQuery accepts the input. The button ids of FActions are used as TStarterAction values,
 * so both orders have to match.
 */
#include "programs/brisken/forms/ShortcutDlg.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/PathUtils.h"
#include "foundation/Translation.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace brisken {

TShortcutDialog::TShortcutDialog(QWidget* parent) : QDialog(parent)
{
  setObjectName(QStringLiteral("ShortcutDialog"));
  // The invalid-name text lists "|", which would otherwise start a title.
  Error = [](const QString& text) { ErrorMessage(UntitledText(text)); };
  auto* layout = new QVBoxLayout(this);
  Label2 = new QLabel(_("Settings to start backups as different user"), this);
  QFont bold = Label2->font();
  bold.setBold(true);
  Label2->setFont(bold);
  layout->addWidget(Label2);
  auto* label1 = new QLabel(_("Select backup groups"), this);
  lbConfigs = new QListWidget(this);
  lbConfigs->setObjectName(QStringLiteral("lbConfigs"));
  lbConfigs->setSelectionMode(QAbstractItemView::MultiSelection);
  label1->setBuddy(lbConfigs);
  layout->addWidget(label1);
  layout->addWidget(lbConfigs, 1);
  laName = new QLabel(this);
  edName = new QLineEdit(this);
  edName->setObjectName(QStringLiteral("edName"));
  laName->setBuddy(edName);
  layout->addWidget(laName);
  layout->addWidget(edName);

  rgAction = new QGroupBox(_("Action after backups"), this);
  rgAction->setObjectName(QStringLiteral("rgAction"));
  FActions = new QButtonGroup(this);
  auto* grid = new QGridLayout(rgAction);
  const QStringList items{_("None"),   _("Prompt"),   _("Standby"), _("Hibernate"),
                          _("Logoff"), _("Shutdown"), _("Restart")};
  // Button i stands for TStarterAction(i). The grid is filled in columns of four: item 5,
  // Shutdown, goes to row 1 of column 1.
  for (int i = 0; i < items.size(); ++i) {
    auto* r = new QRadioButton(items[i], rgAction);
    r->setObjectName(QStringLiteral("rbAction%1").arg(i));
    FActions->addButton(r, i);
    grid->addWidget(r, i % 4, i / 4);
  }
  layout->addWidget(rgAction);
  cbWritelog = new QCheckBox(_("Write log file"), this);
  cbWritelog->setObjectName(QStringLiteral("cbWritelog"));
  cbTerm = new QCheckBox(_("Terminate all running programs before starting backups"), this);
  cbTerm->setObjectName(QStringLiteral("cbTerm"));
  cbLockScreen = new QCheckBox(_("Lock screen during backup"), this);
  cbLockScreen->setObjectName(QStringLiteral("cbLockScreen"));
  for (QCheckBox* c : {cbWritelog, cbTerm, cbLockScreen})
    layout->addWidget(c);
  layout->addWidget(new QLabel(_("Path for settings and log:"), this));
  lbIniPath = new QLabel(this);
  lbIniPath->setObjectName(QStringLiteral("lbIniPath"));
  layout->addWidget(lbIniPath);
  auto* box = new QDialogButtonBox(this);
  OKBtn = box->addButton(_("OK"), QDialogButtonBox::AcceptRole);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = box->addButton(_("Cancel"), QDialogButtonBox::RejectRole);
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  layout->addWidget(box);
  connect(box, &QDialogButtonBox::accepted, this, &TShortcutDialog::accept);
  connect(box, &QDialogButtonBox::rejected, this, &TShortcutDialog::reject);
  // idClicked comes from the user's clicks, not from setChecked, which is why Execute calls
  // rgActionClick itself.
  connect(FActions, &QButtonGroup::idClicked, this, [this] { rgActionClick(); });
}

bool TShortcutDialog::Execute(const QString& title, const QString& caption, bool showLock,
                              const QStringList& configList, QString& name, QStringList& cmdLine,
                              const QString& okCaption, const QString& settingsFolder)
{
  setWindowTitle(title);
  OKBtn->setText(okCaption.isEmpty() ? _("OK") : okCaption);
  laName->setText(caption);
  laName->setVisible(!caption.isEmpty());
  edName->setVisible(!caption.isEmpty());
  edName->setText(name);
  lbConfigs->clear();
  lbConfigs->addItems(configList);
  // Fresh options keep nothing of an earlier call. A setting without a control to change it, such
  // as IniPath, passes through FOptions into the result.
  FOptions = TShortcutOptions();
  FOptions.LockScreenShown = showLock;
  SetCmdLine(FOptions, cmdLine, configList);
  for (int i = 0; i < lbConfigs->count(); ++i)
    lbConfigs->item(i)->setSelected(FOptions.Groups.contains(lbConfigs->item(i)->text()));
  FActions->button(int(FOptions.Action))->setChecked(true);
  cbWritelog->setChecked(FOptions.WriteLog);
  cbTerm->setChecked(FOptions.Term);
  cbLockScreen->setVisible(showLock);
  cbLockScreen->setChecked(FOptions.LockScreen);
  const QString folder = FOptions.IniPath.isEmpty() ? settingsFolder : FOptions.IniPath;
  // A list not laid out yet can be very narrow, so the path gets at least 300 pixels: a width of
  // 100 gives 300, one of 420 gives 420.
  lbIniPath->setText(lbIniPath->fontMetrics().elidedText(folder, Qt::ElideMiddle, std::max(lbConfigs->width(), 300)));
  rgActionClick();
  if (exec() != QDialog::Accepted)
    return false;
  // Rebuilt from the selected rows, so a preset group that is not in configList drops out. name
  // and cmdLine are assigned only from here on, after OK.
  FOptions.Groups.clear();
  for (int i = 0; i < lbConfigs->count(); ++i)
    if (lbConfigs->item(i)->isSelected())
      FOptions.Groups << lbConfigs->item(i)->text();
  FOptions.Action = TStarterAction(std::max(FActions->checkedId(), 0));
  FOptions.WriteLog = cbWritelog->isChecked();
  FOptions.Term = cbTerm->isChecked();
  // A hidden lock box may still carry a tick from the preset; it does not count.
  FOptions.LockScreen = showLock && cbLockScreen->isChecked();
  name = edName->text().trimmed();
  cmdLine = ShortcutCommandLine(FOptions);
  return true;
}

void TShortcutDialog::rgActionClick()
{
  const int action = FActions->checkedId();
  // None and Prompt come before Standby in the list, so the box is free only from Standby on.
  // Unticking it when disabled keeps a stale choice out of the command line.
  cbTerm->setEnabled(action >= int(TStarterAction::Standby));
  if (!cbTerm->isEnabled())
    cbTerm->setChecked(false);
}

void TShortcutDialog::accept()
{
  if (FormCloseQuery())
    QDialog::accept();
}

// Checks groups, commas and name in this order and stops at the first problem, after reporting it
// and moving the focus to the control concerned.
bool TShortcutDialog::FormCloseQuery()
{
  if (lbConfigs->selectedItems().isEmpty()) {
    Error(_("Please select at least one backup group!"));
    lbConfigs->setFocus();
    return false;
  }
  // The starter's command line lists the groups with commas.
  for (const QListWidgetItem* item : lbConfigs->selectedItems())
    if (item->text().contains(u',')) {
      Error(SafeFormat(_("The group name \"%s\" contains a comma and cannot be started from here: please rename "
                         "the group in the group list."),
                       {item->text()}));
      lbConfigs->setFocus();
      return false;
    }
  // A name is demanded only if Execute was given a caption. isVisible also needs the dialog itself
  // to be shown, as it is while exec runs.
  if (!edName->isVisible())
    return true;
  const QString name = edName->text().trimmed();
  // The desktop shortcut uses this name as its file name, hence the ban on path and wildcard
  // characters.
  if (name.isEmpty() || !IsValidFileName(name)) {
    Error(name.isEmpty() ? _("Please specify a name for this task!")
                         : SafeFormat(_("\"%s\" contains invalid characters (%s)!"),
                                      {name, QStringLiteral("* ? < > : \" / \\ |")}));
    edName->setFocus();
    return false;
  }
  return true;
}

}  // namespace brisken
