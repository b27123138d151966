#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The save's edges, one table (save_edges.json) that every face runs: the run in-process over
// the platform's own driver files, the native program, the simulator program and the node
// stand-in.
namespace kormix::testing {

struct SaveEdge {
    std::string name;
    bool older_backup = false;  // a backup is beside the driver before the run
    std::string act;            // what another program does to the driver once it was loaded
    std::string fault;          // the one call that fails
    bool stale = false;         // files named like a temporary backup are beside the driver
    int status = 0;
    std::string said;    // what the run's output holds
    std::string driver;  // "original", "saved" or "other" afterwards
    std::string backup;  // "older", "original" or "none" afterwards
};

std::vector<SaveEdge> save_edges();

// What the run answers: the driver's name, 61 for the vector, the default everywhere else.
std::string edge_answers(const std::string& driver_path);
constexpr const char* edge_act_marker = "Input desired interrupt vector no";

// The bytes the folder holds before and after a run.
struct EdgeFiles {
    std::vector<uint8_t> original;  // the driver before the run
    std::vector<uint8_t> saved;     // the driver as the run saves it
    std::vector<uint8_t> other;     // the driver as the act left it
};

// Puts D.COM, and D.BAK and a stale temporary backup where the edge has them, in `folder`.
EdgeFiles prepare_edge_folder(const SaveEdge& edge, const std::string& folder);
// Does to D.COM what another program does in the edge; keeps what it left in `files.other`.
// False where the system does not let it be done: Windows lets no file be renamed over one that
// is open, as the run holds the driver.
bool act_on_driver(const SaveEdge& edge, const std::string& folder, EdgeFiles& files);
// Checks the status, the output and every file in the folder afterwards.
void check_edge_outcome(const SaveEdge& edge, const std::string& folder, int status,
                        const std::string& output, const EdgeFiles& files);

}  // namespace kormix::testing
