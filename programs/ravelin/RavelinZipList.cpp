/*
 * Builds the ordered list of root, folder, archive and file lines that a zip restore works from.
 * LoadZipArchive finds the first matching archive, asks for a password if its names are
 * enciphered, then lists either that one archive or the archives of a whole folder tree. Both ways
 * open archives through OpenZipForList, which takes the password by reference, so an answer given
 * for one archive is tried on the next. MemberItem turns directory entries into list items.
 * ZipFolderFiles stands apart: it asks nothing, shows nothing and returns plain names.
 */
#include "programs/ravelin/RavelinZipList.h"

#include "foundation/Exceptions.h"
#include "foundation/ExtSysUtils.h"
#include "foundation/FileActions.h"
#include "foundation/FileUtils.h"
#include "foundation/PathUtils.h"
#include "foundation/Preferences.h"
#include "foundation/ProgramState.h"
#include "foundation/TaskNames.h"
#include "foundation/Translation.h"
#include "programs/ravelin/RavelinRestore.h"
#include "restore/TnFileList.h"
#include "transfer/ExtFileTools.h"
#include "transfer/FileErrors.h"
#include "transfer/ZipRead.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <functional>
#include <memory>

namespace ravelin {

// Reads the directory in a loop that ends with success, a cancelled question or an error other
// than a failed decryption. cryptPwd is the caller's variable and holds the last password entered.
// A cancelled question leaves reason untouched and shows nothing, which sets it apart from a
// failure.
std::unique_ptr<TZipRead> OpenZipForList(TRavelinObserver& observer, const QString& caption, const QString& path,
                                         QString& cryptPwd, int keyMode, bool quiet, QString* reason)
{
  const auto fail = [&](const QString& text) {
    if (reason)
      *reason = text;
    else if (!quiet)
      observer.ShowError(text + QStringLiteral(": \r\n") + path);
  };
  try {
    auto zip = std::make_unique<TZipRead>(path, cryptPwd.toUtf8(), keyMode, TnSettings.CopySettings.BufferSize);
    for (;;) {
      try {
        zip->ReadDirectory([&observer](int, const QString&) { observer.Idle(); });
        return zip;
      } catch (const EZipError& e) {
        // Only a failed decryption leads to a new question; other errors go to the outer handlers,
        // which turn them into a text.
        if (TCopyResult::Number(e.ErrorCode()) != TCopyResult::DecryptionFailed)
          throw;
        // Cleared before the question, so that a cancel leaves the caller with no password instead
        // of the wrong one.
        cryptPwd.clear();
        QString again;
        if (observer.AskPassword({caption, SafeFormat(_("The password entered for\r\n%s\r\nis invalid! Please try again!"),
                                                      {ExtractFileName(path)})},
                                 again) != TJobAnswer::Ok)
          return {};
        cryptPwd = again;
        // The same object takes the new password, and the loop then reads the directory again.
        zip->InitEncryption(cryptPwd.toUtf8(), keyMode);
      }
    }
  } catch (const EZipError& e) {
    fail(CopyErrorText(e.ErrorCode() & 0xFFF, QString(), QString()));
  } catch (const Exception& e) {
    // A missing or unreadable file: what the system said, not a number.
    fail(CopyErrorText(0x104, QString(), QString()) + QStringLiteral(" (") + e.Message() + u')');
  }
  return {};
}

namespace {

// dest is the path below the destination: the entry's full name for a single archive, or the
// tree's folder plus the entry's name for one archive per folder ("docs/" and "a.txt" give
// "docs/a.txt").
TFileTransferItem MemberItem(const TZipRead& zip, int index, const QString& dest)
{
  const TPkHeader& h = *zip.Entry(index).Header;
  TFileTransferItem item;
  item.Type = TFileType::ftZipFile;
  item.Source = zip.Entry(index).Name;
  item.Dest = dest;
  item.TimeStamp = SafeFileDateToDateTime(qint32(h.TimeStamp));
  item.Attr = h.Attr;
  item.Index = index;
  item.USize = h.USize;
  item.FSize = h.CSize;
  // In the zip format method 0 means stored, and bit 0 of the general purpose flag marks an
  // encrypted entry.
  item.Compressed = h.CompMethod != 0;
  item.Encrypted = h.GpFlag & 1;
  item.Selected = true;
  return item;
}

// A negative result becomes 0, so the list gets no negative attributes.
int FileAttr(const QString& path)
{
  const qint64 attr = FileGetAttr(path, false);
  return attr < 0 ? 0 : int(attr);
}

// Of the files with one name in a run between two folder lines, only the
// newest stays selected (the first of equal ones).
void SelectNewest(TFileTransferList& list)
{
  // Lower-case name to the list index of the newest file so far; "A.txt" and "a.txt" compete for
  // one place.
  QHash<QString, int> newest;
  const auto flush = [&] {
    for (const int index : std::as_const(newest))
      list.SetSelected(index, true);
    newest.clear();
  };
  for (int i = 0; i < list.Count(); ++i) {
    const TFileType type = list.GetFileType(i);
    if (type == TFileType::ftDir || type == TFileType::ftEmpty) {
      flush();
      continue;
    }
    if (type != TFileType::ftFile)
      continue;
    // Deselected at once; flush selects again only the index left in the map. Time stamps 3, 5, 5
    // at indexes 1, 2, 3 leave index 2.
    list.SetSelected(i, false);
    const QString key = list.Strings(i).toLower();
    const auto it = newest.find(key);
    if (it == newest.end())
      newest.insert(key, i);
    else if (list.FileTransferInfo(i).FTimeStamp > list.FileTransferInfo(it.value()).FTimeStamp)
      it.value() = i;
  }
  // The last run has no folder line after it that would end it.
  flush();
}

}  // namespace

TZipLoadResult LoadZipArchive(TRavelinObserver& observer, const QString& caption, const QString& fileName,
                              bool perDirectory, QString& cryptPwd, TFileTransferList& list)
{
  TZipLoadResult result;
  list.Clear();
  cryptPwd.clear();
  const QString folder = ExtractFilePath(fileName);
  const QString name = ExtractFileName(fileName);
  const QStringList found = QDir(folder).entryList({name}, QDir::Files | QDir::Hidden, QDir::Name);
  if (found.isEmpty()) {
    observer.ShowError(SafeFormat(_("No matching zip archive found in\r\n%s"), {folder}));
    return result;
  }
  int keyMode = 0;
  const QString first = JoinPath(folder, found.first());
  bool encryptedNames = false;
  try {
    // Only the first match is tested; its key mode and password then serve every archive of the
    // tree.
    encryptedNames = HasEncryptedNames(first, keyMode);
  } catch (const Exception& e) {
    // Gone or unreadable since it was listed.
    observer.ShowError(e.Message() + QStringLiteral(": \r\n") + first);
    return result;
  }
  if (encryptedNames) {
    if (observer.AskPassword({caption, SafeFormat(_("The zip archive \"%s\" \r\nhas encrypted filenames and\r\nrequires a "
                                                    "password to read the directory!"),
                                                  {found.first()})},
                             cryptPwd) != TJobAnswer::Ok)
      return result;
  } else {
    // Plain names are read with key mode 0, whatever the test left in the variable.
    keyMode = 0;
  }

  if (!perDirectory) {
    list.AddItem(found.first(), TFileType::ftRoot, folder, QString(), 0, 0);
    list.AddItem(QStringLiteral("./"), TFileType::ftZipName, first, QString(), FileAgeOr(first, 0),
                 FileAttr(first));
    // Set before the archive is opened: after a failed read or a cancelled question the two lines
    // above still count as a list.
    result.Loaded = true;
    const std::unique_ptr<TZipRead> zip = OpenZipForList(observer, caption, first, cryptPwd, keyMode, false);
    if (!zip)
      return result;
    // No entry's folder is "*", so files at the top, whose folder is empty, also get their "./"
    // line.
    QString prev = QStringLiteral("*");
    for (int i = 0; i < zip->Count(); ++i) {
      if (zip->Entry(i).Header->IsDir())
        continue;
      const QString entry = zip->Entry(i).Name;
      const qsizetype slash = entry.lastIndexOf(u'/');
      // "docs/a/b.txt" has its last slash at 6: the folder is "docs/a/" and the shown name
      // "b.txt". Without a slash the folder is empty and the name whole.
      const QString dir = slash < 0 ? QString() : entry.left(slash + 1);
      if (dir != prev) {
        list.AddAndSelectItem(QStringLiteral("./") + dir, TFileType::ftDir, dir, dir, 0, 0);
        prev = dir;
      }
      list.AddItem(entry.mid(slash + 1), MemberItem(*zip, i, entry));
      ++result.Files;
      // Gives the window a turn at entries 0, 256, 512 and so on, unless that entry is a folder.
      if (i % 256 == 0)
        observer.Idle();
    }
    return result;
  }

  // Every folder of the tree with its archives of the name; the archive's
  // own folders are not this layout's.
  const QString root = folder;
  const QString pattern = ReplaceFileExt(name, QStringLiteral(".zip"));
  list.AddItem(ShortenPath(root, 50), TFileType::ftRoot, root, QString(), 0, 0);
  // A std::function, because the lambda calls itself. sub is relative to root and either empty or
  // ending in "/", so root + sub is a folder path to which names can be appended directly.
  std::function<void(const QString&)> readTree = [&](const QString& sub) {
    const QString dir = root + sub;
    // The trailing slash has to go, or the test would look at the link's target. Skipping links
    // keeps a link to a parent folder from recursing without end.
    if (QFileInfo(ExcludeTrailingPathDelimiter(dir)).isSymLink())
      return;
    int lastOwn = -1;
    if (sub.isEmpty()) {
      list.AddAndSelectItem(QStringLiteral("./"), TFileType::ftDir, dir, QString(), GetDirAge(dir, true),
                            FileAttr(dir));
    } else {
      // As long as no file has been listed, each folder gets a subroot line ahead of its folder
      // line.
      if (result.Files == 0)
        list.AddItem(ShortenPath(dir, 50), TFileType::ftSubRoot, dir, ExcludeTrailingPathDelimiter(sub), 0, 0);
      lastOwn = list.AddAndSelectItem(QStringLiteral("./") + ExcludeTrailingPathDelimiter(sub), TFileType::ftDir, dir,
                                      ExcludeTrailingPathDelimiter(sub), GetDirAge(dir, true), FileAttr(dir));
    }
    for (const QString& archive : QDir(dir).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name)) {
      if (archive.compare(TimeStampFileName, Qt::CaseInsensitive) == 0)
        continue;
      const QString path = dir + archive;
      const int at = list.AddItem(path, TFileType::ftZipName, path, ExcludeTrailingPathDelimiter(sub),
                                  FileAgeOr(path, 0), FileAttr(path));
      lastOwn = at;
      const std::unique_ptr<TZipRead> zip = OpenZipForList(observer, caption, path, cryptPwd, keyMode, true);
      // Ends this folder with its remaining archives and its subfolders; the caller's loop goes on
      // with the next sibling.
      if (!zip)
        return;
      int taken = 0;
      for (int i = 0; i < zip->Count(); ++i) {
        const QString entry = zip->Entry(i).Name;
        // Every file at the archive's top, the empty ones too.
        if (zip->Entry(i).Header->IsDir() || entry.contains(u'/'))
          continue;
        list.AddItem(entry, MemberItem(*zip, i, sub + entry));
        ++taken;
        ++result.Files;
      }
      if (taken == 0) {
        list.SetFileType(at, TFileType::ftEmpty);
        if (list.GetFileType(at - 1) == TFileType::ftDir)
          list.SetFileType(at - 1, TFileType::ftEmpty);
      }
    }
    // A folder line that is still the last line had no archive after it. The top folder never sets
    // lastOwn for its own line, so that one stays ftDir.
    if (lastOwn >= 0 && lastOwn == list.Count() - 1 && list.GetFileType(lastOwn) == TFileType::ftDir)
      list.SetFileType(lastOwn, TFileType::ftEmpty);
    QStringList subs = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QString& s : subs) {
      observer.Idle();
      readTree(sub + s + u'/');
    }
  };
  readTree(QString());
  SelectNewest(list);
  result.Loaded = true;
  return result;
}

// Compares folders as exact text, so files in deeper folders are left out. Names enciphered or a
// file unreadable end in the handler, with an empty result.
QStringList ZipFolderFiles(const QString& archive, const QString& inner)
{
  QStringList names;
  QString folder = inner;
  // The entries' folders are compared without a trailing slash, so "docs/" must become "docs"; the
  // top stays empty.
  while (folder.endsWith(u'/'))
    folder.chop(1);
  try {
    TZipRead zip(archive, QByteArray(), 0, 524288);
    zip.ReadDirectory();
    for (int i = 0; i < zip.Count(); ++i) {
      const TZipRead::TEntry& e = zip.Entry(i);
      if (!e.Header->IsDir() && ExcludeTrailingPathDelimiter(ExtractFilePath(e.Name)) == folder)
        names << ExtractFileName(e.Name);
    }
  } catch (const Exception&) {
    // Unreadable, or its names enciphered: nothing to pick.
  }
  names.sort();
  return names;
}

}  // namespace ravelin
