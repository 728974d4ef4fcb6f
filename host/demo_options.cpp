/*
 * Turns the argument list into DemoOptions in two stages: the table from known_options() drives
 * the splitting, then parse_demo_options() checks each value and copies it over. The first problem
 * ends the parse and comes back as the message. Fields filled before that point keep their values,
 * so the options are meant for use only after an empty return.
 */
#include "demo_options.h"

#include "command_line.h"

namespace vesk {
namespace {

// Positions beyond an hour are past any soundtrack the demo plays; the bound
// keeps the position well inside the timeline's arithmetic.
constexpr double kLatestStart = 3600.0;
constexpr int kLargestWindowSide = 16384;

// Values are declared as strings, so that range checks and their messages stay in
// parse_demo_options(). An implicit value makes the argument optional: a bare --window reads as
// 1280x720, a bare --live as an empty folder name.
cxxopts::Options known_options()
{
    // demo_help() describes these; the descriptions here say what a value
    // is, for the message when one is missing (command_line.h).
    cxxopts::Options options("vesk");
    // clang-format off
    options.add_options()
        ("start", "seconds, 0 to 3600", cxxopts::value<std::string>())
        ("window", "WxH", cxxopts::value<std::string>()->implicit_value("1280x720"))
        ("stats", "")
        ("live", "a shader folder", cxxopts::value<std::string>()->implicit_value(""))
        ("h,help", "")
        ("version", "");
    // clang-format on
    return options;
}

bool parse_side(const std::string& text, int& side)
{
    // The length limit keeps std::stoi from overflowing, as five digits reach 99999 at most. The
    // digit test also refuses signs and spaces, which std::stoi would take.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // Stored before the range is checked, so a refused 20000 still ends up in `side`.
    side = std::stoi(text);
    return side >= 1 && side <= kLargestWindowSide;
}

}  // namespace

std::string parse_demo_options(int argc, const char* const* argv, DemoOptions& options)
{
    cxxopts::Options options_known = known_options();
    cxxopts::ParseResult args;
    if (std::string error = parse_arguments(options_known, argc, argv, args); !error.empty())
        return error;
    // Both checks come before --help is looked at, so a command line they refuse gets its message
    // even when it also asks for help.
    if (std::string error = stray_or_repeated(args); !error.empty())
        return error;

    // Leaves the remaining options at their defaults and their values unchecked: --help beside
    // --start=abc is no error here. Help also wins over --version.
    if (args.count("help")) {
        options.help = true;
        return "";
    }
    if (args.count("version")) {
        options.version = true;
        return "";
    }
    options.stats = args.count("stats") > 0;
    if (args.count("start")) {
        const std::string text = args["start"].as<std::string>();
        double seconds = 0.0;
        if (!parse_number(text, seconds))
            return "--start needs a number of seconds, not " + quoted(text);
        // Both ends are allowed. The music's length is not known yet; Demo::start_timeline()
        // compares the start with it later.
        if (seconds < 0.0 || seconds > kLatestStart)
            return "--start must be 0 to " + std::to_string(static_cast<int>(kLatestStart)) + " seconds";
        // Kept apart from the value because 0 is a valid start: --start 0 seeks explicitly, while
        // no --start leaves the position alone on a first run.
        options.start_given = true;
        options.start_seconds = seconds;
    }
    if (args.count("window")) {
        const std::string text = args["window"].as<std::string>();
        // Splits at the first x. 800x600 gives 800 and 600; "800x" leaves an empty height and
        // "800x600x2" leaves "600x2", both refused by parse_side().
        const size_t cross = text.find('x');
        if (cross == std::string::npos || !parse_side(text.substr(0, cross), options.window_width) ||
            !parse_side(text.substr(cross + 1), options.window_height))
            return "--window needs WxH, each side 1 to " + std::to_string(kLargestWindowSide) + " pixels, not " +
                   quoted(text);
        options.windowed = true;
    }
    if (args.count("live")) {
        // A window, as --window.
        options.live = true;
        // The size is not touched: it is the one --window gave, else the 1280x720 defaults of
        // DemoOptions.
        options.windowed = true;
        options.shader_dir = args["live"].as<std::string>();
    }
    return "";
}

// The limits and the default size are written out in this text, so a change to kLatestStart or to
// the implicit window size has to be repeated here.
std::string demo_help()
{
    return "Usage: vesk [--start S] [--window [WxH]] [--stats] [--live [SHADER_DIR]]\n"
           "\n"
           "Plays the demo full screen from the start of its music, Vesk.vhs in the\n"
           "working directory, else the one installed with vesk, and ends with the\n"
           "music. Without the music scene 1 plays until Escape.\n"
           "\n"
           "  --start S       start S seconds into the music, in the scene playing\n"
           "                  there (0 to 3600; at or past the music's end the demo\n"
           "                  ends at once)\n"
           "  --window [WxH]  a resizable window instead of the full screen\n"
           "                  (1280x720 unless given)\n"
           "  --stats         at the end, print each scene's frame times, the\n"
           "                  start-up time, the frames that missed the display's\n"
           "                  refresh and which sound output played\n"
           "  --live [SHADER_DIR]\n"
           "                  for work on the scenes: in a window, with the shaders\n"
           "                  read from SHADER_DIR and rebuilt when saved, and the\n"
           "                  keys below; without SHADER_DIR: shaders/ in the\n"
           "                  working directory, else ../shaders or\n"
           "                  ../share/vesk-design/shaders from vesk's own folder\n"
           "  -h, --help      show this help\n"
           "      --version   print the version and quit\n"
           "\n"
           "Keys:\n"
           "  Escape          quit (closing the window quits too)\n"
           "With --live also:\n"
           "  Space           pause or resume the music and the picture\n"
           "  Left, Right     seek 5 s back or ahead (with Shift 1 s)\n"
           "  Page Up/Down    the previous or next scene's start\n"
           "  Home            the start\n"
           "  L               loop the current scene (again: stop looping)\n"
           "  F               show or hide the status line\n";
}

}  // namespace vesk
