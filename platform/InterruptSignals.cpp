/*
 * Turns SIGINT and SIGTERM into a stored flag and a call to one registered handler; signal handler
 * and ordinary code share nothing but three atomics.
 */
#include "platform/InterruptSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> gInterrupted{false};
std::atomic<void (*)(void*)> gHandler{nullptr};
std::atomic<void*> gContext{nullptr};

void OnInterrupt(int signal)
{
  gInterrupted.store(true);
  if (auto* handler = gHandler.load())
    handler(gContext.load());
  // The next one of its kind ends the program.
  std::signal(signal, SIG_DFL);
}

}  // namespace

void CatchInterrupts()
{
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

bool InterruptRequested()
{
  return gInterrupted.load();
}

void SetInterruptHandler(void (*handler)(void* context), void* context)
{
  // The context goes in before the handler: with none set before, a signal between the two stores
  // finds no handler rather than a null context.
  gContext.store(context);
  gHandler.store(handler);
}

void ResetInterruptsForTesting()
{
  gInterrupted.store(false);
  SetInterruptHandler(nullptr, nullptr);
}
