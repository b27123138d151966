// kormix-install --gdb against a PC the emulator runs, each run beside the simulator's on the
// same memory: the PC's memory afterwards, the driver file, the transcript and the status are
// the simulator's, and the PC runs on. Then the runs the PC changes under, and the addresses
// where no stub is.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver_builder.h"
#include "memory/flat_memory.h"
#include "support/child_process.h"
#include "support/program_run.h"
#include "support/qemu_guest.h"
#include "support/resident_copy.h"

namespace kormix {
namespace {

using testing::ChildProcess;
using testing::ProgramOutcome;
using testing::QemuGuest;
using testing::read_file;
using testing::ResidentCopy;
using testing::run_program;
using testing::TempFolder;
using testing::without_heartbeat;
using testing::write_file;

const std::string install_bin = KORMIX_INSTALL_BIN;
const std::string sim_bin = KORMIX_SIM_BIN;

// Every question of either kind answered by its default, and the pauses of an active copy.
const std::string default_answers(16, '\n');

std::vector<uint8_t> driver_of_kind(uint16_t signature) {
    DriverSettings settings;
    settings.signature = signature;
    return build_driver(settings);
}

// The 4096 bytes of a resident copy as the simulator's tests place one (the complement of the
// driver, so that all an update copies shows), with its signature and active word.
std::vector<uint8_t> resident_bytes(const ResidentCopy& copy, const std::vector<uint8_t>& driver) {
    FlatMemory memory;
    testing::place_resident(memory, copy, driver);
    const size_t at = FlatMemory::linear(copy.segment, 0x100);
    return std::vector<uint8_t>(memory.bytes().begin() + static_cast<long>(at),
                                memory.bytes().begin() + static_cast<long>(at + 4096));
}

std::string as_installer(std::string text) {
    for (size_t at = text.find("kormix-install-sim"); at != std::string::npos;
         at = text.find("kormix-install-sim", at)) {
        text.erase(at + 14, 4);
    }
    return text;
}

// One guest, and the simulator's run on a copy of its memory as it was when it got ready.
struct Bench {
    explicit Bench(const QemuGuest::Setup& setup, const std::vector<uint8_t>& driver_bytes)
        : guest(pc.path(), setup), driver(driver_bytes) {
        std::string problem;
        started = guest.start(problem);
        EXPECT_TRUE(started) << problem;
        if (started) {
            before = guest.memory();
            started = before.size() == FlatMemory::size;
        }
        write_file(sim.file("TARNWICK.COM"), driver);
        write_file(live.file("TARNWICK.COM"), driver);
        write_file(sim.file("memory.img"), before);
    }

