#include "run/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <tuple>

#include "driver_file/driver_backup.h"
#include "platform/platform.h"
#include "run/named_settings.h"
#include "run/program_version.h"
#include "settings/setting_keys.h"

namespace kormix {

namespace {

// Four primary partitions and the logical ones a disk image's files read (disk_image/).
constexpr int largest_partition_number = 4 + 128;

bool is_option_word(const std::string& word) {
    return word.size() > 1 && word[0] == '-';
}

// The option that a CLI11 error message starts with ("--memory: ...").
std::string option_of(const std::string& message) {
    const size_t colon = message.find(':');
    return colon == std::string::npos ? std::string("an option") : message.substr(0, colon);
}

// "; did you mean --set?" for a long option that is a slip away from one of the program's own.
std::string nearest_option(const CLI::App& app, const std::string& word) {
    if (word.compare(0, 2, "--") != 0 || word.size() < 4) {
        return {};
    }
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    const std::vector<std::string> nearest = nearest_names(word.substr(0, word.find('=')), names);
    return nearest.empty() ? std::string() : "; did you mean " + one_of(nearest) + "?";
}

// The options that are switches: given, they are on. A value (--dry-run=no) is refused rather
// than read, since CLI11 would take some values as "off" and others as "on".
bool refuse_flag_values(const CLI::App& app, const std::vector<std::string>& args,
                        std::string& problem) {
    for (const std::string& word : args) {
        if (word == "--") {
            break;  // what follows is an operand
        }
        const size_t equals = word.find('=');
        if (equals == std::string::npos || word.rfind('-', 0) != 0) {
            continue;  // short ones too: -h=1 is -h given a value
        }
        const std::string name = word.substr(0, equals);
        const CLI::Option* option = app.get_option_no_throw(name);
        if (option != nullptr && option->get_expected_max() == 0) {
            problem = "option " + name + " takes no value, so '" + word + "' cannot be used";
            return false;
        }
    }
    return true;
}

// CLI11's error messages, in this program's words.
std::string cli11_problem(const CLI::ParseError& error) {
    const std::string message = error.what();
    if (message.find("missing") != std::string::npos) {
        return "option " + option_of(message) + " needs a value";
    }
    if (message.find("received") != std::string::npos) {
        return "option " + option_of(message) + " given more than once";
    }
    return "the arguments could not be read (see the usage for the options and their values)";
}

// What --find does not go with: it lists the drivers in an image, and runs nothing.
std::string find_problem(const CommandLine& c) {
    const char* other = c.image               ? "--image"
                        : c.driver            ? "a DRIVER operand"
                        : c.show              ? "--show"
                        : c.dry_run           ? "--dry-run"
                        : c.backup            ? "--backup"
                        : !c.settings.empty() ? "--set"
                        : c.settings_file     ? "--settings"
                        : c.strict            ? "--strict"
                        : c.memory_file       ? "--memory"
                        : c.attributes        ? "--attributes"
                        : c.screenshot        ? "--screenshot"
                                              : nullptr;
    if (other == nullptr) {
        return {};
    }
    return std::string("--find lists the drivers inside an image and runs nothing, so ") + other +
           " does not go with it";
}

std::string combination_problem(Program program, const CommandLine& c) {
    if (c.find_image) {
        const std::string problem = find_problem(c);
        if (!problem.empty()) {
            return problem;
        }
    }
    if (c.partition && !c.image && !c.find_image) {
        return "--partition needs --image or --find, whose partitions it chooses among";
    }
    if (c.show && !c.settings.empty()) {
        return "--show writes nothing, so --set does not go with it";
    }
    if (c.show && c.settings_file) {
        return "--show writes nothing, so --settings does not go with it";
    }
    if (c.json && !c.show) {
        return "--json needs --show";
    }
    if (c.strict && !c.by_name()) {
        return "--strict needs --set or --settings, whose values it checks";
    }
    if (c.show && c.dry_run) {
        return "--show writes nothing, so --dry-run does not go with it";
    }
    if (c.show && c.backup) {
        return "--show writes nothing, so --backup does not go with it";
    }
    if (c.dry_run && c.backup) {
        return "--dry-run writes nothing, so --backup does not go with it";
    }
    if (program == Program::simulator && c.show &&
        (c.memory_file || c.attributes || c.screenshot)) {
        return "--show runs no dialogue, so --memory, --attributes and --screenshot do not go "
               "with it";
    }
    if (c.backup && c.driver) {
        const std::string name = c.driver->substr(0, c.driver->find_last_not_of(' ') + 1);
        if (is_backup_name(name)) {
            return "the driver '" + *c.driver +
                   "' has the backup's extension .BAK, so --backup "
                   "would overwrite it";
        }
    }
    return {};
}

// The keys of --set for the usage text: the screen colours by name, the numbered runs as ranges.
std::string keys_summary() {
    return "Keys of --set, in the dialogue's order, each taking what its question takes:\n"
           "  vector (one or two hex digits, 00 to FF), resolution (row 1-7 or\n"
           "  WIDTHxHEIGHT[xCOLORS]), autoshade (row 1-5 or WIDTHxHEIGHT), color-model (9 or 10),\n"
           "  prompt-lines (a count, 0 to 99), screen.NAME (a colour) where NAME is one of:\n"
           "    graphics-background border cursor grid-dot xor menu-highlight\n"
           "    text-background text-foreground alert-background alert-foreground\n"
           "    alert-border menu-bar-background menu-bar-foreground menu-bar-border\n"
           "    popup-background popup-foreground popup-border dialog-background\n"
           "    dialog-foreground dialog-border dialog-line\n"
           "  palette.0 to palette.15 (one or two hex digits, 00 to FF; -F to -1 give F1 to FF),\n"
           "  drawing.background and drawing.1 to drawing.255 (colours). A colour is 0 to 15, or "
           "0\n"
           "  to 3 in the 4-colour mode (held as 0, 3, 12 and 15), where only palette.0 to\n"
           "  palette.3 are asked. A count or colour takes a decimal number of at most two\n"
           "  characters, -9 to 99, kept as its low byte (-5 as 251; in the 4-colour mode a "
           "colour\n"
           "  is taken modulo 4). One no board can mean (a colour above 15, or above 3 in the\n"
           "  4-colour mode; a count above 99) is stored with a warning on standard error, or\n"
           "  refused with --strict. signature and kind are shown by --show, never set.\n";
}

}  // namespace

std::string keys_text() {
    std::string settable;
    std::string facts;
    for (const SettingKey& key : setting_keys()) {
        std::string line = key.name;
        line.resize(value_column, ' ');
        if (key.read_only()) {
            facts += line + "read-only: " + key.values + "\n";
        } else {
            settable += line + key.values + "\n";
        }
    }
    return settable + facts;
}

const char* program_name(Program program) {
    return program == Program::installer ? "kormix-install" : "kormix-install-sim";
}

namespace {

// Where the words of the command line go before they are checked.
struct Words {
    CommandLine c;
    std::string color = "auto";
    std::string driver;
    std::vector<std::string> settings;
    std::string memory_file;
    std::string screenshot_file;
    std::string settings_file;
    std::string image_file;
    std::string partition_number;
    std::string find_file;
    CLI::Option* settings_option = nullptr;
    CLI::Option* image = nullptr;
    CLI::Option* partition = nullptr;
    CLI::Option* find = nullptr;
    CLI::Option* memory = nullptr;
    CLI::Option* screenshot = nullptr;
    CLI::Option* operand = nullptr;
};

// Which options a parse declares. Building each of CLI11's options costs more than the rest of a
// short run's start, so a parse declares only the long options its words name (as "--set" or
// "--set=..."), which CLI11 reads exactly as it would with every option declared: an option no
// word names is never matched. A word with a single dash (a short option, or several run
// together) makes it declare every option, and so does the completions' list. A refusal is
// always worded by a parse with every option, since "did you mean" draws on all of them.
class Declaring {
public:
    static Declaring every_option() { return Declaring(nullptr); }
    static Declaring named_by(const std::vector<std::string>& args) {
        for (const std::string& word : args) {
            if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
                return every_option();
            }
        }
        return Declaring(&args);
    }

