/*
 * Loads the table of save edges and gives a test what it needs to run one: a prepared folder,
 * another program's act on the driver, and a check of what is left. The three steps share one
 * EdgeFiles: preparing fills `original` and `saved`, the act fills `other`, and the check compares
 * the disk with them. So the act must come between the other two, even for an edge that names
 * none.
 */
#include "robustness/save_edges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "driver_builder.h"
#include "support/run_fixture.h"
#include "support/temp_folder.h"

namespace kormix::testing {

namespace {

const std::vector<uint8_t> older_bytes = {1, 2, 3};
// Named like a temporary backup, and one not: neither is this run's, so neither is removed.
constexpr const char* stale_name = "D.COM.kormix-backup-a1b2c3.tmp";
constexpr const char* look_alike_name = "D.COM.kormix-backup-notes.txt";

}  // namespace

std::vector<SaveEdge> save_edges() {
    std::ifstream in(std::string(KORMIX_GOLDEN_DIR) + "/../robustness/save_edges.json");
    // A missing or malformed table throws here, so it cannot pass as an empty list of edges.
    const nlohmann::json table = nlohmann::json::parse(in);
    std::vector<SaveEdge> edges;
    for (const auto& row : table.at("edges")) {
        SaveEdge edge;
        edge.name = row.at("name").get<std::string>();
        edge.older_backup = row.at("older_backup").get<bool>();
        // `act`, `fault` and `stale` may be left out of a row; a missing key read through `at`
        // throws.
        edge.act = row.value("act", "");
        edge.fault = row.value("fault", "");
        edge.stale = row.value("stale", false);
        edge.status = row.at("status").get<int>();
        edge.said = row.at("said").get<std::string>();
        edge.driver = row.at("driver").get<std::string>();
        edge.backup = row.at("backup").get<std::string>();
        edges.push_back(edge);
    }
    return edges;
}

std::string edge_answers(const std::string& driver_path) {
    // An empty path still leaves its newline, so the first answer is then a blank line.
    return driver_path + "\n61\n" + std::string(40, '\n');
}

EdgeFiles prepare_edge_folder(const SaveEdge& edge, const std::string& folder) {
    EdgeFiles files;
    files.original = build_sample_driver();
    write_file(folder + "/D.COM", files.original);
    if (edge.older_backup) {
        write_file(folder + "/D.BAK", older_bytes);
    }
    if (edge.stale) {
        write_file(folder + "/" + stale_name, files.original);
        write_file(folder + "/" + look_alike_name, {7});
    }
    // The expected bytes come from a dialogue over the same driver with the same answers, but
    // without the edge's act or fault.
    RunSetup setup;
    setup.driver = files.original;
    setup.answers = edge_answers("");
    files.saved = run_dialogue(setup).file;
    return files;
}

bool act_on_driver(const SaveEdge& edge, const std::string& folder, EdgeFiles& files) {
    const std::string driver = folder + "/D.COM";
    // With no act, "other" means the original bytes.
    files.other = files.original;
    if (edge.act == "replace") {
        // Flipping every bit guarantees a byte that differs, whatever the driver holds there.
        files.other[300] ^= 0xFF;
        write_file(folder + "/D.NEW", files.other);
        std::error_code refused;
        std::filesystem::rename(folder + "/D.NEW", driver, refused);
        if (refused) {
            // D.NEW would otherwise fail the check of the folder's names.
            std::filesystem::remove(folder + "/D.NEW");
            files.other = files.original;
            return false;
        }
    } else if (edge.act == "change") {
        // The same file, the same length: only its bytes tell.
        files.other[301] ^= 0xFF;
        // Opening for both reading and writing keeps the contents; `out` alone would empty the
        // file.
        std::fstream file(driver, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(301);
        file.put(static_cast<char>(files.other[301]));
    } else if (edge.act == "append") {
        files.other.push_back(0x90);
        std::ofstream(driver, std::ios::app | std::ios::binary).put(static_cast<char>(0x90));
    }
    return true;
}

void check_edge_outcome(const SaveEdge& edge, const std::string& folder, int status,
                        const std::string& said, const EdgeFiles& files) {
    // The files' names as a run in the folder itself tells them.
    std::string output = said;
    // `at` stays put after an erase, since the following text moves into its place: with folder
    // "/t", "/t/D.COM" becomes "D.COM".
    for (size_t at = 0; (at = output.find(folder + "/", at)) != std::string::npos;) {
        output.erase(at, folder.size() + 1);
    }
    EXPECT_EQ(status, edge.status);
    EXPECT_NE(output.find(edge.said), std::string::npos) << output;
    // Holds both ways: a failed run must not print the success line.
    EXPECT_EQ(output.find(success_line) != std::string::npos, edge.status == 0) << output;
    const std::vector<uint8_t>& driver = edge.driver == "saved"   ? files.saved
                                         : edge.driver == "other" ? files.other
                                                                  : files.original;
    EXPECT_EQ(read_file(folder + "/D.COM"), driver) << "D.COM is not " << edge.driver;
    std::vector<std::string> expected{"D.COM"};
    if (edge.backup != "none") {
        expected.push_back("D.BAK");
        EXPECT_EQ(read_file(folder + "/D.BAK"),
                  edge.backup == "older" ? older_bytes : files.original)
            << "D.BAK is not " << edge.backup;
    }
    if (edge.stale) {
        expected.push_back(look_alike_name);
        expected.push_back(stale_name);
        EXPECT_EQ(read_file(folder + "/" + stale_name), files.original);
    }
    std::sort(expected.begin(), expected.end());
    // The whole list must match, so a leftover temporary file or an unexpected D.BAK fails here.
    EXPECT_EQ(names_in(folder), expected);
}

}  // namespace kormix::testing
