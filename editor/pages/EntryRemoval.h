#pragma once
// Removing a source entry with the files that earlier backups made of it:
// where those files lie at the destination, whether deleting them may be
// offered at all, and the deletion on a local or mounted folder or on an
// FTP server.
//
// Never offered, and refused when asked: for the zip layouts and a
// destination emptied before each run (the files of all entries are mixed),
// for a destination root that is not an absolute, existing folder, where
// the source and the destination lie inside one another, and where the
// entry's folder is the destination root or lies above it (the layout "one
// directory" keeps every entry's files in the root).
//
// GUI thread (the FTP deletion may ask for passwords).

#include "services/ftp/FtpConnect.h"

#include <QString>

class TBackupTask;
class TExtensionList;

struct TEntryBackup {
  bool Offer = false;  // the deletion may be offered
  bool Ftp = false;
  QString Root;        // the destination root, expanded and resolved
  QString Dir;         // the entry's backup folder (with "/")
};

// The entry's backup folder at the task's destination.
TEntryBackup FindEntryBackup(const TBackupTask& task, const TExtensionList& entry);

struct TEntryBackupDeletion {
  bool Done = false;
  int Files = 0;     // files deleted
  QString Message;   // for the user: what was deleted, or the error
};

// Deletes the folder with everything in it (links are removed, never
// followed). Refuses anything FindEntryBackup does not offer.
TEntryBackupDeletion DeleteEntryBackup(const TBackupTask& task, const TEntryBackup& backup,
                                       const TFtpPasswordPrompt& prompt = {},
                                       const TExtFtp::TConfirmPeerCert& confirm = {});

// "No files deleted", "1 file deleted", "%u files deleted".
QString FilesDeletedText(int files);

// Removes the entry at index from the task; with deleteFiles its backup
// folder is deleted first when that is offered. The entry goes in any case
// (a failed deletion does not keep it); the result tells what the deletion
// did (Done false and no message when none was asked or offered).
TEntryBackupDeletion RemoveSourceEntry(TBackupTask& task, int index, bool deleteFiles,
                                       const TFtpPasswordPrompt& prompt = {},
                                       const TExtFtp::TConfirmPeerCert& confirm = {});
// Removes every entry that is not available; the number removed.
int RemoveUnavailableEntries(TBackupTask& task);
