/*
 * Lets the user pick a server directory in a tree that is read one level at a time over a live
 * connection. Execute connects, fills the first level and runs the modal loop; expanding a node or
 * going one directory up then sends further commands over the same connection, which is closed
 * when the loop ends. FRoot, the path of the top node, is shared state: Connect sets it before
 * FillTree runs, and NodePath builds on the node text taken from it.
 */
#include "services/ftp/forms/FtpDirDialog.h"

#include "foundation/ExtSysUtils.h"
#include "foundation/MessageBoxes.h"
#include "foundation/StringUtils.h"
#include "foundation/Translation.h"
#include "services/ftp/FtpConnect.h"
#include "services/ftp/FtpUtils.h"
#include "ui/DialogKit.h"
#include "ui/StatusWindow.h"
#include "ui/WindowUtils.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Depth of a node: 0 for the top node, and FillLevel gives children the depth of their parent plus
// 1.
constexpr int LevelRole = Qt::UserRole;
constexpr int DummyRole = Qt::UserRole + 1;

// A tree node shows an expand arrow only when it has children, so a directory not yet read gets
// one placeholder child. Without it the user could not expand the node, and tvSubDirsExpanded
// would never run for it.
void AddDummy(QTreeWidgetItem* node)
{
  auto* dummy = new QTreeWidgetItem(node);
  dummy->setData(0, DummyRole, true);
}

}  // namespace

