#pragma once
// The mail client's profiles of the current user: the client's folder
// (~/.thunderbird, else its Flatpak or Snap place), its "profiles.ini"
// and "installs.ini", the default profile, and the entry of one profile
// written back after its folder moved. Also whether the client has a
// profile open: its "lock" link names a live process, or its
// ".parentlock" is locked.
//
// Nothing here raises or shows a window. Main thread.

#include "foundation/TextCodec.h"

#include <QString>
#include <QVector>

namespace quillon {

// path unchanged when absolute, else made absolute against the current folder.
QString ExpandIfRelative(const QString& path);


// The client has the profile in profileDir open.
bool IsProfileInUse(const QString& profileDir);

struct TMailProfile {
  QString Name;         // as in profiles.ini: the key of the profile
  QString ProfileName;  // shown: the name, or "Default user" for the default
  QString Path;         // as stored ("/" separators when relative)
  QString FullPath;     // the absolute folder, without a trailing "/"
  bool Default = false;
  bool Relative = true;
  int Section = 0;      // the N of the section "ProfileN" it came from
};

// Unsorted; names are matched without regard to case and occur once.
class TProfileList {
public:
  int Count() const { return int(FItems.size()); }
  const TMailProfile& Item(int index) const { return FItems.at(index); }
  void Clear()
  {
    FItems.clear();
    Lost.clear();
    DefProfile.clear();
  }

  int IndexOf(const QString& name) const;
  bool IsInList(const QString& name) const { return IndexOf(name) >= 0; }
  int AddProfile(const QString& name, const QString& path, const QString& full, bool relative, bool isDefault,
                 int section);
  // The name itself when not in the list, else the entry's shown name.
  QString GetProfileName(const QString& name) const;
  // The text of the mail-directory field: "<Thunderbird>/" + Path for a
  // relative entry, else Path; empty when not in the list.
  QString GetPathName(const QString& name) const;
  QString GetFullPath(const QString& name) const;
  void SetDefault(const QString& name);
  // The default-profile rule: the recorded default, "default-release",
  // "default", the first folder ending in ".default-release", the first.
  QString DefaultProfile();
  void SetDefaultFromPath(const QString& path);
  // Sets the entry's folder (Path relative to tbApp when below it).
  void SetFolder(const QString& name, const QString& fullPath, const QString& tbApp);

  QString DefProfile;
  // Profiles of profiles.ini whose folder is gone: not offered for a
  // backup, but their folder can be restored (names occur once here too).
  QVector<TMailProfile> Lost;

private:
  QString DisplayName(const QString& name) const;
  QVector<TMailProfile> FItems;
};

// Reads tbApp + "profiles.ini" (sections Profile0 to Profile9; profiles
// whose folder is missing go to list.Lost, repeated names are skipped) and the default of
// the first "Install..." section from "installs.ini". False when the file
// is missing or holds no usable profile. encoding: the one the file was in.
bool ReadProfiles(const QString& tbApp, TProfileList& list, TTextEncoding* encoding = nullptr);

// Writes the entry of profile into its own section of tbApp + "profiles.ini"
// (the rest of the file and its line ends kept), in encoding; a missing file
// is made. False with error on failure.
bool UpdateProfileEntry(const QString& tbApp, const TProfileList& list, const QString& profile,
                        TTextEncoding encoding, QString* error);

}  // namespace quillon
