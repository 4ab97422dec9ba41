#pragma once
// brisken::TAppDialog: "Start an application under different user
// account": the user picks the file manager or another program (with its
// arguments) and confirms the account of the current group. The program's
// window place, the two texts and the program history live in one section
// of the starter's settings file ("Top", "Left", "Height", "Width",
// "FileManager", "Application", "App0"...), loaded once and written when
// the dialog is destroyed or SaveToIni runs; "App" keys beyond the list are
// removed, so that a removed program does not come back.
//
// No password is asked: another account's programs start only through
// runuser as root, which needs none (the group run refuses them otherwise).
// GUI thread only.

#include <QDialog>
#include <QStringList>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace brisken {

enum class TAppMode { amFileMgr, amApp };

// The questions the dialog asks; the defaults show the kit's dialogs.
struct TAppDialogPrompts {
  // A program file; empty on Cancel.
  std::function<QString(const QString& title, const QString& folder)> SelectProgram;
  std::function<void(const QString& text)> Error;
  std::function<void(const QString& text)> Notice;
};
TAppDialogPrompts DefaultAppDialogPrompts();

class TAppDialog : public QDialog {
  Q_OBJECT
public:
  explicit TAppDialog(QWidget* parent = nullptr);
  ~TAppDialog() override;

  // Remembers both and reads the section.
  void LoadFromIni(const QString& iniName, const QString& section);
  // Writes the section (other keys kept); raises as the ini file does.
  void SaveToIni();
  // user: the group's account. True with the confirmed account and the
  // program to start (the file manager, or the other application's text
  // with its arguments); false on Close.
  bool Execute(QString& user, QString& app);

  TAppMode Mode = TAppMode::amFileMgr;
  QString ProgramFolder = QStringLiteral("/usr/bin");  // where selection starts for an empty field
  TAppDialogPrompts Prompts;

  QLineEdit* edFileMgr;
  QToolButton* bbSelFileMgr;
  QPushButton* bbStartFileMgr;
  QComboBox* cbApp;
  QToolButton* bbSelApp;
  QPushButton* bbStartApp;
  QLineEdit* edAccount;
  QPushButton* CloseBtn;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void BuildControls();
  void Start(TAppMode mode);
  bool FormCloseQuery();
  QString StartFolder(const QString& text) const;

  QString FIniName;
  QString FSection;
  bool FSaved = false;
};

}  // namespace brisken
