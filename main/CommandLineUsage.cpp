/*
 * Builds the help text, the version line and the bare list of options. Help and list both read the
 * table from UsageLines, so an option added there appears in both. UsageText sets the table
 * between a fixed introduction and the exit codes, while UsageOptionColumn keeps just the option
 * cells. A row with an empty option is a heading, and both readers test for it. Nothing is kept
 * between calls.
 */
#include "main/CommandLineUsage.h"

#include "foundation/Translation.h"

#include <vector>

namespace {

// Option points to a string literal, so it stays valid after the table is gone; a pointer into a
// temporary string would not. The readers convert it with fromLatin1, so it has to stay within
// Latin-1.
struct TUsageLine {
  const char* Option;  // as typed; empty: a heading
  QString Text;
};

// Counted from 0 and including the two leading blanks, so an option of up to 23 characters still
// leaves a blank before its text.
constexpr int OptionColumn = 26;

// The rows are made anew on each call, so that _() runs when the text is asked for and not during
// static initialisation, before a language could be chosen. Their order is the printed order: a
// new option goes below the heading it belongs to.
std::vector<TUsageLine> UsageLines()
{
  // Where a text is split over two source lines, the compiler joins the literals before _() gets
  // them. The whole sentence is thus one argument, and the blank at the end of the first part is
  // needed.
  return {
      {"", _("Jobs:")},
      {"/force", _("run the named tasks (or every active slot) and end")},
      {"/auto", _("run the slots due at logon, then wait for the later ones")},
      {"/showlog", _("print the log of the named task, or the program's own")},
      {"/schedrun:TASK", _("carry out the scheduled task TASK now (\\Folder\\Name for one in a folder)")},
      {"/schedtrigger:WHAT", _("with /schedrun: timer or logon started it, so its schedule is checked")},
      {"/clean", _("run cleanup tasks (.cuj)")},
      {"/verify", _("run verification tasks (.vfj)")},
      {"/restore", _("run restore tasks (.rsj)")},
      {"/directory:FOLDER", _("back up FOLDER with the default task (or with the task files named)")},
      {"/edit", _("open the named task, or a new one, in the task editor")},
      {"/parallel", _("run several task files at once, one instance each")},
      {"/delay:N[M][R]", _("wait N seconds first (M: minutes, R: at random up to N)")},
      {"/end:ACTION", _("afterwards shutdown, lockdown, logoff, restart, poweroff, idleoff, hybrid, standby or "
                        "hibernate")},
      {"/suspend:standby|hibernate", _("suspend the computer afterwards")},
      {"/noaction", _("no end action after the run")},
      {"/erractions:N", _("no end action after exit code 1 (N=1), 2 (2), 3 (4), 6 (8), 4 (16), summed")},
      {"", _("How the tasks run:")},
      {"/mode:full|differential|incremental", _("back up in this mode instead of the task's")},
      {"/timeslot:SLOT", _("only files of a time slot: D7 (last 7 days), +yyyymmdd, -yyyymmdd, "
                           "yyyymmdd-yyyymmdd, U")},
      {"/gap:SLOT", _("the same as /timeslot:")},
      {"/logmode:N", _("log 0 nothing, 1 short, 2 long, 3 everything; 11 to 13 start the log anew")},
      {"/logdir:FOLDER", _("write the logs into FOLDER")},
      {"/zipname:NAME", _("the name of the zip archive of the run")},
      {"/backupdir:FOLDER", _("back up into this folder below the destination (an absolute one instead of it)")},
      {"/repldrive:OLD=NEW", _("with /force: read the sources below OLD from below NEW")},
      {"/tempdir:FOLDER", _("keep the temporary files of the run in FOLDER")},
      {"/user:NAME[:@FILE|:-]", _("the account of a network destination; its password from FILE or standard "
                                  "input")},
      {"/speed:fast|slow", _("the priority of the copies")},
      {"/prompt:wait|delay|quiet|error|silent", _("how the run ends: wait for the user, count down, quietly, ...")},
      {"/quiet", _("the same as /prompt:quiet")},
      {"/status:normal|ontop|behind", _("where the progress window stays")},
      {"/wait:N", _("the status view closes after N seconds")},
      {"/retain", _("keep what a failed copy left (copies never leave a partial file here)")},
      {"/xinst:N", _("the number of this instance among parallel ones")},
      {"/showprogress", _("with /force: each run in the progress window, as a start from the main window's list")},
      {"", _("The program:")},
      {"/ini:FILE", _("the settings file to use (a folder with a final /: the settings folder)")},
      {"/portable", _("keep settings, tasks and logs beside the program")},
      {"/taskdir:FOLDER", _("the folder of the task files")},
      {"/lang:CODE", _("the language of the texts (de, en)")},
      {"/dark", _("the dark style")},
      {"/noscale", _("keep glyphs at their design size")},
      {"/hide", _("no splash window")},
      {"/nosound", _("no sounds")},
      {"/noupdate", _("no update check at the start")},
      {"/stay", _("stay in the notification area after /auto")},
      {"/disable", _("leave the autostart entry of the automatic backups as it is")},
      {"/reset", _("the windows at their default place and size")},
      {"/sched", _("started by the scheduler (the log says so)")},
      {"/startapp:NAME", _("started by scheduler, quillon, brisken or almanor (the log says so)")},
      {"/elevate", _("start again with administrator rights (pkexec)")},
      {"-h, --help, /?", _("print this text")},
      {"--version", _("print the version")},
  };
}

// Puts the option behind two blanks and fills up to column, where the text begins. An option too
// long for that is not cut: its text follows after two blanks and sits further right than the
// others.
QString PaddedLine(const char* option, const QString& text, int column = OptionColumn)
{
  QString line = QStringLiteral("  ") + QString::fromLatin1(option);
  line += line.size() < column ? QString(column - line.size(), u' ') : QStringLiteral("  ");
  return line + text;
}

// The exit codes are single digits, so a narrower column does: "0" behind two blanks is 3
// characters, and two more blanks bring the text to column 5.
QString CodeLine(const char* code, const QString& text)
{
  return PaddedLine(code, text, 5);
}

}  // namespace

