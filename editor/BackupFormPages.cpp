// The option pages of the task editor: the selection pages of a source
// entry, the file-type tools, the synchronisation group and the sub-pages
// of "Other options". Each is a TTaskPage over the form's task.
#include "editor/BackupForm.h"

#include "backup/BackupTask.h"
#include "editor/pages/TaskPage.h"
#include "foundation/Translation.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Stands for a page that is not built yet.
class TPlaceholderPage : public TTaskPage {
public:
  TPlaceholderPage(TBackupTask& task, const QString& name, QWidget* parent = nullptr) : TTaskPage(task, parent)
  {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(name, this));
    layout->addStretch();
  }

protected:
  void LoadControls() override {}
};

}  // namespace

void TBackupForm::CreateOptionPages()
{
  // Selection pages of the selected source entry.
  auto selectionPage = [this](QWidget* host, const QString& name) {
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new TPlaceholderPage(FTask, name, host);
    layout->addWidget(page);
    AddTaskPage(page);
  };
  selectionPage(tsSubDir, QStringLiteral("SubDirPage"));
  selectionPage(tsFiles, QStringLiteral("FilesPage"));
  selectionPage(tsTypes, QStringLiteral("TypesPage"));
  selectionPage(tsFTypes, QStringLiteral("FileTypeListsPage"));
  selectionPage(paSync, QStringLiteral("SyncPage"));

  // The sub-pages of "Other options", in the order of lbOptions.
  const QStringList options{_("Task description"), _("Task security"),      _("Log file"),
                            _("Log settings"),     _("Filename processing"), _("Junction points"),
                            _("Copy settings"),    _("Copy time out"),       _("Copy priority"),
                            _("Transfer speed"),   _("Timestamp file"),      _("Skip directories"),
                            _("Scan directories"), _("Power options"),       _("Removable media")};
  for (const QString& caption : options) {
    lbOptions->addItem(caption);
    auto* page = new TPlaceholderPage(FTask, caption, pcOptions);
    pcOptions->addWidget(page);
    AddTaskPage(page);
  }
}

bool TBackupForm::ScanDirEntry(TExtensionList& entry)
{
  // Without the scan of the selection pages an entry is taken as it is when
  // its folder can be listed.
  return QDir(entry.SPath).exists();
}

QString TBackupForm::GetEntryText(const TExtensionList& entry) const
{
  return entry.VPath;
}
