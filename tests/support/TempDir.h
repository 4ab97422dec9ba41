#pragma once
// A private folder per test, removed with everything in it when the test ends.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TTempDir {
public:
  TTempDir();
  QString Path() const { return FDir.path(); }
  // Absolute path of a name inside the folder.
  QString File(const QString& name) const;
  // Writes the bytes to the named file (parent folders created); returns its path.
  QString Write(const QString& name, const QByteArray& data) const;
  QByteArray Read(const QString& name) const;
  // An executable shell script ("#!/bin/sh" and body) under the name; its path.
  QString WriteScript(const QString& name, const QByteArray& body) const;
  // The files (hidden ones too) below the named folder, at any depth.
  int CountFiles(const QString& name) const;

private:
  QTemporaryDir FDir;
};

// Whole contents of a file; empty when it cannot be read.
QByteArray ReadWholeFile(const QString& path);

// The files (hidden ones too) below a folder at any depth, relative to it, sorted.
QStringList RelativeFilesBelow(const QString& dir);

// Makes a folder refuse new files for as long as the object lives: by its
// mode for ordinary users, by the immutable flag (chattr +i) for root, where
// the mode stops nothing. Ok() is false when neither works here.
class TUnwritableDir {
public:
  explicit TUnwritableDir(const QString& path);
  ~TUnwritableDir();
  bool Ok() const { return FOk; }

private:
  QString FPath;
  bool FImmutable = false;
  bool FOk = false;
};

// A small tmpfs mounted on path for as long as the object lives: a device
// that fills up. Needs root; Ok() is false where it cannot be mounted.
class TSmallTmpfs {
public:
  TSmallTmpfs(const QString& path, const QString& size);
  ~TSmallTmpfs();
  bool Ok() const { return FOk; }

private:
  QString FPath;
  bool FOk = false;
};
