#pragma once
// An instance server on a thread of its own, so that the test's thread may
// send to it with the blocking sender; it records what it receives and
// answers with Reply.

#include "main/InstanceChannel.h"

#include <QThread>

#include <condition_variable>
#include <mutex>
#include <vector>

class TServerThread : public QThread {
public:
  TServerThread(const QString& path, uint allowedUid) : FPath(path), FUid(allowedUid) {}
  ~TServerThread() override
  {
    quit();
    wait();
  }
  bool StartListening()
  {
    start();
    std::unique_lock<std::mutex> lock(FMutex);
    FReady.wait(lock, [this] { return FState != 0; });
    return FState == 1;
  }
  // The answer to requests with a task (set before sending).
  TInstanceReply Reply;
  std::vector<TInstanceMessage> Messages()
  {
    std::lock_guard<std::mutex> lock(FMutex);
    return FMessages;
  }

protected:
  void run() override
  {
    TInstanceServer server;
    server.SetAllowedUidForTesting(FUid);
    QObject::connect(&server, &TInstanceServer::MessageReceived, [this](const TInstanceMessage& m) {
      std::lock_guard<std::mutex> lock(FMutex);
      FMessages.push_back(m);
    });
    server.SetHandler([this](const TInstanceMessage& m) {
      std::lock_guard<std::mutex> lock(FMutex);
      return m.Request == TInstanceRequest::Show ? TInstanceReply() : Reply;
    });
    const bool ok = server.Listen(FPath);
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FState = ok ? 1 : 2;
    }
    FReady.notify_all();
    if (ok)
      exec();
  }

private:
  QString FPath;
  uint FUid;
  std::mutex FMutex;
  std::condition_variable FReady;
  int FState = 0;
  std::vector<TInstanceMessage> FMessages;
};