    // `names` as CLI11 takes them ("-h,--help"); the long name is the last.
    bool wanted(const char* names) const {
        if (args_ == nullptr) {
            return true;
        }
        const char* const comma = std::strrchr(names, ',');
        const char* const name = comma != nullptr ? comma + 1 : names;
        const size_t length = std::strlen(name);
        for (const std::string& word : *args_) {
            if (word.compare(0, length, name) == 0 &&
                (word.size() == length || word[length] == '=')) {
                return true;
            }
        }
        return false;
    }

private:
    explicit Declaring(const std::vector<std::string>* args) : args_(args) {}
    const std::vector<std::string>* args_;  // every option when null
};

// The one place the options are declared: for the parse, and for the list the shell completions
// are made from. Only the options `declaring` wants are added; the operand always is.
void declare_options(CLI::App& app, Program program, Words& w, const Declaring& declaring) {
    CommandLine& c = w.c;
    app.set_help_flag();
    app.allow_extras();
    const auto flag = [&app, &declaring](const char* names, bool& value) {
        if (declaring.wanted(names)) {
            app.add_flag(names, value);
        }
    };
    const auto option = [&app, &declaring](const char* names, auto& value) -> CLI::Option* {
        return declaring.wanted(names) ? app.add_option(names, value) : nullptr;
    };
    flag("-h,--help", c.help);
    flag("-V,--version", c.version);
    flag("--list-keys", c.list_keys);
    if (program == Program::installer) {
        option("--color", w.color);
    }
    flag("--show", c.show);
    flag("--json", c.json);
    flag("--dry-run", c.dry_run);
    flag("--backup", c.backup);
    flag("--strict", c.strict);
    // One KEY=VALUE a --set, so that a word after it is the operand.
    if (CLI::Option* const set = option("--set", w.settings)) {
        set->allow_extra_args(false);
    }
    w.settings_option = option("--settings", w.settings_file);
    w.image = option("--image", w.image_file);
    w.partition = option("--partition", w.partition_number);
    w.find = option("--find", w.find_file);
    if (program == Program::simulator) {
        w.memory = option("--memory", w.memory_file);
        flag("--attributes", c.attributes);
        w.screenshot = option("--screenshot", w.screenshot_file);
    }
    w.operand = app.add_option("DRIVER", w.driver);
}

bool given(const CLI::Option* option) {
    return option != nullptr && option->count() > 0;
}

// parse_command_line, with the options `declaring` wants.
bool parse_declaring(Program program, const std::vector<std::string>& args,
                     const Declaring& declaring, CommandLine& command_line, std::string& problem) {
    command_line = CommandLine{};
    CLI::App app;
    Words w;
    declare_options(app, program, w, declaring);
    CommandLine& c = w.c;
    std::string& color = w.color;
    const std::vector<std::string>& settings = w.settings;

    if (!refuse_flag_values(app, args, problem)) {
        return false;
    }
    // CLI11 parses a vector of words in reverse, last word first.
    std::vector<std::string> words(args.rbegin(), args.rend());
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        problem = cli11_problem(error);
        return false;
    }
    // A --set without its '=' is told as such, whatever the words after it made of the rest.
    for (const std::string& setting : settings) {
        if (setting.find('=') == std::string::npos) {
            problem =
                "--set " + setting + ": the key and its value are one word, " + setting + "=VALUE";
            return false;
        }
    }
    std::vector<std::string> extras = app.remaining();
    // "--" has done its work: what follows it is an operand.
    extras.erase(std::remove(extras.begin(), extras.end(), "--"), extras.end());
    if (!extras.empty()) {
        const std::string& first = extras.front();
        problem = is_option_word(first)
                      ? "unknown option '" + first + "'" + nearest_option(app, first)
                      : "unexpected second operand '" + first + "'";
        return false;
    }
    if (color == "auto") {
        c.color = ColorWhen::automatic;
    } else if (color == "always") {
        c.color = ColorWhen::always;
    } else if (color == "never") {
        c.color = ColorWhen::never;
    } else {
        problem = "--color takes auto, always or never, not '" + color + "'";
        return false;
    }
    if (given(w.operand)) {
        // An empty operand (a script's unset variable) must not stand for the default driver.
        if (w.driver.empty()) {
            problem = "the DRIVER operand is empty";
            return false;
        }
        c.driver = w.driver;
    }
    for (const std::string& setting : settings) {
        const size_t equals = setting.find('=');
        const std::string key = setting.substr(0, equals);
        if (c.settings.count(key) != 0) {
            problem = "--set " + key + ": given twice";
            return false;
        }
        const SettingAnswer answer = answer_for_setting(key, setting.substr(equals + 1));
        if (!answer.error.empty()) {
            problem = "--set " + key + ": " + answer.error;
            return false;
        }
        c.settings[key] = answer.line;
    }
    if (given(w.settings_option)) {
        c.settings_file = w.settings_file;
    }
    for (const auto& [name, option, value, slot] :
         {std::tuple{"--image", w.image, &w.image_file, &c.image},
          std::tuple{"--find", w.find, &w.find_file, &c.find_image}}) {
        if (given(option)) {
            if (value->empty()) {
                problem = std::string(name) + " names no disk image";
                return false;
            }
            *slot = *value;
        }
    }
    if (given(w.partition)) {
        const std::string& number = w.partition_number;
        const bool digits = !number.empty() && number.size() <= 3 &&
                            number.find_first_not_of("0123456789") == std::string::npos;
        const int value = digits ? std::stoi(number) : 0;
        if (value < 1 || value > largest_partition_number) {
            problem =
                "--partition takes a partition's number as Linux gives it, 1 to 4 for a "
                "primary one and 5 on for a logical one, not '" +
                number + "'";
            return false;
        }
        c.partition = value;
    }
    if (given(w.memory)) {
        c.memory_file = w.memory_file;
    }
    if (given(w.screenshot)) {
        c.screenshot = w.screenshot_file;
    }
    command_line = c;
    problem = combination_problem(program, c);
    return problem.empty();
}

}  // namespace

