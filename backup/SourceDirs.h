#pragma once
// Where the directory of a source entry is now: a volume-name path
// (":label:/folder") or an entry on a removable drive with its volume label
// is looked up on whatever mount point carries that label today; a network
// source is connected; a removable drive must have its medium.
//
// The result codes are those the run branches on. GUI thread only when a
// prompt is given (it asks the user); any thread otherwise.

#include <QString>

namespace TSourceDirResult {
inline constexpr int Success = 0;
inline constexpr int NotAvailable = 15;  // the drive or volume is not there
inline constexpr int Cancelled = 1223;   // the user cancelled: the run looks at no further entries
inline constexpr int Skipped = 1246;     // the user chose "Skip": this entry is left out silently
// Any other value: the error of a failed network connection.
}  // namespace TSourceDirResult

// Asks for a medium that is not there ("Skip" and "Retry").
class TVolumePrompt {
public:
  enum class TAnswer { Retry, Skip, Closed };
  virtual ~TVolumePrompt() = default;
  virtual TAnswer AskForVolume(const QString& title, const QString& text) = 0;
};

// What the task and the run decide.
struct TSourceDirOptions {
  bool NoVolCheck = false;  // ignore the volume label of a plain path
  bool SkipDir = false;     // never ask: a missing source is skipped
  int DestMode = 0;         // layouts 0 and 6 name the drive folder after the label
  QString UserName;         // the task's account for a network source
  TVolumePrompt* Prompt = nullptr;
};

struct TSourceDir {
  QString Dir;      // the directory now, with "/"
  QString Drive;    // its mount point, or ":label:" for layouts 0 and 6 on a labelled volume
  QString RelPath;  // Dir below Drive's mount point, with "/"; empty for the mount point itself
};

// path is the entry's directory (SPath), volumeName its volume label (VName;
// empty when the source is not on a removable drive). prompt allows asking
// the user (only with options.Prompt and without SkipDir).
int ResolveSourceDir(const QString& path, const QString& volumeName, bool prompt, const TSourceDirOptions& options,
                     TSourceDir& result);