    ProgramOutcome run_sim(const std::vector<std::string>& options, const std::string& answers) {
        std::vector<std::string> args{"--memory", "memory.img"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("TARNWICK.COM");
        return run_program(sim_bin, args, sim.path(), answers);
    }

    std::vector<std::string> live_args(const std::vector<std::string>& options) const {
        std::vector<std::string> args{"--gdb", guest.stub()};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back("TARNWICK.COM");
        return args;
    }

    TempFolder pc;
    TempFolder sim;
    TempFolder live;
    QemuGuest guest;
    std::vector<uint8_t> driver;
    std::vector<uint8_t> before;
    bool started = false;
};

// --- The same runs as the simulator's -----------------------------------------------------------

struct SameRun {
    const char* name;
    uint16_t kind;                     // the driver file's signature
    std::optional<ResidentCopy> copy;  // none: the vector keeps the BIOS's handler
    std::vector<std::string> options;
    bool writes;  // whether the run changes the PC's memory at all
};

const ResidentCopy current_inactive{0x7A, 0x2000, 0x4032, 0};

const SameRun same_runs[] = {
    {"CurrentKindInactive", 0x4032, current_inactive, {}, true},
    {"CurrentKindActive", 0x4032, ResidentCopy{0x7A, 0x2000, 0x4032, 1}, {}, true},
    {"OlderKindInactive", 0x6160, ResidentCopy{0x7A, 0x2000, 0x6160, 0}, {}, true},
    // An active copy of the older kind keeps all it has: nothing is copied.
    {"OlderKindActive", 0x6160, ResidentCopy{0x7A, 0x2000, 0x6160, 1}, {}, false},
    {"NoCopyTheVectorAtTheBios", 0x4032, std::nullopt, {}, false},
    {"AWrongSignature", 0x4032, ResidentCopy{0x7A, 0x2000, 0x1234, 0}, {}, false},
    {"HighInMemory", 0x4032, ResidentCopy{0x7A, 0x9000, 0x4032, 0}, {}, true},
    {"ByName", 0x4032, current_inactive, {"--set", "screen.border=4"}, true},
    // The driver moved to vector 61, where no copy is: the update looks there, as the
    // simulator's does.
    {"ByNameOnAnotherVector", 0x4032, current_inactive, {"--set", "vector=61"}, false},
    // Nothing of the file changes, but the copy holds other settings: it is brought up to date.
    {"ByNameTheFileUnchanged", 0x4032, current_inactive, {"--set", "prompt-lines=3"}, true},
    {"ADryRun", 0x4032, current_inactive, {"--dry-run"}, false},
};

// A failure names the case, not the bytes of its struct.
void PrintTo(const SameRun& run, std::ostream* out) {
    *out << run.name;
}

class LivePcRun : public ::testing::TestWithParam<SameRun> {};

TEST_P(LivePcRun, LeavesThePcTheFileAndTheTranscriptAsTheSimulatorDoesAndThePcRunsOn) {
    if (const std::string missing = QemuGuest::missing_tools(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const SameRun& c = GetParam();
    const std::vector<uint8_t> driver = driver_of_kind(c.kind);
    QemuGuest::Setup setup;
    if (c.copy) {
        setup.resident = resident_bytes(*c.copy, driver);
        setup.segment = c.copy->segment;
        setup.vector = c.copy->vector;
    } else {
        setup.point_vector = false;
    }
    Bench bench(setup, driver);
    ASSERT_TRUE(bench.started);

    const ProgramOutcome sim = bench.run_sim(c.options, default_answers);
    const ProgramOutcome live =
        run_program(install_bin, bench.live_args(c.options), bench.live.path(), default_answers);
    EXPECT_EQ(live.status, sim.status) << live.err;
    EXPECT_EQ(live.out, sim.out);
    EXPECT_EQ(live.err, as_installer(sim.err));
    EXPECT_EQ(read_file(bench.live.file("TARNWICK.COM")),
              read_file(bench.sim.file("TARNWICK.COM")));
    const std::vector<uint8_t> after = bench.guest.memory();
    const std::vector<uint8_t> simulated = read_file(bench.sim.file("memory.img"));
    EXPECT_TRUE(without_heartbeat(after) == without_heartbeat(simulated))
        << "the PC's memory differs from the simulator's";
    // The case shows what it is meant to: an update that wrote, or none.
    EXPECT_EQ(without_heartbeat(after) != without_heartbeat(bench.before), c.writes);
    EXPECT_TRUE(bench.guest.runs_on());
}

INSTANTIATE_TEST_SUITE_P(AgainstTheSimulator, LivePcRun, ::testing::ValuesIn(same_runs),
                         [](const ::testing::TestParamInfo<SameRun>& info) {
                             return std::string(info.param.name);
                         });

// A PC paused from the emulator's monitor is updated as the simulator's memory, and left paused.
TEST(LivePcRun, LeavesAPcPausedFromItsMonitorPaused) {
    if (const std::string missing = QemuGuest::missing_tools(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::vector<uint8_t> driver = build_sample_driver();
    QemuGuest::Setup setup;
    setup.resident = resident_bytes(current_inactive, driver);
    Bench bench(setup, driver);
    ASSERT_TRUE(bench.started);
    ASSERT_NE(bench.guest.human("stop").find("return"), std::string::npos);
    bench.before = bench.guest.memory();
    write_file(bench.sim.file("memory.img"), bench.before);
    const ProgramOutcome sim = bench.run_sim({}, default_answers);
    const ProgramOutcome live =
        run_program(install_bin, bench.live_args({}), bench.live.path(), default_answers);
    EXPECT_EQ(live.status, 0) << live.err;
    EXPECT_EQ(live.out, sim.out);
    EXPECT_TRUE(bench.guest.memory() == read_file(bench.sim.file("memory.img")));
    EXPECT_FALSE(bench.guest.runs_on());
    ASSERT_NE(bench.guest.human("cont").find("return"), std::string::npos);
    EXPECT_TRUE(bench.guest.runs_on());
}

// --- The PC changes while the dialogue waits at its last question --------------------------------

struct Meanwhile {
    const char* name;
    std::function<bool(QemuGuest&)> happen;
    const char* says;  // on standard error, after the file was saved
    bool pc_survives;
};

const char* const last_question = "Do you want to modify the 256 Color Settings [N] ? ";

TEST(LivePcRun, LeavesACopyThatChangedMeanwhileAsItIsAfterSavingTheFile) {
    if (const std::string missing = QemuGuest::missing_tools(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const Meanwhile cases[] = {
        {"the copy moves", [](QemuGuest& g) { return g.order('m'); },
         "behind interrupt vector 7A moved from segment 2000 to 3000 since the run looked at it",
         true},
        {"the copy changes its kind", [](QemuGuest& g) { return g.order('k'); },
         "changed its kind (signature 4032 to 6160)", true},
        {"the PC runs the driver's own code", [](QemuGuest& g) { return g.order('i'); },
         "running the resident driver's own code each of the 5 times", true},
        {"the stub goes away",
         [](QemuGuest& g) { return g.human("gdbserver none").find("return") != std::string::npos; },
         "cannot connect to unix:", true},
        {"the PC is ended",
         [](QemuGuest& g) {
             g.kill();
             return true;
         },
         "cannot connect to unix:", false},
    };
    for (const Meanwhile& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> driver = build_sample_driver();
        QemuGuest::Setup setup;
        setup.resident = resident_bytes(current_inactive, driver);
        Bench bench(setup, driver);
        ASSERT_TRUE(bench.started);
        const ProgramOutcome sim = bench.run_sim({}, default_answers);

        ChildProcess child;
        child.arguments = bench.live_args({});
        child.error_file = bench.live.file("errors");
        ASSERT_TRUE(child.start_with_pipes(install_bin.c_str(), bench.live.path()));
        child.send_input(std::string(7, '\n'));
        ASSERT_TRUE(child.read_until(last_question)) << child.output();
        ASSERT_TRUE(c.happen(bench.guest));
        const std::vector<uint8_t> changed = c.pc_survives ? bench.guest.memory() : bench.before;
        child.send_input(default_answers);
        child.read_to_end();
        EXPECT_EQ(child.wait_for_exit(), 3);
        const std::vector<uint8_t> errors = read_file(bench.live.file("errors"));
        const std::string told(errors.begin(), errors.end());
        EXPECT_NE(told.find("kormix-install: TARNWICK.COM: the driver file was saved, but the "
                            "driver in memory was not updated: "),
                  std::string::npos)
            << told;
        EXPECT_NE(told.find(c.says), std::string::npos) << told;
        // The simulator's transcript up to its update, which this run did not make.
        EXPECT_EQ(child.output(), sim.out.substr(0, sim.out.find("\nThere is a driver in memory")));
        EXPECT_EQ(read_file(bench.live.file("TARNWICK.COM")),
                  read_file(bench.sim.file("TARNWICK.COM")));
        if (c.pc_survives) {
            EXPECT_TRUE(without_heartbeat(bench.guest.memory()) == without_heartbeat(changed))
                << "the PC's memory was written";
            EXPECT_TRUE(bench.guest.runs_on());
        }
    }
}

// A stop in the dialogue (Control-C, SIGTERM) finds no PC held: it runs on, untouched.
TEST(LivePcRun, AnEndInTheDialogueLeavesThePcRunningAndUntouched) {
    if (const std::string missing = QemuGuest::missing_tools(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    const std::vector<uint8_t> driver = build_sample_driver();
    QemuGuest::Setup setup;
    setup.resident = resident_bytes(current_inactive, driver);
    Bench bench(setup, driver);
    ASSERT_TRUE(bench.started);
    ChildProcess child;
    child.arguments = bench.live_args({});
    child.error_file = bench.live.file("errors");
    ASSERT_TRUE(child.start_with_pipes(install_bin.c_str(), bench.live.path()));
    child.send_input(std::string(7, '\n'));
    ASSERT_TRUE(child.read_until(last_question));
    child.signal(SIGINT);
    EXPECT_EQ(child.wait_for_exit(), 128 + SIGINT);
    const std::vector<uint8_t> errors = read_file(bench.live.file("errors"));
    EXPECT_NE(std::string(errors.begin(), errors.end()).find("The driver file was not changed."),
              std::string::npos);
    EXPECT_EQ(read_file(bench.live.file("TARNWICK.COM")), driver);
    EXPECT_TRUE(without_heartbeat(bench.guest.memory()) == without_heartbeat(bench.before));
    EXPECT_TRUE(bench.guest.runs_on());
}

// --- What is refused, and where --------------------------------------------------------------

TEST(LivePcRun, RefusesAPcItCannotSafelyReadBeforeItsFirstQuestionOrBeforeItsProbe) {
    if (const std::string missing = QemuGuest::missing_tools(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    struct Case {
        const char* name;
        bool paging;
        bool inside;  // the PC runs the driver's code from the start
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"paging on", true, false, 2,
         "kormix-install: --gdb: the PC at unix:"},  // ... has paging on
        {"always inside the driver", false, true, 1,
         "kormix-install: TARNWICK.COM: the PC's memory could not be looked at: the PC was "
         "running the resident driver's own code each of the 5 times it was stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> driver = build_sample_driver();
        QemuGuest::Setup setup;
        setup.resident = resident_bytes(current_inactive, driver);
        setup.paging = c.paging;
        Bench bench(setup, driver);
        ASSERT_TRUE(bench.started);
        if (c.inside) {
            ASSERT_TRUE(bench.guest.order('i'));
            bench.before = bench.guest.memory();
        }
        const ProgramOutcome live =
            run_program(install_bin, bench.live_args({}), bench.live.path(), default_answers);
        EXPECT_EQ(live.status, c.status);
        EXPECT_EQ(live.err.rfind(c.says, 0), 0u) << live.err;
        EXPECT_NE(live.err.find(c.paging ? "has paging on" : "nothing was written"),
                  std::string::npos)
            << live.err;
        EXPECT_EQ(live.out.find("Input desired interrupt vector"), std::string::npos);
        EXPECT_EQ(read_file(bench.live.file("TARNWICK.COM")), driver);
        EXPECT_TRUE(without_heartbeat(bench.guest.memory()) == without_heartbeat(bench.before));
        EXPECT_TRUE(bench.guest.runs_on());
    }
}

// A socket that accepts and never answers, as a stub another debugger holds would.
class SilentSocket {
public:
    explicit SilentSocket(const std::string& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 4) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SilentSocket() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool ready() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Where no stub answers, the run does not start, and the driver file is not touched.
TEST(LivePcRun, WhereNoStubAnswersNothingIsReadOrWritten) {
    TempFolder folder;
    const std::vector<uint8_t> driver = build_sample_driver();
    write_file(folder.file("TARNWICK.COM"), driver);
    SilentSocket silent(folder.file("silent.sock"));
    ASSERT_TRUE(silent.ready());
    // A file that is no socket at all.
    write_file(folder.file("plain.sock"), {'x'});
    struct Case {
        std::string address;
        const char* says;
    };
    const Case cases[] = {
        {"unix:" + folder.file("nothing.sock"), "(No such file or directory)"},
        {"unix:" + folder.file("plain.sock"), "(Connection refused)"},
        {"unix:" + folder.file("silent.sock"), "gave no reply within 3 seconds"},
        {"tcp:127.0.0.1:1", "(Connection refused)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const ProgramOutcome outcome = run_program(
            install_bin, {"--gdb", c.address, "TARNWICK.COM"}, folder.path(), default_answers);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err.rfind("kormix-install: --gdb: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find(c.says), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("; the run did not start\n"), std::string::npos);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(read_file(folder.file("TARNWICK.COM")), driver);
    }
}

}  // namespace
}  // namespace kormix