QString UsageText()
{
  // One entry is one printed line, and an empty QString gives a blank line once the entries are
  // joined.
  QStringList lines;
  lines << _("Usage: tarnwick [OPTION]... [TASK FILE | #SLOT]... [@ARGUMENT FILE]...") << QString()
        << _("Backs up the folders of backup task files (.buj). Without a task, on a display, it opens the")
        << _("main window. A task named without /force runs in the progress window on a display, and")
        << _("without a display as with /force. A second start while tarnwick runs hands its task to it.")
        << _("#n names automatic-backup slot n, # every active slot, #0 the on-request slots due today.")
        << QString()
        << _("Options begin with / or - (also --), ignore case and may be shortened to any leading part;")
        << _("a value follows a colon. An argument with a / before any : is a file; -- ends the options.")
        << _("An @file holds further arguments, one per line. An unknown option or a bad value stops an")
        << _("unattended run with exit code 6.");
  // The vector returned by UsageLines lives until the loop ends, so the reference l stays valid in
  // the body.
  for (const TUsageLine& l : UsageLines()) {
    // An empty option has the terminating zero as its first character, which makes the test false.
    // Option must therefore never be a null pointer.
    if (*l.Option)
      lines << PaddedLine(l.Option, l.Text);
    else
      lines << QString() << l.Text;
  }
  // The codes are written here as plain text and not taken from any constant, so a changed or
  // added exit code has to be entered here by hand, and likewise in the row of "/erractions:N",
  // which maps the codes to its values.
  lines << QString() << _("Exit codes:") << CodeLine("0", _("success")) << CodeLine("1", _("task file not found"))
        << CodeLine("2", _("destination not found or not writable")) << CodeLine("3", _("source folder not found"))
        << CodeLine("4", _("errors during the backup")) << CodeLine("5", _("aborted by the user or after an error"))
        << CodeLine("6", _("invalid task, unknown option or bad value"))
        << _("Several tasks end with the most severe of their codes.");
  // The join puts line ends between the entries only; the one added here ends the last line.
  return lines.join(u'\n') + u'\n';
}

QString VersionText()
{
  // TN_VERSION has to be a macro for a string literal, because it is joined with its neighbours at
  // compile time; a variable would not compile here.
  return QStringLiteral("tarnwick " TN_VERSION "\n");
}

// Gives the cells in the order of the table and as they are printed, values included. A cell with
// several spellings, such as "-h, --help, /?", stays one entry, so a caller that compares single
// options has to split it and cut off what follows the colon.
QStringList UsageOptionColumn()
{
  QStringList options;
  for (const TUsageLine& l : UsageLines())
    if (*l.Option)
      options << QString::fromLatin1(l.Option);
  return options;
}
