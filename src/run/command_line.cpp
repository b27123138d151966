#include "run/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstring>
#include <string_view>
#include <tuple>

#include "dialogue/question_keys.h"
#include "driver_file/driver_backup.h"
#include "platform/platform.h"
#include "run/named_settings.h"
#include "run/program_version.h"
#include "settings/setting_keys.h"

namespace kormix {

namespace {

// The value name of an option whose value names a file: the shell completions offer files for it,
// and for any other value leave the typing to the user.
constexpr const char* file_value = "FILE";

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
        // "--opt=" is an empty value, never a sign to take the next word for it.
        if (option != nullptr && equals + 1 == word.size()) {
            problem = "option " + name + " needs a value";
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
                        : c.run.driver        ? "a DRIVER operand"
                        : c.show              ? "--show"
                        : c.run.dry_run       ? "--dry-run"
                        : c.run.backup        ? "--backup"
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
    if (c.show && c.run.dry_run) {
        return "--show writes nothing, so --dry-run does not go with it";
    }
    if (c.show && c.run.backup) {
        return "--show writes nothing, so --backup does not go with it";
    }
    if ((c.show || c.run.dry_run) && c.run.wait.wait) {
        return std::string(c.show ? "--show" : "--dry-run") +
               " takes no lock, so --wait does not go with it";
    }
    if (c.run.dry_run && c.run.backup) {
        return "--dry-run writes nothing, so --backup does not go with it";
    }
    if (program == Program::simulator && c.show &&
        (c.memory_file || c.attributes || c.screenshot)) {
        return "--show runs no dialogue, so --memory, --attributes and --screenshot do not go "
               "with it";
    }
    if (c.show && c.gdb) {
        return "--show runs no dialogue, so --gdb does not go with it";
    }
    if (c.run.backup && c.run.driver) {
        if (is_backup_name(*c.run.driver)) {
            return "the driver '" + *c.run.driver +
                   "' has the backup's extension .BAK, so --backup "
                   "would overwrite it";
        }
    }
    return {};
}

bool in_section(const SettingKey& key, std::string_view section) {
    return key.section() != nullptr && key.section() == section;
}

// The names of the rows in `section` whose number is at least `from`: "palette.0 to palette.15".
std::string numbered_range(std::string_view section, int from) {
    const SettingKey* first = nullptr;
    const SettingKey* last = nullptr;
    for (const SettingKey& key : setting_keys()) {
        if (in_section(key, section) && key.number >= from) {
            first = first != nullptr ? first : &key;
            last = &key;
        }
    }
    return first != nullptr ? std::string(first->name()) + " to " + std::string(last->name()) : "";
}

// The keys of --set for the usage text, from the key table where it names them: the screen
// colours by name, the numbered runs as ranges, the facts that nothing sets.
std::string keys_summary() {
    std::string screen_names;
    std::vector<std::string> facts;
    for (const SettingKey& key : setting_keys()) {
        if (in_section(key, question_key::screen_section)) {
            screen_names += (screen_names.empty() ? "" : " ") +
                            std::string(key.name().substr(std::strlen(key.section()) + 1));
        } else if (key.read_only()) {
            facts.emplace_back(key.name());
        }
    }
    std::string fact_names;
    for (size_t i = 0; i < facts.size(); ++i) {
        fact_names += (i == 0 ? "" : i + 1 == facts.size() ? " and " : ", ") + facts[i];
    }
    return "Keys of --set, in the dialogue's order, each taking what its question takes:\n" +
           filled(
               "vector (one or two hex digits, 00 to FF), resolution (row 1-7 or "
               "WIDTHxHEIGHT[xCOLORS]), autoshade (row 1-5 or WIDTHxHEIGHT), color-model (9 or "
               "10), prompt-lines (a count, 0 to 99), screen.NAME (a colour) where NAME is one "
               "of:",
               2) +
           filled(screen_names, 4) +
           filled(numbered_range(question_key::palette_section, 0) +
                      " (one or two hex digits, 00 to FF; -F to -1 give F1 to FF), " +
                      question_key::drawing_background + " and " +
                      numbered_range(question_key::drawing_section, 1) +
                      " (colours). A colour is 0 to 15, or 0 to 3 in the 4-colour mode (held as "
                      "0, 3, 12 and 15), where only palette.0 to palette.3 are asked. A count or "
                      "colour takes a decimal number of at most two characters, -9 to 99, kept as "
                      "its low byte (-5 as 251; in the 4-colour mode a colour is taken modulo 4). "
                      "One no board can mean (a colour above 15, or above 3 in the 4-colour mode; "
                      "a count above 99) is stored with a warning on standard error, or refused "
                      "with --strict. " +
                      fact_names + (facts.size() > 1 ? " are" : " is") +
                      " shown by --show, never set.",
                  2);
}

// One option of the usage: its name in a column of its own, or on a line of its own when it is
// too wide for the column, and what it does beside it.
std::string option_text(const char* name, const char* does) {
    constexpr size_t column = 18;
    std::string text = std::string("  ") + name;
    if (text.size() + 1 > column) {
        return text + "\n" + filled(does, column);
    }
    return filled(does, column, text);
}

}  // namespace

std::string filled(std::string_view words, size_t indent, std::string_view start,
                   std::string_view together) {
    std::string text(start);
    text.resize(std::max(text.size(), indent), ' ');
    size_t column = text.size();
    bool first = column <= indent;  // the line has no word yet, nor a start wider than the indent
    const auto put = [&](std::string_view word) {
        if (!first && column + 1 + word.size() > text_width) {
            text += "\n";
            text.append(indent, ' ');
            column = indent;
            first = true;
        }
        if (!first) {
            text += ' ';
            ++column;
        }
        text += word;
        column += word.size();
        first = false;
    };
    for (size_t at = words.find_first_not_of(' '); at != std::string_view::npos;) {
        const size_t end = std::min(words.find(' ', at), words.size());
        put(words.substr(at, end - at));
        at = words.find_first_not_of(' ', end);
    }
    if (!together.empty()) {
        put(together);
    }
    return text + "\n";
}

std::string keys_text() {
    // The values' column is past the widest name, so a key's lines are its name over the blanks of
    // its values' lines; the colours' text, shared by 277 keys, is filled once.
    struct Filled {
        const char* values;
        bool fact;
        std::string lines;
    };
    std::vector<Filled> filled_values;
    const auto lines_of = [&filled_values](const char* values, bool fact) -> const std::string& {
        for (const Filled& done : filled_values) {
            if (done.values == values && done.fact == fact) {
                return done.lines;
            }
        }
        const std::string words = (fact ? std::string("read-only: ") : std::string()) + values;
        filled_values.push_back({values, fact, filled(words, value_column)});
        return filled_values.back().lines;
    };
    std::string settable;
    std::string facts;
    for (const SettingKey& key : setting_keys()) {
        std::string lines = lines_of(key.values(), key.read_only());
        lines.replace(0, key.name().size(), key.name());
        (key.read_only() ? facts : settable) += lines;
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
    std::string gdb_address;
    std::string image_file;
    std::string partition_number;
    std::string find_file;
    CLI::Option* settings_option = nullptr;
    CLI::Option* gdb = nullptr;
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
    const auto file_option = [&option](const char* names, std::string& value) -> CLI::Option* {
        CLI::Option* const declared = option(names, value);
        return declared != nullptr ? declared->type_name(file_value) : nullptr;
    };
    flag("-h,--help", c.help);
    flag("-V,--version", c.version);
    flag("--list-keys", c.list_keys);
    if (program == Program::installer) {
        option("--color", w.color);
        w.gdb = option("--gdb", w.gdb_address);
    }
    flag("--show", c.show);
    flag("--json", c.json);
    flag("--dry-run", c.run.dry_run);
    flag("--backup", c.run.backup);
    flag("--strict", c.strict);
    flag("--wait",
         c.run.wait.wait);  // its seconds, given only after '=', are read before (wait_seconds)
    // One KEY=VALUE a --set, so that a word after it is the operand.
    if (CLI::Option* const set = option("--set", w.settings)) {
        set->allow_extra_args(false);
    }
    w.settings_option = file_option("--settings", w.settings_file);
    w.image = file_option("--image", w.image_file);
    w.partition = option("--partition", w.partition_number);
    w.find = file_option("--find", w.find_file);
    if (program == Program::simulator) {
        w.memory = file_option("--memory", w.memory_file);
        flag("--attributes", c.attributes);
        w.screenshot = file_option("--screenshot", w.screenshot_file);
    }
    w.operand = app.add_option("DRIVER", w.driver);
}

// Reads the seconds of "--wait=SECONDS" into `c`, leaving "--wait" in their place for CLI11.
bool wait_seconds(std::vector<std::string>& args, CommandLine& c, std::string& problem) {
    constexpr std::string_view prefix = "--wait=";
    for (std::string& word : args) {
        if (word == "--") {
            break;
        }
        if (word.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string value = word.substr(prefix.size());
        if (value.empty()) {
            problem = "option --wait needs a value";
            return false;
        }
        const bool number = value.find_first_not_of("0123456789.") == std::string::npos &&
                            std::count(value.begin(), value.end(), '.') <= 1 && value != "." &&
                            value.size() <= 12;
        if (!number) {
            problem = "--wait=SECONDS takes a number of seconds, not '" + value + "'";
            return false;
        }
        c.run.wait.seconds = std::stod(value);
        word = "--wait";
    }
    return true;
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

    // --wait takes its seconds after '=' alone, so that the word after it stays the operand.
    std::vector<std::string> plain = args;
    if (!wait_seconds(plain, c, problem) || !refuse_flag_values(app, plain, problem)) {
        return false;
    }
    // CLI11 parses a vector of words in reverse, last word first.
    std::vector<std::string> words(plain.rbegin(), plain.rend());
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
    // "--" has done its work: what follows it is an operand, whatever it looks like.
    extras.erase(std::remove(extras.begin(), extras.end(), "--"), extras.end());
    if (!extras.empty()) {
        const std::string& first = extras.front();
        const auto end_of_options = std::find(args.begin(), args.end(), "--");
        const bool operand =
            !is_option_word(first) || std::find(end_of_options, args.end(), first) != args.end();
        problem = operand ? "unexpected second operand '" + first + "'"
                          : "unknown option '" + first + "'" + nearest_option(app, first);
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
        c.run.driver = w.driver;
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
    if (given(w.gdb)) {
        std::string why;
        c.gdb = parse_stub_address(w.gdb_address, why);
        if (!c.gdb) {
            problem = "--gdb " + why;
            return false;
        }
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
        const bool takes_file = takes_value && option->get_type_name() == file_value;
        for (const std::string& name : option->get_lnames()) {
            names.push_back({"--" + name, takes_value, takes_file});
        }
        for (const std::string& name : option->get_snames()) {
            names.push_back({"-" + name, takes_value, takes_file});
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
    text += filled(sim ? "Runs the driver installation dialogue on a simulated PC, answers from "
                         "standard input."
                       : "Configures a display driver file by dialogue, answers from standard "
                         "input.",
                   0);
    text += filled(
        "DRIVER is the driver file to work on, named exactly as given (.COM is added when the "
        "name is not found, and letter case need not match); without it the name is asked, "
        "TARNWICK.COM by default.",
        0);
    text += option_text("--show",
                        "print the driver's settings as KEY=VALUE lines that --settings takes "
                        "back, and write nothing");
    text += option_text("--json", "with --show: as one JSON object (format 1)");
    text += option_text("--dry-run",
                        "go through the dialogue, write nothing, and list what would change");
    text += option_text("--backup", "save the whole driver file as NAME.BAK before it is written");
    text += option_text("--wait[=SECONDS]",
                        "wait for another run that is changing the driver to finish (for ever, "
                        "or at most SECONDS) rather than stop");
    text += option_text("--set KEY=VALUE",
                        "answer the question KEY with VALUE instead of asking (repeatable); the "
                        "dialogue is not shown, only what changed (keys below)");
    text += option_text("--settings FILE",
                        "apply the settings in FILE (- for standard input) as --set does: the "
                        "KEY=VALUE lines of --show, or its JSON; a --set wins for its key");
    text += option_text("--strict",
                        "with --set or --settings: refuse a value no board can mean (see below) "
                        "rather than store it with a warning");
    text += option_text("--list-keys", "list every key of --set with the values it takes");
    text += option_text("--image IMAGE",
                        "the driver is a file inside the disk image IMAGE (FAT12, FAT16 or FAT32; "
                        "raw, fixed VHD, qcow2 or dynamic VHD), DRIVER its DOS path: "
                        "\\ACAD\\KXDRV.COM, /acad/kxdrv.com or C:\\ACAD\\KXDRV.COM");
    text += option_text("--partition N",
                        "with --image or --find: the partition, as Linux numbers them (1 to 4 "
                        "primary, 5 on logical); else the only FAT one, or the first primary");
    text += option_text("--find IMAGE",
                        "list every driver inside the disk image: its kind, size and DOS path");
    if (!sim) {
        text += option_text("--color=WHEN",
                            "PC colours: auto (on a terminal, unless NO_COLOR is set or "
                            "TERM=dumb), always, or never");
        text +=
            option_text("--gdb ADDRESS",
                        "the resident copy is in a PC an emulator runs: ADDRESS is its debugger "
                        "stub, tcp:HOST:PORT, tcp::PORT (this machine) or unix:PATH; the run "
                        "looks at the copy there and updates it");
    } else {
        text += option_text("--memory FILE",
                            "simulate a resident driver: FILE holds the PC's first megabyte "
                            "(exactly 1048576 bytes); what a run changes there is written back");
        text +=
            option_text("--attributes", "show the colours of the output as {XX} attribute markers");
        text += option_text("--screenshot FILE.svg",
                            "write a picture of the 80 x 25 PC screen as it stands at the end");
    }
    text += option_text("-h, --help", "show this text");
    text += option_text("-V, --version", "show the program's version");
    text += keys_summary();
    // This platform's ways to end a run, its signals or its console close, kept on one line.
    return text + filled(sim ? "Exit status: 0 done, 1 the installer stopped, 2 bad arguments or "
                               "memory file (nothing was run), 3 the memory file or the picture "
                               "could not be written,"
                             : "Exit status: 0 done, 1 the installer stopped, 2 bad arguments or "
                               "no stub at --gdb (nothing was read or written), 3 the driver file "
                               "was saved but the driver in memory not updated,",
                         0, "", std::string(termination_statuses()) + ".");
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