std::vector<OptionName> option_names(Program program, const std::vector<std::string>* words) {
    CLI::App app;
    Words values;
    declare_options(app, program, values,
                    words != nullptr ? Declaring::named_by(*words) : Declaring::every_option());
    std::vector<OptionName> names;
    for (const CLI::Option* option : app.get_options()) {
        // Each of an option's names takes a value when the option does.
        const bool takes_value = option->get_expected_max() > 0;
        for (const std::string& name : option->get_lnames()) {
            names.push_back({"--" + name, takes_value});
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back({"-" + name, takes_value});
        }
    }
    return names;
}

bool parse_command_line(Program program, const std::vector<std::string>& args,
                        CommandLine& command_line, std::string& problem) {
    return parse_declaring(program, args, Declaring::named_by(args), command_line, problem) ||
           parse_command_line_with_every_option(program, args, command_line, problem);
}

bool parse_command_line_with_every_option(Program program, const std::vector<std::string>& args,
                                          CommandLine& command_line, std::string& problem) {
    return parse_declaring(program, args, Declaring::every_option(), command_line, problem);
}

std::string usage_text(Program program) {
    const bool sim = program == Program::simulator;
    std::string text = std::string("usage: ") + program_name(program) + " [OPTION]... [DRIVER]\n";
    text += sim ? "Runs the driver installation dialogue on a simulated PC, answers from standard "
                  "input.\n"
                : "Configures a display driver file by dialogue, answers from standard input.\n";
    text +=
        "DRIVER is the driver file to work on (as typed at the name question: .COM is added when\n"
        "the name is not found, and letter case need not match); without it the name is asked,\n"
        "TARNWICK.COM by default.\n"
        "  --show          print the driver's settings as KEY=VALUE lines that --settings takes\n"
        "                  back, and write nothing\n"
        "  --json          with --show: as one JSON object (format 1)\n"
        "  --dry-run       go through the dialogue, write nothing, and list what would change\n"
        "  --backup        save the whole driver file as NAME.BAK before it is written\n"
        "  --set KEY=VALUE answer the question KEY with VALUE instead of asking (repeatable);\n"
        "                  the dialogue is not shown, only what changed (keys below)\n"
        "  --settings FILE apply the settings in FILE (- for standard input) as --set does: the\n"
        "                  KEY=VALUE lines of --show, or its JSON; a --set wins for its key\n"
        "  --strict        with --set or --settings: refuse a value no board can mean (see\n"
        "                  below) rather than store it with a warning\n"
        "  --list-keys     list every key of --set, one a line, with the values it takes\n"
        "  --image IMAGE   the driver is a file inside the disk image IMAGE (FAT12, FAT16 or\n"
        "                  FAT32; raw, fixed VHD, qcow2 or dynamic VHD), DRIVER its DOS path:\n"
        "                  \\ACAD\\KXDRV.COM, /acad/kxdrv.com or C:\\ACAD\\KXDRV.COM\n"
        "  --partition N   with --image or --find: the partition, as Linux numbers them (1 to 4\n"
        "                  primary, 5 on logical); else the only FAT one, or the first primary\n"
        "  --find IMAGE    list every driver inside the disk image: its kind, size and DOS path\n";
    if (!sim) {
        text +=
            "  --color=WHEN    PC colours: auto (on a terminal, unless NO_COLOR is set or\n"
            "                  TERM=dumb), always, or never\n";
    } else {
        text +=
            "  --memory FILE   simulate a resident driver: FILE holds the PC's first megabyte\n"
            "                  (exactly 1048576 bytes); what a run changes there is written "
            "back\n"
            "  --attributes    show the colours of the output as {XX} attribute markers\n"
            "  --screenshot FILE.svg\n"
            "                  write a picture of the 80 x 25 PC screen as it stands at the end\n";
    }
    text +=
        "  -h, --help      show this text\n"
        "  -V, --version   show the program's version\n";
    text += keys_summary();
    text += sim ? "Exit status: 0 done, 1 the installer stopped, 2 bad arguments or memory file "
                  "(nothing was\nrun), 3 the memory file or the picture could not be written,"
                : "Exit status: 0 done, 1 the installer stopped, 2 bad arguments (nothing was "
                  "read or\nwritten),";
    // This platform's ways to end a run, its signals or its console close.
    return ended_with(text, termination_statuses());
}

std::string ended_with(const std::string& text, const std::string& last_words) {
    const size_t column = text.size() - text.rfind('\n') - 1;
    return text + (column + 1 + last_words.size() + 1 <= 89 ? " " : "\n") + last_words + ".\n";
}

std::string version_text(Program program) {
    return std::string(program_name(program)) + " " + program_version() + "\n";
}

std::string refusal_line(Program program, const std::string& problem) {
    return std::string(program_name(program)) + ": " + problem + " (see '" + program_name(program) +
           " --help')\n";
}

std::string file_error_text(Program program, const std::string& file, const std::string& message) {
    return std::string(program_name(program)) + ": " + file + ": " + message + "\n";
}

}  // namespace kormix
