#pragma once
// The settings file "Ravelin.ini" of the restore program: section [Config]
// with the window's place and the restore options, and the drop-down
// histories of the source folder, the zip archive and the destination.
//
// Read once when the program starts and written once when its window
// closes. Every key missing from the file, or holding no usable value,
// takes its default; keys and sections the program does not know stay in
// the file. Dates are whole day numbers (days since 1899-12-30). Main
// thread only.

#include "foundation/StringList.h"

#include <QPoint>
#include <QSize>
#include <QString>

class TMemIniFile;
class TUnicodeIniFile;

namespace ravelin {

// "Mode": the restore mode of the directory page.
inline constexpr int ModeSelectedFiles = 0;
inline constexpr int ModeWholeDirectory = 1;
inline constexpr int ModeFromSchedule = 2;

// Bits of "Unpack".
inline constexpr int UnpackGz = 1;            // "gz/gze"
inline constexpr int UnpackZip = 2;           // "zip files"
inline constexpr int UnpackCreationTime = 4;  // "Restore creation time"
inline constexpr int UnpackDecrypt = 8;       // "enc files"

// "FilterMode": the filter's mode in bits 0 to 2, a regular expression in bit 3.
inline constexpr int FilterRegularBit = 8;

struct TRavelinConfig {
  int Top = 0;
  int Left = 0;
  int Height = 0;  // client size
  int Width = 0;
  int PixelsPerInch = 0;
  QString Split;  // width of the zip page's file list: "n‰" of its centre panel, or pixels
  QString Source;
  QString Target;  // with "/"
  int Mode = ModeWholeDirectory;
  bool ReadProtected = true;
  bool ChangedMark = false;
  int Unpack = 0;
  bool SubDirs = true;
  bool EmptyDirs = false;
  int Timespan = 2;  // seconds of tolerance between time stamps
  bool IgnoreDst = false;
  int BakCopies = 0;  // security copies: 0 ignored, 1 excluded, 2 included
  QString BakSuffix = QStringLiteral("bak-#");
  int BakDate = 0;
  int RestoreDate = 0;
  QString SubDirMask = QStringLiteral("*.*");
  QString DriveId;
  int FilterMode = 0;  // 0 all, 1 only matching, 2 all except matching
  bool FilterRegular = false;
  QString Filter = QStringLiteral("*");
  bool ZipDir = false;
  QString LastZipArchive;

  bool operator==(const TRavelinConfig&) const = default;
};

// What a missing key falls back to where the default depends on the start.
struct TConfigDefaults {
  QPoint Position;    // where the window stands before the settings are read
  QSize ClientSize;   // the designed client size
  int PixelsPerInch = 96;
  QString UserPath;   // the documents folder: the first destination
  int Today = 0;      // day number
};

TRavelinConfig ReadRavelinConfig(const TMemIniFile& ini, const TConfigDefaults& defaults);
// Writes every key of [Config]; the section's other keys stay.
void WriteRavelinConfig(TMemIniFile& ini, const TRavelinConfig& config);

struct TRavelinHistories {
  TStringList Source;
  TStringList ZipArchives;
  TStringList Destination;

  bool operator==(const TRavelinHistories&) const = default;
};

// Up to 50 entries each, from the sections "Source", "ZipArchives" and
// "Destination" (keys "History0", ...).
TRavelinHistories ReadRavelinHistories(const TMemIniFile& ini);
// Each section replaced by its list.
void WriteRavelinHistories(TMemIniFile& ini, const TRavelinHistories& histories);

// [Unicode] "Program" and "Version" of the program that wrote the file.
void WriteRavelinProgramInfo(TUnicodeIniFile& ini);

// The client size to open with: the stored one when it was stored at this
// monitor's DPI, else the designed one.
QSize RestoredClientSize(const TRavelinConfig& config, const QSize& designed, int pixelsPerInch);

// The width of the file list on a centre panel of centreWidth pixels: an
// empty value gives 800 pixels, "n‰" n thousandths of the panel, a plain
// number pixels; a result below half of the panel or above four fifths
// gives 800 thousandths of it.
int SplitToWidth(const QString& split, int centreWidth);
// The stored form: thousandths of the panel, rounded, and "‰".
QString WidthToSplit(int width, int centreWidth);

}  // namespace ravelin