TFtpDirDialog::TFtpDirDialog(QWidget* parent) : QDialog(parent), Prompts(DefaultFtpDialogPrompts())
{
  setObjectName(QStringLiteral("FtpDirDialog"));
  setWindowTitle(DomainText("dialogs", "Select FTP subdirectory"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* top = new QVBoxLayout(this);
  top->addWidget(new QLabel(DomainText("dialogs", "Root directory on FTP server")));
  edBaseDir = new QLineEdit;
  edBaseDir->setObjectName(QStringLiteral("edBaseDir"));
  edBaseDir->setReadOnly(true);
  btnDirUp = new QToolButton;
  btnDirUp->setObjectName(QStringLiteral("btnDirUp"));
  btnDirUp->setText(QStringLiteral(".."));
  btnDirUp->setToolTip(DomainText("dialogs", "One directory up"));
  auto* baseRow = new QHBoxLayout;
  baseRow->addWidget(edBaseDir, 1);
  baseRow->addWidget(btnDirUp);
  top->addLayout(baseRow);
  top->addWidget(new QLabel(DomainText("dialogs", "Subdirectories:")));
  tvSubDirs = new QTreeWidget;
  tvSubDirs->setObjectName(QStringLiteral("tvSubDirs"));
  tvSubDirs->setHeaderHidden(true);
  tvSubDirs->setToolTip(DomainText("dialogs", "Subdirectories:"));
  tvSubDirs->setMinimumSize(320, 240);
  top->addWidget(tvSubDirs, 1);
  top->addWidget(new QLabel(DomainText("dialogs", "Selected subdirectory:")));
  edSubDir = new QLineEdit;
  edSubDir->setObjectName(QStringLiteral("edSubDir"));
  edSubDir->setReadOnly(true);
  top->addWidget(edSubDir);
  OKBtn = new QPushButton(DomainText("dialogs", "OK"));
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  CancelBtn = new QPushButton(DomainText("dialogs", "Cancel"));
  CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
  top->addLayout(KitButtonRow({OKBtn, CancelBtn}, OKBtn));
  connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  connect(tvSubDirs, &QTreeWidget::itemExpanded, this, &TFtpDirDialog::tvSubDirsExpanded);
  connect(tvSubDirs, &QTreeWidget::itemClicked, this, &TFtpDirDialog::tvSubDirsClicked);
  connect(btnDirUp, &QToolButton::clicked, this, &TFtpDirDialog::btnDirUpClick);
}

TFtpDirDialog::~TFtpDirDialog() = default;

TStatusWindow& TFtpDirDialog::Status()
{
  if (!FStatus)
    FStatus = new TStatusWindow(this);
  return *FStatus;
}

bool TFtpDirDialog::Connect(const TFtpParams& par)
{
  // Works on a copy, so the task's own settings stay as they are. With one attempt a failure comes
  // back to the user at once instead of after the task's own number of tries.
  TFtpParams p = par;
  p.ConnAttempts = 1;
  p.UseHost = false;
  p.ResponseTimeOut = 60000;
  Status().ShowStatus(ScreenCenter, DomainText("dialogs", "FTP connection"),
                      _("Trying to connect to FTP server") + QStringLiteral(": ") + par.Host, true, 50);
  const TFtpPasswordPrompt prompt = [this](const QString& title, const QString& text, QString& password) {
    return Prompts.AskPassword && Prompts.AskPassword(title, text, password);
  };
  const TExtFtp::TConfirmPeerCert confirm = [](const TCertificateInfo& cert) {
    return ConfirmMessage(_("Accept server certificate") + QStringLiteral("\r\n") +
                          SafeFormat(_("Server: %s\r\nIssuer: %s\r\nFingerprint (SHA-256): %s"),
                                     {cert.Server, cert.Issuer, cert.Fingerprint}));
  };
  TResult<std::unique_ptr<TExtFtp>> opened = OpenFtpConnection(p, prompt, confirm);
  // FTP stays null after a failure; Execute then stops, and the slots and FillTree test the
  // pointer before they use the connection.
  FTP = opened ? opened.Take() : nullptr;
  Status().hide();
  // The root is the directory the server reports after the login, not the text of par.Directory;
  // an empty report counts as "/".
  if (FTP)
    FRoot = FTP->CurrentDir().isEmpty() ? QStringLiteral("/") : FTP->CurrentDir();
  return FTP != nullptr;
}

bool TFtpDirDialog::Execute(const TFtpParams& par, QString& subDir)
{
  FPar = par;
  edBaseDir->setText(FtpDirToUrl(par, IncludeLeadingSlash(par.Directory)));
  if (!Connect(par)) {
    if (Prompts.ShowError)
      Prompts.ShowError(DomainText("dialogs", "Connection to FTP server failed"));
    return false;
  }
  edBaseDir->setText(FtpDirToUrl(par, FRoot));
  Status().ShowStatus(ScreenCenter, DomainText("dialogs", "FTP connection"),
                      DomainText("dialogs", "Searching for directories"), true, 50);
  FillTree();
  Status().hide();
  adjustSize();
  SetFormPosition(this, ScreenCenter, false);
  const bool ok = exec() == QDialog::Accepted;
  // OK without a click on a node returns the root itself, because edSubDir is filled only by
  // tvSubDirsClicked. On a cancel subDir keeps the caller's value.
  if (ok)
    subDir = edSubDir->text().isEmpty() ? FRoot : edSubDir->text();
  FTP->Disconnect();
  FTP.reset();
  return ok;
}

// Collects the node texts from the node up to the top, then joins them downwards. With FRoot
// "/data" and the nodes "a" and "b" below it the result is "/data/a/b"; with FRoot "/" the slash
// is not doubled and it is "/a/b". The node must not be null, since takeFirst needs at least one
// part.
QString TFtpDirDialog::NodePath(const QTreeWidgetItem* node) const
{
  QStringList parts;
  for (const QTreeWidgetItem* n = node; n; n = n->parent())
    parts.prepend(n->text(0));
  QString path = parts.takeFirst();
  for (const QString& part : parts)
    path = IncludeTrailingSlash(path) + part;
  return path;
}

void TFtpDirDialog::FillLevel(QTreeWidgetItem* node)
{
  const QString back = FTP->CurrentDir();
  // The top node needs no change of directory, because the connection already stands in FRoot. A
  // directory that cannot be entered simply gets no children.
  if (node->parent() && !FTP->ChangeToDir(NodePath(node)))
    return;
  TDirectoryList dirs;
  if (FTP->GetDirList(dirs)) {
    const int level = node->data(0, LevelRole).toInt() + 1;
    for (int i = 0; i < dirs.Count(); ++i) {
      auto* child = new QTreeWidgetItem(node, {dirs.Name(i)});
      child->setData(0, LevelRole, level);
      AddDummy(child);
    }
  }
  // Also runs when the listing failed. The connection has to stand in the root between calls,
  // since filling the top node lists whatever directory is current.
  FTP->ChangeToDir(back);
}

bool TFtpDirDialog::FillTree()
{
  tvSubDirs->clear();
  if (!FTP)
    return false;
  auto* root = new QTreeWidgetItem(tvSubDirs, {FRoot});
  root->setData(0, LevelRole, 0);
  FillLevel(root);
  root->sortChildren(0, Qt::AscendingOrder);
  // Keeps the signal of this expansion from reaching tvSubDirsExpanded, which would ignore the
  // parentless top node anyway.
  QSignalBlocker block(tvSubDirs);
  root->setExpanded(true);
  return true;
}

void TFtpDirDialog::tvSubDirsExpanded(QTreeWidgetItem* node)
{
  // The top node has been filled by FillTree and is not read again; other nodes are read anew on
  // each expansion.
  if (!FTP || !node->parent())
    return;
  // Removes the placeholder or the children of an earlier expansion, which would otherwise appear
  // twice. takeChildren hands over ownership, so the items must be deleted here.
  qDeleteAll(node->takeChildren());
  FillLevel(node);
  tvSubDirs->sortItems(0, Qt::AscendingOrder);
  tvSubDirs->scrollToItem(node);
}

void TFtpDirDialog::tvSubDirsClicked(QTreeWidgetItem* node)
{
  edSubDir->setText(NodePath(node));
}

void TFtpDirDialog::btnDirUpClick()
{
  if (!FTP)
    return;
  // Cuts the last part off the root: "/srv/data" becomes "/srv", and "/srv" becomes empty and then
  // "/". The lower bound of 0 matters when no slash is left, because left(-1) would return the
  // whole text.
  QString up = ExcludeTrailingSlash(FRoot);
  up = up.left(qMax(0, int(up.lastIndexOf(u'/'))));
  if (up.isEmpty())
    up = QStringLiteral("/");
  // When the server refuses the change, FRoot and the tree stay as they are and still match each
  // other.
  if (!FTP->SetRemoteDir(up))
    return;
  FRoot = FTP->CurrentDir().isEmpty() ? up : FTP->CurrentDir();
  Status().ShowStatus(ScreenCenter, DomainText("dialogs", "FTP connection"),
                      DomainText("dialogs", "Searching for directories"), true, 50);
  FillTree();
  Status().hide();
  TFtpParams plain = FPar;
  plain.SecureMode = 0;  // the line always shows the plain form here
  edBaseDir->setText(FtpDirToUrl(plain, FRoot));
}

void TFtpDirDialog::keyPressEvent(QKeyEvent* event)
{
  // Keys the kit does not take go on to QDialog, which keeps Enter and Escape working.
  if (!HandleKitHintKey(this, event, false))
    QDialog::keyPressEvent(event);
}

bool SelectFtpDirectory(const TFtpParams& par, QString& subDir, QWidget* parent)
{
  TFtpDirDialog dialog(parent ? parent : QApplication::activeWindow());
  return dialog.Execute(par, subDir);
}
