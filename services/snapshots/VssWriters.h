#pragma once
// Writers, their components and file sets, as the snapshot requester sees
// them. A writer is a quiesce hook: an executable in a hook folder. Called
// as `hook metadata`, a hook may declare itself on its standard output, one
// "key=value" a line:
//
//   writer=<name>                  the writer's name (default: the file's name)
//   exclude=<path>                 files the writer wants left out
//   component=<\logical\path\name> a component; the keys below apply to it
//   caption=<text>  type=database|filegroup  selectable=yes  notify=yes
//   files=<path>  database=<path>  log=<path>   a file set of the component
//   filespec=<mask>  recursive=yes  alternate=<path>   apply to the last set
//
// Paths may hold $NAME or ${NAME}. A hook that declares no component (one
// that does not know "metadata" exits with a code or says nothing) has one
// component named after it, with no paths, so it takes part in every set.
// Log lines go through the writer's output method.

#include "services/snapshots/VssBinding.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

enum TVssDescriptorType { VSS_FDT_UNDEFINED = 0, VSS_FDT_EXCLUDE_FILES, VSS_FDT_FILELIST, VSS_FDT_DATABASE,
                          VSS_FDT_DATABASE_LOG };
inline constexpr int VSS_CT_DATABASE = 1;
inline constexpr int VSS_CT_FILEGROUP = 2;

class TVssFileDescriptor {
public:
  QString path, filespec, alternatePath;
  bool isRecursive = false;
  TVssDescriptorType fdType = VSS_FDT_UNDEFINED;
  QString ExpandedPath;    // path with its variables expanded and a trailing "/"
  QString AffectedVolume;  // the volume that holds ExpandedPath, else ExpandedPath

  TOutputString OnWriteLineToLog;

  // Fills ExpandedPath and AffectedVolume from path.
  void Initialize();
  void Print() const;
  static QString TypeText(TVssDescriptorType type);
};

class TVssComponent {
public:
  int CompType = VSS_CT_FILEGROUP;
  bool IsSelectable = false, NotifyOnBackupComplete = false, IsTopLevel = false, IsExcluded = false,
       IsExplicitlyIncluded = false;
  QString FullPath, CompName, LogicalPath, WriterName, Caption;
  std::vector<std::unique_ptr<TVssFileDescriptor>> Descriptors;
  QStringList AffectedPaths, AffectedVolumes;  // sorted, without duplicates (case ignored)

  TOutputString OnWriteLineToLog;

  // Sets LogicalPath and CompName from a declared "\logical\path\name" and builds FullPath.
  void SetDeclaredPath(const QString& declared);
  // Builds FullPath and the affected lists from the descriptors.
  void Initialize(const QString& writerName);
  void Print(bool bListDetailedInfo) const;
  bool IsAncestorOf(const TVssComponent& descendent) const;
  bool CanBeExplicitlyIncluded() const;
  static QString GetStringFromComponentType(int type);
};

class TVssWriter {
public:
  bool IsExcluded = false;
  bool supportsRestore = true;
  bool RebootRequiredAfterRestore = false;
  int RestoreMethod = 0;
  int WriterRestoreConditions = 0;
  std::vector<std::unique_ptr<TVssFileDescriptor>> ExcludedFiles;
  std::vector<std::unique_ptr<TVssComponent>> Components;
  QString InstanceId, WriterId;  // registry form with braces, upper case
  QString WriterName;

  // The hook behind the writer, and its state of the service's numbering
  // (1 stable, 9 failed at freeze, 10 failed at thaw) with its failure code.
  QString Program;
  int State = 1;
  quint32 Failure = 0;
  bool Frozen = false;

  TOutputString OnWriteLineToLog;

  // Fills the writer from a hook's declaration (its "metadata" output;
  // empty when it declared nothing). fileName is the hook's file name.
  void Initialize(const QString& fileName, const QString& program, const QString& declaration);
  void Print(bool bListDetailedInfo) const;
  // True when name is the writer's name, writer id or instance id (case ignored).
  bool IsNamed(const QString& name) const;
  static QString GetStringFromRestoreMethod(int method);
  static QString GetStringFromRestoreConditions(int conditions);
};

// A GUID in braces, upper case.
QString BracedGuid(const QString& guidText);
