#pragma once
// What a folder that a backup or a restore made (or writes into) gets once
// its files are in place: the mode of its source, and with the task's
// options its owner, its access lists (the default list too) and its named
// streams (user attributes). A folder the run makes starts private
// (NewFolderMode) and takes these only at the end, so it is never readable
// by more users than its source while it fills, and its own mode cannot
// stop the writes into it.
//
// Only what differs is written: a finishing over a folder that has it all
// already costs its listings, no write. Results are 0 or the first suite
// error number (platform/SysErrors.h); what can still be set after a
// failure is set. Stateless; any thread.

#include "platform/FileSys.h"

#include <QString>

#include <sys/types.h>

// The mode of every folder a run makes for what it copies or restores.
inline constexpr mode_t NewFolderMode = 0700;

// A folder made without a mode to take gets at the end the one mkdir
// gives (0777 less the process's umask): 0 or the error.
int GiveDefaultFolderMode(int dirFd);

struct TFolderMeta {
  bool HasMode = false;
  mode_t Mode = 0;  // permission, set-id and sticky bits
  bool HasOwner = false;  // given away as far as the process may, as cp -p does
  uid_t Owner = 0;
  gid_t Group = 0;
  // The folder whose lists and attributes are taken (followed when a
  // link); empty: none.
  QString Source;
  bool Acls = false;     // the access and default lists of Source
  bool Streams = false;  // the user attributes of Source, the suite's own left out
};

// The metadata of a source folder that st describes: its mode always, its
// owner and lists with security, its attributes with streams.
TFolderMeta FolderMetaOf(const QString& source, const TStatInfo& st, bool security, bool streams);

// Gives the folder dir what of meta it lacks. dirFd is the folder open
// already (or -1: opened here, without following a link, only when
// something must be read or written); current its statx.
int FinishFolderMeta(const QString& dir, int dirFd, const TStatInfo& current, const TFolderMeta& meta);
// The same, the folder's statx read here.
int FinishFolderMeta(const QString& dir, const TFolderMeta& meta);

// A folder that a run fills: a process that is not root gets its owner's
// write and search bits back on its own folder (its finishing sets the
// source's mode again). 0 or the error.
int KeepFolderWritable(int dirFd);
