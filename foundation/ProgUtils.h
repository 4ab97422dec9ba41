#pragma once
// Small shared texts of the suite's programs, the pieces of the command
// lines with which they start each other, and the interaction modes of jobs
// started without the user. Every text is translated when it is made.
// Stateless; any thread may call these.

#include "foundation/BuConsts.h"
#include "foundation/DateTimeUtils.h"

#include <QString>
#include <QStringList>

#include <functional>

class TTextFilter;

// The text of a program exit code, with "!".
QString GetResultCodeText(int Code);
// A format with one "%s" for the directory: "not found" for the errors 2 and
// 3, else an access error.
QString GetDirErrorText(int ErrorCode);
// "no ", "1st ", "2nd ", "3rd ", else the number and "th ".
QString OrdinalStr(int N);
// "No files", "1 file", "%u files" (digit groups above 9999); in " (...)"
// when InParens.
QString FileCountText(qint32 Count, bool InParens);
// "No files", "1 file totaling %s", "%u files totaling %s" with the size
// text of Bytes (digit groups above 9999).
QString FilesTotalingText(qint32 Count, qint64 Bytes);
// "Done of Total files copied (DoneBytes of TotalBytes)".
QString FilesCopiedText(qint32 Done, qint32 Total, qint64 DoneBytes, qint64 TotalBytes);
// A size in units of 1000 when the preferences ask for decimal sizes, else of 1024.
QString FileSizeToStr(qint64 Size, bool DropZeros);
// "only ...", "all except ..." (with "RE: " for an expression), or "All files".
QString FilterDescription(const TTextFilter& Filter);
// "yyyy-mm-dd hh:nn:ss"; "Invalid timestamp" below 1 and from 2500-01-01 on.
QString TimeStampToStr(TDateTime DateTime);
// The suite's date and short time format (the preferences' formats); empty
// before 2000-01-01.
QString DateTimeToDisplayStr(TDateTime DateTime);
// The date alone, and the time of day alone with seconds, in the suite's formats.
QString DateToDisplayStr(TDateTime DateTime);
QString LongTimeToDisplayStr(TDateTime DateTime);
// " ; yyyy-mm-dd" for a positive value (a comment behind an ini value).
QString DateCommentStr(TDateTime DateTime);
// The short names of the days whose bits 0 (Monday) to 6 (Sunday) are set,
// joined by ",".
QString WeekDaysToStr(int Days);
// "Copying", "Compressing and encrypting", ... and the tail with three
// "%s" for source, size and destination.
QString GetTransferActionText(bool Reverse, bool Compress, bool Encrypt);
// "<none>" for an empty Ext or "."; else Ext without its leading ".".
QString ExtensionDisplayText(const QString& Ext);
// -1, 0 or 1 comparing two texts read as date and time in the suite's
// format; a text that is no date counts as 0.
int CompareDateTimeStr(const QString& S1, const QString& S2);

// Options for a program started by another one. Each result is one
// argument of an argument list: no blank in front, no quotes, whatever the
// value holds.
QString CmdOption(const QString& Name);
QString CmdOptionValue(const QString& Name, const QString& Value);
QString CmdOptionInt(const QString& Name, int Value);

// How every program of the suite reads its arguments on Linux, where an
// absolute path begins with "/" like an option. In order: "--" ends the
// options (every later argument is a plain word); "@name" names a response
// file; an argument beginning with "/" or "-" is an option ("--name" reads
// as "-name") unless its option name (the word up to the first ":") holds a
// "/", or the program knows no such option and the argument names an
// existing file: then it is a file name. A lone "/" or "-" is skipped.
enum class TArgKind { Skip, Option, Response, Word };

class TArgumentClassifier {
public:
  // isOption tells whether an option word (without its leading "/" or "-")
  // names an option of the program; without it every word does, which suits
  // readers that look for a few options only.
  explicit TArgumentClassifier(std::function<bool(const QString&)> isOption = {});
  // The kind of arg; word receives the option word (Option), the response
  // file's name (Response) or the argument as given (Word).
  TArgKind Classify(const QString& arg, QString& word);
  bool OptionsEnded() const { return FOptionsEnded; }

private:
  std::function<bool(const QString&)> FIsOption;
  bool FOptionsEnded = false;
};

// The option words of args by the rule above (response files not read).
QStringList OptionWords(const QStringList& args);

// Quiet modes: iaQuiet and iaQuietError.
bool IsQuietMode(TInteraction Mode);
// Modes that show errors: iaPrompt, iaErrorPrompt and iaQuietError.
bool ShowsErrors(TInteraction Mode);
