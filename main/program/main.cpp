#include "main/ProgramStart.h"
#include "main/forms/MainWindowRun.h"
#include "main/forms/StartDialog.h"

int main(int argc, char** argv)
{
  return RunMainProgram(argc, argv, RunMainWindow, ExecuteStartDialog);
}
