#pragma once
// The command line of the main program: task words and options read into
// one record, TCmdLineState, that start-up fills once and the main window
// holds afterwards.
//
// Arguments follow the suite's rule (foundation/ProgUtils.h): "/" or "-"
// begins an option, "--" ends the options, a name that holds "/" before any
// ":" is a file. "@name" reads a response file whose lines are further
// arguments. Options are tested in one fixed order and may be shortened to
// any leading part; the first keyword that fits decides. Empty option words
// and empty values match nothing. Options that match no keyword and values
// an option does not take are collected as problems; an unattended start
// refuses to run with any.
//
// A password is never taken from the command line itself, where every user
// of the machine can read it: "/user:name:@file" reads it from a file only
// its owner may read, "/user:name:-" from standard input.
//
// Main thread only.

#include "backup/RunOptions.h"
#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"
#include "foundation/ShutdownModes.h"
#include "foundation/TimePeriod.h"
#include "transfer/WorkerThread.h"

#include <QString>
#include <QStringList>

class QIODevice;

// Where the password of "/user:" comes from.
enum class TPwdSource { None, File, StdIn, CommandLine };

struct TCmdLineState {
  QString CmdTasks;      // task words, comma-separated (quoted where needed)
  bool IsPortable = false;
  QString IniName;       // ini:, portable
  QString DirName;       // taskdir:, portable
  QString LDir;          // logdir:, portable
  QString TDir;          // tempdir:
  QString SDir;          // directory:
  QString SubDir;        // backupdir:
  QString AltZip;        // zipname:
  QString ReplSDrv;      // repldrive:
  QString User;          // user:
  QString Pwd;
  TPwdSource PwdSource = TPwdSource::None;
  QString PwdFile;       // user:name:@file
  int StartDelay = 0;    // seconds, delay:
  TTimePeriod tp{TTimeMode::tmOff};  // timeslot:, gap:
  TStatusStyle StatusStyle = TStatusStyle::ssDefault;
  int Wt = -1;           // wait:
  int TnInstance = 0;    // xinst:
  int BuM = 0;           // mode: 1 full, 2 differential, 3 incremental
  int Pm = -1;           // logmode:
  int NoActionOnError = 0;  // erractions:
  TInteraction InterActiveMode = TInteraction::iaNone;
  TThreadPriority BuThPr = TThreadPriority::tpNormal;
  TDownMode LogOffMode = TDownMode::dmNone;
  TSuspendMode SuspendMode = TSuspendMode::smNone;
  bool LockDown = false;
  bool AllowAction = true;
  bool DoEdit = false;
  bool NoSplash = false;
  bool ShowProgress = false;  // showprogress: a /force run in the progress window
  bool SoundOn = true;
  bool UpdateCheck = true;
  bool UseDarkMode = false;
  bool NoScale = false;
  bool StayRun = false;
  bool NoAutoMenu = false;
  bool BuParallel = false;
  bool StartTask = false;   // auto
  bool ProtTask = false;    // showlog
  bool ForceTask = false;   // force, directory:
  bool CleanTask = false;
  bool VerifyTask = false;
  bool RestTask = false;
  bool DelTemp = true;      // retain
  bool ResetForm = false;
  int StartingApp = 0;      // sched, startapp:
  QString SchedRunTask;     // schedrun: the path of a scheduled task to carry out
  QString SchedRunTrigger;  // schedtrigger: "timer" or "logon"; empty: on demand
  // Response files that could not be read, in order.
  QStringList MissingResponseFiles;
  // Unknown options and values an option does not take, as messages that
  // name the option, in order.
  QStringList Problems;

  // The entries of CmdTasks (commas inside double quotes kept).
  QStringList TaskList() const;
};

// The lines of a response file: from the first ";" on cut, trimmed, empty
// lines dropped, each line split at "|". A name that does not exist and is
// not absolute is also looked for in settingsFolder (when not empty). False
// when the file cannot be read.
bool ReadResponseFile(const QString& name, const QString& settingsFolder, QStringList& items);

// The arguments with every response file replaced by its items (read
// against settingsFolder); missing receives the files not found. Items that
// follow "--" are taken as they stand.
QStringList ExpandResponseFiles(const QStringList& args, const QString& settingsFolder, QStringList* missing);

// True when word (without its leading "/" or "-") is one of the options of
// the main program, those of the start-up included ("elevate", "help",
// "version", "?").
bool IsMainProgramOption(const QString& word);
// The keywords of the options in the order in which they are tested, with
// ":" after those that take a value; the start-up's own at the end.
QStringList MainProgramOptions();

// What a start asks to be told instead of doing anything: "-h", "--help"
// (any leading part of "help" that no option takes) and "/?" the usage,
// "--version" the version. "/h" stays "hide". The first decides.
enum class TInfoRequest { None, Usage, Version };
TInfoRequest InfoRequestOf(const QStringList& args);

// Interprets one argument (a task word or an option with its "/" or "-").
void ParseCommandOption(TCmdLineState& state, const QString& arg);
// Reads every argument (response files expanded) into state, which keeps
// its earlier values where the arguments say nothing.
void ReadCommandLine(TCmdLineState& state, const QStringList& args, const QString& settingsFolder);

// The password of "/user:" from its file or from input (the first line).
// False, with a message in error, when it cannot be read or the file may be
// read by others than its owner.
bool ReadCmdPassword(TCmdLineState& state, QIODevice& input, QString& error);

// Seconds of a "delay:" value: N, NM (minutes), NR (random 1 to N), NMR.
int ParseDelay(const QString& value);
// A date of eight digits (yyyymmdd) from the start of value, which loses
// them in every case; false when they are no valid date.
bool ParseOptionDate(QString& value, TDateTime& date);
// A "timeslot:" value; today is the reference day (a seam for tests).
TTimePeriod ParseDateRange(const QString& value, TDateTime today);
TTimePeriod ParseDateRange(const QString& value);
