// quorvint(6) in roff (man(7) macros): the name, a synopsis, what the program does, its host keys
// and options from the tables behind --help, its surroundings, files and exit status. Text is
// escaped so that a backslash, a leading dot or quote and the option dashes come out as written.
#include "hosts/cli/ManPage.h"

#include "hosts/cli/Options.h"
#include "hosts/common/HostKeys.h"

namespace hosts {
namespace {

// Plain text as roff shows it: backslashes doubled, hyphens kept as hyphens (\-, which copies and
// searches as '-'), a line starting with a control character protected by \&.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

}  // namespace

std::string ManPage(const std::string& date) {
  std::string page =
      ".TH QUORVINT 6 \"" + date +
      "\" \"quorvint " QUORVINT_VERSION
      "\" \"Games Manual\"\n"
      ".SH NAME\n"
      "quorvint \\- a real\\-time audiovisual presentation\n"
      ".SH SYNOPSIS\n"
      ".B quorvint\n"
      ".RI [ OPTION ]...\n"
      ".SH DESCRIPTION\n"
      "Plays nine full\\-screen 320\\(mu200, 256\\-colour scenes in step with tracker "
      "music, on a small stand\\-in PC, in a window with sound, or headless as a "
      "deterministic recorder of frames, sound and video.\n"
      ".PP\n"
      "Every key but Shift, Ctrl, Alt, the lock keys and the system keys ends the "
      "show, as does closing the window. The closing text then goes to standard "
      "output and stays in the window until a key, a click or closing it.\n"
      ".SH KEYS\n"
      "These host keys are the window's own; the show never sees them.\n";
  for (const HostKeyHelp& key : HostKeyHelps()) {
    page += ".TP\n.B " + Roff(key.keys) + "\n" + Roff(key.does) + "\n";
  }
  page += ".SH OPTIONS\n";
  for (const OptionHelp& option : OptionHelps()) {
    page += ".TP\n.B \\-\\-" + Roff(option.name);
    if (!option.argument.empty()) page += "=\\fI" + Roff(option.argument) + "\\fR";
    page += "\n" + Roff(option.help);
    if (!option.default_text.empty()) page += " (default: " + Roff(option.default_text) + ")";
    page += "\n";
  }
  page +=
      ".TP\n.B \\-h\nthe same as \\-\\-help\n"
      ".SH ENVIRONMENT\n"
      ".TP\n.B QUORVINT_DATA\n"
      "the data folder when \\-\\-data\\-dir is not given\n"
      ".TP\n.B ULTRASND\n"
      "where the wavetable card sits (port, channels and lines, as DOS's set\\-up writes it)\n"
      ".TP\n.B SDL_VIDEODRIVER, SDL_AUDIODRIVER\n"
      "the window system and the sound system to use\n"
      ".SH FILES\n"
      ".TP\n.I /usr/share/quorvint/\n"
      "quorvint.dat, quorvint.s3m and dravok.s3m, the show's data\n"
      ".SH EXIT STATUS\n"
      "The presentation's own code (0 for a normal run), 2 for a bad command line, 69 when "
      "the window finds no display, 1 when the program cannot start otherwise or a recording "
      "fails, 124 when a headless run ignored its time "
      "limit, 130 after a second stop request.\n"
      ".SH EXAMPLES\n"
      ".nf\n"
      "quorvint \\-\\-start\\-at scene:5\n"
      "quorvint \\-\\-fullscreen \\-\\-scaling integer \\-\\-border fill\n"
      "quorvint \\-\\-headless \\-\\-record out\n"
      "quorvint \\-\\-headless \\-\\-video show.mp4\n"
      ".fi\n";
  return page;
}

}  // namespace hosts
