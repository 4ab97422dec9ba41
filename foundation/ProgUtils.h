#pragma once
// Small shared texts of the suite's programs, the pieces of the command
// lines with which they start each other, and the interaction modes of jobs
// started without the user. Every text is translated when it is made.
// Stateless; any thread may call these.

#include "foundation/DateTimeUtils.h"
#include "foundation/Interaction.h"

#include <QString>
#include <QStringList>

#include <functional>

class TTextFilter;

// The text of a program exit code, with "!".
QString GetResultCodeText(int code);
// A format with one "%s" for the directory: "not found" for the errors 2 and
// 3, else an access error.
QString GetDirErrorText(int errorCode);
// "no ", "1st ", "2nd ", "3rd ", else the number and "th ".
QString OrdinalStr(int n);
// "No files", "1 file", "%u files" (digit groups above 9999); in " (...)"
// when inParens.
QString FileCountText(qint32 count, bool inParens);
// "No files", "1 file totaling %s", "%u files totaling %s" with the size
// text of bytes (digit groups above 9999).
QString FilesTotalingText(qint32 count, qint64 bytes);
// "Done of Total files copied (DoneBytes of TotalBytes)".
QString FilesCopiedText(qint32 doneCount, qint32 totalCount, qint64 doneBytes, qint64 totalBytes);
// A size in units of 1000 when the preferences ask for decimal sizes, else of 1024.
QString FileSizeToStr(qint64 size, bool dropZeros);
// "only ...", "all except ..." (with "RE: " for an expression), or "All files".
QString FilterDescription(const TTextFilter& filter);
// "yyyy-mm-dd hh:nn:ss"; "Invalid timestamp" below 1 and from 2500-01-01 on.
QString TimeStampToStr(TDateTime dateTime);
// The suite's date and short time format (the preferences' formats); empty
// before 2000-01-01.
QString DateTimeToDisplayStr(TDateTime dateTime);
// The date alone, and the time of day alone with seconds, in the suite's formats.
QString DateToDisplayStr(TDateTime dateTime);
QString LongTimeToDisplayStr(TDateTime dateTime);
// " ; yyyy-mm-dd" for a positive value (a comment behind an ini value).
QString DateCommentStr(TDateTime dateTime);
// The short names of the days whose bits 0 (Monday) to 6 (Sunday) are set,
// joined by ",".
QString WeekDaysToStr(int days);
// "Copying", "Compressing and encrypting", ... and the tail with three
// "%s" for source, size and destination.
QString GetTransferActionText(bool reverse, bool compress, bool encrypt);
// "<none>" for an empty ext or "."; else ext without its leading ".".
QString ExtensionDisplayText(const QString& ext);
// -1, 0 or 1 comparing two texts read as date and time in the suite's
// format; a text that is no date counts as 0.
int CompareDateTimeStr(const QString& s1, const QString& s2);

// Options for a program started by another one. Each result is one
// argument of an argument list: no blank in front, no quotes, whatever the
// value holds.
QString CmdOption(const QString& name);
QString CmdOptionValue(const QString& name, const QString& value);
QString CmdOptionInt(const QString& name, int value);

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
bool IsQuietMode(TInteraction mode);
// Modes that show errors: iaPrompt, iaErrorPrompt and iaQuietError.
bool ShowsErrors(TInteraction mode);
