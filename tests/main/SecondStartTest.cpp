// A second start with a display: the start dialog's choice decides what the
// running instance (a server of the test's own) is asked, and what it
// refuses is said.
#include "main/SecondStart.h"
#include "platform/PeerCredentials.h"
#include "tests/main/InstanceServerThread.h"
#include "tests/support/EnvVar.h"
#include "tests/support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The fixture runs a server in the place of the running instance and replaces the start dialog by
// a callback with a fixed answer. Start performs the second start against that server; tests then
// compare its result with the messages the server got and with the tasks the dialog was shown, in
// FAsked.
class SecondStartChoice : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_FALSE(FPath.isEmpty());
    ASSERT_TRUE(FServer.StartListening());
    FTask = FDir.Write("t.buj", "[Global]\r\n");
  }
  // The second start with the user answering choice in the start dialog.
  TSecondStart Start(const QString& task, TStartChoice choice, bool plain = true)
  {
    return HandOverToInstance(FPath, task, plain, [this, choice](const QString& shown) {
      FAsked << shown;
      return choice;
    });
  }

  TTempDir FDir;
  // The order of these members matters. The variable must point at the temporary folder before
  // InstanceSocketPath() is asked, and the server needs the finished path.
  TEnvVar FRuntime{"XDG_RUNTIME_DIR", QFile::encodeName(FDir.Path())};
  QString FPath = InstanceSocketPath();
  TServerThread FServer{FPath, CurrentUserId()};
  QString FTask;
  QStringList FAsked;
};

TEST_F(SecondStartChoice, EachButtonAsksTheInstanceItsOwnThing)
{
  struct TCase {
    TStartChoice Choice;
    bool RunHere;
    std::vector<TInstanceRequest> Sent;
  };
  const TCase cases[] = {
      {TStartChoice::Edit, false, {TInstanceRequest::Open, TInstanceRequest::Show}},
      {TStartChoice::ControlPanel, false, {TInstanceRequest::Panel, TInstanceRequest::Show}},
      {TStartChoice::Start, true, {}},
      {TStartChoice::Cancel, false, {}},
  };
  // The server's messages add up over the cases, so each case looks only at those after seen. Edit
  // leaves 2 messages; ControlPanel brings them to 4 and is checked at positions 2 and 3; Start
  // and Cancel add none.
  size_t seen = 0;
  for (const TCase& c : cases) {
    const TSecondStart result = Start(FTask, c.Choice);
    EXPECT_EQ(result.RunHere, c.RunHere) << int(c.Choice);
    EXPECT_EQ(result.ExitCode, 0) << int(c.Choice);
    const std::vector<TInstanceMessage> got = FServer.Messages();
    ASSERT_EQ(got.size() - seen, c.Sent.size()) << int(c.Choice);
    for (size_t i = 0; i < c.Sent.size(); ++i)
      EXPECT_EQ(got[seen + i].Request, c.Sent[i]) << int(c.Choice);
    // Whichever request comes first, Open or Panel, carries the task's file name.
    if (!c.Sent.empty())
      EXPECT_EQ(got[seen].FileName, FTask);
    seen = got.size();
  }
  EXPECT_EQ(FAsked, QStringList(4, FTask)) << "the dialog shows the task";
}

TEST_F(SecondStartChoice, WhatTheInstanceRefusesIsSaid)
{
  FServer.Reply = {false, "The editor window is already opened for another task!"};
  const TSecondStart result = Start(FTask, TStartChoice::Edit);
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_TRUE(result.Error.contains("The editor window is already opened for another task!"))
      << result.Error.toStdString();
  // Edit normally sends Open and then Show. The refused Open must end the exchange, so one message
  // is all the server sees.
  EXPECT_EQ(FServer.Messages().size(), 1u) << "no request to show the window after a refusal";
}

TEST_F(SecondStartChoice, AMissingTaskIsNotShownAndToolTasksNeedNoQuestion)
{
  // The answer would be Edit, yet a missing file ends the start with 1 before the question is put.
  const TSecondStart missing = Start(FDir.File("gone.buj"), TStartChoice::Edit);
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_TRUE(missing.Error.contains("gone.buj")) << missing.Error.toStdString();
  EXPECT_TRUE(FAsked.isEmpty());

  const QString restore = FDir.Write("r.RSJ", "");
  // The dialog's answer would be Cancel, which sends nothing. That the Open arrives all the same
  // proves that the answer was not asked for. The ending in capitals counts like one in small
  // letters.
  EXPECT_EQ(Start(restore, TStartChoice::Cancel, false).ExitCode, 0);
  EXPECT_TRUE(FAsked.isEmpty()) << "restore, verify and cleanup tasks go over without the dialog";
  ASSERT_EQ(FServer.Messages().size(), 1u) << "a start with flags asks for nothing more";
  EXPECT_EQ(FServer.Messages()[0], (TInstanceMessage{TInstanceRequest::Open, restore}));
}

TEST_F(SecondStartChoice, NobodyListeningIsAFailureWithItsReason)
{
  // Start is tied to the server's path, so this calls the function directly with a path where no
  // socket exists. The failure gives 5, the same code as a refusal.
  const TSecondStart result =
      HandOverToInstance(FDir.File("nothing-here"), FTask, true, [](const QString&) { return TStartChoice::Edit; });
  EXPECT_EQ(result.ExitCode, 5);
  EXPECT_FALSE(result.Error.isEmpty());
}

}  // namespace
