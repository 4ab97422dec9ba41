// Moves the mail data of a profile as the window does, in a process of its
// own: quillon_move_helper <client folder> <profile> <new folder> [stage n]
// ends itself with SIGKILL when the move reaches the given stage (0 a file
// copied, 1 all copied, 2 the list pointed at the new folder, 3 the old
// removed) for the n-th time.
#include "foundation/MsgTypes.h"
#include "programs/quillon/QuillonEngine.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

class TAnswers : public quillon::TQuillonPrompts {
public:
  explicit TAnswers(QString folder) : FFolder(std::move(folder)) {}
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    if (question.Type == TMsgDialogType::mdtError)
      std::fprintf(stderr, "%s\n", qPrintable(question.Text));
    button = TModalResult::mrYes;
    return TJobAnswer::Ok;
  }
  QString ChooseDirectory(const QString&, const QString&) override { return FFolder; }
  int Select(const QString&, const QString&, const QStringList&, int, const QString&, bool&) override { return 0; }

private:
  QString FFolder;
};

}  // namespace

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() < 4)
    return 2;
  TAnswers answers(a[3]);
  quillon::TQuillonSetup setup;
  setup.TbApp = a[1];
  setup.UserPath = a[3] + "/../";
  quillon::TQuillon q(setup, quillon::TQuillonOptions(), answers);
  q.ProfileInUse = [](const QString&) { return false; };
  if (!q.ReadProfiles())
    return 3;
  q.UseProfile(a[2]);
  const int stage = a.size() > 5 ? a[4].toInt() : -1;
  const int nth = a.size() > 5 ? a[5].toInt() : 0;
  q.MoveProgress = [stage, nth](quillon::TMoveStage s, int files) {
    if (int(s) == stage && (s != quillon::TMoveStage::FileCopied || files == nth))
      std::raise(SIGKILL);
  };
  return q.MoveMailData() ? 0 : 1;
}
