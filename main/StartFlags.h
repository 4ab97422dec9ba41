#pragma once
// The start flags of the main program: what the command line asks for,
// decided before any window exists, and the argument list with which the
// program restarts itself with administrator rights.
//
// Stateless; main thread.

#include "foundation/EnumSet.h"

#include <QString>
#include <QStringList>

// Bit n of the stored form is ordinal n: 0x01 batch ... 0x40 elevate.
enum class TStartFlag { sfBatch, sfAuto, sfSettingsFile, sfOwnInstance, sfEnd, sfEdit, sfElevate };
using TStartFlags = TEnumSet<TStartFlag>;

struct TStartOptions {
  TStartFlags Flags;
  // The arguments again, for a restart: every option and file as given,
  // "elevate" left out; each one stays one argument, blanks included.
  QStringList Arguments;
  // A one-click backup of a folder (directory:): a batch start that may
  // ask the user for the default task.
  bool OneClick = false;
  // A batch start that shows its runs in the progress window (showprogress,
  // written out in full as the main window writes it).
  bool ShowProgress = false;
};

// The flag of one option word (without its "/" or "-") added to flags.
void ClassifyStartOption(const QString& word, TStartFlags& flags);
// The flags of the whole command line; response files are read (names
// without a folder in the current directory or settingsFolder).
TStartOptions ReadStartOptions(const QStringList& args, const QString& settingsFolder);

// A start with one of these flags takes no part in the single-instance rule.
bool RunsBesideOtherInstances(TStartFlags flags);

// The first plain word of the arguments (a task file, a slot selector);
// empty when there is none.
QString GetFirstFileArgument(const QStringList& args);

// The program and arguments that restart Program with administrator rights
// through pkexec: {"pkexec", {Program, Arguments...}}, never a shell line.
struct TElevatedStart {
  QString Program;
  QStringList Arguments;
};
TElevatedStart ElevatedStart(const QString& program, const QStringList& arguments);
