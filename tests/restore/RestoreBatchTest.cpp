// A restore of many files in batches: several commits of a batch come back
// whole and in the order of the list, a file that fails beside others in
// its batch costs them nothing, and deciphering on several workers asks
// for the password once, and again where it does not fit.
#include "tests/restore/RestoreRunSupport.h"

#include "foundation/TempNames.h"
#include "tests/support/PackedCopies.h"
#include "tests/support/TempDir.h"
#include "transfer/AesLib.h"

#include <gtest/gtest.h>

namespace {

class RestoreBatch : public testing::Test {
protected:
  RestoreBatch()
  {
    R.Task.Source = Dir.File("backup");
    R.Task.Dest = Dir.File("restored");
    R.Task.GzUnPack = true;
  }
  // The restored names in the order their "Restored: " lines came.
  QStringList RestoredInOrder() const
  {
    QStringList names;
    const QString mark = "Restored: ";
    for (const QString& line : R.Observer.Lines)
      if (const qsizetype at = line.indexOf(mark); at >= 0)
        names << line.mid(at + mark.size()).mid(R.Task.Dest.size() + 1);
    return names;
  }
  // The selected file entries in the order of the list.
  QStringList ListOrder() const
  {
    QStringList names;
    for (int i = 0; i < R.List.Count(); ++i)
      if (R.List.GetSelected(i) && R.List.GetFileType(i) == TFileType::ftFile)
        names << R.List.FileTransferInfo(i).FDest.mid(R.Task.Dest.size() + 1);
    return names;
  }
  QStringList TempNamesBelow(const QString& dir) const
  {
    QStringList names;
    for (QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();)
      if (IsTempFileName(QFileInfo(it.next()).fileName()))
        names << it.filePath();
    return names;
  }
  TTempDir Dir;
  TRestoreHarness R;
};

// More files than one batch takes, in three folders, plain and gzipped.
TEST_F(RestoreBatch, SeveralBatchesComeBackWholeAndInTheOrderOfTheList)
{
  const int files = 1300;
  for (int i = 0; i < files; ++i) {
    const QString name = QString("d%1/f%2.txt").arg(i % 3).arg(i, 4, 10, QChar('0'));
    const QByteArray data = QByteArray::number(i).repeated(1 + i % 50);
    Dir.Write("source/" + name, data);
    if (i % 7 == 0)
      Dir.Write("backup/" + name + ".gz", PackGz(data, QFileInfo(name).fileName(), 1700000000));
    else
      Dir.Write("backup/" + name, data);
  }
  const TRestoreCounts c = R.ScanAndRestore();
  EXPECT_EQ(c.Errors, 0) << R.Observer.Lines.join('\n').toStdString();
  EXPECT_EQ(c.Count, files);
  EXPECT_EQ(RsyncDifferences(Dir.File("source"), Dir.File("restored")), QStringList());
  EXPECT_EQ(RestoredInOrder(), ListOrder());
  EXPECT_EQ(TempNamesBelow(Dir.File("restored")), QStringList());
  EXPECT_EQ(R.Observer.LastTotal, 100);
}

// A damaged copy and one whose folder cannot be made, among good ones: the
// damaged file, the folder and its file are errors, the files already there
// stay, every other file is restored.
TEST_F(RestoreBatch, AFailingFileCostsTheOthersInItsBatchNothing)
{
  for (int i = 0; i < 40; ++i)
    Dir.Write(QString("backup/f%1.txt").arg(i, 2, 10, QChar('0')), QByteArray::number(i).repeated(100));
  QByteArray gz = PackGz(QByteArray("text long enough to be damaged\n").repeated(400), "damaged.txt", 1);
  gz[gz.size() / 2] = char(gz[gz.size() / 2] ^ 0x55);
  Dir.Write("backup/damaged.txt.gz", gz);
  Dir.Write("backup/blocked/inside.txt", "cannot go there");
  Dir.Write("restored/damaged.txt", "the user's current file");
  Dir.Write("restored/blocked", "a file where the folder would be");
  const TRestoreCounts c = R.ScanAndRestore();
  EXPECT_EQ(c.Errors, 3) << R.Observer.Lines.join('\n').toStdString();
  EXPECT_EQ(c.Count, 42);
  EXPECT_EQ(Dir.Read("restored/damaged.txt"), "the user's current file");
  EXPECT_EQ(Dir.Read("restored/blocked"), "a file where the folder would be");
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(Dir.Read(QString("restored/f%1.txt").arg(i, 2, 10, QChar('0'))), QByteArray::number(i).repeated(100));
  EXPECT_EQ(RestoredInOrder().size(), 40);
  EXPECT_EQ(TempNamesBelow(Dir.File("restored")), QStringList());
}

// Encrypted copies on several workers: one question for them all; a copy
// with another password is asked for again in its turn.
TEST_F(RestoreBatch, DecipheringOnSeveralWorkersAsksOnceAndAgainWhereThePasswordDoesNotFit)
{
  const auto store = [this](const QString& name, const QByteArray& plain, const QByteArray& password) {
    TEncryption cipher(password, 3, 65536);
    Dir.Write("backup/" + name, PackEnc(plain, cipher, 1700000000, 0x20));
  };
  for (int i = 0; i < 20; ++i) {
    const QString name = QString("s%1.txt").arg(i, 2, 10, QChar('0'));
    store(name + ".enc", "secret " + name.toUtf8(), i == 12 ? "the other one" : "the password");
  }
  R.Observer.FUnattended = false;
  R.Observer.Passwords = {"the password", "the other one", "the password"};
  const TRestoreCounts c = R.ScanAndRestore();
  EXPECT_EQ(c.Errors, 0) << R.Observer.Lines.join('\n').toStdString();
  EXPECT_EQ(c.Count, 20);
  for (int i = 0; i < 20; ++i) {
    const QString name = QString("s%1.txt").arg(i, 2, 10, QChar('0'));
    EXPECT_EQ(Dir.Read("restored/" + name), "secret " + name.toUtf8());
  }
  ASSERT_GE(R.Observer.Prompts.size(), 2);
  EXPECT_TRUE(R.Observer.Prompts[1].contains("invalid")) << R.Observer.Prompts[1].toStdString();
  EXPECT_TRUE(R.Observer.Prompts[1].contains("s12.txt")) << R.Observer.Prompts[1].toStdString();
  EXPECT_EQ(RestoredInOrder(), ListOrder());
}

}  // namespace
