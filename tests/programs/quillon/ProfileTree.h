/*
 * Gives the tests a mail client's folders on disk and a scripted user for the engine. TProfileTree
 * writes everything in its constructor, so the tree is complete once the object exists;
 * Differences then compares a profile with a copy of it. TScriptedPrompts takes its answers from
 * the front of lists the test fills beforehand, falls back to a refusal or an empty answer when a
 * list runs out, and records what it was asked.
 */
#pragma once
// A mail client's profile tree made by hand below a home folder: a
// "profiles.ini" with a relative and an absolute profile, "installs.ini"
// naming the relative one as default, and profile folders with prefs.js,
// mbox folders under Mail/ and ImapMail/, calendar data, a cache and the
// files a profile backup leaves out. Also scripted answers for the engine.

#include "foundation/MsgTypes.h"
#include "programs/quillon/QuillonEngine.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace quillon {

class TProfileTree {
public:
  explicit TProfileTree(const TTempDir& dir) : Dir(dir)
  {
    // Profile1 stands before Profile0 and General comes last, so a reader has to go by section
    // names and not by their order.
    Dir.Write("home/.thunderbird/profiles.ini",
              "[Install4F96D1932A9F858E]\nDefault=Profiles/abc.default-release\nLocked=1\n\n"
              "[Profile1]\nName=work\nIsRelative=0\nPath=" +
                  Dir.File("elsewhere/work.profile").toUtf8() +
                  "\n\n[Profile0]\nName=default-release\nIsRelative=1\nPath=Profiles/abc.default-release\n\n"
                  "[General]\nStartWithLastProfile=1\nVersion=2\n");
    Dir.Write("home/.thunderbird/installs.ini", "[4F96D1932A9F858E]\nDefault=Profiles/abc.default-release\nLocked=1\n");
    Fill(Default());
    Fill(Work());
  }

  QString Home() const { return Dir.File("home"); }
  QString TbApp() const { return Dir.File("home/.thunderbird/"); }
  QString Default() const { return Dir.File("home/.thunderbird/Profiles/abc.default-release"); }
  QString Work() const { return Dir.File("elsewhere/work.profile"); }

  // What a profile backup leaves out, as rsync patterns.
  static QStringList Excluded()
  {
    // A leading slash ties a pattern to the top of the profile and a trailing one limits it to
    // folders; a pattern without slashes matches at any depth.
    return {"--exclude=/cache2/", "--exclude=/startupCache/", "--exclude=/crashes/", "--exclude=/datareporting/",
            "--exclude=/logs/",  "--exclude=parent.lock",    "--exclude=.parentlock", "--exclude=global-messages-db.sqlite",
            "--exclude=*.sqlite-wal", "--exclude=*.bak"};
  }

  // rsync's list of files of from that are missing or differ in to.
  static QByteArray Differences(const QString& from, const QString& to, const QStringList& extra = Excluded())
  {
    // Compares by checksum (-c) in a dry run (-n), so nothing is copied; empty output means no
    // difference. The slash after from compares its contents, not the folder itself. Files found
    // only in to are not listed.
    const TToolResult r = RunTool("rsync", QStringList{"-rcn", "--out-format=%n"} + extra + QStringList{from + "/", to + "/"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    return r.Out;
  }

  // Only a reference: the temporary folder has to outlive the tree.
  const TTempDir& Dir;

private:
  void Fill(const QString& p) const
  {
    const auto put = [&](const QString& name, const QByteArray& data) {
      const QString file = p + "/" + name;
      QDir().mkpath(QFileInfo(file).absolutePath());
      QFile f(file);
      // On failure this leaves the lambda only, so the remaining files are still tried.
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(data);
    };
    // Holds the profile's own path, so the prefs.js of the two profiles differ and a mix-up shows.
    put("prefs.js", "user_pref(\"mail.server.server1.name\", \"" + p.toUtf8() + "\");\n");
    QByteArray mbox;
    for (int i = 0; i < 300; ++i)
      mbox += "From - Mon Jan 01 00:00:00 2024\nSubject: message " + QByteArray::number(i) + "\n\nbody " +
              QByteArray(i % 50, 'x') + "\n\n";
    put("Mail/Local Folders/Inbox", mbox);
    put("Mail/Local Folders/Inbox.msf", "// <!-- <mdb:mork:z v=\"1.4\"/> -->\n");
    put("Mail/Local Folders/Trash", QByteArray());
    put("ImapMail/imap.example.org/INBOX", mbox.left(5000));
    put("ImapMail/imap.example.org/INBOX.msf", "mork");
    put("calendar-data/local.sqlite", QByteArray(9000, 'c'));
    put("places.sqlite", QByteArray(20000, 'p'));
    // From here on each file matches a pattern in Excluded(); one added without a pattern would be
    // reported by Differences if a backup leaves it out.
    put("places.sqlite-wal", "wal");
    put("cache2/entries/ABCDEF", "cached");
    put("startupCache/startupCache.8.little", "startup");
    put("crashes/events/x", "crash");
    put("datareporting/state.json", "{}");
    put("logs/run.log", "log");
    put("parent.lock", "");
    put(".parentlock", "");
    put("global-messages-db.sqlite", "gloda");
    put("session.json.bak", "old");
  }
};

// Answers the engine's questions from lists, and records its messages.
class TScriptedPrompts : public TQuillonPrompts {
public:
  TJobAnswer Ask(const TJobQuestion& question, TModalResult& button) override
  {
    button = TModalResult::mrOk;
    if (question.Type == TMsgDialogType::mdtError) {
      Errors << question.Text;
    } else if (question.Type == TMsgDialogType::mdtInformation) {
      Infos << question.Text;
    } else {
      Questions << question.Text;
      // The answer lies in button, not in the return value. Without a scripted confirmation it is
      // No.
      button = !Confirms.isEmpty() && Confirms.takeFirst() ? TModalResult::mrYes : TModalResult::mrNo;
    }
    return TJobAnswer::Ok;
  }
  QString ChooseDirectory(const QString& title, const QString& start) override
  {
    Questions << title;
    Starts << start;
    return Folders.isEmpty() ? QString() : Folders.takeFirst();
  }
  int Select(const QString& title, const QString& text, const QStringList&, int, const QString& optionText,
             bool& option) override
  {
    Questions << text;
    // Recorded before the answer below overwrites it. OptionAnswers is used up only by calls that
    // show an option box.
    Options << option;
    if (!optionText.isEmpty() && !OptionAnswers.isEmpty())
      option = OptionAnswers.takeFirst();
    (void)title;
    return Choices.isEmpty() ? -1 : Choices.takeFirst();
  }
  TJobAnswer AskPassword(const TPasswordQuestion& question, QString& password) override
  {
    Questions << question.Title;
    password = Passwords.isEmpty() ? QString() : Passwords.takeFirst();
    // An empty string in Passwords therefore scripts a cancel, just as an empty list does.
    return password.isEmpty() ? TJobAnswer::Cancel : TJobAnswer::Ok;
  }

  // Passwords is filled by the test; the other four lists are records.
  QStringList Errors, Infos, Questions, Starts, Passwords;
  QList<bool> Confirms;
  QStringList Folders;
  QList<int> Choices;
  QList<bool> OptionAnswers;
  QList<bool> Options;  // the option boxes' states as offered
};

}  // namespace quillon
